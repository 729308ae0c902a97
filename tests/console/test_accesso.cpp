// Where the operator looks, on the real windows: a long line's verdict in
// view in every pane that wraps, the keyboard's way through the command page
// and out of the other windows, what a screen reader is told, and Qt's own
// dialogs in Italian.

#include "collegamenti.h"
#include "dialoghi.h"
#include "finestra_di_prova.h"
#include "record_prova.h"
#include "frm_collaudo.h"
#include "frm_main.h"
#include "frm_passaggi.h"
#include "righe_schede.h"
#include "traduzioni.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The window's width in these tests: wider than it opens, as on a common screen.
constexpr int kLarghezza = 1280;

// Opens the main window with the acceptance window wired in. It then gives the window the test
// width and shows and activates it, so focus changes and simulated keys reach its widgets.
class Accesso : public ProvaFinestra {
protected:
    void SetUp() override
    {
        f = Apri();
        CollegaCollaudo(*f);  // the acceptance window, as the program has it
        // Tests call Tick themselves; with the timer stopped, no tick can fire during
        // processEvents and change a pane between a test's steps.
        f->Timer1->stop();
        f->resize(kLarghezza, 900);
        f->show();
        QApplication::setActiveWindow(f);
        QApplication::processEvents();
    }

    // The strip of page captions, found by object name; null if there is none.
    RigheSchede *Righe() const { return f->findChild<RigheSchede *>(QStringLiteral("SSTab1_righe")); }

    frmMain *f = nullptr;
};

// --- Wrapping -------------------------------------------------------------

// A decoded passing line of 230 characters, its verdict at the end.
QString RigaLunga()
{
    QString riga = QStringLiteral("13/05/24 11:00:01.123 Recv : SM=(0) Cmd=(20) Decod=(1) ");
    // Appends numbered fields until there are at least 224 characters, then cuts at 224, possibly
    // in the middle of a field. With the 6 characters of "CS=Ok " the line is always 230 long, and
    // "CS=Ok" always starts at 224.
    for (int i = 0; riga.size() < 224; ++i)
        riga += QStringLiteral("Campo%1=(%2) ").arg(i).arg(1000 + i);
    riga.truncate(224);
    return riga + QStringLiteral("CS=Ok ");
}

// One pane that should wrap: which SSTab2 page shows it, how to reach it and how to fill it
// through the window, and the text its line ends with.
struct PaneAcapo {
    const char *nome;
    int scheda;                                  // SSTab2's tab that shows it
    // A pointer to member, so one table of cases serves panes that are different fields of
    // frmMain.
    Pannello *frmMain::*pannello;
    std::function<void(frmMain &)> scrivi;       // puts a long line in it, through the window
    const char *verdetto;                        // the text at the end of the line
};

// Names the case in GoogleTest's output instead of dumping the struct's bytes.
void PrintTo(const PaneAcapo &p, std::ostream *os)
{
    *os << p.nome;
}

const PaneAcapo kPaneAcapo[] = {
    {"txtDatiRicevuti", 2, &frmMain::txtDatiRicevuti,
     [](frmMain &f) { f.PremettiRicevuti(RigaLunga() + QStringLiteral("\r\n")); }, "CS=Ok"},
    {"txtScambio", 0, &frmMain::txtScambio,
     [](frmMain &f) { f.PremettiRicevuti(RigaLunga() + QStringLiteral("\r\n")); }, "CS=Ok"},
    {"txtDatiInviati", 1, &frmMain::txtDatiInviati, [](frmMain &f) { f.ImpostaInviati(RigaLunga()); }, "CS=Ok"},
    // The dump of a 60-byte chunk read by the tick: some 240 characters.
    {"txtComodo", 3, &frmMain::txtComodo,
     [](frmMain &f) {
         // Opens the fake port with 60 bytes waiting, so the tick reads them and writes their
         // dump, which ends with the length text.
         auto &porta = static_cast<PortaFinta &>(f.MSComm1());
         porta.aperta = true;
         porta.ingresso = QByteArray(60, 'A');
         f.Tick();
     },
     "lunghezza msg=60"},
};

