#pragma once
// The serial-port component of the console, on QSerialPort.
//
// The port lives on a thread of its own that reads the line continuously
// into an unbounded buffer of the component, so no received byte is lost
// while the window thread sleeps or waits in a dialog; InBufferCount and
// Input serve from that buffer.  Output hands the bytes to that thread and
// returns at once.  Writes that change the port (opening, settings,
// handshaking, DTR) wait for that thread to carry them out and report its
// answer.
//
// Port N is the device named for this run (ImpostaDispositivoSessione), else
// the one stored under section "Ports", key "Com<N>" of the settings store
// (read at each opening), else /dev/ttyS<N-1> (COM<N> on Windows).  A device
// tcp://HOST:PORT or rfc2217://HOST:PORT is a line carried over the network
// (rete.h): the same thread reads it, the opening lets the window's events
// run while it connects, and a connection that drops closes the port as a
// device that goes away does.

#include "arrivi.h"
#include "porta.h"

#include <QByteArray>
#include <QMutex>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class ConnessioneRete;

// The device that port `numero` (counted from 1) opens.
QString DispositivoPorta(int numero);

// A device for port `numero` for this run only, ahead of the settings store
// and never written to it; an empty `dispositivo` takes it back.
void ImpostaDispositivoSessione(int numero, const QString &dispositivo);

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

    // Line settings as the port takes them.
    struct Linea {
        qint32 velocita = 115200;
        QSerialPort::Parity parita = QSerialPort::NoParity;
        QSerialPort::DataBits bitDati = QSerialPort::Data8;
        QSerialPort::StopBits bitStop = QSerialPort::OneStop;
        QString testo = QStringLiteral("115200,n,8,1");
    };

private:
    // Runs `lavoro` on the port's thread and waits for it.
    template <class F> void esegui(F &&lavoro) const;
    bool rifiuta(const QString &descrizione);
    QString nomePorta() const;
    void verifica() const;
    void dimenticaGuasti();

    // On the port's thread.
    // The open port closed itself: marks it closed, keeps `resto` (bytes
    // read on the way out) for Input, drops what was queued for sending and
    // records the loss, "La porta COM<n> (<device>) non è più disponibile: "
    // followed by `motivo`, in plain words.  The caller has already closed
    // its device.
    void PortaChiusaDaSola(const QString &motivo, const QByteArray &resto = {});
    void leggi();
    void scrivi();
    void scritto();
    void guasto(QSerialPort::SerialPortError codice);

    // Network lines (MSCommRete.cpp).
    using EsitoRete = std::function<void(const QString &)>;
    bool apriRete(const QString &dispositivo, const QString &nome);
    QString attendiRete(std::function<void(EsitoRete)> lavoro, bool conOperatore);
    QString cambiaRete(std::function<void(ConnessioneRete &, EsitoRete)> comando);
    QString impostaLineaRete(const Linea &linea);
    QString impostaFlussoRete(int codice);
    QString impostaDtrRete(bool attivo);
    bool rifiutaInApertura();
    void chiudiRete();                          // on filo_
    void reteCaduta(const QString &motivo);     // on filo_

    // Window-thread state.
    int numero_ = 1;
    Linea linea_;
    int handshaking_ = 0;
    bool dtr_ = true;
    int inputLen_ = 0;
    QString dispositivoAperto_;

    QThread filo_;
    QObject *contesto_ = nullptr;   // lives on filo_
    QSerialPort *porta_ = nullptr;  // lives on filo_
    QString descrizioneAperta_;     // on filo_: the port as it was opened
    std::atomic<bool> aperta_{false};
    ConnessioneRete *rete_ = nullptr;       // lives on filo_: the network line
    std::atomic<bool> inRete_{false};       // the open line is a network one
    std::atomic<bool> inApertura_{false};   // a network opening is under way

    mutable QMutex mutex_;  // guards the members below
    QByteArray ingresso_;   // received, not yet taken by Input
    QByteArray uscita_;     // handed over by Output, not yet given to porta_
    qint64 inScrittura_ = 0;  // porta_->bytesToWrite() as last seen
    QString errore_;
    QString perdita_;  // the loss not yet taken by Perdita
    RegistroArrivi arrivi_;       // when the bytes read arrived
    qint64 scrittura_ = -1;       // when the port thread last wrote out
};
