#pragma once
// The console's command line: --help, --version, the options of a bench
// run (the port, its device for this run, the decoder id that spares the
// start-up prompt) and those of an acceptance run without a window
// (--collaudo, collaudo_senza_finestra.h).  It is read before the application object exists, so a
// refused value ends the program before any window opens or any display is
// needed.  Without options the console starts as it always has.

#include "operatore.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PortaSeriale;
class frmMain;

// What the command line asks of this run.
struct OpzioniAvvio {
    std::optional<int> porta;      // the port number, 1 to 16
    QString dispositivo;           // the device of that port for this run; empty: its own
    std::optional<int> idDecoder;  // the decoder id, 1 to 250

    // The acceptance run without a window (--collaudo): the decoders on
    // `dispositivi` one after another (empty: the port's own device), the
    // reports into `cartellaReport` and the JUnit file `fileJunit` when set.
    bool collaudo = false;
    QStringList dispositivi;       // every --device, in order; the first is `dispositivo`
    QString cartellaReport;
    QString fileJunit;
    std::optional<int> ascoltoS;   // seconds of listening to the passings, 2 to 600
};

// The command line read: either a run to start with its options, or an end
// with an exit code and what to print (help and version on standard output,
// a refusal on standard error).
struct RigaComando {
    bool esci = false;
    int codiceUscita = 0;  // 0 after --help or --version, 2 after a refusal
    QString uscita;        // for standard output
    QString errore;        // for standard error
    OpzioniAvvio opzioni;
};

// Reads `argomenti` (the program's name first, as in argv).
RigaComando LeggiRigaComando(const QStringList &argomenti);

// Applies the port number and the device of the command line to `porta`,
// once start-up has applied the stored settings; a device without a port
// number goes to the port that start-up left.  The settings store is not
// written.
void ApplicaRigaComando(const OpzioniAvvio &opzioni, PortaSeriale &porta);

// The operator with the decoder id of the command line: the start-up prompt
// for the decoder id is answered once with that id, every other prompt and
// every box go to `operatore`.  Without an id it only passes everything on.
class OperatoreConId : public Operatore {
public:
    OperatoreConId(Operatore &operatore, std::optional<int> idDecoder)
        : operatore_(operatore), idDecoder_(idDecoder) {}

    QString InputBox(const QString &testo, const QString &titolo,
                     const QString &predefinito) override;
    void MsgBox(const QString &testo, const QString &titolo, Icona icona) override;
    QString FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                          QString *filtroScelto = nullptr) override;
    int Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti) override;
    void Avviso(const QString &testo) override { operatore_.Avviso(testo); }

private:
    Operatore &operatore_;
    std::optional<int> idDecoder_;
};

// The console as the program starts it: the operator with the command line's
// decoder id in front of `dialoghi`, the main window on `porta` asking its
// questions through that operator, the acceptance window connected to it
// (collegamenti.h), and the command line's port and device applied.  The program and the tests of what the operator does build it
// here, so that what a test drives is what ships.
struct Console {
    std::unique_ptr<OperatoreConId> operatore;
    std::unique_ptr<frmMain> finestra;  // destroyed before the operator it uses

    Console();
    Console(Console &&) noexcept;
    Console &operator=(Console &&) noexcept;
    ~Console();
};
Console AvviaConsole(PortaSeriale &porta, Operatore &dialoghi, const OpzioniAvvio &opzioni);
