#pragma once
// The automatic test of the "Test automatico" page: cycles of the queries
// ticked on the page (05 date and time, 01 firmware version, 02 free memory,
// 09 passings), each sent as its command page's button sends it and
// followed by the pause typed, traced line by line in the page's pane, until
// the count typed is reached, "Stop ciclo" ends the cycle under way, or the
// port or the window closes.

class Finestra;
class Pannello;
class QCheckBox;
class QLineEdit;
class QPushButton;

#include <QtGlobal>

// The page's controls that a run reads and writes.
struct PaginaTestAutomatico {
    QLineEdit *cicli = nullptr;
    QLineEdit *pausa = nullptr;
    QCheckBox *dataOra = nullptr;    // command 05
    QCheckBox *versione = nullptr;   // command 01
    QCheckBox *memoria = nullptr;    // command 02
    QCheckBox *passaggi = nullptr;   // command 09
    Pannello *traccia = nullptr;     // what was sent, cycle by cycle
    QPushButton *avvia = nullptr;    // disabled while a run is under way
};

class TestAutomatico {
public:
    TestAutomatico(Finestra &finestra, const PaginaTestAutomatico &pagina);

    // Runs the test to its end.  Ignored while a run is under way and while
    // a send is still draining (a run started inside a send's drain wait
    // would have every command of it ignored).
    void Esegui();
    // The run under way stops at the end of its cycle.
    void FermaAFineCiclo() { FermaCiclo = -1; }
    // The window is closing: a run under way sends nothing more and returns,
    // so the program can end.
    void FinestraInChiusura();
    bool InCorso() const { return inCorso_; }

    // The stop flag (-1 once "Stop ciclo" was pressed, 0 otherwise) and the
    // cycle counter of the run.
    qint16 FermaCiclo = 0;
    double ContaCicli = 0;

private:
    // One cycle: every query ticked, in its order; false when the run must
    // end (the port or the window closed).
    bool Ciclo();

    Finestra &finestra_;
    PaginaTestAutomatico pagina_;
    bool inCorso_ = false;
    bool chiusuraDurante_ = false;  // the window was closed during the run
};
