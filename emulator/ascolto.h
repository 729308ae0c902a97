#pragma once
// The emulator's line served on a TCP port (--listen): one connection at a
// time, the line's bytes as they are.  While a client is connected the
// bridge holds the pseudo-terminal's far end open and copies bytes both
// ways; with nobody connected nobody is on the line, as when nobody has the
// pseudo-terminal open.

#include "linea.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// "HOST:PORT", "[v6]:PORT" or "PORT" (on 127.0.0.1); port 0 takes a free one.
bool LeggiAscolto(const QString &testo, QHostAddress &indirizzo, quint16 &porta, QString &errore);

class Ascolto : public QObject {
public:
    Ascolto(const Linea &linea, std::function<void(const QString &)> annota, QObject *parent = nullptr);
    ~Ascolto() override;

    bool Ascolta(const QHostAddress &indirizzo, quint16 porta, QString &errore);
    // tcp://HOST:PORT, where the console connects.
    QString Indirizzo() const;

private:
    void nuovoCliente();
    void dalCliente();
    void dallaLinea();
    void versoLinea();
    void chiudiCliente();

    Linea linea_;
    std::function<void(const QString &)> annota_;
    QTcpServer *server_;
    QTcpSocket *cliente_ = nullptr;
    int capo_ = -1;  // the pseudo-terminal's far end, open while a client is connected
    QSocketNotifier *lettura_ = nullptr;
    QSocketNotifier *scrittura_ = nullptr;
    QByteArray perLinea_;  // from the client, not yet taken by the line
};
