// The main window on a screen smaller than it (1024 x 768), and narrowed by
// the operator: it stays on the screen, and every command tab's caption
// stands whole.
#include "collegamenti.h"
#include "finti.h"
#include "frm_main.h"
#include "frm_passaggi.h"
#include "righe_schede.h"
#include "schermo.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PostoFinestra, CentrataMaiFuoriDallAreaLibera)
{
    struct Caso {
        const char *nome;
        QSize finestra;
        QRect schermo, libera, atteso;
    };
    const QRect piccolo(0, 0, 1024, 768);
    const Caso casi[] = {
        {"entra", {1203, 714}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {358, 183, 1203, 714}},
        {"1024x768", {1203, 714}, piccolo, piccolo, {0, 27, 1024, 714}},
        {"pannello in basso", {1203, 714}, piccolo, {0, 0, 1024, 728}, {0, 14, 1024, 714}},
        {"pannello in alto", {1203, 714}, piccolo, {0, 32, 1024, 736}, {0, 32, 1024, 714}},
        {"più alta", {1203, 900}, piccolo, {0, 24, 1024, 744}, {0, 24, 1024, 744}},
        {"secondo schermo", {1203, 714}, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {1958, 155, 1203, 714}},
        {"dialogo", {400, 300}, piccolo, {0, 0, 1024, 728}, {312, 234, 400, 300}},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        EXPECT_EQ(PostoFinestra(caso.finestra, caso.schermo, caso.libera), caso.atteso);
    }
}

class SchermoPiccolo : public ::testing::Test {
protected:
    void SetUp() override
    {
        operatore.risposte = {QStringLiteral("1")};
        f = std::make_unique<frmMain>(porta, operatore);
        CollegaCollaudo(*f);  // the acceptance window, as the program has it
        f->Timer1->stop();
        righe = f->findChild<RigheSchede *>(QStringLiteral("SSTab1_righe"));
        ASSERT_NE(righe, nullptr);
    }

    // Every caption of the command tabs whole and inside the window.
    void CaptionIntere()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        const QList<QToolButton *> linguette = righe->Linguette();
        ASSERT_EQ(linguette.size(), 35);
        for (int i = 0; i < linguette.size(); ++i) {
            const QToolButton *l = linguette[i];
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_EQ(l->text(), f->SSTab1->tabText(i));
            EXPECT_TRUE(l->isVisible());
            EXPECT_GE(l->width(), l->sizeHint().width());
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
            // Inside the rows, and the rows inside the window.
            EXPECT_TRUE(righe->rect().contains(l->geometry()));
            const QRect dove(l->mapTo(f.get(), QPoint(0, 0)), l->size());
            EXPECT_TRUE(f->rect().contains(dove)) << dove.x() << "," << dove.y() << " " << dove.width();
        }
    }

    PortaFinta porta;
    OperatoreFinto operatore;
    std::unique_ptr<frmMain> f;
    RigheSchede *righe = nullptr;
};

TEST_F(SchermoPiccolo, LaFinestraStaNelloSchermoETuttiITitoliSiLeggono)
{
    QScreen *schermo = QGuiApplication::primaryScreen();
    ASSERT_EQ(schermo->geometry(), QRect(0, 0, 1024, 768));
    f->show();
    const QRect libera = schermo->availableGeometry();
    EXPECT_TRUE(libera.contains(f->frameGeometry()))
        << f->frameGeometry().x() << "," << f->frameGeometry().y() << " " << f->frameGeometry().width() << "x"
        << f->frameGeometry().height();
    EXPECT_EQ(f->frameGeometry().width(), 1024);
    // The first menu title is on the screen.
    QMenuBar *barra = f->menuBar();
    const QRect primo = barra->actionGeometry(barra->actions().value(0));
    EXPECT_TRUE(libera.contains(QRect(barra->mapToGlobal(primo.topLeft()), primo.size())));
    CaptionIntere();

    // Narrowed by the operator, then widened again: the captions take the
    // rows that each width needs, each caption whole, no row cut off.
    for (const int larghezza : {900, 1000}) {
        SCOPED_TRACE(larghezza);
        f->resize(larghezza, f->height());
        CaptionIntere();
        EXPECT_EQ(f->width(), larghezza);
        EXPECT_EQ(righe->height(), righe->heightForWidth(righe->width()));
    }
}

// The passings and acceptance windows open inside the screen too, whole.
TEST_F(SchermoPiccolo, LeFinestreDeiPassaggiEDelCollaudoStannoNelloSchermo)
{
    f->show();
    const QRect libera = QGuiApplication::primaryScreen()->availableGeometry();
    f->mnuPassaggi->trigger();
    f->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    QApplication::processEvents();
    for (QWidget *finestra : {static_cast<QWidget *>(f->Passaggi),
                              f->findChild<QWidget *>(QStringLiteral("frmCollaudo"))}) {
        ASSERT_NE(finestra, nullptr);
        SCOPED_TRACE(finestra->objectName().toStdString());
        ASSERT_TRUE(finestra->isVisible());
        const QRect dove = finestra->frameGeometry();
        EXPECT_TRUE(libera.contains(dove)) << dove.x() << "," << dove.y() << " " << dove.width() << "x" << dove.height();
        // Its controls have the room they ask for.
        EXPECT_GE(finestra->width(), finestra->minimumSizeHint().width());
        EXPECT_GE(finestra->height(), finestra->minimumSizeHint().height());
    }
}

}  // namespace
