#pragma once
// The serial-port component as the console sees it: the one seam between the
// window and the line.  The real component (MSComm.h) runs on QSerialPort;
// tests may put a fake or a pseudo-terminal behind it.
//
// Every write that the port cannot take returns false, leaves the port as it
// was and keeps a description of the failure (which device, and the system's
// reason) in Errore() until the next refused write; opening, closing or
// choosing another port clears it, so it never describes a state that has
// gone.

#include <QByteArray>
#include <QString>

class PortaSeriale {
public:
    virtual ~PortaSeriale() = default;

    // Port number counted from 1: the port that the next opening uses.
    virtual int CommPort() const = 0;
    virtual bool setCommPort(int numero) = 0;

    // Settings string "speed,parity,data,stop", read back as e.g. "9600,n,8,1".
    virtual QString Settings() const = 0;
    virtual bool setSettings(const QString &impostazioni) = 0;

    // Flow control: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
    virtual int Handshaking() const = 0;
    virtual bool setHandshaking(int codice) = 0;

    virtual bool PortOpen() const = 0;
    virtual bool setPortOpen(bool aperta) = 0;

    // False drops DTR and keeps it dropped; true raises it while open.
    // Kept while the port is closed and applied at the next opening.
    virtual bool setDTREnable(bool attivo) = 0;

    // 0: one Input() takes every waiting byte; n: at most n bytes.
    virtual void setInputLen(int n) = 0;
    // Received bytes waiting; 0 when none and when the port is closed.
    virtual int InBufferCount() = 0;
    // The waiting bytes, one element per byte, removed from the buffer.
    virtual QByteArray Input() = 0;

    // Queues the bytes for sending; never blocks.
    virtual bool setOutput(const QByteArray &dati) = 0;
    // Bytes queued and not yet written out.
    virtual int OutBufferCount() = 0;

    // Description of the last refused write.
    virtual QString Errore() const = 0;

    // When the open port closed itself (its device went away, its
    // connection dropped): which port and device, and what happened, in
    // plain words.  Given once, then empty until the next such loss; opening
    // or closing the port also clears it.  A port that cannot tell gives
    // nothing, and the window sees only PortOpen() turn false.
    virtual QString Perdita() { return {}; }

    // Automatic reconnection: when the open port's device goes away, the
    // port keeps trying to open it again with the same settings and comes
    // back open by itself.  InRiconnessione is true from the loss until the
    // device is back, reconnection is turned off or the port is closed (or
    // opened again) by hand; Ritrovata tells the return once, in plain
    // words.  A port that cannot reconnect never tries.
    virtual void setRiconnessione(bool /*attiva*/) {}
    virtual bool Riconnessione() const { return false; }
    virtual bool InRiconnessione() const { return false; }
    virtual QString Ritrovata() { return {}; }

    // When more bytes arrive than the port will hold for Input, it stops
    // reading the line until Input takes some: said once for each such
    // episode, with since when, in plain words; empty otherwise.
    virtual QString Sovraccarico() { return {}; }

    // The port's own clock, in microseconds of a steady clock (the same for
    // both): when the bytes of the last Output went to the device, and when
    // the last byte of what the last Input() took arrived.  -1 when unknown
    // (a port that keeps no such times).
    virtual qint64 IstanteUltimaScrittura() const { return -1; }
    virtual qint64 IstanteUltimoByte() const { return -1; }
    // On the same clock, when a byte that Input() handed out arrived, found
    // by how many bytes Input() handed out after it (0: the last byte of the
    // last Input(), as IstanteUltimoByte()).  So a frame followed in the same
    // Input() by other bytes gets the time of its own last byte.  -1 when
    // unknown (a byte too old, or a port that keeps no such times).
    virtual qint64 IstanteArrivo(qint64 dopo) const { return dopo == 0 ? IstanteUltimoByte() : -1; }
};
