#pragma once
// The console's main window: two levels of tabs, the panes, the grid, the
// status bar and the menus; the start-up sequence, the 100 ms tick, the port
// toggle, the clear buttons and the automatic test.  The serial port and the operator's dialogs
// are handed in, so a test can put a fake or a pseudo-terminal behind them.

#include "finestra.h"
#include "finestra_al_bisogno.h"
#include "pannello.h"
#include "ricezione.h"

#include <QMainWindow>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class TestAutomatico;
class frmPassaggi;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

// Caption of the window and title of every box that has none of its own.
inline const QString kTitoloApplicazione = QStringLiteral("Tavolux Race");

// The lap grid MSHFlexGrid1, its fixed row and column counted.
inline constexpr int kRigheGriglia = 35;
inline constexpr int kColonneGriglia = 200;

// Text of the start-up prompt for the decoder id.
inline const QString kTestoIdDecoder =
    QStringLiteral("Inserire il numero del decoder con cui si vuole operare.  (0 a 250)");

class frmMain : public QMainWindow, public Finestra {
    Q_OBJECT
public:
    frmMain(PortaSeriale &porta, Operatore &operatore, QWidget *genitore = nullptr);
    ~frmMain() override;

    // What the send routine and the command catalogue use.
    PortaSeriale &MSComm1() override { return porta_; }
    Operatore &Dialoghi() override { return operatore_; }
    void PremettiRicevuti(const QString &testo) override;
    void ImpostaInviati(const QString &testo) override;
    void Inviato(const QByteArray &frame) override { emit FrameInviato(frame); }
    void DoEvents() override;
    QString Caption() const override;
    void ImpostaCaption(const QString &testo) override;
    QString TestoCampo(const QString &nome) const override;
    bool VerificaCampiSetup() override;
    void MostraEtichettaSetup(bool quattroByte) override;

    // The 100 ms step (Timer1): the status bar, reception, the panes'
    // trimming; a loss of the port is told once the step is over.
    void Tick();
    // "&Open COMM": opens the port when closed, else closes it (which also
    // ends the attempts to reconnect).
    void ApriOChiudiPorta();
    // "Clear" under txtDatiRicevuti (Cleartxt(1)): empties it, the exchange
    // view and txtComodo.
    void PulisciRicevuti();
    // "Clear" under txtDatiInviati (Cleartxt(2)): empties it and txtComodo.
    void PulisciInviati();
    // "Clear" of the automatic test (Command2): empties txt_TA_Inviati.
    void PulisciTestAutomatico();
    // "Invia messaggi": runs the automatic test to its end (see
    // test_automatico.h).
    void AvviaTestAutomatico();
    // "Stop ciclo": the run under way stops at the end of its cycle.
    void FermaAFineCiclo();
    TestAutomatico &Automatico() { return *testAutomatico_; }
    void MostraProprieta();
    void MostraAbout();
    // "&Passaggi": shows the passings window, not modal.
    void MostraPassaggi();

    // The recorded failure: empty when cleared; a refused port write records
    // the port's description of it.
    std::optional<QString> Err;
    void CancellaErrore() { Err.reset(); }
    // Records the port's failure when `riuscito` is false.
    void RegistraErrore(bool riuscito);
    // Shows the recorded failure in a warning box; false when none is recorded.
    bool MostraErrore();

    // The text of a status bar panel by key ("Status", "Settings", "Tempo").
    QString TestoPannello(const QString &chiave) const;
    // The port summary of panel "Settings".
    QString RiassuntoPorta() const;
    // A cell of MSHFlexGrid1 counted as the grid counts it: row 0 and column 0
    // are the fixed row and column (the table's headers).
    QString CellaGriglia(int riga, int colonna) const;

    // Window-wide receive state (BufferRx, MsgRx).
    Ricezione RicezioneRx;

