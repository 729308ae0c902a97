// The exchange under the command pages: the frame just sent and the decoded
// lines after it, as txtDatiRicevuti has them, on the real window.

#include "finestra_di_prova.h"
#include "record_prova.h"
#include "frm_main.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Reply 129 to "01 Versione firmware": the text "EMU" and one more byte.
const QByteArray kRisposta("\x00\x81\x01\x45\x4d\x55\x00\x00\x00\x01\x16\x0d\x0a", 13);
// Error reply 255 of decoder 1 to command 2, error code 1.
const QByteArray kErrore("\x00\xff\x01\x02\x01\x00\x00\x00\x01\x03\x0d\x0a", 12);

class Scambio : public ProvaFinestra {
protected:
    void SetUp() override
    {
        f = Apri();
        f->show();
        f->mnuOpen->trigger();
    }

    // The lines of a pane, newest first.
    static QStringList Righe(const Pannello *p)
    {
        return p->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    frmMain *f = nullptr;
};

TEST_F(Scambio, ACommandPressShowsTheSentLineAtOnceAndTheReplyAtTheNextTick)
{
    ASSERT_NE(f->txtScambio, nullptr);
    EXPECT_EQ(f->txtScambio->objectName(), QStringLiteral("txtScambio"));
    EXPECT_TRUE(f->txtScambio->isReadOnly());
    f->SSTab1->setCurrentIndex(0);
    // The decoder answers as soon as the frame is written.
    porta.dopoOutput = [&](const QByteArray &) { porta.ingresso += kRisposta; };
    f->Comando.value(1)->click();

    QStringList righe = Righe(f->txtScambio);
    ASSERT_EQ(righe.size(), 1);
    EXPECT_TRUE(righe[0].endsWith(QStringLiteral(" : Send : (0) (1) (1) (0) (0) (0) (2) (13) (10) ")))
        << righe[0].toStdString();

    f->Tick();
    righe = Righe(f->txtScambio);
    ASSERT_EQ(righe.size(), 2);
    EXPECT_TRUE(righe[0].contains(QStringLiteral("Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(EMU) ")))
        << righe[0].toStdString();
    EXPECT_TRUE(righe[1].contains(QStringLiteral(" : Send : ")));
    // As txtDatiRicevuti has them, and the tab stays where it was.
    EXPECT_EQ(f->txtScambio->Text(), f->txtDatiRicevuti->Text());
    EXPECT_EQ(f->SSTab2->currentIndex(), 0);

    // "Clear" of "Messagge Send / Receive" empties the exchange too.
    f->Cleartxt1->click();
    EXPECT_EQ(f->txtScambio->Text(), QString());
}

TEST_F(Scambio, KeepsOnlyTheNewestLines)
{
    porta.aperta = true;
    for (int i = 0; i < 400; ++i) {
        porta.ingresso = kRisposta;
        f->Tick();
    }
    const QStringList scambio = Righe(f->txtScambio);
    const QStringList ricevuti = Righe(f->txtDatiRicevuti);
    ASSERT_EQ(ricevuti.size(), 400);
    EXPECT_LT(f->txtScambio->Len(), 25000);
    EXPECT_GT(scambio.size(), 50);
    // The newest lines, whole but perhaps the last one kept.
    EXPECT_EQ(scambio.mid(0, scambio.size() - 1), ricevuti.mid(0, scambio.size() - 1));
}

// "Invia comando", the reply, then ten seconds of passings at five a second
// and an error reply: the passings go to txtDatiRicevuti only, and the reply
// is still on screen in the exchange view.
TEST_F(Scambio, RepliesStayInViewWhilePassingsStayOut)
{
    f->SSTab1->setCurrentIndex(0);
    porta.dopoOutput = [&](const QByteArray &) { porta.ingresso += kRisposta; };
    f->Comando.value(1)->click();
    porta.dopoOutput = nullptr;
    f->Tick();
    for (int tick = 0; tick < 100; ++tick) {
        if (tick % 2 == 0) {
            porta.ingresso += Passaggio20(quint32(tick));
            if (tick % 4 == 0)
                porta.ingresso += Passaggio20(quint32(tick + 1));
        }
        if (tick == 60)
            porta.ingresso += kErrore;
        f->Tick();
        QApplication::processEvents();
    }

    const QStringList ricevuti = Righe(f->txtDatiRicevuti);
    EXPECT_EQ(ricevuti.size(), 2 + 75 + 1);
    const QStringList scambio = Righe(f->txtScambio);
    ASSERT_EQ(scambio.size(), 3);
    EXPECT_TRUE(scambio[0].contains(QStringLiteral("Cmd=(255)"))) << scambio[0].toStdString();
    EXPECT_TRUE(scambio[1].contains(QStringLiteral("Cmd=(129)"))) << scambio[1].toStdString();
    EXPECT_TRUE(scambio[2].contains(QStringLiteral(" : Send : ")));
    // The reply's verdict is drawn inside the pane.
    const QString testo = f->txtScambio->Text();
    const qint64 verdetto = testo.indexOf(QStringLiteral("CS="), testo.indexOf(QStringLiteral("Cmd=(129)")));
    ASSERT_GT(verdetto, 0);
    const QRect dove = f->txtScambio->RettangoloDi(verdetto);
    EXPECT_TRUE(f->txtScambio->viewport()->rect().contains(dove)) << dove.x() << "," << dove.y();
}

TEST_F(Scambio, SitsUnderTheCommandPagesWhichKeepTheirSize)
{
    QWidget *comando = f->SSTab2->widget(0);
    auto *divisore = comando->findChild<QSplitter *>();
    ASSERT_NE(divisore, nullptr);
    EXPECT_EQ(divisore->orientation(), Qt::Vertical);
    EXPECT_TRUE(divisore->widget(1)->isAncestorOf(f->txtScambio));
    EXPECT_TRUE(divisore->widget(0)->isAncestorOf(f->SSTab1));
    // Under its caption, which says what it leaves out.
    ASSERT_NE(f->lblScambio, nullptr);
    EXPECT_EQ(f->lblScambio->text(), QStringLiteral("&Scambio con il decoder"));
    EXPECT_EQ(f->lblScambio->buddy(), f->txtScambio);
    EXPECT_LT(f->lblScambio->mapTo(f, QPoint(0, 0)).y(), f->txtScambio->mapTo(f, QPoint(0, 0)).y());
    EXPECT_TRUE(f->txtScambio->toolTip().contains(QStringLiteral("passaggi non compaiono")));

    // Below the pages, above the status bar, with room for some lines.
    const int sottoPagine = f->SSTab1->mapTo(f, QPoint(0, f->SSTab1->height())).y();
    const int sopraScambio = f->txtScambio->mapTo(f, QPoint(0, 0)).y();
    EXPECT_GE(sopraScambio, sottoPagine);
    EXPECT_LE(sopraScambio + f->txtScambio->height(), f->statusBar()->y());
    EXPECT_GE(f->txtScambio->height(), 5 * f->txtScambio->fontMetrics().height());

    // Every command page has the room its controls ask for.
    for (int i = 0; i < f->SSTab1->count(); ++i) {
        f->SSTab1->setCurrentIndex(i);
        const QWidget *pagina = f->SSTab1->widget(i);
        EXPECT_GE(pagina->height(), pagina->sizeHint().height()) << f->SSTab1->tabText(i).toStdString();
        EXPECT_GE(pagina->width(), pagina->sizeHint().width()) << f->SSTab1->tabText(i).toStdString();
    }
}

}  // namespace
