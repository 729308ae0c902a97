#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

void Scrivi(const QByteArray &record)
{
    QFile file;
    if (!ApriLogInAggiunta(file))
        return;
    file.write(record);
    file.close();
}

}  // namespace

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
