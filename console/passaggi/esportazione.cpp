/*
 * Writes a snapshot of the passings as CSV through QSaveFile, either by a direct call to ScriviCsv
 * or on a worker thread owned by Esportazione. Avvia moves the snapshot into the thread. The
 * thread puts the rows in order, publishes their count, writes them, stores the outcome and only
 * then sets finito_. A 100 ms timer on the window thread polls these atomics in Controlla, emits
 * the progress and, once finito_ is seen, joins the thread and emits Conclusa. Annulla and the
 * destructor only raise fermo_, which ScriviCsv checks every 1024 rows and once more before the
 * commit; cancelling the write leaves any earlier file as it was.
 */
#include "esportazione.h"

#include "modello_passaggi.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// FormatoDalFiltro compares the dialog's answer with these exact strings, so one text decides both
// what is offered and what is recognised.
const QString kFiltroVirgola = QStringLiteral("File CSV (*.csv)");
const QString kFiltroPuntoEVirgola = QStringLiteral("File CSV per fogli di calcolo italiani, separati da punto e virgola (*.csv)");

// Rows put together before each write.
constexpr int kBlocco = 1 << 16;

// What went wrong, in the operator's words: from the system's error code
// of the failed call when there is one (the file layer's own text for a
// full disk is "Unknown error"), else from the file layer's error.
QString Motivo(const QSaveFile &uscita, int codice)
{
    // The system code comes first because it is the more specific of the two; zero means no code
    // was captured, and the file layer's error then decides.
    switch (codice) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("spazio esaurito sul disco");
    case EFBIG:
        return QStringLiteral("il file supera la dimensione massima concessa");
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EROFS:
        return QStringLiteral("il disco è in sola lettura");
    case EIO:
        return QStringLiteral("errore del dispositivo durante la scrittura");
    case 0:
        break;
    default:
        // Any other nonzero code is still reported, with the C library's text for it.
        return QStringLiteral("errore di scrittura (%1)").arg(QString::fromLocal8Bit(std::strerror(codice)));
    }
    switch (uscita.error()) {
    case QFileDevice::ResourceError:
        return QStringLiteral("spazio esaurito sul disco");
    case QFileDevice::PermissionsError:
        return QStringLiteral("permesso negato");
    case QFileDevice::WriteError:
        return QStringLiteral("errore di scrittura sul disco");
    case QFileDevice::RenameError:
        return QStringLiteral("il file già presente non può essere sostituito");
    case QFileDevice::OpenError:
        return QStringLiteral("il file non può essere aperto in scrittura");
    default:
        break;
    }
    // Reached when neither the code nor the file layer's error is one of those named above.
    return QStringLiteral("errore del file (%1)").arg(uscita.errorString());
}

}  // namespace

QString FiltriCsv()
{
    // ";;" is Qt's separator between dialog filters, so the comma kind is offered first.
    return kFiltroVirgola + QStringLiteral(";;") + kFiltroPuntoEVirgola;
}

FormatoCsv FormatoDalFiltro(const QString &filtro)
{
    // Any other text, the empty string included, gives the comma kind.
    return filtro == kFiltroPuntoEVirgola ? FormatoCsv::PuntoEVirgola : FormatoCsv::Virgola;
}

QString DestinazioneVietata(const QString &file)
{
    const QFileInfo info(file);
    // Only a link whose target exists and belongs to another user is refused; a dangling link or a
    // link to one's own file goes on to the checks below.
    if (info.isSymLink()) {
        const QFileInfo bersaglio(info.symLinkTarget());
        if (bersaglio.exists() && bersaglio.ownerId() != ::getuid())
            return QStringLiteral("il nome è un collegamento a un file di un altro utente, "
                                  "che non viene scritto");
    }
    // For an existing name the canonical path resolves links, so the folder checked is the
    // target's; for a new name it is the folder as written.
    const QFileInfo cartella(QFileInfo(info.exists() ? info.canonicalFilePath() : info.absoluteFilePath()).absolutePath());
    if (!cartella.isDir())
        return QStringLiteral("la cartella %1 non esiste").arg(QDir::toNativeSeparators(cartella.absoluteFilePath()));
    if (!cartella.isWritable() || (info.exists() && !info.isWritable()))
        return QStringLiteral("permesso negato");
    return {};
}

