#pragma once
// The client side of RFC 2217 (telnet with the COM-PORT-OPTION) over a byte
// stream, on libtelnet.  It asks for BINARY both ways, SUPPRESS-GO-AHEAD and
// COM-PORT-OPTION, doubles byte 255 (IAC) of the line's data going out and
// undoes the doubling coming in, and sends the COM port commands; the
// server's answers (command + 100) are kept for the caller to match.
// Knows nothing of sockets: bytes to send leave through the function given
// at construction, received bytes come in through Ricevi().

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct telnet_t;

class Rfc2217 {
public:
    // COM-PORT-OPTION commands of the client; the server answers each with
    // the same command plus 100.
    static constexpr quint8 kSetBaudrate = 1;
    static constexpr quint8 kSetDatasize = 2;
    static constexpr quint8 kSetParity = 3;
    static constexpr quint8 kSetStopsize = 4;
    static constexpr quint8 kSetControl = 5;
    static constexpr quint8 kRisposta = 100;

    struct Risposta {
        quint8 comando;  // the client command it answers (without the 100)
        QByteArray valore;
    };

    explicit Rfc2217(std::function<void(const QByteArray &)> invia);
    ~Rfc2217();
    Rfc2217(const Rfc2217 &) = delete;
    Rfc2217 &operator=(const Rfc2217 &) = delete;

    // Asks for the options; the server's answers arrive through Ricevi().
    void Negozia();
    // The server took COM-PORT-OPTION and BINARY in both directions.
    bool Pronta() const;
    // Why the session cannot work: an option the server refused or a
    // protocol error; empty while all is well.
    QString Rifiuto() const { return rifiuto_; }

    // Bytes from the server in; the line's data out.  The server's answers
    // to COM port commands are kept for Risposte().
    QByteArray Ricevi(const QByteArray &byte);
    // The line's data to the server.
    void Invia(const QByteArray &dati);
    // One COM port command with its value.
    void Comando(quint8 comando, const QByteArray &valore);
    // The answers received since the last call, in order of arrival.
    QList<Risposta> Risposte();

private:
    static void Evento(telnet_t *telnet, union telnet_event_t *evento, void *dati);

    std::function<void(const QByteArray &)> invia_;
    telnet_t *telnet_ = nullptr;
    QByteArray ricevuti_;  // data of the Ricevi() under way
    QList<Risposta> risposte_;
    bool comPort_ = false;     // the server takes our COM-PORT-OPTION
    bool binarioNoi_ = false;  // we send binary
    bool binarioLui_ = false;  // the server sends binary
    QString rifiuto_;
};
