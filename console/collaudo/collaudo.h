#pragma once
// The decoder acceptance run: a fixed sequence of steps, one at a time,
// driven by a timer and by the frames that the tick decodes, so the window
// never waits.  Each step sends one request and judges its reply, or listens
// to the passing stream.  The run sends only queries, round trips that leave
// the decoder as it was found, and the start and stop of timing when it was
// not running; never a command that erases or resets anything, nor the DTR
// pulse train.  No widgets here: the window (frmCollaudo) and the run
// without a window (collaudo_senza_finestra.h) show what it does.

#include "finestra.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

enum class EsitoPasso { DaFare, InCorso, Superato, Fallito, Saltato };

// "superato", "FALLITO", "saltato", "in corso", "".
QString TestoEsito(EsitoPasso esito);

// One step as the run went.
struct PassoCollaudo {
    QString nome;
    int comando = 0;  // the command it sends, 0 when it only listens
    EsitoPasso esito = EsitoPasso::DaFare;
    QString motivo;   // why it failed or was skipped, in plain words
    // Why a skipped step was skipped, as the summary groups them: "il
    // cronometraggio era in corso", "il collaudo è stato fermato", ...
    QString causa;
    double latenzaMs = -1;  // write to the reply's last byte, -1 when none
    double durataMs = 0;    // from the step's start to its verdict
    QString riga;     // the reply's decoded line, or what the listening found
};

// How a run ended as a whole.  Superato: no step failed and the run went to
// its end (steps may have been skipped); Interrotto: "Stop", the window
// closed or the port lost; Fallito: a step failed.
enum class EsitoCollaudo { Superato, Fallito, Interrotto };

// A command of the catalogue that the run never sends, and why.
struct ComandoEscluso {
    int numero;
    QString nome;
    QString motivo;
};
const QList<ComandoEscluso> &ComandiEsclusi();
// The commands that the run may send.
const QList<int> &ComandiCollaudo();

// What the listening to the passing stream found: the passings' one count
// (ContatoriPassaggi, the same the passings window keeps) over the frames in
// the order they crossed the line, the records heard and the requests sent
// (a command 10 among them makes its passings resent), with its default rule
// of one sequence for all records.
struct ConteggioPassaggi {
    int record = 0;
    int checksumErrati = 0;
    int mancanti = 0;   // progressive numbers skipped
    int ripetuti = 0;   // a number not above the highest before it
    int senzaProgressivo = 0;
    int rinviati = 0;   // resent on a command 10 request
};
ConteggioPassaggi ContaAscoltati(const QList<QByteArray> &frame);

struct ParametriCollaudo {
    int limiteMs = 1000;            // reply time allowed, write to last byte
    int margineMs = 500;            // further wait for the tick to decode it
    int quieteDopoMancataMs = 3000; // after a missing reply: late replies are ignored
    int rilevazioneMs = 3000;       // listening that tells whether timing runs
    int ascoltoMs = 10000;          // listening to the passing stream
    int pausaTraPassiMs = 50;
};

class Collaudo : public QObject {
    Q_OBJECT
public:
    explicit Collaudo(LineaDiInvio &finestra, QObject *genitore = nullptr);

    ParametriCollaudo parametri;

    // Starts a run; false with the reason when the port is closed or no
    // decoder id is set (nothing is sent then).
    bool Avvia(QString *motivo = nullptr);
    // How the operator ended a run.
    enum class Fermata { Nessuna, Stop, FinestraChiusa };
    // The run ends after the step under way (a listening step ends at once,
    // judged on what it heard); the steps that put back what the run
    // changed still run.
    void Ferma(Fermata come = Fermata::Stop);
    bool InCorso() const { return stato_ != Stato::Fermo; }

    // Every frame that the tick decoded, in order, with the time its last
    // byte arrived on the port's clock (-1: unknown, the window's clock is
    // used then).
    void FrameRicevuto(const QByteArray &frame, const QString &riga, qint64 arrivo = -1);

    const QList<PassoCollaudo> &Passi() const { return passi_; }
    int Falliti() const;
    int Superati() const;
    int Saltati() const;
    EsitoCollaudo Esito() const;

    // What the report shows besides the steps.
    QDateTime inizio, fine;
    QString firmware;
    int idDecoder = 0;
    QString nomePorta;      // "COM1 (/dev/ttyUSB0)"
    int numeroPorta = 0;    // 1 for COM1
    QString dispositivo;    // "/dev/ttyUSB0"
    QString impostazioni;   // settings string
    int handshaking = 0;
    bool portaChiusa = false;  // the port closed during the run
    Fermata fermata = Fermata::Nessuna;
    std::optional<ConteggioPassaggi> passaggi;
    double ascoltoS = 0;       // how long the passing stream was listened to
    QString notaCronometraggio;
    QString notaOrologio;      // set to the PC clock, at what time

signals:
    void PassoAggiornato(int indice);
    void Concluso();

private:
    enum class Stato { Fermo, Pausa, AttesaRisposta, Quiete, Ascolto };
    enum class Tipo { Richiesta, Rilevazione, Ascolto };
    struct Rinuncia {
        QString motivo;
        QString causa;
    };
    using FunzioneDati = std::function<std::optional<QByteArray>(Rinuncia &perche)>;
    using FunzioneVerifica = std::function<QString(const QByteArray &risposta)>;
    struct Definizione {
        Tipo tipo;
        QString nome;
        int comando = 0;
        int rispostaAttesa = 0;
        bool ripristino = false;  // runs after "Stop" too
        // The request's data; nullopt skips the step with the reason set
        // (and the cause that the summary gives, when it is not the step's
        // own reason).
        FunzioneDati dati;
        // Checks of the reply's content once its envelope passed: the reason
        // of a failure, empty when it passes.
        FunzioneVerifica verifica;
    };

    // The steps of a run, in order.
    void Prepara();
    void PreparaInterrogazioni();
    void PreparaOrologio();
    void PreparaSensibilita();
    void PreparaCronometraggio();
    // A step that sends command `comando` and expects its reply.
    void Richiesta(const QString &nome, int comando, FunzioneDati dati, FunzioneVerifica verifica,
                   bool ripristino = false);
    void AvviaPasso();
    void Scaduto();
    void Giudica(const QByteArray &frame, const QString &riga, qint64 arrivato);
    void ConcludiAscolto();
    void Chiudi(EsitoPasso esito, const QString &motivo, const QString &causa = QString());
    // Why steps are skipped once the operator ended the run.
    QString MotivoFermata() const;
    QString CausaFermata() const;
    void Prossimo(int attesaMs);
    void PortaPersa();
    void Termina();

    LineaDiInvio &f_;
    std::vector<Definizione> definizioni_;
    QList<PassoCollaudo> passi_;
    int indice_ = -1;
    Stato stato_ = Stato::Fermo;
    QTimer timer_;
    QElapsedTimer inviato_;
    QElapsedTimer passo_;   // since the step under way began
    QList<QByteArray> ascoltati_;

    // Values read along the run.
    std::optional<quint32> ultimoProgressivo_;
    std::optional<std::pair<int, int>> sensibilitaIniziale_;
    std::pair<int, int> sensibilitaProva_{0, 0};
    bool sensibilitaCambiata_ = false;
    QDateTime orologioImpostato_;
    bool orologioCambiato_ = false;
    bool cronometraggioAttivo_ = false;
    bool cronometraggioAvviato_ = false;
};
