// The panes keep their text exactly as written, whatever control bytes it
// holds, and cut it at a written position; they hold a bounded number of
// rows, and their text can be selected, copied, scrolled and read by a
// screen reader.
#include "pannello.h"
#include "nomi_casi.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <variant>
#include <vector>

namespace {

// A Latin-1 text; an explicit length lets a literal carry NUL bytes, where the default of -1 would
// stop at the first one.
QString L1(const char *testo, qsizetype n = -1)
{
    return QString::fromLatin1(testo, n);
}

class PannelloTesti : public ::testing::TestWithParam<QString> {};

// Each text must come back unchanged, control bytes and all, and Len must count characters as
// written.
TEST_P(PannelloTesti, TextGivesBackWhatWasWrittenAndLenCountsIt)
{
    const QString scritto = GetParam();
    Pannello pannello;

    pannello.SetText(scritto);
    EXPECT_EQ(pannello.Text(), scritto);
    EXPECT_EQ(pannello.Len(), scritto.size());

    // Built in pieces, at the top and at the end, it is the same text.
    pannello.SetText(QString());
    // Splitting at the half puts a CR LF across two calls for some texts: "a\r\nb" has size 4, so
    // "\nb" is written first with Aggiungi and "a\r" is put in front of it with Premetti.
    const qsizetype meta = scritto.size() / 2;
    pannello.Aggiungi(scritto.mid(meta));
    pannello.Premetti(scritto.left(meta));
    EXPECT_EQ(pannello.Text(), scritto);
    EXPECT_EQ(pannello.Len(), scritto.size());
}

INSTANTIATE_TEST_SUITE_P(
    Testi, PannelloTesti,
    ::testing::Values(QString(), L1("abc"), L1("a\r\nb"), L1("\r\n"), L1("\r\n\r\n"), L1("riga\r\n"),
                      L1("a\rb\nc"),          // lone CR and lone LF
                      L1("\n\r"),             // LF CR is not a line break
                      L1("x\0y\x7f", 4),      // NUL and DEL
                      L1("\x01\x02\x1f\t"),   // other control bytes
                      L1("nbsp\xa0|\xff"),    // Latin-1 above 127
                      L1(":\0:\x01:\x01:\0:\0:\0:\x02:\r:\n", 18),  // a raw frame line
                      QStringLiteral(u"\u20AC 5\r\nprezzo"),           // above U+00FF in the first half
                      QStringLiteral(u"prezzo\r\n5 \u20AC\x01")),       // ... and in the second
    [](const auto &info) {
        // A long text: its start and the row's number.
        const std::string nome = NomeCaso(info.param);
        // Case names must be unique, so a name over 24 characters is cut to 18 and given its row
        // index.
        return nome.size() <= 24 ? nome : nome.substr(0, 18) + "_n" + std::to_string(info.index);
    });

// Only CR LF ends a row, so "uno\r\ndue\rtre\x01" has two rows; the lone CR and the 0x01 byte show
// as their control pictures (U+2400 plus the byte).
TEST(Pannello, LineBreaksShowAsLinesAndOtherControlBytesAsPictures)
{
    Pannello pannello;
    pannello.SetText(L1("uno\r\ndue\rtre\x01", 13));
    EXPECT_EQ(pannello.Conta(), 2);
    EXPECT_EQ(pannello.RigaVista(1), QStringLiteral("due\u240Dtre\u2401"));
}

TEST(Pannello, PremettiPutsTheNewestOnTopAndJoinsPiecesExactly)
{
    Pannello pannello;
    pannello.Premetti(L1("prima\r\n"));
    pannello.Premetti(L1("seconda\r\n"));
    EXPECT_EQ(pannello.Text(), L1("seconda\r\nprima\r\n"));

    // A CR written last and an LF written in front of it stay two bytes.
    Pannello spezzato;
    spezzato.SetText(L1("\nfine"));
    spezzato.Premetti(L1("inizio\r"));
    EXPECT_EQ(spezzato.Text(), L1("inizio\r\nfine"));
    EXPECT_EQ(spezzato.Len(), 12);
}

// Every cut from 0 to one past the end, including one between the CR and the LF of a break; a cut
// past the end keeps everything.
TEST(Pannello, TagliaKeepsTheFirstWrittenCharactersAtEveryPosition)
{
    const QString scritto = L1("ab\r\n\r\ncd\re\r\nf");
    for (qsizetype n = 0; n <= scritto.size() + 1; ++n) {
        Pannello pannello;
        pannello.SetText(scritto);
        pannello.Taglia(n);
        EXPECT_EQ(pannello.Text(), scritto.left(n)) << "cut at " << n;
        EXPECT_EQ(pannello.Len(), std::min(n, scritto.size())) << "cut at " << n;
    }
}

// Each row is 43 characters ("riga 00000 " is 11, then 30 x and CR LF), so 60000 falls 15
// characters into row 1395 (43 * 1395 = 59985) and the cut must land inside that row.
TEST(Pannello, TagliaOfALongHistory)
{
    QString scritto;
    for (int i = 0; i < 2000; ++i)
        scritto += QStringLiteral("riga %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(30, u'x') + L1("\r\n");
    Pannello pannello;
    pannello.SetText(scritto);
    pannello.Taglia(60000);
    EXPECT_EQ(pannello.Len(), 60000);
    EXPECT_EQ(pannello.Text(), scritto.left(60000));
}

// --- Writes in sequence ----------------------------------------------------

struct Premetti {
    QString testo;
};
struct Aggiungi {
    QString testo;
};
// How many written characters Taglia keeps.
struct Taglia {
    qsizetype caratteri;
};
using Scrittura = std::variant<Premetti, Aggiungi, Taglia>;

// One named run of writes, applied in order to an empty pane.
struct Sequenza {
    const char *nome;
    std::vector<Scrittura> scritture;
    QString testo;         // Text() afterwards
    QStringList righe;     // the rows as shown, top first
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const Sequenza &s, std::ostream *os)
{
    *os << s.nome;
}

// A text that ends in CR LF shows a final empty row. With Taglia{4}, "uno\r\ndue\r\n" keeps
// "uno\r", whose lone CR is shown as a picture until an LF is written after it. The euro sign
// counts as one character, so Taglia{4} of "€\r\nabc\r\n" keeps "€\r\na".
const Sequenza kSequenze[] = {
    {"NewestOnTop", {Premetti{"uno\r\n"}, Premetti{"due\r\n"}, Premetti{"tre\r\n"}},
     "tre\r\ndue\r\nuno\r\n", {"tre", "due", "uno", ""}},
    {"ManyLinesInOneCall", {Premetti{"c\r\n"}, Premetti{"a\r\nb\r\n"}},
     "a\r\nb\r\nc\r\n", {"a", "b", "c", ""}},
    {"UnfinishedLineJoinsTheTopRow", {Premetti{"X\r\n"}, Premetti{"A\r\nB"}},
     "A\r\nBX\r\n", {"A", "BX", ""}},
    {"AggiungiGrowsAtTheEnd", {Aggiungi{"Text1\r\n"}, Aggiungi{"\r\nprogr. 1"}, Aggiungi{" fine"}},
     "Text1\r\n\r\nprogr. 1 fine", {"Text1", "", "progr. 1 fine"}},
    {"TopAndEnd", {Aggiungi{"mezzo"}, Premetti{"sopra\r\n"}, Aggiungi{"\r\nsotto"}},
     "sopra\r\nmezzo\r\nsotto", {"sopra", "mezzo", "sotto"}},
    {"CrThenLfAtTheEnd", {Aggiungi{"a\r"}, Aggiungi{"\nb"}}, "a\r\nb", {"a", "b"}},
    {"LfThenCrIsNoBreak", {Aggiungi{"a\n"}, Aggiungi{"\rb"}}, "a\n\rb", {"a\u240A\u240Db"}},
    {"CutInsideCrLfLeavesTheCr", {Premetti{"uno\r\ndue\r\n"}, Taglia{4}},
     "uno\r", {"uno\u240D"}},
    {"LfAfterTheCutCrMakesABreakAgain", {Premetti{"uno\r\ndue\r\n"}, Taglia{4}, Aggiungi{"\ntre"}},
     "uno\r\ntre", {"uno", "tre"}},
    {"CutThenNewestOnTop", {Premetti{"vecchia\r\n"}, Taglia{3}, Premetti{"nuova\r\n"}},
     "nuova\r\nvec", {"nuova", "vec"}},
    {"WideCharacterThenCut", {Premetti{"abc\r\n"}, Premetti{QStringLiteral(u"\u20AC\r\n")}, Taglia{4}, Aggiungi{"d"}},
     QStringLiteral(u"\u20AC\r\nad"), {QStringLiteral(u"\u20AC"), "ad"}},
};

class PannelloSequenze : public ::testing::TestWithParam<Sequenza> {};

TEST_P(PannelloSequenze, TextAndRowsFollowTheWrites)
{
    const Sequenza &caso = GetParam();
    Pannello pannello;
    // Taglia is the only alternative left when the first two checks fail.
    for (const Scrittura &scrittura : caso.scritture) {
        if (const auto *p = std::get_if<Premetti>(&scrittura))
            pannello.Premetti(p->testo);
        else if (const auto *a = std::get_if<Aggiungi>(&scrittura))
            pannello.Aggiungi(a->testo);
        else
            pannello.Taglia(std::get<Taglia>(scrittura).caratteri);
    }
    EXPECT_EQ(pannello.Text(), caso.testo);
    EXPECT_EQ(pannello.Len(), caso.testo.size());
    // The rows as drawn, read one by one from the top through Conta and RigaVista.
    QStringList righe;
    for (qint64 r = 0; r < pannello.Conta(); ++r)
        righe << pannello.RigaVista(r);
    EXPECT_EQ(righe, caso.righe);
}

INSTANTIATE_TEST_SUITE_P(Scritture, PannelloSequenze, ::testing::ValuesIn(kSequenze),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- The bound on the rows ----------------------------------------------------

QString Righe(int da, int a)
{
    // Rows da to a - 1, each ended by CR LF: Righe(0, 2) is "riga 0\r\nriga 1\r\n", 16 characters.
    QString testo;
    for (int i = da; i < a; ++i)
        testo += QStringLiteral("riga %1\r\n").arg(i);
    return testo;
}

// Six single rows put on top one after the other, so "riga 5" ends at the top and "riga 0" at the
// bottom.
void UnaRigaPerVolta(Pannello &p)
{
    for (int i = 0; i < 6; ++i)
        p.Premetti(Righe(i, i + 1));
}

// Past either bound, whole rows go from the bottom: three line breaks, or
// 20 characters (long rows reach it first; a top row longer than the bound
// is cut).
TEST(PannelloLimite, OldestRowsGoFromTheBottom)
{
    // limita sets one bound, scrivi writes, and atteso is the text left afterwards.
    struct Caso {
        const char *nome;
        void (*limita)(Pannello &);
        std::function<void(Pannello &)> scrivi;
        QString atteso;
    };
    const auto treRighe = [](Pannello &p) { p.ImpostaLimite(3); };
    const auto ventiCaratteri = [](Pannello &p) { p.ImpostaLimiteCaratteri(20); };
    // The row bound counts line breaks, so "coda" after three breaks stays, while a fourth break
    // drops the bottom rows. Each row of Righe is 8 characters, so two rows plus "coda" make
    // exactly 20 and stay, and "coda!" makes 21, so that bottom row goes.
    const Caso casi[] = {
        {"rows: one line a call", treRighe, UnaRigaPerVolta, "riga 5\r\nriga 4\r\nriga 3\r\n"},
        {"rows: many lines in one call", treRighe, [](Pannello &p) { p.Premetti(Righe(0, 6)); },
         "riga 0\r\nriga 1\r\nriga 2\r\n"},
        {"rows: unfinished top row", treRighe, [](Pannello &p) { p.Premetti(Righe(0, 4) + "coda"); },
         "riga 0\r\nriga 1\r\nriga 2\r\n"},
        {"rows: at the limit", treRighe, [](Pannello &p) { p.SetText(Righe(0, 3) + "coda"); }, Righe(0, 3) + "coda"},
        {"rows: written at the end", treRighe, [](Pannello &p) { p.Aggiungi(Righe(0, 5)); }, Righe(0, 3)},
        {"characters: one line a call", ventiCaratteri, UnaRigaPerVolta, "riga 5\r\nriga 4\r\n"},
        {"characters: at the bound", ventiCaratteri, [](Pannello &p) { p.SetText(Righe(0, 2) + "coda"); },
         Righe(0, 2) + "coda"},
        {"characters: one past the bound", ventiCaratteri, [](Pannello &p) { p.SetText(Righe(0, 2) + "coda!"); },
         Righe(0, 2)},
        {"characters: top row longer than the bound", ventiCaratteri,
         [](Pannello &p) { p.SetText(QString(30, u'x') + "\r\n" + Righe(0, 2)); }, QString(20, u'x')},
        {"characters: written at the end", ventiCaratteri, [](Pannello &p) { p.Aggiungi(Righe(0, 5)); }, Righe(0, 2)},
    };
    // SCOPED_TRACE names the case in any failure, since all cases run in one test.
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        Pannello pannello;
        caso.limita(pannello);
        caso.scrivi(pannello);
        EXPECT_EQ(pannello.Text(), caso.atteso);
        EXPECT_EQ(pannello.Len(), caso.atteso.size());
    }

    // Lowering the limit cuts at once; the default keeps a million.
    Pannello pannello;
    // ImpostaLimite(2) on ten rows keeps only the top two at once, without a further write.
    EXPECT_EQ(pannello.Limite(), 1'000'000);
    pannello.SetText(Righe(0, 10));
    pannello.ImpostaLimite(2);
    EXPECT_EQ(pannello.Text(), Righe(0, 2));
}

TEST(PannelloLimite, AFloodOfLongRowsStaysWithinTheDefaultCharacterBound)
{
    Pannello pannello;
    const QString riga = QString(1000, u'r') + QStringLiteral("\r\n");
    // Each row is 1002 characters; 1000 rows more than the bound holds are written, so rows must
    // be dropped many times.
    for (qint64 i = 0; i < Pannello::kLimiteCaratteri / riga.size() + 1000; ++i)
        pannello.Premetti(riga);
    EXPECT_LE(pannello.Len(), Pannello::kLimiteCaratteri);
    // Only whole rows go: Len stays within one row of the bound and remains a multiple of 1002.
    EXPECT_GT(pannello.Len(), Pannello::kLimiteCaratteri - riga.size());
    EXPECT_EQ(pannello.Len() % riga.size(), 0);
}

// --- Clear ------------------------------------------------------------------

TEST(Pannello, ClearEmptiesTextSelectionAndScroll)
{
    Pannello pannello;
    pannello.resize(300, 150);
    pannello.show();
    // 200 rows and a 500-character row give both scroll bars a range before clear.
    pannello.SetText(Righe(0, 200) + QString(500, u'x'));
    pannello.selectAll();
    pannello.verticalScrollBar()->setValue(50);
    pannello.horizontalScrollBar()->setValue(100);

    pannello.clear();
    EXPECT_EQ(pannello.Text(), QString());
    EXPECT_EQ(pannello.Len(), 0);
    // An empty pane still shows one empty row.
    EXPECT_EQ(pannello.Conta(), 1);
    EXPECT_EQ(pannello.TestoSelezionato(), QString());
    EXPECT_EQ(pannello.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pannello.horizontalScrollBar()->maximum(), 0);

    // After clear the pane takes writes as before.
    pannello.Premetti(L1("dopo\r\n"));
    EXPECT_EQ(pannello.Text(), L1("dopo\r\n"));
}

// --- Selection, copy and scrolling --------------------------------------------

class PannelloSulloSchermo : public ::testing::Test {
protected:
    // Shown and focused so that key events reach the pane; the clipboard is emptied so that a copy
    // that does nothing cannot pass on an earlier text.
    void SetUp() override
    {
        pannello.resize(420, 200);
        pannello.show();
        pannello.setFocus();
        QApplication::clipboard()->clear();
    }

    // Press and release are sent straight to the pane, with no event loop involved.
    void Tasto(int tasto, Qt::KeyboardModifiers modificatori = Qt::NoModifier)
    {
        QKeyEvent premuto(QEvent::KeyPress, tasto, modificatori);
        QApplication::sendEvent(&pannello, &premuto);
        QKeyEvent rilasciato(QEvent::KeyRelease, tasto, modificatori);
        QApplication::sendEvent(&pannello, &rilasciato);
    }

    // The point is in viewport coordinates and its global form is mapped from the viewport. The
    // event's own button is always the left one, while tasti is the set held afterwards, so a
    // release passes Qt::NoButton.
    void Mouse(QEvent::Type tipo, QPointF punto, Qt::MouseButtons tasti)
    {
        QMouseEvent evento(tipo, punto, pannello.viewport()->mapToGlobal(punto), Qt::LeftButton, tasti,
                           Qt::NoModifier);
        // A scroll area takes its mouse events on the viewport, not on itself.
        QApplication::sendEvent(pannello.viewport(), &evento);
    }

    QString Appunti() const { return QApplication::clipboard()->text(); }

    Pannello pannello;
};

TEST_F(PannelloSulloSchermo, KeyboardSelectsAndCtrlCCopiesWhatIsShown)
{
    // Rows are "riga uno", "x\x01y\rz" and "riga tre"; Ctrl+Home and two Right arrows put the
    // cursor after "ri".
    pannello.SetText(L1("riga uno\r\nx\x01y\rz\r\nriga tre\r\n"));
    Tasto(Qt::Key_Home, Qt::ControlModifier);
    Tasto(Qt::Key_Right);
    Tasto(Qt::Key_Right);
    Tasto(Qt::Key_Down, Qt::ShiftModifier);
    Tasto(Qt::Key_End, Qt::ShiftModifier);
    Tasto(Qt::Key_C, Qt::ControlModifier);
    // The copy is the text as shown: CR LF becomes "\n", and 0x01 and the lone CR become their
    // pictures.
    EXPECT_EQ(Appunti(), QStringLiteral(u"ga uno\nx\u2401y\u240Dz"));

    // The line break is a single step for the cursor, so two steps take "\n" and "r".
    Tasto(Qt::Key_Right, Qt::ShiftModifier);  // over the line break
    Tasto(Qt::Key_Right, Qt::ShiftModifier);
    Tasto(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Appunti(), QStringLiteral(u"ga uno\nx\u2401y\u240Dz\nr"));

    Tasto(Qt::Key_A, Qt::ControlModifier);
    Tasto(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Appunti(), QStringLiteral(u"riga uno\nx\u2401y\u240Dz\nriga tre\n"));
}

TEST_F(PannelloSulloSchermo, MouseDragSelectsFromCharacterToCharacter)
{
    // "alfa beta\r\n" is 11 characters, so 'b' is at 5 and the 'd' of "delta" at 11 + 6 = 17; the
    // drag ends before the 'd' and the CR LF copies as "\n".
    pannello.SetText(L1("alfa beta\r\ngamma delta\r\nepsilon\r\n"));
    // From the 'b' of beta to the 'd' of delta (written positions 5 and 17).
    const QRect da = pannello.RettangoloDi(5);
    const QRect a = pannello.RettangoloDi(17);
    ASSERT_FALSE(da.isEmpty());
    ASSERT_FALSE(a.isEmpty());
    // One pixel inside the left edge, so the point falls on the character and not on its
    // neighbour.
    Mouse(QEvent::MouseButtonPress, QPointF(da.left() + 1, da.center().y()), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPointF(a.left() + 1, a.center().y()), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPointF(a.left() + 1, a.center().y()), Qt::NoButton);
    EXPECT_EQ(pannello.TestoSelezionato(), L1("beta\ngamma "));
    Tasto(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Appunti(), L1("beta\ngamma "));

    // The selection is painted where the mouse found the characters.
    const QImage immagine = pannello.viewport()->grab().toImage();
    const QColor evidenza = pannello.palette().color(QPalette::Highlight);
    // Position 6 is the 'e' of "beta", inside the selection; position 1 is the 'l' of "alfa",
    // outside it.
    EXPECT_EQ(immagine.pixelColor(pannello.RettangoloDi(6).center()), evidenza);
    EXPECT_NE(immagine.pixelColor(pannello.RettangoloDi(1).center()), evidenza);

    // A double click takes the word.
    const QPointF gamma = pannello.RettangoloDi(13).center();
    Mouse(QEvent::MouseButtonPress, gamma, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, gamma, Qt::NoButton);
    Mouse(QEvent::MouseButtonDblClick, gamma, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, gamma, Qt::NoButton);
    EXPECT_EQ(pannello.TestoSelezionato(), L1("gamma"));
}

TEST_F(PannelloSulloSchermo, SelectionStaysOnItsTextAsLinesComeOnTop)
{
    pannello.SetText(Righe(0, 100));
    // Positions are written ones: "riga 0\r\n" takes 8 characters, so 8 to 14 is "riga 1".
    pannello.Seleziona(8, 14);  // "riga 1"
    ASSERT_EQ(pannello.TestoSelezionato(), L1("riga 1"));
    // Three rows put on top move the selected text 24 positions further on; the selection must
    // follow it.
    pannello.Premetti(Righe(100, 103));
    EXPECT_EQ(pannello.TestoSelezionato(), L1("riga 1"));

    // A reader at the top sees the newest lines; one scrolled down keeps
    // the same rows in view.
    pannello.verticalScrollBar()->setValue(0);
    pannello.Premetti(Righe(103, 104));
    EXPECT_EQ(pannello.verticalScrollBar()->value(), 0);
    pannello.verticalScrollBar()->setValue(20);
    pannello.Premetti(Righe(104, 109));
    // The scroll value counts rows: five rows put on top move it from 20 to 25, so the rows in
    // view stay the same.
    EXPECT_EQ(pannello.verticalScrollBar()->value(), 25);
}

TEST_F(PannelloSulloSchermo, KeysAndScrollBarsReachEveryRowAndColumn)
{
    // A 2004-character last row makes the view scroll sideways as well.
    const QString lunga = QString(2000, u'x') + L1("FINE");
    pannello.SetText(Righe(0, 500) + lunga);
    EXPECT_EQ(pannello.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(pannello.RettangoloDi(0).isValid());

    // Ctrl+End shows the last row's end, scrolled down and sideways.
    Tasto(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pannello.Cursore(), pannello.Len());
    EXPECT_GT(pannello.verticalScrollBar()->value(), 0);
    EXPECT_GT(pannello.horizontalScrollBar()->value(), 0);
    // RettangoloDi gives an invalid rectangle for a character that is off screen, so the first
    // character leaving the view shows the scroll.
    EXPECT_FALSE(pannello.RettangoloDi(0).isValid());
    // The 'E' of "FINE", the last written character.
    const QRect fine = pannello.RettangoloDi(pannello.Len() - 1);
    ASSERT_TRUE(fine.isValid());
    EXPECT_TRUE(pannello.viewport()->rect().contains(fine.center()));

    // Page Up moves a page of rows; Ctrl+Home goes back to the top left.
    const int prima = pannello.verticalScrollBar()->value();
    Tasto(Qt::Key_PageUp);
    EXPECT_LT(pannello.verticalScrollBar()->value(), prima);
    Tasto(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(pannello.verticalScrollBar()->value(), 0);
    EXPECT_EQ(pannello.horizontalScrollBar()->value(), 0);
}

// --- Screen readers ---------------------------------------------------------

TEST(PannelloAccessibile, TextInterfaceGivesTheTopRowsAsShown)
{
    QWidget finestra;
    auto *pannello = new Pannello(&finestra);
    pannello->setObjectName(QStringLiteral("txtDatiRicevuti"));
    pannello->SetText(L1("x\x01y\r\n") + Righe(0, 3));

    QAccessibleInterface *accessibile = QAccessible::queryAccessibleInterface(pannello);
    ASSERT_NE(accessibile, nullptr);
    EXPECT_EQ(accessibile->object()->objectName(), QStringLiteral("txtDatiRicevuti"));
    EXPECT_EQ(accessibile->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessibile->state().readOnly);
    EXPECT_TRUE(accessibile->state().multiLine);
    QAccessibleTextInterface *testo = accessibile->textInterface();
    ASSERT_NE(testo, nullptr);
    const QString atteso = QStringLiteral(u"x\u2401y\nriga 0\nriga 1\nriga 2\n");
    EXPECT_EQ(testo->characterCount(), atteso.size());
    EXPECT_EQ(testo->text(0, testo->characterCount()), atteso);
    EXPECT_EQ(testo->text(4, 10), L1("riga 0"));

    // A selection made through the interface is the pane's, and back.
    testo->setSelection(0, 4, 10);
    EXPECT_EQ(pannello->TestoSelezionato(), L1("riga 0"));
    // Written positions: "x\x01y\r\n" is 5 and "riga 0\r\n" is 8, so 13 is where "riga 1" starts;
    // the interface gives it back at shown positions, with the cursor at the selection's end.
    pannello->Seleziona(13, 19);  // "riga 1" as written
    int da = -1, a = -1;
    testo->selection(0, &da, &a);
    EXPECT_EQ(testo->text(da, a), L1("riga 1"));
    EXPECT_EQ(testo->cursorPosition(), a);

    // New lines on top are in the text at once.
    pannello->Premetti(L1("nuova\r\n"));
    // The interface reads the pane at each call, so a row put on top is at offset 0 with no event
    // loop run.
    EXPECT_EQ(testo->text(0, 6), L1("nuova\n"));
}

TEST(PannelloAccessibile, ALongHistoryGivesItsNewestThousandRowsTopFirst)
{
    Pannello pannello;
    // 1500 rows put on top one at a time, the newest being "riga 1499".
    for (int i = 0; i < 1500; ++i)
        pannello.Premetti(Righe(i, i + 1));
    QAccessibleTextInterface *testo = QAccessible::queryAccessibleInterface(&pannello)->textInterface();
    const QStringList righe = testo->text(0, testo->characterCount()).split(u'\n');
    // Split at line breaks the accessible text has exactly 1000 pieces, the newest first and "riga
    // 500" as the oldest one given.
    ASSERT_EQ(righe.size(), 1000);
    EXPECT_EQ(righe.first(), L1("riga 1499"));
    EXPECT_EQ(righe.last(), L1("riga 500"));
}

}  // namespace


// --- Wrapping ------------------------------------------------------------------

struct CasoSpezza {
    // The name of the case, used by PrintTo and by the test's name.
    const char *nome;
    // A single row, with no line breaks.
    const char *riga;
    // How many characters a screen line may hold.
    int colonne;
    QStringList linee;  // the row's lines as they stand on screen
};

void PrintTo(const CasoSpezza &c, std::ostream *os)
{
    *os << c.nome;
}

// A break goes after the last blank that fits, and a blank just past the width stays at the end of
// its line. With no blank, it goes after the last ")" or ":" that fits. Otherwise the row is cut
// at the width. For example, "Cmd=(20) " is 9 characters and adding "Decod=(1) " would make 19 >
// 12. "(0)(1)(1" fills 8, so the break goes after "(0)(1)".
const CasoSpezza kSpezzature[] = {
    {"Fits", "CS=Ok", 10, {"CS=Ok"}},
    {"ExactlyTheWidth", "0123456789", 10, {"0123456789"}},
    {"AtTheLastBlankThatFits", "Cmd=(20) Decod=(1) CS=Ok", 12, {"Cmd=(20) ", "Decod=(1) ", "CS=Ok"}},
    {"BlankJustPastTheWidthStays", "abcde fgh", 5, {"abcde ", "fgh"}},
    {"AfterAFieldMarkWithoutBlanks", "(0)(1)(129)(3)", 8, {"(0)(1)", "(129)(3)"}},
    {"ChunkBytes", ":a:b:c:d:e:f", 5, {":a:b:", "c:d:", "e:f"}},
    {"HardCutWithoutEither", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
    {"OneColumn", "ab c", 1, {"a", "b ", "c"}},
};

class PannelloSpezza : public ::testing::TestWithParam<CasoSpezza> {};

// Spezza gives the start of each line after the first; each start closes the line before it, and
// what follows the last start is the final line.
TEST_P(PannelloSpezza, BreaksAtBlanksThenAtFieldMarks)
{
    const CasoSpezza &caso = GetParam();
    const QString riga = L1(caso.riga);
    QStringList linee;
    qsizetype da = 0;
    for (const qsizetype inizio : Pannello::Spezza(riga, caso.colonne)) {
        linee << riga.mid(da, inizio - da);
        da = inizio;
    }
    linee << riga.mid(da);
    EXPECT_EQ(linee, caso.linee);
}

INSTANTIATE_TEST_SUITE_P(Righe, PannelloSpezza, ::testing::ValuesIn(kSpezzature),
                         [](const auto &info) { return std::string(info.param.nome); });

// A decoded passing line of 230 characters, its verdict at the end.
QString RigaPassaggio(int i)
{
    // The seconds are i modulo 60 with two digits, so every row's prefix has the same length.
    QString riga = QStringLiteral("13/05/24 11:00:%1.123 Recv : SM=(0) Cmd=(20) Decod=(1) ").arg(i % 60, 2, 10, QChar(u'0'));
    // Fields are added past 224 and then cut back to exactly 224, so with "CS=Ok " every row is
    // 230 characters whatever i is.
    while (riga.size() < 224)
        riga += QStringLiteral("Campo=(%1) ").arg(i);
    riga.truncate(224);
    return riga + QStringLiteral("CS=Ok ");
}

// Wrapping is turned on after the base setup has sized, shown and focused the pane.
class PannelloACapo : public PannelloSulloSchermo {
protected:
    void SetUp() override
    {
        PannelloSulloSchermo::SetUp();
        pannello.ImpostaACapo(true);
    }
};

TEST_F(PannelloACapo, LongRowsTakeMoreLinesAndTheTextStaysAsWritten)
{
    QString scritto;
    for (int i = 0; i < 20; ++i)
        scritto += RigaPassaggio(i) + L1("\r\n");
    pannello.SetText(scritto);
    // With wrapping there is nothing to scroll sideways, and at 420 pixels a 230-character row
    // takes more than two screen lines.
    EXPECT_EQ(pannello.horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(pannello.LineeDi(0), 2);
    // Every verdict of the rows on screen is drawn inside the pane.
    const QRect vista = pannello.viewport()->rect();
    // The first "CS=Ok" is the end of row 0, so its rectangle lies on that row's last screen line.
    const qint64 verdetto = scritto.indexOf(L1("CS=Ok"));
    const QRect dove = pannello.RettangoloDi(verdetto);
    EXPECT_TRUE(vista.contains(dove)) << dove.x() << "," << dove.y();
    // The second row begins on the line after the first row's last.
    const QRect secondaRiga = pannello.RettangoloDi(RigaPassaggio(0).size() + 2);
    EXPECT_EQ(secondaRiga.top(), dove.top() + dove.height());

    // Selecting all and copying gives the text as written, with no breaks
    // where the rows wrap.
    Tasto(Qt::Key_A, Qt::ControlModifier);
    Tasto(Qt::Key_C, Qt::ControlModifier);
    // InVista gives the shown form of the whole text; no break appears where a row wraps.
    EXPECT_EQ(Appunti(), Pannello::InVista(scritto));
    // A drag across a wrap takes the characters on both sides of it.
    const qint64 secondaLinea = RigaPassaggio(0).size() / 2;
    const qint64 inizio = secondaLinea - 30;
    const qint64 fine = secondaLinea + 30;
    const QRect da = pannello.RettangoloDi(inizio);
    const QRect a = pannello.RettangoloDi(fine);
    ASSERT_LT(da.top(), a.top());
    Mouse(QEvent::MouseButtonPress, QPointF(da.left() + 1, da.center().y()), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPointF(a.left() + 1, a.center().y()), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPointF(a.left() + 1, a.center().y()), Qt::NoButton);
    EXPECT_EQ(pannello.TestoSelezionato(), scritto.mid(inizio, fine - inizio));
}

TEST_F(PannelloACapo, KeysAndWheelMoveByLinesOnScreen)
{
    pannello.SetText(RigaPassaggio(0) + L1("\r\n") + RigaPassaggio(1));
    const qint64 linee = pannello.LineeDi(0);
    ASSERT_GT(linee, 2);
    Tasto(Qt::Key_Home, Qt::ControlModifier);
    // Down walks the wrapped lines of the first row before the second row.
    for (qint64 i = 1; i < linee; ++i) {
        Tasto(Qt::Key_Down);
        EXPECT_LT(pannello.Cursore(), RigaPassaggio(0).size()) << i;
    }
    Tasto(Qt::Key_Down);
    EXPECT_GT(pannello.Cursore(), RigaPassaggio(0).size());

    // The wheel scrolls line by line, into a row taller than the screen too.
    pannello.resize(420, 3 * pannello.fontMetrics().lineSpacing() + 12);
    pannello.SetText(QString(5000, u'x'));
    const QRect prima = pannello.RettangoloDi(0);
    ASSERT_TRUE(prima.isValid());
    auto rotella = [this](int gradi) {
        QWheelEvent evento(QPointF(10, 10), pannello.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                           QPoint(0, gradi), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pannello.viewport(), &evento);
    };
    // One notch down moves the first character off screen, but the scroll value counts rows and
    // stays at 0.
    rotella(-120);
    EXPECT_FALSE(pannello.RettangoloDi(0).isValid());
    EXPECT_EQ(pannello.verticalScrollBar()->value(), 0);  // still the one row
    rotella(120);
    // One notch back up gives the first character the rectangle it had before.
    EXPECT_EQ(pannello.RettangoloDi(0), prima);
}

TEST_F(PannelloACapo, AResizeRewrapsAMillionRowsKeepingTheTopRow)
{
    // 100 characters a row, words of ten.
    QString riga;
    // Each word is "parolaNNN " (10 characters), so a row is 100 characters plus CR LF, 102 in
    // all.
    for (int i = 0; i < 10; ++i)
        riga += L1("parola%1 ").arg(i, 3, 10, QChar(u'0'));
    riga += L1("\r\n");
    const QString blocco = riga.repeated(1000);
    // The character bound is raised to a million rows of 102, so no row is dropped.
    pannello.ImpostaLimiteCaratteri(qint64(1'000'000) * riga.size());
    for (int i = 0; i < 1000; ++i)
        pannello.Premetti(blocco);
    // A million rows plus the empty row after the last CR LF.
    ASSERT_EQ(pannello.Conta(), 1'000'001);
    pannello.verticalScrollBar()->setValue(500'000);
    const qint64 lineePrima = pannello.LineeDi(500'000);
    ASSERT_GT(lineePrima, 1);

    pannello.resize(1200, 200);
    // Lets the pane handle the resize before the view is checked.
    QApplication::processEvents();
    EXPECT_EQ(pannello.verticalScrollBar()->value(), 500'000);
    // At 1200 pixels the 100-character row that wrapped at 420 fits on one line, and the same row
    // stays at the top.
    EXPECT_EQ(pannello.LineeDi(500'000), 1);
    // The top row's first character stands at the top left.
    const QRect primo = pannello.RettangoloDi(qint64(500'000) * riga.size());
    ASSERT_TRUE(primo.isValid());
    EXPECT_LT(primo.top(), primo.height());
    EXPECT_LT(primo.left(), primo.width());
}
