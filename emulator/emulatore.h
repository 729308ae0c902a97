#pragma once
// The running emulator: reads requests from the line, answers them, produces
// passings while timing runs, injects the chosen faults and logs every frame.

#include "decoder.h"
#include "guasti_comando.h"
#include "linea.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <random>

// Probabilities (0 to 1) of each injected fault.
struct Guasti {
    double rumore = 0;          // a few noise bytes ahead of a frame
    double divisione = 0;       // a frame written in several writes with pauses
    double crlfDentro = 0;      // a passing whose data hold 13 10
    double checksumErrato = 0;  // a frame with a wrong checksum
    double raffica = 0;         // many passings written at once
    double buchi = 0;           // a passing that skips or repeats a progressive number
};

struct Opzioni {
    QString dispositivo;  // empty: a new pseudo-terminal
    int baud = 115200;
    QString collegamento;
    int id = 1;
    double frequenza = 1;  // passings per second while timing runs
    QList<int> tipi{20, 21, 23, 30};
    QList<int> pesi{4, 1, 1, 2};
    bool avviaCronometraggio = false;
    quint32 seme = 1;
    Guasti guasti;
    QList<GuastoComando> guastiComando;  // --fault, in the order given
    QString log;  // empty: standard error
    std::optional<QDateTime> orologio;  // starting clock, naive (kept as UTC)
    bool orologioVirtuale = false;
    int ritmoByte = 0;  // bytes per second on the line, 0: as fast as it takes them
};

// Reads the command line; on a mistake gives nullopt and the message in `errore`
// (empty when --help or --version already printed their text).
std::optional<Opzioni> LeggiOpzioni(const QStringList &argomenti, QString &errore);

class Emulatore : public QObject {
    Q_OBJECT
public:
    Emulatore(const Opzioni &opzioni, const Linea &linea, QFile *log, QObject *parent = nullptr);

    // Writes a line "-- text" to the log.
    void Annota(const QString &testo);
    // Logs how many bytes went out on the line so far, their running
    // checksum (FNV-1a, 64 bits, over every byte in the order written) and
    // how many still wait in the queue.
    void Totali();

private:
    qint64 Adesso() const;
    void Leggi();
    void ElaboraRicevuti(bool attesaScaduta);
    void TickPassaggi();
    // Sends one frame through the fault injection; with `raffica` its bytes go
    // there instead of the queue.
    void Invia(const FrameUscita &frame, QByteArray *raffica = nullptr);
    // Sends the reply to `comando` as the fault `guasto` makes it.
    void InviaConGuasto(const GuastoComando &guasto, int comando, const FrameUscita &risposta);
    void Accoda(const QByteArray &byte, int pausaMs);
    void Scrivi();
    // With a paced line: how many of `quanti` bytes may go out now; 0 after
    // starting the wait for enough credit.
    qint64 Concessi(qint64 quanti);
    bool Decidi(double probabilita);
    // With the gaps fault: moves the next progressive number on (a gap) or
    // back by one (a repeat) and gives the log's mark, else nothing.
    QString Buco();
    QByteArray Rumore();
    void Riga(const char *direzione, const QByteArray &byte, const QString &significato);

    Opzioni opzioni_;
    Linea linea_;
    QFile *log_;
    Decoder decoder_;
    Generatore generatore_;
    std::mt19937 casoGuasti_;
    QElapsedTimer tempo_;
    qint64 msVirtuali_ = 0;
    int intervalloMs_ = 1000;
    qint64 passaggiProdotti_ = 0;  // for the faults of the passing stream

    QByteArray ricevuti_;
    QSocketNotifier *lettura_;
    QSocketNotifier *scrittura_;
    QTimer attesa_;         // silence after which an uncertain frame end is taken
    QTimer passaggi_;
    QTimer pausa_;          // pause between the pieces of a split frame

    struct Pezzo {
        QByteArray byte;
        int pausaMs = 0;
    };
    QList<Pezzo> coda_;
    qint64 byteInCoda_ = 0;

    // What went out on the line.
    qint64 scrittiTotali_ = 0;
    quint64 impronta_ = 14695981039346656037ull;  // FNV-1a offset basis

    // Pacing: bytes that may be written now, refilled with time.
    double credito_ = 0;
    qint64 ultimaRicaricaNs_ = 0;
};
