#pragma once
// Network lines of the serial-port component.  A port's device may name a
// serial line carried over the network by a serial device server:
//   tcp://HOST:PORT      the line's bytes as they are on a TCP stream; the
//                        line settings and DTR stay with the component and
//                        do not reach the line;
//   rfc2217://HOST:PORT  telnet with the COM port control option, which
//                        carries the line settings, flow control and DTR.
// ConnessioneRete is the connection, the component's transport for such a
// device (trasporto.h), run on the component's own thread.

#include "trasporto.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class Rfc2217;

// Whole opening (name lookup, connection, negotiation, the line settings
// confirmed), and the wait for the server's answer to one change made on an
// open line.
inline constexpr int kAttesaAperturaReteMs = 5000;
inline constexpr int kAttesaConfermaReteMs = 2000;

enum class TipoRete { Tcp, Rfc2217 };

struct IndirizzoRete {
    TipoRete tipo = TipoRete::Tcp;
    QString host;
    quint16 porta = 0;
};

// Whether the device names a network line (tcp:// or rfc2217://, in any case).
bool NomeDiRete(const QString &dispositivo);
// The address of a network device name; nullopt and `motivo` when the name
// is not of the form above.
std::optional<IndirizzoRete> LeggiIndirizzoRete(const QString &dispositivo, QString &motivo);

// Reasons name the server and its TCP port.
class ConnessioneRete final : public TrasportoLinea {
public:
    ConnessioneRete(const IndirizzoRete &indirizzo, QObject *genitore);
    ~ConnessioneRete() override;

    // Connects and, for RFC 2217, negotiates and sets up the line with
    // these settings, flow control and DTR; `fatto` is called once, within
    // kAttesaAperturaReteMs.
    void Apri(const Linea &linea, int flusso, bool dtr, Esito fatto) override;
    void Chiudi() override;
    // Changes on the open line, each confirmed by the server within
    // kAttesaConfermaReteMs (at once on a raw stream).  A change refused for
    // want of an answer that the server confirms later is undone: the
    // settings kept from before are sent again.
    void Imposta(const Linea &linea, Esito fatto) override;
    void Flusso(int codice, Esito fatto) override;
    // A server that never answered a DTR change (a line without modem
    // control) is not waited for.
    void Dtr(bool attivo, Esito fatto) override;

    void Scrivi(const QByteArray &dati) override;
    qint64 InScrittura() const override;
    QByteArray Leggi(qint64 massimo) override;
    // A server that comes back is looked for every few seconds.
    int AttesaRiprovaMs() const override { return kRiprovaReteMs; }

    // "il server HOST sulla porta TCP PORT".
    QString Server() const;

private:
    struct Attesa {
        quint8 comando;
        QByteArray valore;
        QString cosa;  // what the value sets, for the reason
        bool facoltativa = false;
    };

    void connesso();
    void leggi();
    void errore();
    void scaduta();
    void chiediLinea(const Linea &linea);
    // The value that the line keeps for a command, as the server answers it.
    QByteArray valoreTenuto(quint8 comando) const;
    QString chiediFlusso(int codice);
    void chiediDtr(bool attivo, bool facoltativa);
    void chiedi(quint8 comando, const QByteArray &valore, const QString &cosa, bool facoltativa = false);
    // Waits for the answers asked since the last wait.
    void attendi(Esito fatto, int ms);
    void risposte();
    void concludi(const QString &motivo);

    IndirizzoRete indirizzo_;
    QTcpSocket *socket_;
    std::unique_ptr<Rfc2217> telnet_;
    QTimer scadenza_;
    enum class Fase { Chiusa, Connessione, Negoziazione, Conferme, Aperta } fase_ = Fase::Chiusa;
    Esito inAttesa_;
    QList<Attesa> attese_;
    QByteArray anticipati_;  // the line's bytes received before the opening ended
    bool dtrRisponde_ = false;  // the server has answered a DTR change

    // What the opening sets up once the negotiation is done; then the
    // settings the line keeps, changed only by confirmed changes.
    Linea linea_;
    int flusso_ = 0;
    bool dtr_ = false;
    // Changes asked, refused for want of an answer, and not yet answered:
    // the setting to send again if the server confirms one late.
    Linea lineaChiesta_;
    int flussoChiesto_ = 0;
    QList<quint8> scadute_;
};
