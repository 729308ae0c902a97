// Tavolux Race: the console window on the serial-port component, with real
// modal dialogs.  Closing the window ends the program; nothing is saved.
// SIGTERM, SIGINT and SIGHUP close the window as the operator would.
#include "MSComm.h"
#include "chiusura_segnali.h"
#include "collaudo_senza_finestra.h"
#include "dialoghi.h"
#include "frm_main.h"
#include "riga_comando.h"
#include "schermo.h"
#include "traduzioni.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // The command line first: help, version and refusals need no display.
    QStringList argomenti;
    for (int i = 0; i < argc; ++i)
        argomenti << QString::fromLocal8Bit(argv[i]);
    const RigaComando riga = LeggiRigaComando(argomenti);
    if (riga.esci) {
        std::fputs(riga.uscita.toLocal8Bit().constData(), stdout);
        std::fputs(riga.errore.toLocal8Bit().constData(), stderr);
        return riga.codiceUscita;
    }

    if (riga.opzioni.collaudo)
        return ProgrammaCollaudo(argc, argv, riga.opzioni);

    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitoloApplicazione);
    QApplication::setApplicationVersion(QStringLiteral(TAVOLUX_VERSIONE));
    QApplication::setDesktopFileName(QStringLiteral("tavolux-race"));
    QApplication::setWindowIcon(IconaApplicazione());
    InstallaTraduzioniQt(app);

    MSComm porta;
    DialoghiQt dialoghi;
    const Console console = AvviaConsole(porta, dialoghi, riga.opzioni);
    frmMain &finestra = *console.finestra;
    dialoghi.ImpostaGenitore(&finestra);
    ChiusuraSuSegnale chiusuraSuSegnale(finestra);
    finestra.show();
    return app.exec();
}
