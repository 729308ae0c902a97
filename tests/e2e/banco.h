#pragma once
// The bench on which the console meets the decoder emulator: the emulator
// as a child process on a pseudo-terminal of its own, the real main window on
// the real serial-port component pointed at that pseudo-terminal through a
// private settings store, the message log in a temporary folder, and an
// operator who answers the prompts from a script.  Also the readers of the
// two logs and the comparison of what the emulator sent with what the
// console decoded.  Used by the end-to-end tests and the endurance benchmarks.

#include "MSComm.h"
#include "frm_main.h"
#include "operatore.h"
#include "ser2net.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

// Prompts answered from a script, in order; every prompt and box recorded.
class OperatoreCopione : public Operatore {
public:
    QStringList risposte;        // "" stands for Cancel
    QStringList richieste;       // texts of the prompts shown
    QStringList scatole;         // texts of the message boxes shown
    QStringList avvisi;          // texts of the notices shown without a box to dismiss
    int fuoriCopione = 0;        // prompts shown after the script ran out
    // The save dialogs' answers in order: a path, and the file type chosen
    // (empty: the first offered); none left stands for Cancel.
    QList<std::pair<QString, QString>> fileScelti;
    QStringList salvataggi;      // the file types offered by each save dialog
    QList<int> sceltePulsanti;   // the questions' answers in order; none left: closed
    QStringList domande;         // texts of the questions shown

    QString InputBox(const QString &testo, const QString &titolo, const QString &predefinito) override;
    void MsgBox(const QString &testo, const QString &titolo, Icona icona) override;
    QString FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                          QString *filtroScelto = nullptr) override;
    int Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti) override;
    void Avviso(const QString &testo) override { avvisi << testo; }
};

// The emulator's totals line: bytes written on the line so far, their
// running checksum, bytes still queued.
struct TotaliLinea {
    qint64 scritti = 0;
    quint64 impronta = 0;
    qint64 inCoda = 0;
};

// FNV-1a, 64 bits, continued from `impronta` over `byte` (the emulator's
// running checksum of the line).
inline constexpr quint64 kImprontaIniziale = 14695981039346656037ull;
quint64 Impronta(const QByteArray &byte, quint64 impronta = kImprontaIniziale);

// The serial-port component with a tally of what the tick reads from it:
// every call goes through to `porta`; the bytes that Input() hands over (the
// chunks the tick appends to BufferRx) are counted, checksummed like the
// emulator's line and, when asked, kept.
class PortaContata : public PortaSeriale {
public:
    explicit PortaContata(PortaSeriale &porta) : porta_(porta) {}

    qint64 letti = 0;
    quint64 impronta = kImprontaIniziale;
    bool conserva = false;
    QByteArray flusso;  // every byte read, when `conserva`

    int CommPort() const override { return porta_.CommPort(); }
    bool setCommPort(int numero) override { return porta_.setCommPort(numero); }
    QString Settings() const override { return porta_.Settings(); }
    bool setSettings(const QString &impostazioni) override { return porta_.setSettings(impostazioni); }
    int Handshaking() const override { return porta_.Handshaking(); }
    bool setHandshaking(int codice) override { return porta_.setHandshaking(codice); }
    bool PortOpen() const override { return porta_.PortOpen(); }
    bool setPortOpen(bool aperta) override { return porta_.setPortOpen(aperta); }
    bool setDTREnable(bool attivo) override { return porta_.setDTREnable(attivo); }
    void setInputLen(int n) override { porta_.setInputLen(n); }
    int InBufferCount() override { return porta_.InBufferCount(); }
    QByteArray Input() override;
    bool setOutput(const QByteArray &dati) override { return porta_.setOutput(dati); }
    int OutBufferCount() override { return porta_.OutBufferCount(); }
    QString Errore() const override { return porta_.Errore(); }
    QString Perdita() override { return porta_.Perdita(); }
    void setRiconnessione(bool attiva) override { porta_.setRiconnessione(attiva); }
    bool Riconnessione() const override { return porta_.Riconnessione(); }
    bool InRiconnessione() const override { return porta_.InRiconnessione(); }
    QString Ritrovata() override { return porta_.Ritrovata(); }
    QString Sovraccarico() override { return porta_.Sovraccarico(); }
    qint64 IstanteUltimaScrittura() const override { return porta_.IstanteUltimaScrittura(); }
    qint64 IstanteUltimoByte() const override { return porta_.IstanteUltimoByte(); }
    qint64 IstanteArrivo(qint64 dopo) const override { return porta_.IstanteArrivo(dopo); }

private:
    PortaSeriale &porta_;
};

// decoder-emulator started as a child process; it stops when destroyed.
class EmulatoreProcesso {
public:
    explicit EmulatoreProcesso(const QStringList &argomenti);
    ~EmulatoreProcesso();
    EmulatoreProcesso(const EmulatoreProcesso &) = delete;
    EmulatoreProcesso &operator=(const EmulatoreProcesso &) = delete;

    // The device path of its line (its first line of output); empty when it
    // did not start.
    QString Percorso() const { return percorso_; }
    QString FileLog() const;
    QString Log() const;  // the whole log so far

