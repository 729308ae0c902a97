#pragma once
// ser2net started by a test: it serves one serial line (the emulator's
// pseudo-terminal) as RFC 2217 on a free loopback port, and keeps a raw
// trace of every byte that its clients send, telnet commands included.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A free TCP port on 127.0.0.1 (taken and let go at once).
quint16 PortaLibera();
// Whether something listens on 127.0.0.1:`porta`, from /proc/net/tcp.
bool InAscolto(quint16 porta);

class Ser2net {
public:
    // On TCP port `porta`, or a free one when 0.
    explicit Ser2net(const QString &linea, quint16 porta = 0);
    ~Ser2net();
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    // Empty when it runs and listens, else why not.
    QString Errore() const { return errore_; }
    // rfc2217://127.0.0.1:PORT
    QString Dispositivo() const;
    // What clients sent so far, as it reached ser2net.
    QByteArray Traccia() const;
    // Its own output (-d): its log.
    QString Uscita();
    // Stops it, which drops its connections.
    void Ferma();

private:
    QTemporaryDir cartella_;  // its path goes into gensio strings: no blanks
    QProcess processo_;
    quint16 porta_ = 0;
    QString errore_;
    QString uscita_;
};
