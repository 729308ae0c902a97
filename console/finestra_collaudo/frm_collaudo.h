#pragma once
// "Collaudo decoder": a window of its own, not modal, that runs the
// acceptance run (collaudo.h) against the main window's open port and
// current decoder id, shows its steps as they go and saves its report.
// The replies still reach the panes and the log through the main window's
// tick as usual; the run listens to the frames the tick decodes
// (collaudo.FrameRicevuto, which the program connects to the main window:
// collegamenti.h).  It knows the main window only as the send routine does
// (LineaDiInvio, finestra.h).

#include "collaudo.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QPlainTextEdit;

class frmCollaudo : public QWidget {
    Q_OBJECT
public:
    // A window of `genitore`'s, on the port, decoder id and dialogs of
    // `principale`.
    frmCollaudo(LineaDiInvio &principale, QWidget *genitore);

    // "Avvia collaudo": refuses with one warning on a closed port.
    void AvviaCollaudo();
    // "Stop": the run ends after the step under way (a listening step at
    // once), then puts back what it changed; its verdict is "Interrotto".
    void FermaCollaudo();
    // "Salva report...": asks where, then writes the HTML and the PDF, both
    // or neither; says where they are, or why they could not be written.
    void SalvaReport();

    // Asks for the report's file, given the proposed path; empty: cancelled.
    // The window shows a save dialog; tests answer it themselves.
    std::function<QString(const QString &proposto)> ChiediFileReport;

    Collaudo collaudo;

    QPushButton *cmdAvvia = nullptr;
    QPushButton *cmdFerma = nullptr;
    QPushButton *cmdSalva = nullptr;
    QSpinBox *spnAscolto = nullptr;
    QProgressBar *barAvanzamento = nullptr;
    QLabel *lblSintesi = nullptr;
    QLabel *lblLimite = nullptr;
    QTabWidget *tabCollaudo = nullptr;
    QTableWidget *tblPassi = nullptr;
    QPlainTextEdit *txtEsclusi = nullptr;
    QTextBrowser *txtReport = nullptr;

protected:
    // Closing the window stops the run as "Stop" does; the verdict says the
    // window was closed.
    void closeEvent(QCloseEvent *evento) override;

private:
    // The window's parts, each building its own controls.
    QHBoxLayout *CostruisciComandi();  // start, stop, listening time, save, as a row
    void CostruisciStato();            // response limit, progress, verdict
    void CostruisciSchede();           // the tabs: steps, excluded commands, report
    void CostruisciPassi();            // the table of the steps
    void CostruisciEsclusi();          // the commands the run never sends
    void Ferma(Collaudo::Fermata come);
    void AggiornaPasso(int indice);
    void Concluso();
    void AggiornaPulsanti();

    LineaDiInvio &principale_;
};