EsitoEsportazione ScriviCsv(const QString &file, FormatoCsv formato, const std::vector<DatiPassaggio> &righe,
                            std::atomic<qint64> *fatte, const std::atomic<bool> *fermo)
{
    EsitoEsportazione esito;
    // Checked before QSaveFile is even constructed, so a refused destination never gets a
    // temporary file.
    if (const QString vietata = DestinazioneVietata(file); !vietata.isEmpty()) {
        esito.errore = vietata;
        return esito;
    }
    QSaveFile uscita(file);
    // The system's code of a failed call, taken at once (errno belongs to
    // this thread, and the next call may change it).
    const auto fallito = [&] {
        const int codice = errno;
        esito.errore = Motivo(uscita, codice);
        uscita.cancelWriting();
        return esito;
    };
    // errno is cleared before each checked call, so a failure that sets no code arrives in Motivo
    // as 0 and is explained by the file layer's error.
    errno = 0;
    if (!uscita.open(QIODevice::WriteOnly))
        return fallito();

    const QChar separatore = formato == FormatoCsv::PuntoEVirgola ? u';' : u',';
    QString riga;
    QByteArray blocco;
    // Only the semicolon kind starts with the byte-order mark; the comma kind is plain UTF-8.
    if (formato == FormatoCsv::PuntoEVirgola)
        blocco += "\xEF\xBB\xBF";  // the byte-order mark that tells a spreadsheet it is UTF-8
    // Ends the pending row with CR LF and appends it to blocco as UTF-8; it writes only once
    // blocco holds at least kBlocco (65536) bytes, so most rows cost no write call.
    const auto chiudiRiga = [&]() -> bool {
        riga += QStringLiteral("\r\n");
        blocco += riga.toUtf8();
        riga.clear();
        if (blocco.size() < kBlocco)
            return true;
        errno = 0;
        // A short write counts as a failure just like an error return.
        const bool scritto = uscita.write(blocco) == blocco.size();
        blocco.clear();
        return scritto;
    };
    // The header row goes through the same quoting as the data, with the model's column headings.
    for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
        if (c > 0)
            riga += separatore;
        riga += CampoCsv(ModelloPassaggi::Intestazione(c), separatore);
    }
    if (!chiudiRiga())
        return fallito();
    qint64 n = 0;
    for (const DatiPassaggio &p : righe) {
        for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
            if (c > 0)
                riga += separatore;
            riga += CampoCsv(ModelloPassaggi::TestoCsv(p, c), separatore);
        }
        if (!chiudiRiga())
            return fallito();
        // True at n = 1024, 2048, ...; progress is published and cancellation checked only there,
        // so a smaller export first sees a stop request at the check after the loop.
        if ((++n & 1023) == 0) {
            if (fatte)
                fatte->store(n);
            if (fermo && fermo->load()) {
                uscita.cancelWriting();
                esito.annullata = true;
                return esito;
            }
        }
    }
    errno = 0;
    // Flushes the tail that never reached kBlocco.
    if (!blocco.isEmpty() && uscita.write(blocco) != blocco.size())
        return fallito();
    // A last check for cancellation, so a stop asked during the final flush still leaves the old
    // file untouched.
    if (fermo && fermo->load()) {
        uscita.cancelWriting();
        esito.annullata = true;
        return esito;
    }
    errno = 0;
    // commit is the step that replaces the destination; on failure, RenameError included, the
    // earlier file stays.
    if (!uscita.commit()) {
        esito.errore = Motivo(uscita, errno);
        return esito;
    }
    if (fatte)
        fatte->store(n);
    esito.riuscita = true;
    // righe is the number of data rows; the header is not counted.
    esito.righe = n;
    return esito;
}

// ---------------------------------------------------------------------------

Esportazione::Esportazione(QObject *genitore) : QObject(genitore)
{
    controllo_ = new QTimer(this);
    // Progress is polled every 100 ms rather than signalled row by row from the worker.
    controllo_->setInterval(100);
    connect(controllo_, &QTimer::timeout, this, &Esportazione::Controlla);
}

Esportazione::~Esportazione()
{
    // Raising fermo_ makes ScriviCsv stop at its next check, so the join here waits at most for
    // about 1024 more rows, or for the rest of a shorter export.
    fermo_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool Esportazione::Avvia(const QString &file, FormatoCsv formato, ModelloPassaggi::Istantanea vista)
{
    // The thread stays joinable until Controlla joins it, so an export that has finished but not
    // yet been polled still blocks a new one.
    if (InCorso())
        return false;
    file_ = file;
    // An upper bound shown until the thread publishes the filtered count.
    totale_ = qint64(vista.righe.size());  // at most: the filter may keep fewer
    fatte_ = 0;
    // -1 means the thread has not put the rows in order yet; Controlla then uses totale_.
    totaleFiltrato_ = -1;
    fermo_ = false;
    finito_ = false;
    esito_ = {};
    // The lambda captures this, which is why the destructor must join before the members go away;
    // the snapshot is moved, not shared with the model.
    thread_ = std::thread([this, file, formato, vista = std::move(vista)]() mutable {
        // Ordering and filtering happen here, off the window thread, since a large snapshot may
        // take a while to sort.
        const std::vector<DatiPassaggio> righe = std::move(vista).Ordinate();
        totaleFiltrato_ = qint64(righe.size());
        esito_ = ScriviCsv(file, formato, righe, &fatte_, &fermo_);
        // finito_ is stored after esito_, so Controlla, which reads esito_ only after seeing
        // finito_ true, gets the finished outcome.
        finito_ = true;
    });
    controllo_->start();
    // Reports zero at once, so the bar starts empty before the first poll.
    emit Avanzamento(0, totale_);
    return true;
}

void Esportazione::Annulla()
{
    fermo_ = true;
}

void Esportazione::Controlla()
{
    if (!finito_.load()) {
        const qint64 totale = totaleFiltrato_.load();
        // Before the thread publishes its count, progress is measured against the unfiltered
        // total.
        emit Avanzamento(fatte_.load(), totale >= 0 ? totale : totale_);
        return;
    }
    controllo_->stop();
    // finito_ is already set, so this join only waits for the thread's return.
    thread_.join();
    // The bar is shown full at the end even after a cancel or a failure; Conclusa carries the real
    // outcome.
    emit Avanzamento(totale_, totale_);
    emit Conclusa(esito_);
}
