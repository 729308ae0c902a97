// The main window: its controls, the start-up sequence with its failures, the
// decoder-id prompt, the tick's housekeeping, the port toggle and the clear
// buttons, against a recording port and a scripted operator.
#include "archivio.h"
#include "finestra_di_prova.h"
#include "frm_main.h"
#include "log.h"
#include "invio.h"
#include "orologio.h"

#include <QAction>
#include <QScopeGuard>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QFile>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The exact prompt text, compared against every request the operator receives.
const QString kTestoId = QStringLiteral("Inserire il numero del decoder con cui si vuole operare.  (0 a 250)");

class FinestraPrincipale : public ProvaFinestra {
protected:
    // Writes a key under "Properties" in the stored settings. Start-up reads these keys when Apri
    // builds the window.
    static void Memorizza(const char *chiave, const char *valore)
    {
        ScriviImpostazione(QStringLiteral("Properties"), QString::fromLatin1(chiave), QString::fromLatin1(valore));
    }
};

// --- Controls -------------------------------------------------------------

TEST_F(FinestraPrincipale, OuterAndCommandTabsWithTheirCaptionsAndButtons)
{
    auto f = Apri();
    EXPECT_EQ(f->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tavolux Race"));
    EXPECT_EQ(f->size(), QSize(1203, 714));

    QStringList esterne;
    for (int i = 0; i < f->SSTab2->count(); ++i)
        esterne << f->SSTab2->tabText(i);
    EXPECT_EQ(esterne, (QStringList{"Command", "Messagge send", "Messagge Send / Receive", "Only Messagge recv 2",
                                    "Tempi", "Test automatico"}));
    EXPECT_EQ(f->SSTab2->currentIndex(), 0);
    // The command tabs live inside the first outer tab.
    EXPECT_EQ(f->SSTab2->widget(0)->findChild<QTabWidget *>(QStringLiteral("SSTab1")), f->SSTab1);

    // Each caption paired with the number in its button's object name "Comando(n)". The number is
    // not the index: index 22 "DTR" uses 23, and index 23 "98 Setup hardware" uses 98.
    const std::vector<std::pair<QString, int>> schede = {
        {"01 Versione firmware", 1}, {"02 Memoria disponibile", 2}, {"03 Imposta data e ora", 3},
        {"04 Beep", 4}, {"05 Consulta data e ora", 5}, {"06 Imposta id decoder", 6},
        {"07 Reset timer", 7}, {"08 Reset memoria", 8}, {"09 Interroga transiti", 9},
        {"10 Rimanda passaggio", 10}, {"11 Invio automatico", 11}, {"12 Sospende invio", 12},
        {"13 Ridondanze", 13}, {"14 Rilascio transiti", 14}, {"15 Larghezza antenna", 15},
        {"16 Start cronometraggio", 16}, {"17 Stop cronometraggio", 17}, {"18 Parametri fotocellula ", 18},
        {QString::fromUtf8("19 Modalità lavoro (Relativa assoluta)"), 19}, {"50 Commitment cache", 50},
        {"51 Autostart", 51}, {"52 Transito manuale", 52}, {"DTR", 23}, {"98 Setup hardware", 98},
        {"99 Protocollo", 99}, {QString::fromUtf8("53 Impostazione sensibilità"), 53},
        {QString::fromUtf8("54 Interroga sensibilità"), 54}};
    // There are 35 tabs: 27 named ones, followed by 8 captioned "." with nothing on them.
    ASSERT_EQ(f->SSTab1->count(), 35);
    for (int i = 0; i < int(schede.size()); ++i) {
        const auto &[titolo, numero] = schede[i];
        EXPECT_EQ(f->SSTab1->tabText(i), titolo);
        const auto *pulsante =
            f->SSTab1->widget(i)->findChild<QPushButton *>(QStringLiteral("Comando(%1)").arg(numero));
        ASSERT_NE(pulsante, nullptr) << titolo.toStdString();
        EXPECT_EQ(pulsante->text(), QStringLiteral("Invia comando"));
    }
    for (int i = 27; i < 35; ++i) {
        EXPECT_EQ(f->SSTab1->tabText(i), QStringLiteral("."));
        EXPECT_TRUE(f->SSTab1->widget(i)->findChildren<QWidget *>().isEmpty());
    }
    // One command button for each named tab.
    EXPECT_EQ(f->Comando.size(), 27);
    // Start-up leaves "06 Imposta id decoder" current, which is index 5, so its caption button is
    // the checked one below.
    EXPECT_EQ(f->SSTab1->tabText(f->SSTab1->currentIndex()), QStringLiteral("06 Imposta id decoder"));

    // Every tab's caption stands in one of the rows above the pages and picks its page.
    const QWidget *righe = f->SSTab2->widget(0)->findChild<QWidget *>(QStringLiteral("SSTab1_righe"));
    ASSERT_NE(righe, nullptr);
    const QList<QToolButton *> linguette = righe->findChildren<QToolButton *>();
    ASSERT_EQ(linguette.size(), 35);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(linguette[i]->text(), f->SSTab1->tabText(i));
    EXPECT_TRUE(linguette[5]->isChecked());
    linguette[23]->click();
    EXPECT_EQ(f->SSTab1->currentIndex(), 23);
    EXPECT_FALSE(linguette[5]->isChecked());
    f->SSTab1->setCurrentIndex(24);
    EXPECT_TRUE(linguette[24]->isChecked());
    // All of them in sight: the rows fit the window.
    f->show();
    for (const QToolButton *l : linguette)
        EXPECT_LE(l->mapTo(f, QPoint(l->width(), 0)).x(), f->width()) << l->text().toStdString();

    // Label19 is on index 24, the "99 Protocollo" tab.
    const auto *nota = f->SSTab1->widget(24)->findChild<QLabel *>(QStringLiteral("Label19"));
    ASSERT_NE(nota, nullptr);
    EXPECT_EQ(nota->text(), QStringLiteral("Questo messaggio viene inviato al lettore / decodificatore per impostare il "
                                           "tipo di protocollo che deve essere utilizzato."));
}

TEST_F(FinestraPrincipale, HardwareSetupTabHoldsItsFieldsAndLabels)
{
    auto f = Apri();
    // Index 23 is the "98 Setup hardware" tab.
    QWidget *scheda = f->SSTab1->widget(23);
    const std::map<QString, QString> testi = {
        {"Frame2", "Acquisizione 4 byte - valore assoluto - da 0 a 4.294.967.296"},
        {"Frame1", "Acquisizione singoli byte - valore singolo byte da 0 a 255"},
        {"Label8", "Valore 4 byte"},
        {"Label4", QString::fromUtf8("Valore 4° byte")},
        {"Label5", QString::fromUtf8("Valore 3° byte")},
        {"Label6", QString::fromUtf8("Valore 2° byte")},
        {"Label7", QString::fromUtf8("Valore 1° byte")},
        {"lbl4byte", "Inviato il valore di questo campo"},
        {"lblSingolibyte", "Inviato il valore di questi campi"},
        {"Label1", "E' possibile impostare il valore in modo assoluto nella casella di sinistra oppure impostare "
                   "ogni singolo byte. Per inviare zero mettere a zero tutte le caselle e premere Invia comando."},
    };
    for (const auto &[nome, testo] : testi) {
        const QWidget *w = scheda->findChild<QWidget *>(nome);
        ASSERT_NE(w, nullptr) << nome.toStdString();
        // Group boxes carry a "title" property and labels a "text" property. Trying title first
        // lets one map cover both.
        const QString visto = w->property("title").isValid() ? w->property("title").toString()
                                                              : w->property("text").toString();
        EXPECT_EQ(visto, testo) << nome.toStdString();
    }
    for (const char *nome : {"lbl4byte", "lblSingolibyte", "Label1"}) {
        const auto *etichetta = scheda->findChild<QLabel *>(QString::fromLatin1(nome));
        // The three notes are drawn as boxes with a 1-pixel line on a grey background of 224, 224,
        // 224.
        EXPECT_EQ(etichetta->frameShape(), QFrame::Box) << nome;
        EXPECT_EQ(etichetta->lineWidth(), 1) << nome;
        EXPECT_EQ(etichetta->palette().color(QPalette::Window), QColor(224, 224, 224)) << nome;
    }
    // The four byte fields stand left to right from the most significant.
    const QList<QLineEdit *> campi = scheda->findChild<QWidget *>(QStringLiteral("Frame1"))->findChildren<QLineEdit *>();
    ASSERT_EQ(campi.size(), 4);
    // Positions are only final after the window is shown and the tab is current.
    f->resize(1203, 714);
    f->show();
    f->SSTab1->setCurrentIndex(23);
    // The x positions go from 04 to 01, so field 04 (the most significant byte) is leftmost.
    EXPECT_LT(f->SetUpH_1byte_04->x(), f->SetUpH_1byte_03->x());
    EXPECT_LT(f->SetUpH_1byte_03->x(), f->SetUpH_1byte_02->x());
    EXPECT_LT(f->SetUpH_1byte_02->x(), f->SetUpH_1byte_01->x());
    for (QLineEdit *campo : campi)
        EXPECT_TRUE(campo->alignment() & Qt::AlignRight);
}

TEST_F(FinestraPrincipale, PanesTestTabMenusStatusBarGridAndTimer)
{
    auto f = Apri();
    // The test pane starts with "Text1\r\n"; the other three panes start empty.
    EXPECT_EQ(f->txt_TA_Inviati->Text(), QStringLiteral("Text1\r\n"));
    EXPECT_EQ(f->txt_TA_Inviati->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (Pannello *p : {f->txtDatiInviati, f->txtDatiRicevuti, f->txtComodo}) {
        EXPECT_EQ(p->Text(), QString()) << p->objectName().toStdString();
        EXPECT_NE(p->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // Outer tabs 1 to 4 each hold one pane or the grid. Cleartxt(2) sits with the sent pane and
    // Cleartxt(1) with the received pane.
    EXPECT_EQ(f->SSTab2->widget(1)->findChild<Pannello *>(), f->txtDatiInviati);
    EXPECT_EQ(f->SSTab2->widget(1)->findChild<QPushButton *>(QStringLiteral("Cleartxt(2)")), f->Cleartxt2);
    EXPECT_EQ(f->SSTab2->widget(2)->findChild<Pannello *>(), f->txtDatiRicevuti);
    EXPECT_EQ(f->SSTab2->widget(2)->findChild<QPushButton *>(QStringLiteral("Cleartxt(1)")), f->Cleartxt1);
    EXPECT_EQ(f->SSTab2->widget(3)->findChild<Pannello *>(), f->txtComodo);
    EXPECT_EQ(f->SSTab2->widget(4)->findChild<QTableWidget *>(), f->MSHFlexGrid1);
    EXPECT_EQ(f->Cleartxt1->text(), QStringLiteral("Clear"));

    // "Test automatico": a column on the left, the pane to its right.
    QWidget *prova = f->SSTab2->widget(5);
    EXPECT_EQ(prova->findChild<Pannello *>(), f->txt_TA_Inviati);
    const std::vector<std::pair<QString, QString>> colonna = {
        {"Command2", "Clear"}, {"Label9", "Cicli"}, {"Cicli", "2"},
        {"Label3", "Pausa tra un messaggio e l'altro"}, {"Pausa", "100"},
        {"CheckVF", "versione firmware"}, {"CheckMD", "Memoria disponibile"},
        {"CheckPM", "Puntatori memoria"}, {"CheckDO", "Data e ora"},
        {"Command1", "Invia messaggi"}, {"Command3", "Stop ciclo"}};
    f->show();
    f->SSTab2->setCurrentIndex(5);
    // Holds the y of the previous widget, so each one must stand below the last one and to the
    // left of the pane.
    int sopra = -1;
    for (const auto &[nome, testo] : colonna) {
        const QWidget *w = prova->findChild<QWidget *>(nome);
        ASSERT_NE(w, nullptr) << nome.toStdString();
        EXPECT_EQ(w->property("text").toString(), testo) << nome.toStdString();
        const QPoint posto = w->mapTo(prova, QPoint(0, 0));
        EXPECT_GT(posto.y(), sopra) << nome.toStdString();
        EXPECT_LT(posto.x(), f->txt_TA_Inviati->mapTo(prova, QPoint(0, 0)).x()) << nome.toStdString();
        sopra = posto.y();
    }
    EXPECT_EQ(f->Cicli->maxLength(), 5);
    EXPECT_EQ(f->Pausa->maxLength(), 5);
    for (QCheckBox *c : {f->CheckVF, f->CheckMD, f->CheckPM, f->CheckDO})
        EXPECT_TRUE(c->isChecked());

    // Menus.
    QStringList menu;
    // Each top-level menu's object name joined with its caption, in menu-bar order.
    for (QAction *a : f->menuBar()->actions())
        menu << a->menu()->objectName() + u'=' + a->text();
    EXPECT_EQ(menu, (QStringList{"mnuPort=&Communication port", "Collaudo=C&ollaudo", "mnuVisualizza=&Visualizza",
                                 "About=&?"}));
    QStringList voci;
    // Items of the first menu, with a separator written as "-".
    for (QAction *a : f->menuBar()->actions().first()->menu()->actions())
        voci << a->objectName() + u'=' + (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(voci, (QStringList{"mnuOpen=&Open COMM", "mbar1=-", "mnuProperties=&Properties"}));
    EXPECT_TRUE(f->mnuOpen->isCheckable());
    EXPECT_FALSE(f->mnuOpen->isChecked());
    EXPECT_EQ(f->menuBar()->actions().last()->menu()->actions(), QList<QAction *>{f->mnuAbout});
    EXPECT_EQ(f->mnuAbout->text(), QStringLiteral("&About"));
    const QList<QAction *> collaudo = f->menuBar()->actions()[1]->menu()->actions();
    ASSERT_EQ(collaudo.size(), 1);
    EXPECT_EQ(collaudo[0]->objectName(), QStringLiteral("mnuCollaudo"));
    EXPECT_EQ(collaudo[0]->text(), QStringLiteral("Collaudo decoder..."));

    // Status bar, before the first tick.
    const QStatusBar *barra = f->findChild<QStatusBar *>(QStringLiteral("sbrStatus"));
    ASSERT_NE(barra, nullptr);
    // The panels must appear left to right, with these texts and tooltips before any tick has run.
    const std::vector<std::tuple<QString, QString, QString>> pannelli = {
        {"Status", "Stato:", "Stato porta comunicazioni"},
        {"Settings", "Impostazioni:", "Impostazioni porta comunicazioni"},
        {"Tempo", "", "Real time "}};
    int sinistra = -1;
    for (const auto &[chiave, testo, suggerimento] : pannelli) {
        const auto *pannello = barra->findChild<QLabel *>(chiave);
        ASSERT_NE(pannello, nullptr) << chiave.toStdString();
        EXPECT_EQ(pannello->text(), testo);
        EXPECT_EQ(pannello->toolTip(), suggerimento);
        EXPECT_GT(pannello->x(), sinistra);
        sinistra = pannello->x();
    }

    // With one added, the row and column counts are 35 and 200, so the grid has 34 rows and 199
    // columns.
    EXPECT_EQ(f->MSHFlexGrid1->rowCount() + 1, 35);
    EXPECT_EQ(f->MSHFlexGrid1->columnCount() + 1, 200);
    EXPECT_EQ(f->Timer1->objectName(), QStringLiteral("Timer1"));
    // A 100 ms tick, already running once Apri returns.
    EXPECT_EQ(f->Timer1->interval(), 100);
    EXPECT_TRUE(f->Timer1->isActive());
}

// --- Start-up -------------------------------------------------------------

struct CasoAvvio {
    const char *nome;
    // Keys written under "Properties" before the window is built.
    std::map<const char *, const char *> memorizzato;
    std::map<const char *, const char *> rifiuti;  // the port's refusals, by write
    QStringList chiamate;  // writes to the port during start-up
    QStringList scatole;   // texts of the warning boxes
    // Whether start-up got as far as the decoder-id prompt.
    bool chiedeId;
};

class Avvio : public FinestraPrincipale, public ::testing::WithParamInterface<CasoAvvio> {};

TEST_P(Avvio, AppliesTheStoredSettingsAndStopsAtTheSetPoints)
{
    const CasoAvvio &caso = GetParam();
    for (const auto &[chiave, valore] : caso.memorizzato)
        Memorizza(chiave, valore);
    // Each refusal is keyed by the setter's name. The refused call still shows in `chiamate`, and
    // its description becomes the box text.
    for (const auto &[scrittura, descrizione] : caso.rifiuti)
        porta.rifiuti.insert(QString::fromLatin1(scrittura), QString::fromUtf8(descrizione));

    // Answers the id prompt with "7", which is why IdDecoder is "\x07" below.
    auto f = Apri({QStringLiteral("7")});

    EXPECT_EQ(porta.chiamate, caso.chiamate);
    QStringList scatole;
    for (const auto &s : operatore.scatole) {
        scatole << s.testo;
        // Every start-up box has no title and the warning icon.
        EXPECT_EQ(s.titolo, QString());
        EXPECT_EQ(s.icona, Icona::Avviso);
    }
    EXPECT_EQ(scatole, caso.scatole);
    // No command buttons are visible while the port is closed.
    EXPECT_EQ(PulsantiVisibili(*f), 0);

    if (caso.chiedeId) {
        ASSERT_EQ(operatore.richieste.size(), 1u);
        EXPECT_EQ(operatore.richieste[0].testo, kTestoId);
        EXPECT_EQ(operatore.richieste[0].titolo, QStringLiteral("Richiesta parametro"));
        EXPECT_EQ(operatore.richieste[0].predefinito, QStringLiteral("1"));
        EXPECT_EQ(f->IdDecoder, QByteArray("\x07"));
        // Row 1 holds "TXT" and "start" in columns 1 and 2, then "giro n" from column 3 with n =
        // column − 2. For example, column 199 gives "giro 197".
        EXPECT_EQ(f->CellaGriglia(1, 1), QStringLiteral("TXT"));
        EXPECT_EQ(f->CellaGriglia(1, 2), QStringLiteral("start"));
        EXPECT_EQ(f->CellaGriglia(1, 3), QStringLiteral("giro 1"));
        EXPECT_EQ(f->CellaGriglia(1, 199), QStringLiteral("giro 197"));
        EXPECT_EQ(f->CellaGriglia(0, 5), QString());
        EXPECT_EQ(f->CellaGriglia(2, 1), QString());
        EXPECT_EQ(f->MSHFlexGrid1->horizontalHeader()->sectionResizeMode(7), QHeaderView::Interactive);
        EXPECT_EQ(f->MSHFlexGrid1->verticalHeader()->sectionResizeMode(7), QHeaderView::Interactive);
        // A full start-up resets every setup field to "0" and hides both notes.
        for (const char *nome : {"SetUpH_4byte", "SetUpH_1byte_01", "SetUpH_1byte_02", "SetUpH_1byte_03",
                                 "SetUpH_1byte_04"})
            EXPECT_EQ(f->TestoCampo(QString::fromLatin1(nome)), QStringLiteral("0")) << nome;
        EXPECT_TRUE(f->lbl4byte->isHidden());
        EXPECT_TRUE(f->lblSingolibyte->isHidden());
    } else {
        // Start-up ended at the box: no id, no grid labels, fields untouched.
        EXPECT_TRUE(operatore.richieste.empty());
        EXPECT_TRUE(f->IdDecoder.isEmpty());
        EXPECT_EQ(f->CellaGriglia(1, 1), QString());
        EXPECT_EQ(f->CellaGriglia(1, 199), QString());
        // A start-up that stopped early leaves the fields with their initial "Text1" and the notes
        // visible.
        EXPECT_EQ(f->TestoCampo(QStringLiteral("SetUpH_4byte")), QStringLiteral("Text1"));
        EXPECT_EQ(f->TestoCampo(QStringLiteral("SetUpH_1byte_01")), QStringLiteral("Text1"));
        EXPECT_FALSE(f->lbl4byte->isHidden());
        EXPECT_FALSE(f->lblSingolibyte->isHidden());
    }
}

// setInputLen(0) always comes first. After it come Settings, CommPort and Handshaking, in that
// order, each written only if stored. A refused Settings stops before CommPort. A refused CommPort
// still writes Handshaking and is reported only if Handshaking was stored. A non-numeric CommPort
// is never written and is reported after Handshaking.
INSTANTIATE_TEST_SUITE_P(
    Casi, Avvio,
    ::testing::Values(
        CasoAvvio{"NothingStored", {}, {}, {"setInputLen(0)"}, {}, true},
        CasoAvvio{"AllStored",
                  {{"Settings", "9600,n,8,1"}, {"CommPort", "3"}, {"Handshaking", "2"}},
                  {},
                  {"setInputLen(0)", "setSettings(9600,n,8,1)", "setCommPort(3)", "setHandshaking(2)"}, {}, true},
        CasoAvvio{"SettingsRefused",
                  {{"Settings", "9600,x,8,1"}, {"CommPort", "3"}, {"Handshaking", "2"}},
                  {{"setSettings", "impostazioni rifiutate"}},
                  {"setInputLen(0)", "setSettings(9600,x,8,1)"}, {"impostazioni rifiutate"}, false},
        CasoAvvio{"PortRefusedReportedWithHandshaking",
                  {{"CommPort", "9"}, {"Handshaking", "0"}},
                  {{"setCommPort", "porta COM9 inesistente"}},
                  {"setInputLen(0)", "setCommPort(9)", "setHandshaking(0)"}, {"porta COM9 inesistente"}, false},
        CasoAvvio{"PortRefusedUnreportedWithoutHandshaking",
                  {{"CommPort", "9"}},
                  {{"setCommPort", "porta COM9 inesistente"}},
                  {"setInputLen(0)", "setCommPort(9)"}, {}, true},
        CasoAvvio{"PortNotANumber",
                  {{"CommPort", "abc"}, {"Handshaking", "1"}},
                  {},
                  {"setInputLen(0)", "setHandshaking(1)"},
                  {"Valore memorizzato non valido per CommPort: \"abc\""}, false},
        CasoAvvio{"HandshakingRefused",
                  {{"Settings", "9600,n,8,1"}, {"Handshaking", "3"}},
                  {{"setHandshaking", "controllo di flusso rifiutato"}},
                  {"setInputLen(0)", "setSettings(9600,n,8,1)", "setHandshaking(3)"},
                  {"controllo di flusso rifiutato"}, false}),
    [](const auto &info) { return std::string(info.param.nome); });

// The scripted answers in order, the id byte expected, and how many prompts must be shown.
struct CasoId {
    const char *nome;
    QStringList risposte;
    char id;
    int richieste;
};

class PromptIdDecoder : public FinestraPrincipale, public ::testing::WithParamInterface<CasoId> {};

TEST_P(PromptIdDecoder, AsksUntilAnEntryPassesAndRoundsItToEven)
{
    auto f = Apri(GetParam().risposte);
    EXPECT_EQ(f->IdDecoder, QByteArray(1, GetParam().id));
    EXPECT_EQ(int(operatore.richieste.size()), GetParam().richieste);
    // Zero means no prompt came beyond the scripted answers.
    EXPECT_EQ(operatore.fuoriCopione, 0);
    for (const auto &r : operatore.richieste)
        EXPECT_EQ(r.testo, kTestoId);
}

// Values from 1 to 250 are accepted. Leading digits are taken and leading spaces skipped. The
// range is checked before rounding: 0.4 passes and rounds to 0, while 250.4 and −0.4 are refused.
// Halves round to even: 2.5 gives 2, 1.5 gives 2 and 3.5 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Risposte, PromptIdDecoder,
    ::testing::Values(CasoId{"One", {"1"}, 1, 1}, CasoId{"TheHighest", {"250"}, char(250), 1},
                      CasoId{"AboveTheRangeAsksAgain", {"251", "7"}, 7, 2},
                      CasoId{"ZeroAsksAgain", {"0", "7"}, 7, 2},
                      CasoId{"LettersAskAgain", {"abc", "7"}, 7, 2},
                      CasoId{"EmptyAndCancelAskAgain", {"", "", "7"}, 7, 3},  // empty entry and Cancel alike
                      CasoId{"LeadingDigitsTaken", {"12abc"}, 12, 1},
                      CasoId{"LeadingSpacesSkipped", {"  42"}, 42, 1},
                      CasoId{"TwoAndAHalfRoundsToTwo", {"2.5"}, 2, 1},
                      CasoId{"OneAndAHalfRoundsToTwo", {"1.5"}, 2, 1},
                      CasoId{"ThreeAndAHalfRoundsToFour", {"3.5"}, 4, 1},
                      CasoId{"BelowAHalfRoundsToZero", {"0.4"}, 0, 1},
                      CasoId{"AboveTheRangeBeforeAnyRounding", {"250.4", "9"}, 9, 2},
                      CasoId{"NegativesAskAgain", {"-3", "-0.4", "9"}, 9, 3}),
    [](const auto &info) { return std::string(info.param.nome); });

// --- The tick -------------------------------------------------------------

TEST_F(FinestraPrincipale, TickRefreshesTheStatusBar)
{
    auto f = Apri();
    // The clock is read before and after the tick, so the panel matches one of them even if the
    // second changes during the tick.
    const QString prima = DataSistema() + QStringLiteral(" - ") + OraSistema();
    f->Tick();
    const QString dopo = DataSistema() + QStringLiteral(" - ") + OraSistema();
    EXPECT_EQ(f->TestoPannello(QStringLiteral("Status")), QStringLiteral("Stato: "));
    EXPECT_EQ(f->TestoPannello(QStringLiteral("Settings")),
              QStringLiteral("Impostazioni: porta=COM1 setting=9600,n,8,1 porta aperta=False"));
    const QString tempo = f->TestoPannello(QStringLiteral("Tempo"));
    EXPECT_TRUE(tempo == prima || tempo == dopo) << tempo.toStdString();

    // New number and settings, then opening the port: the next tick must show them along with
    // "True".
    porta.numero = 12;
    porta.impostazioni = QStringLiteral("115200,e,7,2");
    f->ApriOChiudiPorta();
    f->Tick();
    EXPECT_EQ(f->TestoPannello(QStringLiteral("Settings")),
              QStringLiteral("Impostazioni: porta=COM12 setting=115200,e,7,2 porta aperta=True"));
}

TEST_F(FinestraPrincipale, TickTrimsThreePanesAbove65000Characters)
{
    auto f = Apri();
    // Lines of 100 characters as written, CR LF included.
    QString righe;
    // Each line is a number padded with dots to 98 characters plus CR LF, so 100 characters. 700
    // lines make 70000 characters.
    for (int i = 0; i < 700; ++i)
        righe += QStringLiteral("%1").arg(i, 98, 10, QLatin1Char('.')) + QStringLiteral("\r\n");

    for (const qsizetype lunghezza : {qsizetype(65000), qsizetype(65001), qsizetype(65099)}) {
        const QString testo = righe.left(lunghezza);
        for (Pannello *p : {f->txtComodo, f->txtDatiInviati, f->txt_TA_Inviati, f->txtDatiRicevuti})
            p->SetText(testo);
        f->Tick();
        // Text above 65000 characters is cut to its first 60000, so 65001 and 65099 both become
        // 60000, while exactly 65000 stays. The received pane is never trimmed.
        const QString atteso = lunghezza > 65000 ? testo.left(60000) : testo;
        for (Pannello *p : {f->txtComodo, f->txtDatiInviati, f->txt_TA_Inviati})
            EXPECT_EQ(p->Text(), atteso) << p->objectName().toStdString() << " " << lunghezza;
        EXPECT_EQ(f->txtDatiRicevuti->Text(), testo) << lunghezza;
    }
}

// The reply "01 Versione firmware" of decoder 1 with the text "AB".
const QByteArray kRisposta("\x00\x81\x01\x41\x42\x00\x00\x01\x05\x0d\x0a", 11);
const QString kDumpRisposta = QStringLiteral(" 0 129 1 65 66 0 0 1 5 13 10   lunghezza msg=11\r\n");

TEST_F(FinestraPrincipale, TickDumpsTheChunkAndShowsAndLogsEveryWholeFrame)
{
    // The log goes to a temporary folder. The guard restores the default folder even when an
    // assertion fails.
    QTemporaryDir cartella;
    ImpostaCartellaLog(cartella.path());
    const auto ripristina = qScopeGuard([] { ImpostaCartellaLog(QString()); });

    auto f = Apri();
    QList<QByteArray> segnalati;
    // Collects each frame the window emits as decoded, in emission order.
    QObject::connect(f, &frmMain::FrameDecodificato,
                     [&](const QByteArray &frame, const QString &) { segnalati << frame; });
    f->txtComodo->SetText(QStringLiteral("vecchio\r\n"));
    porta.aperta = true;
    // Two frames in one chunk, the second with the text "CB".
    QByteArray seconda = kRisposta;
    seconda[3] = 'C';
    seconda[8] = 7;
    porta.ingresso = kRisposta + seconda;
    f->Tick();

    // One dump line on top, ending in the eleven values twice.
    const QString comodo = f->txtComodo->Text();
    EXPECT_TRUE(comodo.endsWith(QStringLiteral("\r\nvecchio\r\n"))) << comodo.toStdString();
    EXPECT_EQ(comodo.count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(comodo.contains(QStringLiteral("msg ricevuto :  0 129 1 65 66 0 0 1 5 13 10 0 129 1 67 66 0 0 1 7 "
                                               "13 10   lunghezza msg=22\r\n")))
        << comodo.toStdString();
    // The tick drained the port's input.
    EXPECT_TRUE(porta.ingresso.isEmpty());

    // Both frames are decoded on this tick, the second on top, and logged in
    // the order received.
    const QStringList righe = f->txtDatiRicevuti->Text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(righe.size(), 3);
    EXPECT_TRUE(righe[2].isEmpty());
    EXPECT_TRUE(righe[0].contains(QStringLiteral("Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(C) "))) << righe[0].toStdString();
    EXPECT_TRUE(righe[1].contains(QStringLiteral("Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(A) "))) << righe[1].toStdString();
    EXPECT_EQ(segnalati, (QList<QByteArray>{kRisposta, seconda}));

    QFile registro(cartella.filePath(QStringLiteral("Tavolux_Log.txt")));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QString scritto = QString::fromLatin1(registro.readAll());
    registro.close();
    // The log gets three lines per frame in the order received: the decoded line, the byte values
    // with " - ll=11", and a line holding a single space.
    EXPECT_EQ(scritto, righe[1] + QStringLiteral("\r\n0 129 1 65 66 0 0 1 5 13 10  - ll=11\r\n \r\n") + righe[0] +
                           QStringLiteral("\r\n0 129 1 67 66 0 0 1 7 13 10  - ll=11\r\n \r\n"));

    // Nothing waiting: nothing written anywhere.
    const QString ricevuti = f->txtDatiRicevuti->Text();
    // With no input, a second tick writes nothing and emits no frame.
    f->Tick();
    EXPECT_EQ(f->txtComodo->Text(), comodo);
    EXPECT_EQ(f->txtDatiRicevuti->Text(), ricevuti);
    EXPECT_EQ(segnalati.size(), 2);
}

TEST_F(FinestraPrincipale, CommandButtonSendsItsFrameWithTheDecoderId)
{
    // With decoder id 1, command 1 sends 0, 1, 1, then the sum 0+1+1 = 2 as four big-endian bytes,
    // then CR LF.
    auto f = Apri({QStringLiteral("1")});
    f->ApriOChiudiPorta();
    f->Comando.value(1)->click();
    EXPECT_EQ(porta.uscita, QByteArray("\x00\x01\x01\x00\x00\x00\x02\x0d\x0a", 9));
    EXPECT_TRUE(f->txtDatiRicevuti->Text().contains(QStringLiteral(" : Send : (0) (1) (1) (0) (0) (0) (2) (13) (10) ")));
    EXPECT_TRUE(f->txtDatiInviati->Text().contains(QStringLiteral("Tipo Messaggio inviato = 1")));
}

TEST_F(FinestraPrincipale, TickNeverRunsInsideAnotherTick)
{
    auto f = Apri();
    porta.aperta = true;
    porta.ingresso = QByteArray("\x00\x81\x01\x41", 4);
    int interni = 0;
    // The hook runs while the tick reads the port. Only its first call starts a nested tick.
    porta.durantePolling = [&] {
        if (interni++ == 0)
            f->Tick();  // a tick started from inside this one
    };
    f->Tick();
    // If the nested tick had polled, the hook would have run again and `interni` would be 2;
    // `letture` at 1 shows only one read.
    EXPECT_EQ(interni, 1);  // the inner tick did not even look at the port
    EXPECT_EQ(porta.letture, 1);
}

// --- Port toggle ----------------------------------------------------------

TEST_F(FinestraPrincipale, ToggleOpensThenClosesWithCheckMarkButtonsAndDtr)
{
    auto f = Apri();
    porta.chiamate.clear();

    // Opening shows all 27 command buttons and writes DTR off.
    f->mnuOpen->trigger();
    EXPECT_TRUE(porta.aperta);
    EXPECT_TRUE(f->mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(*f), 27);
    EXPECT_EQ(porta.dtr, false);

    f->mnuOpen->trigger();
    EXPECT_FALSE(porta.aperta);
    EXPECT_FALSE(f->mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(*f), 0);
    // Each toggle writes PortOpen and then DTREnable(false), for opening and for closing alike.
    EXPECT_EQ(porta.chiamate, (QStringList{"setPortOpen(true)", "setDTREnable(false)", "setPortOpen(false)",
                                           "setDTREnable(false)"}));
    EXPECT_TRUE(operatore.scatole.empty());
}

TEST_F(FinestraPrincipale, APortThatCannotOpenGivesOneBoxEachTime)
{
    auto f = Apri();
    porta.rifiuti.insert(QStringLiteral("setPortOpen"), QStringLiteral("/dev/ttyUSB7: No such file or directory"));
    // Clearing DTR lets the checks below show that DTR is written off even when opening fails.
    porta.dtr.reset();

    for (size_t tentativo = 1; tentativo <= 2; ++tentativo) {
        f->mnuOpen->trigger();  // the action's own check toggle must not win
        ASSERT_EQ(operatore.scatole.size(), tentativo);
        EXPECT_EQ(operatore.scatole.back().testo, QStringLiteral("/dev/ttyUSB7: No such file or directory"));
        EXPECT_EQ(operatore.scatole.back().titolo, QString());
        EXPECT_EQ(operatore.scatole.back().icona, Icona::Avviso);
        // The check mark goes back off after each failed open.
        EXPECT_FALSE(f->mnuOpen->isChecked());
        EXPECT_EQ(PulsantiVisibili(*f), 0);
        EXPECT_EQ(porta.dtr, false);
    }
}

// --- Clear buttons --------------------------------------------------------

TEST_F(FinestraPrincipale, ClearButtonsEmptyTheirPanes)
{
    auto f = Apri();
    // Fills each pane with its own object name, so the checks can tell which pane each button
    // emptied.
    auto riempi = [&] {
        for (Pannello *p : {f->txtDatiInviati, f->txtDatiRicevuti, f->txtComodo, f->txt_TA_Inviati})
            p->SetText(p->objectName() + QStringLiteral("\r\n"));
    };
    riempi();
    // Cleartxt1 empties the received pane and the scratch pane, Cleartxt2 empties the sent pane
    // and the scratch pane, and Command2 empties only the test pane.
    f->Cleartxt1->click();
    EXPECT_EQ(f->txtDatiRicevuti->Text(), QString());
    EXPECT_EQ(f->txtComodo->Text(), QString());
    EXPECT_EQ(f->txtDatiInviati->Text(), QStringLiteral("txtDatiInviati\r\n"));

    riempi();
    f->Cleartxt2->click();
    EXPECT_EQ(f->txtDatiInviati->Text(), QString());
    EXPECT_EQ(f->txtComodo->Text(), QString());
    EXPECT_EQ(f->txtDatiRicevuti->Text(), QStringLiteral("txtDatiRicevuti\r\n"));

    riempi();
    f->Command2->click();
    EXPECT_EQ(f->txt_TA_Inviati->Text(), QString());
    EXPECT_EQ(f->txtDatiRicevuti->Text(), QStringLiteral("txtDatiRicevuti\r\n"));
    EXPECT_EQ(f->txtComodo->Text(), QStringLiteral("txtComodo\r\n"));
}

// --- What the send routine and the catalogue use -------------------------

TEST_F(FinestraPrincipale, WindowServicesForTheSendRoutine)
{
    auto f = Apri();
    // PremettiRicevuti puts text on top of the received pane; ImpostaInviati replaces the sent
    // pane's whole text.
    f->PremettiRicevuti(QStringLiteral("prima\r\n"));
    f->PremettiRicevuti(QStringLiteral("seconda\r\n"));
    EXPECT_EQ(f->txtDatiRicevuti->Text(), QStringLiteral("seconda\r\nprima\r\n"));
    f->ImpostaInviati(QStringLiteral("\r\nuno\r\n"));
    f->ImpostaInviati(QStringLiteral("\r\ndue\r\n"));
    EXPECT_EQ(f->txtDatiInviati->Text(), QStringLiteral("\r\ndue\r\n"));

    // The caption is the window title.
    f->ImpostaCaption(QStringLiteral("3 - 1"));
    EXPECT_EQ(f->Caption(), QStringLiteral("3 - 1"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("3 - 1"));

    f->SetUpH_1byte_03->setText(QStringLiteral("17"));
    EXPECT_EQ(f->TestoCampo(QStringLiteral("SetUpH_1byte_03")), QStringLiteral("17"));
    // True shows the 4-byte note and hides the single-byte note; false does the reverse.
    f->MostraEtichettaSetup(true);
    EXPECT_FALSE(f->lbl4byte->isHidden());
    EXPECT_TRUE(f->lblSingolibyte->isHidden());
    f->MostraEtichettaSetup(false);
    EXPECT_TRUE(f->lbl4byte->isHidden());
    EXPECT_FALSE(f->lblSingolibyte->isHidden());

    bool eseguito = false;
    QTimer::singleShot(0, [&] { eseguito = true; });
    // DoEvents processes pending events, so the zero-delay timer fires before it returns.
    f->DoEvents();
    EXPECT_TRUE(eseguito);
}

}  // namespace
