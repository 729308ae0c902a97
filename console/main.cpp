// Tavolux Race: the console window on the serial-port component, with real
// modal dialogs.  Closing the window ends the program; nothing is saved.
#include "MSComm.h"
#include "dialoghi.h"
#include "frmMain.h"
#include "schermo.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitoloApplicazione);
    QApplication::setWindowIcon(IconaApplicazione());

    MSComm porta;
    DialoghiQt dialoghi;
    frmMain finestra(porta, dialoghi);
    dialoghi.ImpostaGenitore(&finestra);
    finestra.show();
    return app.exec();
}