class VerdettoInVista : public Accesso, public ::testing::WithParamInterface<PaneAcapo> {};

// The pane's page is shown first, so the pane has its real width when the line arrives. Wrapping
// must be on and the sideways scroll range must be zero. The verdict's last character must lie
// inside the viewport.
TEST_P(VerdettoInVista, TheEndOfA230CharacterLineIsInsideThePaneAt1280Pixels)
{
    const PaneAcapo &caso = GetParam();
    Pannello *pannello = (*f).*caso.pannello;
    f->SSTab2->setCurrentIndex(caso.scheda);
    QApplication::processEvents();
    ASSERT_GE(f->width(), kLarghezza);
    caso.scrivi(*f);
    QApplication::processEvents();
    EXPECT_TRUE(pannello->ACapo());
    EXPECT_EQ(pannello->horizontalScrollBar()->maximum(), 0);
    const QString testo = pannello->Text();
    const qint64 dove = testo.indexOf(QString::fromLatin1(caso.verdetto));
    ASSERT_GE(dove, 0) << testo.toStdString();
    // The first line, up to its CRLF or to the end of the text, must be longer than 200
    // characters; otherwise a short line could pass without testing any wrapping.
    ASSERT_GT(testo.indexOf(u"\r\n") < 0 ? testo.size() : testo.indexOf(u"\r\n"), 200);
    // Index of the verdict's last character: for "CS=Ok" at 224 that is 224 + 5 - 1 = 228.
    const QRect verdetto = pannello->RettangoloDi(dove + qint64(strlen(caso.verdetto)) - 1);
    EXPECT_TRUE(pannello->viewport()->rect().contains(verdetto))
        << verdetto.x() << "," << verdetto.y() << " in " << pannello->viewport()->width();
}

// Each instance is named after its pane.
INSTANTIATE_TEST_SUITE_P(Pannelli, VerdettoInVista, ::testing::ValuesIn(kPaneAcapo),
                         [](const auto &info) { return std::string(info.param.nome); });

// The automatic-test pane on page 5 is the exception: no wrapping, both bars always on, and a
// 460-character line gives a positive sideways range.
TEST_F(Accesso, TheAutomaticTestPaneKeepsBothBarsAndScrollsSideways)
{
    f->SSTab2->setCurrentIndex(5);
    f->txt_TA_Inviati->Aggiungi(RigaLunga() + RigaLunga());
    QApplication::processEvents();
    EXPECT_FALSE(f->txt_TA_Inviati->ACapo());
    EXPECT_EQ(f->txt_TA_Inviati->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f->txt_TA_Inviati->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(f->txt_TA_Inviati->horizontalScrollBar()->maximum(), 0);
}

// --- Keyboard ---------------------------------------------------------------

QString Nome(QWidget *w)
{
    // A readable name for a stop on the focus path. Captions are checked before QTabBar and named
    // by their text, the tab bar is named "schede", anything else by object name, and no widget at
    // all is "(nessuno)".
    if (!w)
        return QStringLiteral("(nessuno)");
    if (auto *linguetta = qobject_cast<LinguettaScheda *>(w))
        return QStringLiteral("linguetta ") + linguetta->text();
    if (qobject_cast<QTabBar *>(w))
        return QStringLiteral("schede");
    return w->objectName();
}

// Starting on the caption of page 23, Tab must visit that page's fields, then its command button,
// the exchange pane and the tab bar, and come back to the caption. The cap of 12 presses stops a
// loop that never gets back there.
TEST_F(Accesso, TabGoesCaptionFieldsButtonExchangeAndBack)
{
    f->mnuOpen->trigger();  // the buttons show
    const int setup = 23;   // "98 Setup hardware"
    f->SSTab1->setCurrentIndex(setup);
    QToolButton *linguetta = Righe()->Linguette()[setup];
    linguetta->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), linguetta);

    QStringList giro;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        giro << Nome(QApplication::focusWidget());
        if (QApplication::focusWidget() == linguetta)
            break;
    }
    EXPECT_EQ(giro, (QStringList{"SetUpH_4byte", "SetUpH_1byte_04", "SetUpH_1byte_03", "SetUpH_1byte_02",
                                 "SetUpH_1byte_01", "Comando(98)", "txtScambio", "schede",
                                 "linguetta 98 Setup hardware"}));

    // Shift+Tab goes back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Backwards from the caption, the first stop is the tab bar, the last stop on the way forward.
    EXPECT_EQ(Nome(QApplication::focusWidget()), QStringLiteral("schede"));
}

