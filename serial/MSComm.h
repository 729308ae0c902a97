#pragma once
// The serial-port component of the console.
//
// The line is reached through a transport (trasporto.h): a local serial
// device, or a serial line carried over the network (tcp://HOST:PORT,
// rfc2217://HOST:PORT, rete.h).  The transport lives on a thread of the
// component's own, which reads the line continuously into the component's
// buffer, so no received byte is lost while the window thread sleeps or
// waits in a dialog; InBufferCount and Input serve from that buffer.
// Output hands the bytes to that thread and returns at once.  Writes that
// change the port (opening, settings, handshaking, DTR) are carried out by
// that thread; the window's events keep running while it waits for the
// answer (a network server's may take seconds).
//
// The buffer holds at most kLimiteIngresso bytes: past that the thread stops
// reading until Input takes some, and the line is held back (TCP slows the
// server, a pseudo-terminal blocks its writer, a local device's own buffer
// fills and the device drops what it cannot keep).  Sovraccarico tells it
// once for each such episode.
//
// When the open port's device goes away and automatic reconnection is on
// (the default), the thread keeps trying to open the same device with the
// same settings (every kRiprovaLocaleMs for a local device, every
// kRiprovaReteMs for a network one) and reception resumes by itself;
// closing the port stops it.
//
// Port N opens the device that dispositivo_porta.h gives for it.

#include "arrivi.h"
#include "dispositivo_porta.h"
#include "linea.h"
#include "porta.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QTimer;
class TrasportoLinea;

// The most bytes received and not yet taken by Input: some seconds of the
// fastest line a local device runs (3 Mbaud, 300 kB/s), minutes of the
// fastest that the properties offer.
inline constexpr qsizetype kLimiteIngresso = 2 * 1024 * 1024;

class MSComm final : public PortaSeriale {
public:
    MSComm();
    ~MSComm() override;
    MSComm(const MSComm &) = delete;
    MSComm &operator=(const MSComm &) = delete;

    int CommPort() const override;
    bool setCommPort(int numero) override;
    QString Settings() const override;
    bool setSettings(const QString &impostazioni) override;
    int Handshaking() const override;
    bool setHandshaking(int codice) override;
    bool PortOpen() const override;
    bool setPortOpen(bool aperta) override;
    bool setDTREnable(bool attivo) override;
    void setInputLen(int n) override;
    int InBufferCount() override;
    QByteArray Input() override;
    bool setOutput(const QByteArray &dati) override;
    int OutBufferCount() override;
    QString Errore() const override;
    QString Perdita() override;
    qint64 IstanteUltimaScrittura() const override;
    qint64 IstanteUltimoByte() const override;
    qint64 IstanteArrivo(qint64 dopo) const override;
    void setRiconnessione(bool attiva) override;
    bool Riconnessione() const override { return riconnessione_; }
    bool InRiconnessione() const override { return inRiconnessione_; }
    QString Ritrovata() override;
    QString Sovraccarico() override;

private:
    // What an opening uses; the thread reads it for every new attempt.
    struct Impostazioni {
        Linea linea;
        int flusso = 0;
        bool dtr = true;
    };
    using Esito = std::function<void(const QString &)>;

    // Runs `lavoro` on the port's thread and waits for it.
    template <class F> void esegui(F &&lavoro) const;
    // Starts `lavoro` on the port's thread and waits for the end it reports,
    // letting the window's events run meanwhile (the operator's input too
    // when `conOperatore`).
    QString attendi(std::function<void(Esito)> lavoro, bool conOperatore);
    // A change of the open line, or nothing when it is not open.
    QString cambia(std::function<void(TrasportoLinea &, Esito)> comando);
    bool rifiuta(const QString &descrizione);
    bool rifiutaInApertura();
    QString nomePorta() const;
    void verifica() const;
    void dimenticaGuasti();
    Impostazioni impostazioni() const;

    // On the port's thread.
    void avvia(const QString &dispositivo, const QString &nome, const Impostazioni &scelte, Esito fine);
    void chiudiTrasporto();
    // The open port's device went away: the port closes, keeping what was
    // received and dropping what was queued for sending, records the loss,
    // "La porta COM<n> (<device>) non è più disponibile: " followed by
    // `motivo`, in plain words, and starts reconnecting when asked to.
    void persa(const QString &motivo);
    void riprova();
    void fermaRiconnessione();
    void leggi();
    void pieno();  // with mutex_ held
    void scrivi();
    void scritto();

    // Window-thread state.
    int numero_ = 1;
    int inputLen_ = 0;

    QThread filo_;
    QObject *contesto_ = nullptr;       // lives on filo_
    TrasportoLinea *trasporto_ = nullptr;    // lives on filo_
    QTimer *riprova_ = nullptr;         // lives on filo_
    int attesaRiprova_ = 0;             // on filo_: the wait of the open transport
    QString descrizioneAperta_;         // on filo_: the port as it was opened
    QString dispositivoAperto_;         // on filo_: its device
    std::atomic<bool> aperta_{false};
    std::atomic<bool> inApertura_{false};       // an opening by the window is under way
    std::atomic<bool> riconnessione_{true};     // reconnect when the device goes away
    std::atomic<bool> inRiconnessione_{false};  // the device went away, trying again
    std::atomic<bool> saturo_{false};           // the buffer is full, reading stopped

    mutable QMutex mutex_;  // guards the members below
    Impostazioni scelte_;   // the settings, handshaking and DTR of the port
    QByteArray ingresso_;   // received, not yet taken by Input
    QByteArray uscita_;     // handed over by Output, not yet given to the transport
    qint64 inScrittura_ = 0;  // the transport's bytes still to send, as last seen
    QString errore_;
    QString perdita_;        // the loss not yet taken by Perdita
    QString ritrovata_;      // the return not yet taken by Ritrovata
    QString sovraccarico_;   // the episode not yet taken by Sovraccarico
    bool inEpisodio_ = false;  // the buffer filled up and the console has not emptied it since
    qint64 ultimoPieno_ = 0;   // when the buffer was last found full (µs)
    RegistroArrivi arrivi_;       // when the bytes read arrived
    qint64 scrittura_ = -1;       // when the port thread last wrote out
};
