/*
 * Checks and writes operator-named files. VerificaDestinazione inspects each path with lstat and
 * stat before anything is opened. ScriviTutti runs that check on every file first, then writes
 * each one through a QSaveFile and commits them only once all were written. MotivoInItaliano turns
 * Qt's system error texts into the Italian reasons that each returned message carries, while Tipo
 * only names the kind of non-regular file in those messages.
 */
#include "salvataggio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Tipo(mode_t modo)
{
    if (S_ISFIFO(modo))
        return QStringLiteral("una FIFO (pipe con nome)");
    if (S_ISDIR(modo))
        return QStringLiteral("una cartella");
    if (S_ISCHR(modo) || S_ISBLK(modo))
        return QStringLiteral("un dispositivo");
    if (S_ISSOCK(modo))
        return QStringLiteral("un socket");
    return QStringLiteral("un file speciale");
}

}  // namespace

// Each errno's text, as qt_error_string gives it, is looked for inside the description, ignoring
// case. The first table entry that matches wins, so the order of the entries decides between texts
// that contain one another. An empty description becomes "errore sconosciuto"; any other unmatched
// text comes back unchanged.
QString MotivoInItaliano(const QString &descrizione)
{
    static const struct {
        int codice;
        const char *testo;
    } kErrori[] = {
        {ENOSPC, "il disco è pieno"},
        {EDQUOT, "la quota del disco è esaurita"},
        {EACCES, "permesso negato"},
        {EPERM, "operazione non permessa"},
        {EROFS, "il file system è di sola lettura"},
        {ENOENT, "la cartella non esiste"},
        {ENOTDIR, "il percorso non è una cartella"},
        {EISDIR, "è una cartella"},
        {ENAMETOOLONG, "il nome è troppo lungo"},
        {EIO, "errore di ingresso/uscita sul disco"},
        {EFBIG, "il file è troppo grande"},
    };
    for (const auto &e : kErrori)
        if (descrizione.contains(qt_error_string(e.codice), Qt::CaseInsensitive))
            return QString::fromUtf8(e.testo);
    return descrizione.isEmpty() ? QStringLiteral("errore sconosciuto") : descrizione;
}

QString VerificaDestinazione(const QString &percorso)
{
    const QByteArray nome = QFile::encodeName(percorso);
    struct stat proprio;
    // lstat does not follow a link, so a symbolic link is seen as itself here and judged in the
    // branch below.
    if (::lstat(nome.constData(), &proprio) != 0) {
        // A missing target is allowed only when its folder exists; any other lstat failure is
        // refused with its reason.
        if (errno != ENOENT)
            return QStringLiteral("%1: %2").arg(percorso, MotivoInItaliano(qt_error_string(errno)));
        const QString cartella = QFileInfo(percorso).absolutePath();
        if (!QFileInfo(cartella).isDir())
            return QStringLiteral("la cartella %1 non esiste").arg(QDir::toNativeSeparators(cartella));
        return {};
    }
    if (S_ISLNK(proprio.st_mode)) {
        struct stat destinazione;
        // stat follows the link; a failure here means the link leads to nothing.
        if (::stat(nome.constData(), &destinazione) != 0)
            return QStringLiteral("%1 è un collegamento simbolico a un file che non esiste: non viene seguito")
                .arg(percorso);
        // Both the link and the file it leads to must belong to the effective user.
        if (proprio.st_uid != ::geteuid())
            return QStringLiteral("%1 è un collegamento simbolico di un altro utente: non viene seguito").arg(percorso);
        if (destinazione.st_uid != ::geteuid())
            return QStringLiteral("%1 è un collegamento simbolico al file di un altro utente (%2): non viene seguito")
                .arg(percorso, QFileInfo(percorso).symLinkTarget());
        if (!S_ISREG(destinazione.st_mode))
            return QStringLiteral("%1 è un collegamento simbolico a %2, non a un file regolare")
                .arg(percorso, Tipo(destinazione.st_mode));
        return {};
    }
    if (!S_ISREG(proprio.st_mode))
        return QStringLiteral("%1 non è un file regolare: è %2").arg(percorso, Tipo(proprio.st_mode));
    return {};
}

QString ScriviTutti(const QList<FileDaScrivere> &file)
{
    // Every path is checked before the first file is opened, so one refused path stops the save
    // with nothing written.
    for (const FileDaScrivere &f : file)
        if (const QString rifiuto = VerificaDestinazione(f.percorso); !rifiuto.isEmpty())
            return rifiuto;

    // Until commit() a QSaveFile writes a temporary file beside its target,
    // which its destructor removes: every return before the commits below
    // leaves the targets as they were and nothing else.
    std::vector<std::unique_ptr<QSaveFile>> scritti;
    for (const FileDaScrivere &f : file) {
        auto &salva = scritti.emplace_back(std::make_unique<QSaveFile>(f.percorso));
        if (!salva->open(QIODevice::WriteOnly))
            return QStringLiteral("%1: %2").arg(f.percorso, MotivoInItaliano(salva->errorString()));
        // scrivi reports nothing itself; a write error it meets shows up in flush() or error()
        // just after.
        f.scrivi(*salva);
        if (!salva->flush() || salva->error() != QFileDevice::NoError)
            return QStringLiteral("%1: %2").arg(f.percorso, MotivoInItaliano(salva->errorString()));
    }
    // Commits run only once every file has been written, in the order given. scritti has one entry
    // per file at the same index, so the failing commit names its own file.
    for (std::size_t i = 0; i < scritti.size(); ++i)
        if (!scritti[i]->commit())
            return QStringLiteral("%1: %2").arg(file[qsizetype(i)].percorso, MotivoInItaliano(scritti[i]->errorString()));
    return {};
}
