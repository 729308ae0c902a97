/*
 * Opens the emulator's end of the line, either the master of a new pseudo-terminal or a serial
 * device, in raw 8N1 mode with a non-blocking descriptor. An optional symbolic link gives the line
 * a fixed name; the Linea records it only once it is made, and ChiudiLinea removes it only while
 * it still leads to the line, then closes the descriptor.
 */
#include "linea.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString Errno(const char *passo) { return QStringLiteral("%1: %2").arg(QLatin1String(passo), QString::fromLocal8Bit(std::strerror(errno))); }

// Only the listed rates have a termios constant; any other gives 0, which ApriDispositivo reports
// as unsupported and Raw takes as keep the current speed.
speed_t Velocita(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: return 0;
    }
}

bool Raw(int fd, speed_t velocita, QString &errore)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        errore = Errno("tcgetattr");
        return false;
    }
    cfmakeraw(&t);
    // CLOCAL ignores the modem lines and CREAD enables the receiver; the next two lines force one
    // stop bit, no parity, no hardware flow control and 8-bit characters.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
    // VMIN 1 with VTIME 0: a blocking read returns as soon as one byte arrives, with no inter-byte
    // timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (velocita != 0 && cfsetspeed(&t, velocita) != 0) {
        errore = Errno("cfsetspeed");
        return false;
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        errore = Errno("tcsetattr");
        return false;
    }
    return true;
}

}  // namespace

std::optional<Linea> ApriPty(QString &errore)
{
    Linea linea;
    linea.fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (linea.fd < 0) {
        errore = Errno("posix_openpt");
        return std::nullopt;
    }
    const char *nome = nullptr;
    // The usual steps to make the slave openable and learn its /dev/pts path; a failure at any of
    // them closes the master.
    if (grantpt(linea.fd) != 0 || unlockpt(linea.fd) != 0 || (nome = ptsname(linea.fd)) == nullptr) {
        errore = Errno("pty slave");
        ChiudiLinea(linea);
        return std::nullopt;
    }
    linea.percorso = QString::fromLocal8Bit(nome);
    const int slave = ::open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        errore = Errno("open pty slave");
        ChiudiLinea(linea);
        return std::nullopt;
    }
    // The slave is opened only to set raw mode and closed at once; the settings stay with the
    // pseudo-terminal, so a later opener finds it already raw.
    const bool raw = Raw(slave, 0, errore);
    ::close(slave);
    if (!raw) {
        ChiudiLinea(linea);
        return std::nullopt;
    }
    // The master was opened without O_NONBLOCK or O_CLOEXEC, so both are added here.
    fcntl(linea.fd, F_SETFL, fcntl(linea.fd, F_GETFL) | O_NONBLOCK);
    fcntl(linea.fd, F_SETFD, FD_CLOEXEC);
    return linea;
}

std::optional<Linea> ApriDispositivo(const QString &percorso, int baud, QString &errore)
{
    const speed_t velocita = Velocita(baud);
    if (velocita == 0) {
        errore = QStringLiteral("unsupported speed %1").arg(baud);
        return std::nullopt;
    }
    Linea linea;
    linea.percorso = percorso;
    // O_NONBLOCK keeps open from waiting on the modem lines and leaves later reads and writes
    // non-blocking.
    linea.fd = ::open(QFile::encodeName(percorso).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (linea.fd < 0) {
        errore = Errno(QFile::encodeName(percorso).constData());
        return std::nullopt;
    }
    if (!Raw(linea.fd, velocita, errore)) {
        ChiudiLinea(linea);
        return std::nullopt;
    }
    return linea;
}

bool CreaCollegamento(Linea &linea, const QString &collegamento, QString &errore)
{
    const QByteArray nome = QFile::encodeName(collegamento);
    const QFileInfo info(collegamento);
    if (info.isSymLink()) {
        // Only a link left by an earlier run is replaced: one that leads to
        // a pseudo-terminal, or to this very line.  Any other link is
        // somebody's, and stays.
        char testo[4096];
        // readlink adds no terminator, so only the returned length is used; on failure the target
        // is empty and matches no pseudo-terminal path.
        const ssize_t lunghezza = ::readlink(nome.constData(), testo, sizeof testo);
        const QString destinazione =
            lunghezza > 0 ? QFile::decodeName(QByteArray(testo, lunghezza)) : QString();
        static const QRegularExpression pseudoTerminale(QStringLiteral("^/dev/pts/[0-9]+$"));
        if (!pseudoTerminale.match(destinazione).hasMatch() && destinazione != linea.percorso) {
            errore = QStringLiteral("%1 is a symbolic link to %2, which the emulator did not make; "
                                    "remove it or choose another --link path")
                         .arg(collegamento, destinazione);
            return false;
        }
        ::unlink(nome.constData());
    } else if (info.exists()) {
        errore = QStringLiteral("%1 exists and is not a symbolic link").arg(collegamento);
        return false;
    }
    if (::symlink(QFile::encodeName(linea.percorso).constData(), nome.constData()) != 0) {
        errore = Errno(nome.constData());
        return false;
    }
    // Recorded only after symlink succeeds, so ChiudiLinea only looks at a link that was actually
    // made.
    linea.collegamento = collegamento;
    return true;
}

void ChiudiLinea(Linea &linea)
{
    if (!linea.collegamento.isEmpty()) {
        // A link repointed elsewhere since it was made is left alone.
        if (QFileInfo(linea.collegamento).symLinkTarget() == QFileInfo(linea.percorso).absoluteFilePath())
            ::unlink(QFile::encodeName(linea.collegamento).constData());
        linea.collegamento.clear();
    }
    if (linea.fd >= 0)
        ::close(linea.fd);
    // With the link cleared and fd at -1, a second call does nothing.
    linea.fd = -1;
}

bool NessunoInLinea(const Linea &linea)
{
    pollfd p{linea.fd, POLLOUT, 0};
    // Zero timeout, so this only samples the state; on a pseudo-terminal master POLLHUP is set
    // while no slave is open.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}