// Left and Right move one page and carry the focus and the checked state to the new caption; Home
// goes to page 0. The subtraction of 3 needs the opening page to be at least index 3.
TEST_F(Accesso, ArrowsOnTheCaptionsChangeThePageAndTabReachesItsButton)
{
    f->mnuOpen->trigger();
    const int iniziale = f->SSTab1->currentIndex();  // "06 Imposta id decoder"
    Righe()->Linguette()[iniziale]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(f->SSTab1->currentIndex(), iniziale - 3);  // "03 Imposta data e ora"
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(f->SSTab1->currentIndex(), iniziale - 1);  // "05 Consulta data e ora"
    EXPECT_EQ(QApplication::focusWidget(), Righe()->Linguette()[iniziale - 1]);
    EXPECT_TRUE(Righe()->Linguette()[iniziale - 1]->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(f->SSTab1->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(f->SSTab1->currentIndex(), 4);  // "05 Consulta data e ora"

    // Tab reaches that page's "Invia comando", and Space sends the command.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->Comando.value(5));
    // Emptied here, so only the bytes of the command sent by Space are compared.
    porta.uscita.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(porta.uscita, QByteArray("\x00\x05\x01\x00\x00\x00\x06\r\n", 9));
}

// A grab of a caption and of a pane must change when focus arrives, so the focus can be seen.
TEST_F(Accesso, FocusIsSeenOnTheCaptionsAndThePanesAndNoCursorBlinks)
{
    QToolButton *linguetta = Righe()->Linguette()[f->SSTab1->currentIndex()];
    const QImage senza = linguetta->grab().toImage();
    linguetta->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_NE(linguetta->grab().toImage(), senza);

    // Two lines of text, so the pane has something to draw beside any focus marking.
    f->txtScambio->SetText(QStringLiteral("riga uno\r\nriga due\r\n"));
    const QImage paneSenza = f->txtScambio->viewport()->grab().toImage();
    f->txtScambio->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage paneCon = f->txtScambio->viewport()->grab().toImage();
    EXPECT_NE(paneCon, paneSenza);
    // The same picture a cursor flash later: nothing blinks.
    QTest::qWait(QApplication::cursorFlashTime() / 2 + 100);
    EXPECT_EQ(f->txtScambio->viewport()->grab().toImage(), paneCon);
}

// Each menu title must have a mnemonic, and no mnemonic may repeat, compared as key-sequence text.
TEST_F(Accesso, EveryMenuTitleHasAMnemonicOfItsOwn)
{
    QStringList lettere;
    for (QAction *menu : f->menuBar()->actions()) {
        const QKeySequence tasto = QKeySequence::mnemonic(menu->text());
        ASSERT_FALSE(tasto.isEmpty()) << menu->text().toStdString();
        EXPECT_FALSE(lettere.contains(tasto.toString())) << menu->text().toStdString();
        lettere << tasto.toString();
    }
}

// Escape pressed while an input field has the focus hides each of the two windows.
TEST_F(Accesso, EscapeClosesThePassingsAndAcceptanceWindows)
{
    f->mnuPassaggi->trigger();
    ASSERT_TRUE(f->Passaggi->isVisible());
    QApplication::setActiveWindow(f->Passaggi);
    f->Passaggi->txtFiltroTxt->setFocus();
    QTest::keyClick(f->Passaggi->txtFiltroTxt, Qt::Key_Escape);
    EXPECT_FALSE(f->Passaggi->isVisible());

    f->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    auto *collaudo = f->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
    ASSERT_NE(collaudo, nullptr);
    ASSERT_TRUE(collaudo->isVisible());
    QApplication::setActiveWindow(collaudo);
    collaudo->spnAscolto->setFocus();
    QTest::keyClick(collaudo->spnAscolto, Qt::Key_Escape);
    EXPECT_FALSE(collaudo->isVisible());
}

// --- Screen readers -------------------------------------------------------

TEST_F(Accesso, TheOtherWindowsAreFramesWithTheirTitles)
{
    f->mnuPassaggi->trigger();
    f->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    for (QWidget *finestra : {static_cast<QWidget *>(f->Passaggi),
                              static_cast<QWidget *>(f->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo")))}) {
        ASSERT_NE(finestra, nullptr);
        QAccessibleInterface *accessibile = QAccessible::queryAccessibleInterface(finestra);
        ASSERT_NE(accessibile, nullptr);
        EXPECT_EQ(accessibile->role(), QAccessible::Window) << finestra->objectName().toStdString();
        EXPECT_EQ(accessibile->text(QAccessible::Name), finestra->windowTitle());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f->Passaggi)->text(QAccessible::Name),
              QStringLiteral("Passaggi"));
}

TEST_F(Accesso, EveryPaneFieldTableChartAndProgressBarHasAName)
{
    f->mnuPassaggi->trigger();
    f->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    // Walks every top-level window's descendants and counts panes, line edits, item views (headers
    // excluded), progress bars, spin boxes and charts. Each must have a name that is not blank.
    // The floor of 18 keeps the test from passing when nothing is found.
    int visti = 0;
    for (QWidget *finestra : QApplication::topLevelWidgets()) {
        for (QWidget *w : finestra->findChildren<QWidget *>()) {
            // A table's headers are read as part of it.
            const bool conta = qobject_cast<Pannello *>(w) || qobject_cast<QLineEdit *>(w) ||
                               (qobject_cast<QAbstractItemView *>(w) && !qobject_cast<QHeaderView *>(w)) ||
                               qobject_cast<QProgressBar *>(w) ||
                               qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<GraficoPassaggi *>(w);
            // A spin box's own line edit speaks for it.
            if (!conta || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            ++visti;
            QAccessibleInterface *accessibile = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(accessibile, nullptr);
            EXPECT_FALSE(accessibile->text(QAccessible::Name).trimmed().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
    EXPECT_GE(visti, 18);
    auto nome = [](QObject *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    EXPECT_EQ(nome(f->txtScambio), QStringLiteral("Scambio con il decoder"));
    EXPECT_EQ(nome(f->Passaggi->tblPassaggi), QStringLiteral("Passaggi"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f->Passaggi->grfPassaggi)->role(), QAccessible::Chart);
}

// The strip must be a page-tab list with one tab per SSTab1 page, 35 of them. Each is named with
// its page's text, and only the current one is selected.
TEST_F(Accesso, TheCommandCaptionsArePageTabs)
{
    QAccessibleInterface *lista = QAccessible::queryAccessibleInterface(Righe());
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->role(), QAccessible::PageTabList);
    ASSERT_EQ(lista->childCount(), 35);
    for (int i = 0; i < lista->childCount(); ++i) {
        QAccessibleInterface *scheda = lista->child(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(scheda->role(), QAccessible::PageTab);
        EXPECT_EQ(scheda->text(QAccessible::Name), f->SSTab1->tabText(i));
        EXPECT_EQ(scheda->state().selected, i == f->SSTab1->currentIndex());
    }
    // Pressing one through the interface shows its page.
    QAccessibleActionInterface *azioni = lista->child(8)->actionInterface();
    ASSERT_NE(azioni, nullptr);
    azioni->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f->SSTab1->currentIndex(), 8);
}

// --- Qt's own dialogs -----------------------------------------------------

TEST(DialoghiQt, QtsOwnFileDialogSpeaksItalian)
{
    // Installing the Qt translations must succeed, or the checks below would mean nothing.
    ASSERT_TRUE(InstallaTraduzioniQt(*QCoreApplication::instance()));
    DialoghiQt dialoghi;
    QStringList pulsanti;
    QString cercaIn;
    // The dialog the passings window's export opens, looked at and closed.
    QTimer::singleShot(200, [&] {
        auto *dialogo = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialogo, nullptr);
        for (QPushButton *p : dialogo->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
            pulsanti << p->text();
        if (auto *etichetta = dialogo->findChild<QLabel *>(QStringLiteral("lookInLabel")))
            cercaIn = etichetta->text();
        dialogo->reject();
    });
    EXPECT_EQ(dialoghi.FileDaSalvare(QStringLiteral("Esporta CSV"), QStringLiteral("passaggi.csv"),
                                     QStringLiteral("File CSV (*.csv)")),
              QString());
    // Sorted, so the check does not depend on the order in which the style lays the buttons out.
    pulsanti.sort();
    EXPECT_EQ(pulsanti, (QStringList{"&Salva", "Annulla"}));
    EXPECT_EQ(cercaIn, QStringLiteral("Cerca in:"));
}

}  // namespace

namespace {

// Screen readers get the rows in view of a long passings list: a window
// that follows the scrolling, whatever the list holds.
TEST_F(Accesso, APassingsTableOfManyRowsGivesScreenReadersTheRowsInView)
{
    // Records with progressive numbers 1 to 20000, read into the model and then flushed with
    // Scarica. The checks below find 20000 on the top row and 1 on the last, so the newest records
    // come first.
    frmPassaggi *passaggi = f->Passaggi;
    for (quint32 i = 1; i <= 20000; ++i)
        passaggi->Modello->Ricevi(Passaggio20(i), 0);
    passaggi->Modello->Scarica();
    f->mnuPassaggi->trigger();
    QApplication::processEvents();
    QTableView *tabella = passaggi->tblPassaggi;
    ASSERT_EQ(passaggi->Modello->rowCount(), 20000);

    QAccessibleInterface *accessibile = QAccessible::queryAccessibleInterface(tabella);
    ASSERT_NE(accessibile, nullptr);
    EXPECT_EQ(accessibile->role(), QAccessible::Table);
    QAccessibleTableInterface *righe = accessibile->tableInterface();
    ASSERT_NE(righe, nullptr);
    // Visible rows counted from the rows at the viewport's top and bottom pixels. The accessible
    // table must report exactly these rows, not all 20000.
    const int inVista = tabella->rowAt(tabella->viewport()->height() - 1) - tabella->rowAt(0) + 1;
    EXPECT_EQ(righe->rowCount(), inVista);
    EXPECT_GT(inVista, 3);
    EXPECT_EQ(righe->columnCount(), tabella->model()->columnCount());
    // One row of column headers before the visible rows, so a 10-row window with 8 columns has 88
    // children.
    EXPECT_EQ(accessibile->childCount(), (inVista + 1) * righe->columnCount());

    // Cells and headings read as the view shows them.
    const int progressivo = 4;  // "Progressivo"
    EXPECT_EQ(accessibile->child(progressivo)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(accessibile->child(progressivo)->text(QAccessible::Name),
              tabella->model()->headerData(progressivo, Qt::Horizontal).toString());
    EXPECT_EQ(righe->cellAt(0, progressivo)->text(QAccessible::Name), QStringLiteral("20000"));
    // The headers take children 0 to columns - 1, so row r starts at (r + 1) × columns; row 2,
    // column 1 is child 3 × columns + 1.
    EXPECT_EQ(accessibile->indexOfChild(righe->cellAt(2, 1)), 3 * righe->columnCount() + 1);

    // Scrolled to the end, the window is the last rows.
    passaggi->scrPassaggi->setValue(passaggi->scrPassaggi->maximum());
    QApplication::processEvents();
    EXPECT_EQ(righe->cellAt(righe->rowCount() - 1, progressivo)->text(QAccessible::Name), QStringLiteral("1"));
    // Selecting through the interface selects the row in the view.
    EXPECT_TRUE(righe->selectRow(0));
    EXPECT_TRUE(tabella->selectionModel()->isRowSelected(tabella->rowAt(0), QModelIndex()));
    EXPECT_EQ(righe->selectedRows(), QList<int>{0});
}

}  // namespace
