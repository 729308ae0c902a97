/*
 * Runs ser2net as a child process for a test. The constructor writes a YAML configuration in a
 * temporary directory, starts ser2net on it and waits until /proc/net/tcp shows the port
 * listening. It never connects to the port while waiting. Any failure is left in errore_ instead
 * of thrown. Ferma and the destructor end the process, and Traccia and Uscita read its trace file
 * and its output.
 */
#include "ser2net.h"

#include "banco.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

// The kernel picks the port for port 0, and the server releases it on return, so the caller binds
// it again. A failed listen gives 0.
quint16 PortaLibera()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool InAscolto(quint16 porta)
{
    QFile tabella(QStringLiteral("/proc/net/tcp"));
    if (!tabella.open(QIODevice::ReadOnly))
        return false;
    // "  0: 0100007F:1F90 00000000:0000 0A ..." : local address, remote, state.
    const QByteArray cercato = "0100007F:" + QByteArray::number(porta, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &riga : tabella.readAll().split('\n')) {
        const QList<QByteArray> campi = riga.simplified().split(' ');
        // After simplified, field 1 is the local address and field 3 the state. Only the IPv4
        // loopback entry is matched.
        if (campi.size() > 3 && campi[1] == cercato && campi[3] == "0A")
            return true;
    }
    return false;
}

Ser2net::Ser2net(const QString &linea, quint16 porta)
    : cartella_(QDir::tempPath() + QStringLiteral("/tavolux-ser2net-XXXXXX"))
{
    // PATH is searched first, then the sbin directories, which PATH often lacks for ordinary
    // users.
    QString programma = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (programma.isEmpty())
        programma = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                   {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (programma.isEmpty()) {
        errore_ = QStringLiteral("ser2net is not installed (scripts/setup installs it)");
        return;
    }
    // The port is fixed before the configuration is written, since its text names the port.
    porta_ = porta != 0 ? porta : PortaLibera();
    const QString configurazione = cartella_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(configurazione);
    if (!file.open(QIODevice::WriteOnly)) {
        errore_ = QStringLiteral("cannot write %1").arg(configurazione);
        return;
    }
    // The trace sits between telnet and TCP: it records the bytes as the
    // clients sent them, before ser2net takes the telnet commands out.
    file.write(QStringLiteral("%YAML 1.1\n"
                              "---\n"
                              "connection: &decoder\n"
                              "  accepter: telnet(rfc2217),trace(dir=read,raw,file=%1),tcp,127.0.0.1,%2\n"
                              "  connector: serialdev,%3,115200n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(cartella_.filePath(QStringLiteral("traccia.bin")))
                   .arg(porta_)
                   .arg(linea)
                   .toUtf8());
    file.close();
    processo_.setProcessChannelMode(QProcess::MergedChannels);
    processo_.start(programma, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), configurazione});
    // Every error path returns with errore_ set and leaves later steps undone.
    if (!processo_.waitForStarted(5000)) {
        errore_ = QStringLiteral("ser2net did not start: %1").arg(processo_.errorString());
        return;
    }
    // Waiting for the port without connecting to it: a connection would
    // open the line.
    if (!Finche([this] { return InAscolto(porta_) || processo_.state() != QProcess::Running; }, 5000)
        || !InAscolto(porta_))
        errore_ = QStringLiteral("ser2net does not listen on port %1: %2").arg(porta_).arg(Uscita());
}

Ser2net::~Ser2net()
{
    Ferma();
}

// Asks for termination first and kills only after 3 s with no exit. If the process is not running,
// nothing is done, so the destructor's call after an explicit Ferma does nothing.
void Ser2net::Ferma()
{
    if (processo_.state() == QProcess::NotRunning)
        return;
    processo_.terminate();
    if (!processo_.waitForFinished(3000)) {
        processo_.kill();
        processo_.waitForFinished(3000);
    }
}

QString Ser2net::Dispositivo() const
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(porta_);
}

// Empty until ser2net has created the trace file.
QByteArray Ser2net::Traccia() const
{
    QFile file(cartella_.filePath(QStringLiteral("traccia.bin")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QProcess hands over each byte only once, so the output is kept in uscita_ and every call returns
// all of it so far.
QString Ser2net::Uscita()
{
    uscita_ += QString::fromLocal8Bit(processo_.readAll());
    return uscita_;
}
