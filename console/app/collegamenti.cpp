/*
 * Opens the test window from the main window's Collaudo menu item, building it on first use and
 * feeding it every frame the main window decodes.
 */
#include "collegamenti.h"

#include "frm_collaudo.h"
#include "frm_main.h"
#include "schermo.h"

#include <QAction>

void CollegaCollaudo(frmMain &principale)
{
    QObject::connect(principale.mnuCollaudo, &QAction::triggered, &principale, [&principale] {
        // A window found by its object name is reused, so repeated menu use keeps a single window.
        auto *finestra = principale.findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
        if (!finestra) {
            finestra = new frmCollaudo(principale, &principale);
            // Connected only when the window is created, so each decoded frame reaches the run
            // once.
            QObject::connect(&principale, &frmMain::FrameDecodificato, &finestra->collaudo,
                             &Collaudo::FrameRicevuto);
            CentraSulloSchermo(finestra);
        }
        finestra->show();
        finestra->raise();
        finestra->activateWindow();
    });
}
