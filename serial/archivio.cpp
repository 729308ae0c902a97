#include "archivio.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFormatoSbagliato = QString::fromUtf8("il contenuto non è nel formato di un file di impostazioni");

QSettings Archivio()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                     kNomeApplicazione);
}

QString Percorso(const QString &sezione, const QString &chiave)
{
    return sezione + u'/' + chiave;
}

QString DescriviErrno(int numero)
{
    switch (numero) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EISDIR:
        return QString::fromUtf8("al posto del file c'è una cartella");
    case EROFS:
        return QString::fromUtf8("il disco è in sola lettura");
    case ENOSPC:
        return QStringLiteral("il disco è pieno");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    default:
        return QStringLiteral("errore di sistema %1 (%2)")
            .arg(numero)
            .arg(QString::fromLocal8Bit(std::strerror(numero)));
    }
}

// Why the store's file cannot be read.  `soloContenuto`: the file opens but
// what it holds is not a settings file, so writing may start it afresh.
struct Problema {
    QString testo;
    bool soloContenuto = false;
};

// Text of the settings file: UTF-8 without control characters other than
// tab and line ends (QSettings reads random bytes as keys without an error).
bool Testo(const QByteArray &contenuto)
{
    for (const char c : contenuto) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F)
            return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString testo = utf8(contenuto);
    return !utf8.hasError();
}

// The lines QSettings takes: blank, a ";" comment, a "[section]", or a key
// with "=", a line ending in "\" going on in the next.  QSettings says so
// only the first time it parses a file (later readers get its cached
// copy), so the check is made here every time.
bool FormatoDiImpostazioni(const QByteArray &contenuto)
{
    bool continua = false;
    for (const QByteArray &riga : contenuto.split('\n')) {
        const QByteArray pulita = riga.trimmed();
        const bool seguita = continua;
        continua = pulita.endsWith('\\');
        if (seguita || pulita.isEmpty() || pulita.startsWith(';'))
            continue;
        if (pulita.startsWith('[') ? !pulita.contains(']') : !pulita.contains('='))
            return false;
    }
    return true;
}

// Looked at before QSettings touches the file: opening a pipe or a device
// in its place could wait for ever.  A file that does not exist yet is no
// problem: the store is empty.
Problema ProblemaFile(const QString &percorso)
{
    const QFileInfo info(percorso);
    if (!info.exists()) {
        // A link that leads nowhere is a store not written yet; one that
        // cannot be followed is not.
        struct stat dati {};
        const QByteArray nome = QFile::encodeName(percorso);
        if (::lstat(nome.constData(), &dati) == 0 && ::stat(nome.constData(), &dati) != 0 && errno != ENOENT)
            return {errno == ELOOP ? QString::fromUtf8("è un collegamento simbolico che rimanda a se stesso")
                                   : DescriviErrno(errno)};
        return {};
    }
    if (info.isDir())
        return {QString::fromUtf8("al posto del file c'è una cartella")};
    if (!info.isFile())
        return {QString::fromUtf8("non è un file normale")};
    const int fd = ::open(QFile::encodeName(percorso).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {DescriviErrno(errno)};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {QStringLiteral("errore di lettura")};
    }
    const QByteArray contenuto = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {QStringLiteral("errore di lettura")};
    if (!Testo(contenuto))
        return {QString::fromUtf8("il contenuto non è testo (dati binari)"), true};
    if (!FormatoDiImpostazioni(contenuto))
        return {kFormatoSbagliato, true};
    return {};
}

// The file, then what QSettings made of it.
Problema ProblemaLettura(const QSettings &archivio)
{
    archivio.allKeys();  // sections are parsed, and their errors found, on demand
    switch (archivio.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::FormatError:
        return {kFormatoSbagliato, true};
    case QSettings::AccessError:
        break;
    }
    return {QStringLiteral("accesso negato")};
}

// Why a write failed, looked up after QSettings said only "access error".
// QSettings replaces the file through a new one in the same folder.
QString ProblemaScrittura(const QString &percorso)
{
    const QFileInfo info(percorso);
    if (info.isDir())
        return QString::fromUtf8("al posto del file c'è una cartella");
    if (info.exists() && !info.isFile())
        return QString::fromUtf8("non è un file normale");
    const QString cartella = info.absolutePath();
    if (!QFileInfo(cartella).isDir())
        return QStringLiteral("la cartella \"%1\" non esiste e non si può creare").arg(cartella);
    if (::access(QFile::encodeName(cartella).constData(), W_OK) != 0)
        return QStringLiteral("%1 nella cartella \"%2\"").arg(DescriviErrno(errno), cartella);
    if (info.exists() && ::access(QFile::encodeName(percorso).constData(), R_OK | W_OK) != 0)
        return DescriviErrno(errno);
    return QStringLiteral("errore di scrittura");
}

QString AvvisoScrittura(const QString &problema)
{
    return QStringLiteral("Impossibile salvare le impostazioni nel file \"%1\": %2.")
        .arg(PercorsoArchivio(), problema);
}

}  // namespace

QString PercorsoArchivio()
{
    // Where QSettings keeps a user-scope native store on this system.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
           + kNomeApplicazione + u'/' + kNomeApplicazione + QStringLiteral(".conf");
}

