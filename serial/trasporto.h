#pragma once
// The line behind the serial-port component: one interface, a local serial
// device (trasporto_seriale.cpp) and a serial line carried over the network
// (rete.h).  A transport lives on the component's own thread and is used
// only there; every request ends by calling its Esito once, at once or
// later (a network server's answer), with an empty reason when done, else
// the reason in Italian.
//
// Reading is pulled: `leggibili` says that bytes wait, and Leggi takes at
// most as many as the component has room for.  A transport keeps only a
// small buffer of its own (kBufferTrasporto) and stops reading its device
// while that is full, so a component that stops pulling holds back the
// sender: TCP slows the peer, a pseudo-terminal blocks its writer, a local
// device's own buffer fills.

#include "linea.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

inline constexpr qint64 kBufferTrasporto = 64 * 1024;

// The waits between attempts to open a device that went away: a local
// device every second, a network server every few seconds.
inline constexpr int kRiprovaLocaleMs = 1000;
inline constexpr int kRiprovaReteMs = 3000;

class TrasportoLinea : public QObject {
public:
    using Esito = std::function<void(const QString &motivo)>;

    using QObject::QObject;

    // Set before Apri().
    std::function<void()> leggibili;             // bytes wait for Leggi
    std::function<void(const QString &)> perso;  // the open device went away, with the reason
    std::function<void()> scritti;               // some bytes went out

    // Opens the device with these settings, flow control (code 0 to 3) and DTR.
    virtual void Apri(const Linea &linea, int flusso, bool dtr, Esito fatto) = 0;
    virtual void Chiudi() = 0;
    // Changes on the open line; refused changes leave the line as it was.
    virtual void Imposta(const Linea &linea, Esito fatto) = 0;
    virtual void Flusso(int codice, Esito fatto) = 0;
    virtual void Dtr(bool attivo, Esito fatto) = 0;

    virtual void Scrivi(const QByteArray &dati) = 0;
    // Bytes handed over and not yet sent.
    virtual qint64 InScrittura() const = 0;
    // At most `massimo` of the bytes received (what a device that went away
    // still held comes whole).
    virtual QByteArray Leggi(qint64 massimo) = 0;
    // Asks the device whether it is still there; one that has gone away
    // reports `perso`.
    virtual void Verifica() {}

    // How long to wait between attempts to open the device again after it
    // went away.
    virtual int AttesaRiprovaMs() const = 0;
};

// The transport for `dispositivo` (a device path, tcp://HOST:PORT or
// rfc2217://HOST:PORT).  Null, with the reason, when the name cannot be a
// device.
std::unique_ptr<TrasportoLinea> CreaTrasporto(const QString &dispositivo, QObject *genitore, QString &motivo);
