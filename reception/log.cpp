#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNomeFile = QStringLiteral("Tavolux_Log.txt");

QString &CartellaImpostata()
{
    static QString cartella;
    return cartella;
}

// Named after the application, whatever name the running program carries.
QString CartellaUtente()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Tavolux Race");
}

// The descriptor of `percorso` open for appending, or -1.  Each name is
// looked at with lstat and then opened so that what is opened is what was
// looked at: a new file with O_EXCL | O_NOFOLLOW (fails on any name that
// exists, a dangling link included), a regular file with O_NOFOLLOW and the
// same inode, a link of the user's own only when it still is the same link
// once open.  A name that changes meanwhile is looked at again.
int ApriDescrittore(const char *percorso)
{
    constexpr int kModi = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int tentativo = 0; tentativo < 3; ++tentativo) {
        struct stat prima {};
        if (::lstat(percorso, &prima) != 0) {
            if (errno != ENOENT)
                return -1;
            const int fd = ::open(percorso, kModi | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
            if (fd >= 0 || errno != EEXIST)
                return fd;
            continue;
        }
        const bool collegamento = S_ISLNK(prima.st_mode);
        if (collegamento ? prima.st_uid != ::geteuid() : !S_ISREG(prima.st_mode))
            return -1;
        const int fd = ::open(percorso, collegamento ? kModi : kModi | O_NOFOLLOW);
        if (fd < 0) {
            // A file removed or replaced by a link meanwhile: look again.
            // A link that leads nowhere stays so.
            if (!collegamento && (errno == ENOENT || errno == ELOOP))
                continue;
            return -1;
        }
        struct stat aperto {}, dopo {};
        const bool stessoNome = ::lstat(percorso, &dopo) == 0 && dopo.st_dev == prima.st_dev
                                && dopo.st_ino == prima.st_ino && dopo.st_uid == prima.st_uid;
        const bool valido = ::fstat(fd, &aperto) == 0 && S_ISREG(aperto.st_mode) && aperto.st_nlink == 1
                            && (collegamento || (aperto.st_dev == prima.st_dev && aperto.st_ino == prima.st_ino));
        if (stessoNome && valido)
            return fd;
        ::close(fd);
        if (!stessoNome)
            continue;
        return -1;
    }
    return -1;
}

}  // namespace

const char kSegnoAlberoDiBuild[] = TAVOLUX_SEGNO_ALBERO_DI_BUILD;

QString CartellaLogDelProgramma(const QString &cartellaProgramma)
{
    // An installed program's folder (/usr/bin, /usr/local/bin, ~/.local/bin)
    // holds programs, not data, even for a user who may write there (root).
    const QString segno = QDir(cartellaProgramma).filePath(QString::fromLatin1(kSegnoAlberoDiBuild));
    if (QFileInfo(segno).isFile() && ::access(QFile::encodeName(cartellaProgramma).constData(), W_OK) == 0)
        return cartellaProgramma;
    return CartellaUtente();
}

QString CartellaLog()
{
    if (!CartellaImpostata().isEmpty())
        return CartellaImpostata();
    if (!QCoreApplication::instance())
        return QString();
    return CartellaLogDelProgramma(QCoreApplication::applicationDirPath());
}

void ImpostaCartellaLog(const QString &cartella)
{
    CartellaImpostata() = cartella;
}

QString PercorsoLog()
{
    const QString cartella = CartellaLog();
    return cartella.isEmpty() ? QString() : QDir(cartella).filePath(kNomeFile);
}

bool ApriLogInAggiunta(QFile &file)
{
    const QString cartella = CartellaLog();
    if (cartella.isEmpty())
        return false;
    if (CartellaImpostata().isEmpty() && cartella == CartellaUtente())
        QDir().mkpath(cartella);
    const int fd = ApriDescrittore(QFile::encodeName(QDir(cartella).filePath(kNomeFile)).constData());
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

// Appends the three lines of one record to `record`.
void AggiungiRecord(QByteArray &record, const QString &riga, const QByteArray &frame)
{
    // The decoded line holds no character above U+00FF: one byte each.
    record += riga.toLatin1();
    record += "\r\n";
    for (const char c : frame) {
        record += QByteArray::number(static_cast<unsigned char>(c));
        record += ' ';
    }
    record += " - ll=";
    record += QByteArray::number(frame.size());
    record += "\r\n \r\n";
}

QString DescriviErrore(int numero)
{
    switch (numero) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("il disco è pieno");
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EROFS:
        return QStringLiteral("il disco è in sola lettura");
    case ENOENT:
        return QStringLiteral("la cartella non esiste più");
    case EIO:
        return QStringLiteral("errore di scrittura sul disco");
    default:
        return QStringLiteral("errore di sistema %1 (%2)").arg(numero).arg(QString::fromLocal8Bit(std::strerror(numero)));
    }
}