namespace {

// The store as last read, and what tells whether the file changed since:
// it is read again only then (or after this program wrote it), not at
// every look-up.
struct Letto {
    bool valido = false;
    QString percorso;
    int errore = 0;  // of stat(), 0 when the file was there
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t dimensione = 0;
    qint64 modifica = 0;  // ns
    qint64 cambio = 0;    // ns
    Problema problema;
    QHash<QString, QVariant> valori;

    bool stesso(const Letto &altro) const
    {
        return percorso == altro.percorso && errore == altro.errore && dispositivo == altro.dispositivo
            && inode == altro.inode && dimensione == altro.dimensione && modifica == altro.modifica
            && cambio == altro.cambio;
    }
};

QMutex mutexLetto;

Letto &UltimoLetto()
{
    static Letto letto;
    return letto;
}

Letto Impronta(const QString &percorso)
{
    Letto impronta;
    impronta.percorso = percorso;
    struct stat dati {};
    if (::stat(QFile::encodeName(percorso).constData(), &dati) != 0) {
        impronta.errore = errno;
        return impronta;
    }
    impronta.dispositivo = dati.st_dev;
    impronta.inode = dati.st_ino;
    impronta.dimensione = dati.st_size;
    impronta.modifica = qint64(dati.st_mtim.tv_sec) * 1'000'000'000 + dati.st_mtim.tv_nsec;
    impronta.cambio = qint64(dati.st_ctim.tv_sec) * 1'000'000'000 + dati.st_ctim.tv_nsec;
    return impronta;
}

// The store, read again when its file changed; with mutexLetto held.
const Letto &Store()
{
    Letto &letto = UltimoLetto();
    Letto adesso = Impronta(PercorsoArchivio());
    if (letto.valido && letto.stesso(adesso))
        return letto;
    adesso.problema = ProblemaFile(adesso.percorso);
    if (adesso.problema.testo.isEmpty()) {
        const QSettings archivio = Archivio();
        adesso.problema = ProblemaLettura(archivio);
        if (adesso.problema.testo.isEmpty())
            for (const QString &chiave : archivio.allKeys())
                adesso.valori.insert(chiave, archivio.value(chiave));
    }
    adesso.valido = true;
    letto = std::move(adesso);
    return letto;
}

void Dimentica()
{
    QMutexLocker blocco(&mutexLetto);
    UltimoLetto().valido = false;
}

}  // namespace

QString AvvisoArchivioIlleggibile()
{
    QMutexLocker blocco(&mutexLetto);
    const Problema problema = Store().problema;
    if (problema.testo.isEmpty())
        return {};
    return QString::fromUtf8("Impossibile leggere le impostazioni dal file \"%1\": %2.\n"
                             "La console parte con le impostazioni predefinite e lascia il file com'è.")
        .arg(PercorsoArchivio(), problema.testo);
}

QString LeggiImpostazione(const QString &sezione, const QString &chiave, const QString &predefinito)
{
    QMutexLocker blocco(&mutexLetto);
    const QVariant valore = Store().valori.value(Percorso(sezione, chiave));
    if (!valore.isValid())
        return predefinito;
    if (valore.typeId() == QMetaType::QStringList)
        return valore.toStringList().join(u',');
    return valore.toString();
}

QString ScriviImpostazione(const QString &sezione, const QString &chiave, const QString &valore)
{
    const auto dopo = qScopeGuard([] { Dimentica(); });
    Dimentica();
    const Problema primaDiScrivere = ProblemaFile(PercorsoArchivio());
    if (!primaDiScrivere.testo.isEmpty() && !primaDiScrivere.soloContenuto)
        return AvvisoScrittura(primaDiScrivere.testo);
    {
        QSettings archivio = Archivio();
        const Problema letto = primaDiScrivere.testo.isEmpty() ? ProblemaLettura(archivio) : primaDiScrivere;
        if (!letto.testo.isEmpty() && !letto.soloContenuto)
            return AvvisoScrittura(ProblemaScrittura(PercorsoArchivio()));
        // What could not be read is not carried over into the new file.
        if (letto.soloContenuto)
            archivio.clear();
        archivio.setValue(Percorso(sezione, chiave), valore);
        archivio.sync();
        if (archivio.status() == QSettings::AccessError)
            return AvvisoScrittura(ProblemaScrittura(PercorsoArchivio()));
    }
    // The status of a store that was malformed stays an error after a good
    // write: read the value back instead.
    if (LeggiImpostazione(sezione, chiave, valore + u'\x1') != valore)
        return AvvisoScrittura(QStringLiteral("errore di scrittura"));
    return {};
}

bool EsisteImpostazione(const QString &sezione, const QString &chiave)
{
    QMutexLocker blocco(&mutexLetto);
    return Store().valori.contains(Percorso(sezione, chiave));
}

void CancellaImpostazione(const QString &sezione, const QString &chiave)
{
    const auto dopo = qScopeGuard([] { Dimentica(); });
    if (!ProblemaFile(PercorsoArchivio()).testo.isEmpty())
        return;
    QSettings archivio = Archivio();
    if (!ProblemaLettura(archivio).testo.isEmpty())
        return;
    archivio.remove(Percorso(sezione, chiave));
    archivio.sync();
}