    // Asks for the totals of the line and waits for them in the log.
    std::optional<TotaliLinea> Totali(int ms = 3000);
    // Asks it to stop; its exit code, -1 when it had to be killed.
    int Ferma();

private:
    QTemporaryDir cartella_;
    QProcess processo_;
    QString percorso_;
};

// A frame the emulator logged as written (TX), in the order of the line.
struct FrameInviato {
    QByteArray byte;
    QString significato;
    bool dopoRumore = false;      // noise bytes went out right ahead of it
    bool checksumErrato = false;  // the emulator spoilt its checksum
};

struct TrafficoEmulatore {
    QList<FrameInviato> frame;
    QByteArray flusso;     // every byte written, noise included, in order
    int bloccoRumore = 0;  // noise writes
    QStringList perdite;   // log notes of bytes that never went out
    int richieste = 0;     // frames received (RX) as whole requests
};
TrafficoEmulatore LeggiTraffico(const QString &log);

// One record of Tavolux_Log.txt: the decoded line and the frame's bytes.
struct RecordLog {
    QString riga;
    QByteArray frame;
};
// The records of the message log; records that do not parse are reported in
// `illeggibili`, the lines of its own kind ("--- " and a text, then the
// blank line: the port lost and found again) in `eventi`, without the dashes.
QList<RecordLog> LeggiLogConsole(const QString &file, QStringList *illeggibili = nullptr,
                                 QStringList *eventi = nullptr);

// The lines of a text written with CR LF, empty ones left out.
QStringList Righe(const QString &testo);
// The decoded lines of a txtDatiRicevuti text (the send lines left out),
// oldest first, as the log holds them.
QStringList RigheRicevute(const QString &testoPannello);
// The decoded lines of the log records, in order.
QStringList RigheLoggate(const QList<RecordLog> &record);

// What the console decoded against what the emulator sent.  Expected are the
// well-formed frames that the cut rule can deliver whole: every frame with a
// layout in the console, except those that noise went ahead of (the cut
// takes the noise as the front of that frame's piece).
struct Confronto {
    int inviati = 0;        // well-formed frames written
    int fusiConRumore = 0;  // of them, merged with the noise ahead of them
    int senzaTracciato = 0; // of them, ids the console drops (180, 226)
    int attesi = 0;
    int decodificati = 0;   // expected frames found, each once and in order
    int spuri = 0;          // records that are no sent frame (noise and a frame merged)
    QStringList difetti;    // missing, repeated, out of order, wrong verdict, foreign bytes
};
Confronto Confronta(const TrafficoEmulatore &traffico, const QList<RecordLog> &record);

// Lets window events run until `condizione` holds or `ms` pass; whether it holds.
bool Finche(const std::function<bool()> &condizione, int ms);
// Lets window events run for `ms`.
void Lascia(int ms);

// Resident memory of this process in kB (VmRSS), -1 when unknown.
long RssKb();
// CPU time of this process so far, user and system, in seconds.
double CpuSecondi();

// How the console reaches the emulator's line: its pseudo-terminal, the
// emulator's own TCP port (--listen, raw), or ser2net serving the
// pseudo-terminal as RFC 2217.
enum class Trasporto { Pty, Tcp, Rfc2217 };
inline void PrintTo(Trasporto t, std::ostream *uscita)
{
    *uscita << (t == Trasporto::Tcp ? "Tcp" : t == Trasporto::Rfc2217 ? "Rfc2217" : "Pty");
}

// The whole bench: emulator, port, window, log folder, operator.
class Banco {
public:
    // `impostazioni`: the line settings to store for start-up, if any.
    explicit Banco(const QStringList &argomentiEmulatore, const QString &impostazioni = QString(),
                   Trasporto trasporto = Trasporto::Pty);
    ~Banco();

    // True when the emulator runs and the window stands with the decoder id
    // asked; opens the port with "&Open COMM" and gives whether it is open.
    bool Pronto() const { return finestra != nullptr; }
    bool Apri();

    QString FileLogConsole() const;
    QList<RecordLog> Record(QStringList *illeggibili = nullptr, QStringList *eventi = nullptr) const;
    // Clicks the `Comando` button of `numero` with these prompt answers.
    void Premi(int numero, const QStringList &risposte = {});
    // "17 Stop cronometraggio", then waits for the emulator's reply and for
    // its line to be empty: what it wrote in all, nullopt when either does
    // not come within `ms` each.
    std::optional<TotaliLinea> FermaCronometraggio(int ms = 3000);

    OperatoreCopione operatore;
    std::unique_ptr<EmulatoreProcesso> emulatore;
    std::unique_ptr<Ser2net> ser2net;  // with Trasporto::Rfc2217
    QString dispositivo;               // the device of port 1
    QTemporaryDir cartella;
    MSComm porta;
    PortaContata contata{porta};  // what the window talks to
    std::unique_ptr<Operatore> operatoreConsole;  // the program's own, in front of `operatore`
    std::unique_ptr<frmMain> finestra;
};