// The records not yet in the file, and the episode of failure under way.
struct InAttesa {
    QByteArray record;
    qint64 scartati = 0;     // records past the limit, not kept
    bool inEpisodio = false;
    QString avviso;          // not yet taken by AvvisoLog
    QElapsedTimer ultimoTentativo;
};

InAttesa &Attesa()
{
    static InAttesa attesa;
    return attesa;
}

// Writes every waiting record, or none: what a failing write left is cut
// off again.  Empty when written, else the reason.
QString Scarica(const QByteArray &byte)
{
    const QString cartella = CartellaLog();
    if (cartella.isEmpty())
        return QStringLiteral("nessuna cartella per il file di log");
    if (CartellaImpostata().isEmpty() && cartella == CartellaUtente())
        QDir().mkpath(cartella);
    errno = 0;
    const int fd = ApriDescrittore(QFile::encodeName(QDir(cartella).filePath(kNomeFile)).constData());
    if (fd < 0)
        return errno != 0 ? DescriviErrore(errno)
                          : QStringLiteral("al suo posto c'è qualcosa che non è un file normale");
    struct stat prima {};
    ::fstat(fd, &prima);
    qsizetype scritti = 0;
    int errore = 0;
    while (scritti < byte.size()) {
        const ssize_t n = ::write(fd, byte.constData() + scritti, size_t(byte.size() - scritti));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errore = n < 0 ? errno : ENOSPC;
            break;
        }
        scritti += n;
    }
    if (errore == 0 && ::close(fd) == 0)
        return {};
    if (errore == 0)
        errore = errno;
    else {
        if (::ftruncate(fd, prima.st_size) != 0) {
            // Nothing more can be done for the part already written.
        }
        ::close(fd);
    }
    return DescriviErrore(errore);
}

void Prova(InAttesa &attesa)
{
    if (attesa.record.isEmpty())
        return;
    attesa.ultimoTentativo.start();
    if (attesa.scartati > 0 && attesa.inEpisodio) {
        // Said in the file, in its place among the records.
        QByteArray nota = QStringLiteral("--- %1 record non scritti: non c'era più posto per tenerli in attesa")
                              .arg(attesa.scartati)
                              .toLatin1();
        nota += "\r\n \r\n";
        if (Scarica(nota + attesa.record).isEmpty()) {
            attesa.record.clear();
            attesa.scartati = 0;
            attesa.inEpisodio = false;
        }
        return;
    }
    const QString motivo = Scarica(attesa.record);
    if (motivo.isEmpty()) {
        attesa.record.clear();
        attesa.inEpisodio = false;
        return;
    }
    if (attesa.inEpisodio)
        return;
    attesa.inEpisodio = true;
    attesa.avviso = QStringLiteral("Impossibile scrivere nel file di log \"%1\": %2. I record restano in memoria "
                                   "(fino a %3 MB) e vengono scritti appena il file torna scrivibile.")
                        .arg(QDir::toNativeSeparators(PercorsoLog()), motivo)
                        .arg(kLimiteLogInAttesa / (1024 * 1024));
}

void Scrivi(const QByteArray &record)
{
    InAttesa &attesa = Attesa();
    if (attesa.record.size() + record.size() > kLimiteLogInAttesa) {
        attesa.scartati += record.count("\r\n \r\n");
        return;
    }
    attesa.record += record;
    Prova(attesa);
}

}  // namespace

qsizetype LogInAttesa()
{
    return Attesa().record.size();
}

void RiprovaLog()
{
    InAttesa &attesa = Attesa();
    // A file that cannot be written is not tried more than twice a second.
    if (!attesa.record.isEmpty() && (!attesa.ultimoTentativo.isValid() || attesa.ultimoTentativo.hasExpired(500)))
        Prova(attesa);
}

QString AvvisoLog()
{
    return std::exchange(Attesa().avviso, QString());
}

void ScriviLogEvento(const QString &testo)
{
    QByteArray riga = "--- " + testo.toLatin1();
    riga += "\r\n \r\n";
    Scrivi(riga);
}

void ScriviLogMessaggio(const QString &riga, const QByteArray &frame)
{
    QByteArray record;
    AggiungiRecord(record, riga, frame);
    Scrivi(record);
}

void ScriviLogMessaggi(const QList<RigaRicevuta> &righe)
{
    if (righe.isEmpty())
        return;
    QByteArray record;
    qsizetype stima = 0;
    for (const RigaRicevuta &r : righe)
        stima += r.riga.size() + 4 * r.frame.size() + 24;
    record.reserve(stima);
    for (const RigaRicevuta &r : righe)
        AggiungiRecord(record, r.riga, r.frame);
    Scrivi(record);
}
