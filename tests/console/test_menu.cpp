// The menus open the two modal dialogs of the main window.
#include "finti.h"
#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Triggers `voce` and gives the objectName of the modal dialog it opened
// (closed again at once), or an empty text when none opened.
QString DialogoAperto(frmMain &f, const char *voce)
{
    QString aperto;
    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            aperto = d->objectName();
            d->reject();
        }
    });
    f.findChild<QAction *>(QString::fromLatin1(voce))->trigger();
    return aperto;
}

TEST(Menu, PropertiesAndAboutOpenTheirModalDialogs)
{
    PortaFinta porta;
    OperatoreFinto operatore;
    operatore.risposte = {QStringLiteral("1")};
    frmMain f(porta, operatore);
    f.show();

    EXPECT_EQ(DialogoAperto(f, "mnuProperties"), QStringLiteral("frmProperties"));
    EXPECT_EQ(DialogoAperto(f, "mnuAbout"), QStringLiteral("frmAbout"));
    EXPECT_FALSE(porta.PortOpen());
}

}  // namespace
