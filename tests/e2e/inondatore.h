#pragma once
// A peer that floods the console on loopback: a TCP server on 127.0.0.1
// that sends its one client as much as TCP lets through for a while, then a
// few marker frames, and keeps the connection open until destroyed.  It runs
// on a thread of its own, so the window's thread is the console's alone.
// As an RFC 2217 server it answers the telnet negotiation and confirms every
// line setting and flow control (never DTR), and starts flooding once the
// client has been quiet for a moment.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class frmMain;

enum class Inondazione {
    CasualeTcp,        // raw TCP, random bytes
    FrameRfc2217,      // RFC 2217, valid frames back to back
    SottonegoziazioneInfinita,  // RFC 2217, a subnegotiation that never ends
};

class Inondatore {
public:
    Inondatore(Inondazione tipo, int secondi);
    ~Inondatore();
    Inondatore(const Inondatore &) = delete;
    Inondatore &operator=(const Inondatore &) = delete;

    quint16 Porta() const { return porta_; }
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT
    QByteArray Dispositivo() const;
    bool InCorso() const { return inCorso_; }      // the flood is on
    bool Finita() const { return finita_; }        // flood and markers sent
    qint64 Inviati() const { return inviati_; }    // bytes of the flood sent

    // The frames sent back to back by FrameRfc2217 (reply 131 of decoder 1)
    // and the marker sent after every flood (the same reply of decoder 2).
    static QByteArray FrameInondazione();
    static QByteArray FrameSegnale();
    static constexpr int kSegnali = 5;

private:
    void servi();
    bool negozia(int cliente);
    // Answers what the client sent meanwhile, without waiting.
    void rispondi(int cliente, bool attendi);

    Inondazione tipo_;
    int secondi_;
    int ascolto_ = -1;
    quint16 porta_ = 0;
    std::atomic<bool> fine_{false};
    std::atomic<bool> inCorso_{false};
    std::atomic<bool> finita_{false};
    std::atomic<qint64> inviati_{0};
    QByteArray daCliente_;
    bool risposto_ = false;  // answered a COM port command
    std::thread filo_;
};

// What the window did during a flood: how long it took to open the menu
// of "&Open COMM" (from the moment asked, by another thread every 200 ms,
// to the menu shown; -1 when it did not show), sorted, and the most
// resident memory seen.
struct FigurePiena {
    QList<qint64> latenzeMs;
    long rssMassimoKb = 0;
    qint64 Percentile(double p) const;
};
FigurePiena MisuraFinestra(frmMain &finestra, const std::function<bool()> &durante);

// How many marker frames the end of the console's log holds.
int SegnaliNelLog(const QString &file);