    // Controls.
    QTabWidget *SSTab2 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QMap<int, QPushButton *> Comando;  // by command number
    Pannello *txtDatiInviati = nullptr;
    Pannello *txtDatiRicevuti = nullptr;
    Pannello *txtComodo = nullptr;
    Pannello *txt_TA_Inviati = nullptr;
    // Under the command pages, captioned "Scambio con il decoder": the lines
    // sent and the replies and error replies, newest on top, as
    // txtDatiRicevuti has them; passing records stay out (they have the
    // passings window).  It keeps only its newest lines.
    Pannello *txtScambio = nullptr;
    QLabel *lblScambio = nullptr;
    // The passings window, built at its first use: the first decoded frame
    // (the port is closed at start), "&Passaggi", or a look at it.
    FinestraAlBisogno<frmPassaggi> Passaggi;
    QPushButton *Cleartxt1 = nullptr;  // Cleartxt(1)
    QPushButton *Cleartxt2 = nullptr;  // Cleartxt(2)
    QTableWidget *MSHFlexGrid1 = nullptr;
    QTimer *Timer1 = nullptr;
    QLineEdit *SetUpH_4byte = nullptr;
    QLineEdit *SetUpH_1byte_04 = nullptr;
    QLineEdit *SetUpH_1byte_03 = nullptr;
    QLineEdit *SetUpH_1byte_02 = nullptr;
    QLineEdit *SetUpH_1byte_01 = nullptr;
    QLabel *lbl4byte = nullptr;
    QLabel *lblSingolibyte = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QLineEdit *Cicli = nullptr;
    QLineEdit *Pausa = nullptr;
    QCheckBox *CheckVF = nullptr;
    QCheckBox *CheckMD = nullptr;
    QCheckBox *CheckPM = nullptr;
    QCheckBox *CheckDO = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuProperties = nullptr;
    // "C&ollaudo" > "Collaudo decoder...": the program connects it to the
    // acceptance window (collegamenti.h); the main window does not know that
    // window.
    QAction *mnuCollaudo = nullptr;
    QAction *mnuAbout = nullptr;
    QAction *mnuPassaggi = nullptr;

signals:
    // Each frame that the tick's decoding step turned into a decoded line, in
    // the order decoded, with that line (as put into txtDatiRicevuti, without
    // its CR LF), when its last byte arrived on the port's clock (-1 when the
    // port cannot tell), and the moment of that line's time stamp: ms since
    // the epoch, its whole seconds those of the line's time of day and its
    // last three digits the line's millisecond digits.
    void FrameDecodificato(const QByteArray &frame, const QString &riga, qint64 arrivo, qint64 istanteRiga);
    // Each request frame written to the port (see Finestra::Inviato).
    void FrameInviato(const QByteArray &frame);

protected:
    bool eventFilter(QObject *oggetto, QEvent *evento) override;
    // Closing the window also ends a run of the automatic test: it sends
    // nothing more and returns, so the program can end.  The grid is
    // emptied (see accessibilita.h).
    void closeEvent(QCloseEvent *evento) override;

private:
    void CostruisciFinestra();
    QWidget *CostruisciComandi();
    QWidget *CostruisciSetupHardware();
    QWidget *CostruisciTestAutomatico();
    void CostruisciMenu();
    void CostruisciStato();
    void OrdineTastiera();
    // Puts `testo` on top of txtScambio too, which keeps only its newest lines.
    void PremettiScambio(const QString &testo);

    void Avvio();
    QByteArray ChiediIdDecoder();
    void EtichettaGriglia();
    void AggiornaStato();
    // The three steps of the tick; gives the loss of the port to tell, if any.
    QString PassiTick();
    // A port that closed itself since the last look: the check mark goes
    // off and the command buttons hide; gives what to tell the operator
    // (empty when the port was not lost).
    // With automatic reconnection the loss and the return are told instead,
    // without a box (Segnala), logged as lines of their own and shown in
    // the status bar; the check mark stays on meanwhile.
    QString PortaPersa();
    // A notice that does not stop the window: to the operator without a
    // box to dismiss, and on top of the exchange view with its time.
    void Segnala(const QString &testo);
    // The receive part of the tick on `blocco` (the chunk read, possibly
    // empty): its dump line on top of txtComodo, then every piece cut and
    // decoded within `limite`, the decoded lines put on top of
    // txtDatiRicevuti at once (unless `mostra` is false: then neither pane is
    // written), logged in one append and signalled.  Whether a whole piece
    // still waits in BufferRx.
    bool RiceviBlocco(const QByteArray &blocco, const LimiteTick &limite, bool mostra = true);
    // At closing: what the port holds and every whole frame in BufferRx,
    // within the closing's time (see ricevuti.h); nothing when the window is
    // closed from inside a tick.
    void SmaltisciRicezione();

    // The check of a hardware setup field: colours it and gives its verdict.
    bool ConvalidaCampo(QLineEdit *campo);

    PortaSeriale &porta_;
    Operatore &operatore_;
    QMap<QString, QLabel *> pannelli_;  // status bar panels by key
    QString statoPorta_;  // after "Stato: ": the port lost or found again, and when
    bool tickInCorso_ = false;
    // The port is being opened, closed or changed by the operator; a network
    // line lets the ticks run meanwhile, while the check mark still shows
    // the state before the change.
    int portaInCambio_ = 0;
    bool rifocalizzando_ = false;
    std::unique_ptr<TestAutomatico> testAutomatico_;
};
