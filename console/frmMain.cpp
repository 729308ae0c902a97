/*
 * Builds and drives the main window of a serial console for a decoder. The window has a tab of
 * command pages, each page with a send button, above an exchange pane; it also has panes for sent
 * and received frames, a lap grid and an automatic test page. The constructor builds every widget,
 * starts a 100 ms timer and then runs the start-up steps, which apply the stored port settings and
 * ask for the decoder id. Each tick updates the status bar, notices a port that closed by itself,
 * reads and decodes incoming bytes and trims the panes. Shared flags such as tickInCorso_,
 * portaInCambio_, testInCorso_, chiusuraDurante_ and FermaCiclo keep the ticks, the menu actions
 * and the automatic test from running into each other.
 */
#include "frmMain.h"

#include "accessibilita.h"
#include "archivio.h"
#include "catalogo.h"
#include "codec.h"
#include "frmAbout.h"
#include "frmCollaudo.h"
#include "frmPassaggi.h"
#include "frmProperties.h"
#include "invio.h"
#include "log.h"
#include "orologio.h"
#include "righeschede.h"
#include "ricevuti.h"
#include "schermo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <cmath>

namespace {

// The command tabs of SSTab1, in their order, with the number of their button.
struct SchedaComando {
    const char *titolo;
    // The number each tab's button passes to Comando_Click, which is also its key in Comando; it
    // need not match the caption's digits, as the DTR tab shows with 23.
    int numero;
};
// The order of this array is the order of SSTab1's pages, so kSchedaIniziale and the tab indices
// depend on it.
constexpr std::array<SchedaComando, 27> kSchedeComandi{{
    {"01 Versione firmware", 1},
    {"02 Memoria disponibile", 2},
    {"03 Imposta data e ora", 3},
    {"04 Beep", 4},
    {"05 Consulta data e ora", 5},
    {"06 Imposta id decoder", 6},
    {"07 Reset timer", 7},
    {"08 Reset memoria", 8},
    {"09 Interroga transiti", 9},
    {"10 Rimanda passaggio", 10},
    {"11 Invio automatico", 11},
    {"12 Sospende invio", 12},
    {"13 Ridondanze", 13},
    {"14 Rilascio transiti", 14},
    {"15 Larghezza antenna", 15},
    {"16 Start cronometraggio", 16},
    {"17 Stop cronometraggio", 17},
    {"18 Parametri fotocellula ", 18},
    {"19 Modalità lavoro (Relativa assoluta)", 19},
    {"50 Commitment cache", 50},
    {"51 Autostart", 51},
    {"52 Transito manuale", 52},
    {"DTR", 23},
    {"98 Setup hardware", 98},
    {"99 Protocollo", 99},
    {"53 Impostazione sensibilità", 53},
    {"54 Interroga sensibilità", 54},
}};
// Blank pages captioned "." come after the 27 command tabs, which makes the 35 tabs that the row
// captions lay out.
constexpr int kSchedeVuote = 8;
constexpr int kSchedaIniziale = 5;  // "06 Imposta id decoder"

// Both counts include the grid's fixed header row and fixed header column.
constexpr int kRigheGriglia = 35;
constexpr int kColonneGriglia = 200;

// txtScambio shows the newest lines only: beyond the limit it keeps the cut.
constexpr qsizetype kLimiteScambio = 24000;
// When txtScambio grows past 24000 characters, PremettiScambio has Taglia cut it to this size.
constexpr qsizetype kTaglioScambio = 16000;

// The automatic test: the commands of a cycle in their sending order, and
// the size above which its pane is emptied after a cycle.
struct ComandoCiclo {
    // A pointer to member keeps the table constexpr while each run reads the checkbox of the
    // window that is running.
    QCheckBox *frmMain::*casella;
    int numero;
    const char *testo;
};
// A cycle sends these four in this order: 5, 1, 2, then 9. Each is skipped when its checkbox is
// unticked.
constexpr std::array<ComandoCiclo, 4> kComandiCiclo{{
    {&frmMain::CheckDO, 5, " - msg 05 consulta data ora"},
    {&frmMain::CheckVF, 1, " - msg 01 versione firmware"},
    {&frmMain::CheckMD, 2, " - msg 02 memoria disponibile"},
    {&frmMain::CheckPM, 9, " - msg 09 interroga transiti"},
}};
constexpr qsizetype kLimiteTestAutomatico = 65000;
// The signed 16-bit range, checked against the rounded cycle count.
constexpr double kMinimoCicli = -32768;
constexpr double kMassimoCicli = 32767;

// Upper bounds that ConvalidaCampo passes to CampoSetupValido: the first for the 4-byte field, the
// second for each single-byte field.
constexpr double kMassimo4Byte = 4294967296.0;
constexpr double kMassimo1Byte = 255.0;

const QColor kGrigioChiaro(224, 224, 224);
// The background of a setup field that fails validation.
const QColor kRosso(255, 0, 0);

// The section under which start-up reads Settings, CommPort and Handshaking.
const QString kSezione = QStringLiteral("Properties");
const QString kPortaChiusa = QStringLiteral("porta chiusa");
const QString kCicliNonValidi =
    QStringLiteral("Numero di cicli non valido: inserire un numero da -32768 a 32767.");
const QString kTitoloRichiesta = QStringLiteral("Richiesta parametro");

// A label with a single-line border on a light grey background.
void Riquadra(QLabel *etichetta)
{
    // Riquadra gives lbl4byte, lblSingolibyte and Label1 the same framed grey look.
    etichetta->setFrameStyle(QFrame::Box | QFrame::Plain);
    etichetta->setLineWidth(1);
    etichetta->setAutoFillBackground(true);
    QPalette tavolozza = etichetta->palette();
    tavolozza.setColor(QPalette::Window, kGrigioChiaro);
    etichetta->setPalette(tavolozza);
}

// Hidden, a widget still keeps its place, so showing it moves nothing.
void TieniPosto(QWidget *w)
{
    QSizePolicy politica = w->sizePolicy();
    politica.setRetainSizeWhenHidden(true);
    w->setSizePolicy(politica);
}

// A label given an object name, so that findChild and the names in the layout can reach it.
QLabel *Etichetta(const QString &nome, const QString &testo, QWidget *genitore = nullptr)
{
    auto *etichetta = new QLabel(testo, genitore);
    etichetta->setObjectName(nome);
    return etichetta;
}

QLineEdit *CampoSetup(const QString &nome)
{
    // "Text1" stands in the field until step 12 of Avvio sets every setup field to "0".
    auto *campo = new QLineEdit(QStringLiteral("Text1"));
    campo->setObjectName(nome);
    campo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return campo;
}

// A text read as a number: blanks around it ignored, the user's locale
// first, else with a decimal point; nullopt when it is no finite number.
std::optional<double> NumeroTesto(const QString &testo)
{
    const QString pulito = testo.trimmed();
    bool ok = false;
    // With an Italian system locale, "1,5" reads as 1.5 here; "1.5" fails that parse and is read
    // by the C locale below.
    double valore = QLocale::system().toDouble(pulito, &ok);
    if (!ok)
        valore = QLocale::c().toDouble(pulito, &ok);
    // isfinite also turns down infinite or NaN values, so callers only ever get a finite number.
    if (!ok || !std::isfinite(valore))
        return std::nullopt;
    return valore;
}

// A stored value converted to a whole number within [minimo, massimo]: read
// as a number and rounded to the nearest whole number, halves to the even
// neighbour.
std::optional<qint64> InteroMemorizzato(const QString &testo, qint64 minimo, qint64 massimo)
{
    const auto letto = NumeroTesto(testo);
    if (!letto)
        return std::nullopt;
    // Rounding comes before the range check: "2.5" becomes 2 and "3.5" becomes 4, and "32767.4"
    // becomes 32767 and passes the check against 32767.
    const double valore = ArrotondaPari(*letto);
    if (valore < double(minimo) || valore > double(massimo))
        return std::nullopt;
    return qint64(valore);
}

// The warning text used when a stored CommPort or Handshaking value is not a whole number in
// range.
QString ValoreNonValido(const QString &chiave, const QString &testo)
{
    return QStringLiteral("Valore memorizzato non valido per %1: \"%2\"").arg(chiave, testo);
}

}  // namespace

// porta_ and operatore_ are references, so the port and the operator must outlive the window.
frmMain::frmMain(PortaSeriale &porta, Operatore &operatore, QWidget *genitore)
    : QMainWindow(genitore), porta_(porta), operatore_(operatore)
{
    // Every widget must exist before the timer ticks and before Avvio reads or fills them.
    CostruisciFinestra();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The tick runs every 100 ms, and Timer1_Timer drops a tick that arrives while an earlier one
    // is still running.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    Timer1->start();

    // Every decoded line reaches the exchange view, every passing record the
    // passings window.
    Passaggi = new frmPassaggi(operatore_, this);
    // Each decoded line is prepended to the exchange pane, so the newest line stays on top; the
    // raw frame also goes to the passings window.
    connect(this, &frmMain::FrameDecodificato, this, [this](const QByteArray &frame, const QString &riga) {
        PremettiScambio(riga + QStringLiteral("\r\n"));
        Passaggi->Ricevi(frame);
    });

    // Avvio runs last and can stop early after a warning box, but by then the window is complete
    // and the timer is running.
    Avvio();
}

// ---------------------------------------------------------------------------
// Layout

void frmMain::CostruisciFinestra()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kTitoloApplicazione);

    SSTab2 = new QTabWidget;
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    setCentralWidget(SSTab2);

    // The pages of SSTab2 are, by index: 0 Command, 1 sent dump, 2 send and receive, 3 raw chunks,
    // 4 lap grid, 5 automatic test.
    SSTab2->addTab(CostruisciComandi(), QStringLiteral("Command"));

    // "Messagge send": the dump of the last frame sent, Cleartxt(2) below.
    txtDatiInviati = new Pannello;
    txtDatiInviati->setObjectName(QStringLiteral("txtDatiInviati"));
    Cleartxt2 = new QPushButton(QStringLiteral("Clear"));
    Cleartxt2->setObjectName(QStringLiteral("Cleartxt(2)"));
    // "Messagge Send / Receive": sent and decoded lines, Cleartxt(1) below.
    txtDatiRicevuti = new Pannello;
    txtDatiRicevuti->setObjectName(QStringLiteral("txtDatiRicevuti"));
    Cleartxt1 = new QPushButton(QStringLiteral("Clear"));
    Cleartxt1->setObjectName(QStringLiteral("Cleartxt(1)"));
    // Each tuple pairs a pane with its Clear button and its tab caption; the loop builds both
    // pages the same way.
    for (auto [pannello, pulsante, titolo] :
         {std::tuple{txtDatiInviati, Cleartxt2, QStringLiteral("Messagge send")},
          std::tuple{txtDatiRicevuti, Cleartxt1, QStringLiteral("Messagge Send / Receive")}}) {
        auto *pagina = new QWidget;
        auto *colonna = new QVBoxLayout(pagina);
        colonna->addWidget(pannello, 1);
        // A wide grey bar under the pane.
        pulsante->setMinimumHeight(25);
        pulsante->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pulsante->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(192, 192, 192); border: 1px solid rgb(128, 128, 128); }"
            "QPushButton:pressed { background-color: rgb(160, 160, 160); }"));
        colonna->addWidget(pulsante);
        SSTab2->addTab(pagina, titolo);
    }
    // Indices 1 and 2 are the only values Cleartxt_Click acts on.
    connect(Cleartxt1, &QPushButton::clicked, this, [this] { Cleartxt_Click(1); });
    connect(Cleartxt2, &QPushButton::clicked, this, [this] { Cleartxt_Click(2); });

    // "Only Messagge recv 2": every chunk read from the port.
    txtComodo = new Pannello;
    txtComodo->setObjectName(QStringLiteral("txtComodo"));
    auto *paginaComodo = new QWidget;
    (new QVBoxLayout(paginaComodo))->addWidget(txtComodo);
    SSTab2->addTab(paginaComodo, QStringLiteral("Only Messagge recv 2"));

    // "Tempi": the lap grid.  The table's headers are the grid's fixed row
    // and fixed column, so the table holds the other 34 rows and 199 columns.
    MSHFlexGrid1 = new QTableWidget(kRigheGriglia - 1, kColonneGriglia - 1);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Blank header labels keep Qt's automatic numbering out of the headers, and CellaGriglia reads
    // these labels as row 0 and column 0.
    MSHFlexGrid1->setHorizontalHeaderLabels(QStringList(kColonneGriglia - 1, QString()));
    MSHFlexGrid1->setVerticalHeaderLabels(QStringList(kRigheGriglia - 1, QString()));
    // The headers stay fixed until EtichettaGriglia has written the labels and makes them
    // resizable.
    MSHFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSHFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSHFlexGrid1->verticalHeader()->setMinimumWidth(20);
    auto *paginaTempi = new QWidget;
    (new QVBoxLayout(paginaTempi))->addWidget(MSHFlexGrid1);
    SSTab2->addTab(paginaTempi, QStringLiteral("Tempi"));

    SSTab2->addTab(CostruisciTestAutomatico(), QStringLiteral("Test automatico"));
    SSTab2->setCurrentIndex(0);

    CostruisciMenu();
    CostruisciStato();

    // The window is sized first so that centring uses its final size.
    resize(1203, 714);
    CentraSulloSchermo(this);
}

// Builds the Command page: one page per command with its send button, row captions in place of the
// hidden tab bar, and the exchange pane in a splitter below.
QWidget *frmMain::CostruisciComandi()
{
    SSTab1 = new QTabWidget;
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setUsesScrollButtons(true);
    SSTab1->setElideMode(Qt::ElideNone);

    for (const SchedaComando &scheda : kSchedeComandi) {
        auto *pagina = new QWidget;
        auto *colonna = new QVBoxLayout(pagina);

        auto *pulsante = new QPushButton(QStringLiteral("Invia comando"));
        const int numero = scheda.numero;
        pulsante->setObjectName(QStringLiteral("Comando(%1)").arg(numero));
        pulsante->setMinimumSize(140, 30);
        // numero is captured by value, so every button sends its own command number.
        connect(pulsante, &QPushButton::clicked, this, [this, numero] { Comando_Click(*this, numero); });
        // Comando is keyed by command number; Avvio, PortaPersa and mnuOpen_Click hide or show all
        // of these buttons together.
        Comando.insert(numero, pulsante);
        // Buttons are hidden while the port is closed, and TieniPosto keeps the page layout from
        // jumping when they show up.
        TieniPosto(pulsante);
        colonna->addWidget(pulsante, 0, Qt::AlignLeft);

        // Only command 98 gets the hardware setup fields and only command 99 gets an explanatory
        // note; every other page holds just its button.
        if (numero == 98) {
            colonna->addWidget(CostruisciSetupHardware());
        } else if (numero == 99) {
            auto *nota = Etichetta(
                QStringLiteral("Label19"),
                QStringLiteral("Questo messaggio viene inviato al lettore / decodificatore per impostare "
                               "il tipo di protocollo che deve essere utilizzato."));
            nota->setWordWrap(true);
            colonna->addWidget(nota);
        }
        colonna->addStretch(1);
        SSTab1->addTab(pagina, QString::fromUtf8(scheda.titolo));
    }
    for (int i = 0; i < kSchedeVuote; ++i)
        SSTab1->addTab(new QWidget, QStringLiteral("."));
    // Index 5 relies on the order of kSchedeComandi.
    SSTab1->setCurrentIndex(kSchedaIniziale);

    // The 35 tabs do not fit one row: their captions stand in as many rows as
    // the window's width needs, every tab in sight, and pick SSTab1's page.
    SSTab1->tabBar()->hide();
    // The row widget is given SSTab1, whose pages it switches in place of the hidden tab bar.
    auto *righe = new RigheSchede(SSTab1);
    righe->setObjectName(QStringLiteral("SSTab1_righe"));

    auto *comandi = new QWidget;
    auto *colonna = new QVBoxLayout(comandi);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    colonna->addWidget(righe);
    colonna->addWidget(SSTab1, 1);

    // Below the pages, the exchange: the frame just sent and the replies.
    txtScambio = new Pannello;
    txtScambio->setObjectName(QStringLiteral("txtScambio"));
    auto *divisore = new QSplitter(Qt::Vertical);
    divisore->setObjectName(QStringLiteral("divisoreComandi"));
    divisore->setChildrenCollapsible(false);
    divisore->addWidget(comandi);
    divisore->addWidget(txtScambio);
    // The pages keep the height they need; the exchange takes the rest.
    divisore->setStretchFactor(0, 0);
    divisore->setStretchFactor(1, 1);
    txtScambio->setMinimumHeight(60);

    auto *pagina = new QWidget;
    auto *margine = new QVBoxLayout(pagina);
    margine->setContentsMargins(2, 2, 2, 2);
    margine->addWidget(divisore);
    return pagina;
}

// Builds the page of command 98: one field for the 4-byte value and four fields for the single
// bytes, each field checked when it loses focus.
QWidget *frmMain::CostruisciSetupHardware()
{
    auto *area = new QWidget;
    auto *griglia = new QGridLayout(area);
    griglia->setContentsMargins(0, 10, 0, 0);

    // Left: the value as one number.
    auto *Frame2 = new QGroupBox(QStringLiteral("Acquisizione 4 byte - valore assoluto - da 0 a 4.294.967.296"));
    // The field on this side takes the whole value in one number.
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *sinistra = new QVBoxLayout(Frame2);
    sinistra->addWidget(Etichetta(QStringLiteral("Label8"), QStringLiteral("Valore 4 byte")));
    SetUpH_4byte = CampoSetup(QStringLiteral("SetUpH_4byte"));
    sinistra->addWidget(SetUpH_4byte);
    lbl4byte = Etichetta(QStringLiteral("lbl4byte"), QStringLiteral("Inviato il valore di questo campo"));
    Riquadra(lbl4byte);
    // Avvio hides this label and MostraEtichettaSetup toggles it; TieniPosto keeps the frame from
    // changing height when it does.
    TieniPosto(lbl4byte);
    sinistra->addWidget(lbl4byte);
    sinistra->addStretch(1);

    // Right: one byte per field, the most significant on the left.
    auto *Frame1 = new QGroupBox(QStringLiteral("Acquisizione singoli byte - valore singolo byte da 0 a 255"));
    // The fields are laid out 04, 03, 02, 01 from left to right, which matches the labels from 4th
    // byte to 1st byte.
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *destra = new QGridLayout(Frame1);
    SetUpH_1byte_04 = CampoSetup(QStringLiteral("SetUpH_1byte_04"));
    SetUpH_1byte_03 = CampoSetup(QStringLiteral("SetUpH_1byte_03"));
    SetUpH_1byte_02 = CampoSetup(QStringLiteral("SetUpH_1byte_02"));
    SetUpH_1byte_01 = CampoSetup(QStringLiteral("SetUpH_1byte_01"));
    const std::array<std::pair<QLabel *, QLineEdit *>, 4> byte{{
        {Etichetta(QStringLiteral("Label4"), QStringLiteral("Valore 4° byte")), SetUpH_1byte_04},
        {Etichetta(QStringLiteral("Label5"), QStringLiteral("Valore 3° byte")), SetUpH_1byte_03},
        {Etichetta(QStringLiteral("Label6"), QStringLiteral("Valore 2° byte")), SetUpH_1byte_02},
        {Etichetta(QStringLiteral("Label7"), QStringLiteral("Valore 1° byte")), SetUpH_1byte_01},
    }};
    // Row 0 of the grid holds the labels and row 1 the fields; i gives the column.
    for (int i = 0; i < int(byte.size()); ++i) {
        destra->addWidget(byte[i].first, 0, i);
        destra->addWidget(byte[i].second, 1, i);
    }
    lblSingolibyte = Etichetta(QStringLiteral("lblSingolibyte"), QStringLiteral("Inviato il valore di questi campi"));
    Riquadra(lblSingolibyte);
    TieniPosto(lblSingolibyte);
    // The confirmation label spans all four byte columns in row 2.
    destra->addWidget(lblSingolibyte, 2, 0, 1, 4);
    destra->setRowStretch(3, 1);

    auto *Label1 = Etichetta(
        QStringLiteral("Label1"),
        QStringLiteral("E' possibile impostare il valore in modo assoluto nella casella di sinistra oppure "
                       "impostare ogni singolo byte. Per inviare zero mettere a zero tutte le caselle e "
                       "premere Invia comando."));
    Label1->setWordWrap(true);
    Riquadra(Label1);
    Label1->setMargin(4);

    griglia->addWidget(Frame2, 0, 0);
    griglia->addWidget(Frame1, 0, 1);
    griglia->addWidget(Label1, 1, 0, 1, 2);
    // The single-byte frame gets three parts of the width and the 4-byte frame two.
    griglia->setColumnStretch(0, 2);
    griglia->setColumnStretch(1, 3);

    // eventFilter validates each of these five fields when it loses focus.
    for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_04, SetUpH_1byte_03, SetUpH_1byte_02, SetUpH_1byte_01})
        campo->installEventFilter(this);
    return area;
}

// Builds the automatic test page: on the left a fixed column with the count, the pause, the four
// command checkboxes and the Start and Stop buttons; on the right the log pane.
QWidget *frmMain::CostruisciTestAutomatico()
{
    auto *pagina = new QWidget;
    auto *riga = new QHBoxLayout(pagina);

    auto *sinistra = new QVBoxLayout;
    Command2 = new QPushButton(QStringLiteral("Clear"));
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2_Click);
    sinistra->addWidget(Command2);

    sinistra->addWidget(Etichetta(QStringLiteral("Label9"), QStringLiteral("Cicli")));
    // The default is 2 cycles; maxLength allows at most five characters, sign included.
    Cicli = new QLineEdit(QStringLiteral("2"));
    Cicli->setObjectName(QStringLiteral("Cicli"));
    Cicli->setMaxLength(5);
    sinistra->addWidget(Cicli);

    auto *Label3 = Etichetta(QStringLiteral("Label3"), QStringLiteral("Pausa tra un messaggio e l'altro"));
    Label3->setWordWrap(true);
    sinistra->addWidget(Label3);
    // The pause is read again before every command and is handed to Attendi.
    Pausa = new QLineEdit(QStringLiteral("100"));
    Pausa->setObjectName(QStringLiteral("Pausa"));
    Pausa->setMaxLength(5);
    sinistra->addWidget(Pausa);

    CheckVF = new QCheckBox(QStringLiteral("versione firmware"));
    CheckVF->setObjectName(QStringLiteral("CheckVF"));
    CheckMD = new QCheckBox(QStringLiteral("Memoria disponibile"));
    CheckMD->setObjectName(QStringLiteral("CheckMD"));
    CheckPM = new QCheckBox(QStringLiteral("Puntatori memoria"));
    CheckPM->setObjectName(QStringLiteral("CheckPM"));
    CheckDO = new QCheckBox(QStringLiteral("Data e ora"));
    CheckDO->setObjectName(QStringLiteral("CheckDO"));
    // All four commands are ticked by default, so a cycle sends them all.
    for (QCheckBox *casella : {CheckVF, CheckMD, CheckPM, CheckDO}) {
        casella->setChecked(true);
        sinistra->addWidget(casella);
    }

    Command1 = new QPushButton(QStringLiteral("Invia messaggi"));
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1_Click);
    sinistra->addWidget(Command1);
    Command3 = new QPushButton(QStringLiteral("Stop ciclo"));
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3_Click);
    sinistra->addWidget(Command3);
    sinistra->addStretch(1);

    auto *colonna = new QWidget;
    colonna->setLayout(sinistra);
    // The fixed width leaves all the remaining width to the log pane.
    colonna->setFixedWidth(200);
    riga->addWidget(colonna);

    txt_TA_Inviati = new Pannello;
    txt_TA_Inviati->setObjectName(QStringLiteral("txt_TA_Inviati"));
    txt_TA_Inviati->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_TA_Inviati->SetText(QStringLiteral("Text1\r\n"));
    riga->addWidget(txt_TA_Inviati, 1);
    return pagina;
}

// Builds three menus: the port menu, the menu added by AggiungiMenuCollaudo, and the Visualizza
// and ? menus after it.
void frmMain::CostruisciMenu()
{
    QMenu *mnuPort = menuBar()->addMenu(QStringLiteral("&Communication port"));
    mnuPort->setObjectName(QStringLiteral("mnuPort"));
    mnuOpen = mnuPort->addAction(QStringLiteral("&Open COMM"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    // The check mark shows whether the port is open; mnuOpen_Click, PortaPersa and the properties
    // dialog's callback keep it in step.
    mnuOpen->setCheckable(true);
    connect(mnuOpen, &QAction::triggered, this, &frmMain::mnuOpen_Click);
    QAction *mbar1 = mnuPort->addSeparator();
    mbar1->setObjectName(QStringLiteral("mbar1"));
    mnuProperties = mnuPort->addAction(QStringLiteral("&Properties"));
    mnuProperties->setObjectName(QStringLiteral("mnuProperties"));
    connect(mnuProperties, &QAction::triggered, this, &frmMain::MostraProprieta);

    // Added after the port menu, so this menu sits between the port menu and Visualizza.
    AggiungiMenuCollaudo(*this);

    QMenu *mnuVisualizza = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    mnuVisualizza->setObjectName(QStringLiteral("mnuVisualizza"));
    mnuPassaggi = mnuVisualizza->addAction(QStringLiteral("&Passaggi"));
    mnuPassaggi->setObjectName(QStringLiteral("mnuPassaggi"));
    mnuPassaggi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(mnuPassaggi, &QAction::triggered, this, &frmMain::MostraPassaggi);

    QMenu *About = menuBar()->addMenu(QStringLiteral("&?"));
    About->setObjectName(QStringLiteral("About"));
    mnuAbout = About->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &frmMain::MostraAbout);
}

// Builds three status panels stored in pannelli_ by key; only Settings stretches, and
// AggiornaStato rewrites all three on every tick.
void frmMain::CostruisciStato()
{
    QStatusBar *sbrStatus = statusBar();
    sbrStatus->setObjectName(QStringLiteral("sbrStatus"));
    sbrStatus->setMinimumHeight(25);
    const struct {
        const char *chiave;
        const char *testo;
        const char *suggerimento;
        int larghezza;
        int allungamento;
    } pannelli[] = {
        {"Status", "Stato:", "Stato porta comunicazioni", 120, 0},
        {"Settings", "Impostazioni:", "Impostazioni porta comunicazioni", 400, 1},
        {"Tempo", "", "Real time ", 200, 0},
    };
    // Every key in pannelli is inserted, so pannelli_.value always finds the three keys that
    // AggiornaStato asks for.
    for (const auto &p : pannelli) {
        auto *pannello = Etichetta(QString::fromLatin1(p.chiave), QString::fromLatin1(p.testo));
        pannello->setToolTip(QString::fromLatin1(p.suggerimento));
        pannello->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pannello->setMinimumWidth(p.larghezza);
        sbrStatus->addWidget(pannello, p.allungamento);
        pannelli_.insert(QString::fromLatin1(p.chiave), pannello);
    }
}

// ---------------------------------------------------------------------------
// Start-up

void frmMain::Avvio()
{
    // 1. The command buttons show only while the port is open.
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->hide();
    // 2. One read takes every waiting byte.
    porta_.setInputLen(0);
    // 3. The application title, also the caption of boxes without one.
    QCoreApplication::setApplicationName(kTitoloApplicazione);
    // 4.
    CancellaErrore();
    // A store that cannot be read is said once; its values then read as
    // missing, so the steps below keep the defaults.
    if (const QString avviso = AvvisoArchivioIlleggibile(); !avviso.isEmpty())
        operatore_.MsgBox(avviso, QString(), Icona::Avviso);
    // 5. The stored line settings; a refusal ends start-up.
    const QString impostazioni = LeggiImpostazione(kSezione, QStringLiteral("Settings"), QString());
    // An empty stored value means nothing is stored. A refused setting shows its warning and
    // returns, which skips the later steps, including the request for the decoder id.
    if (!impostazioni.isEmpty()) {
        RegistraErrore(porta_.setSettings(impostazioni));
        if (MostraErrore())
            return;
    }
    // 6. The stored port number; a failure is reported by step 7 only.
    const QString porta = LeggiImpostazione(kSezione, QStringLiteral("CommPort"), QString());
    if (!porta.isEmpty()) {
        // The port number must round to a 16-bit integer; otherwise Err holds the text of
        // ValoreNonValido and no port is set.
        if (const auto numero = InteroMemorizzato(porta, -32768, 32767))
            RegistraErrore(porta_.setCommPort(int(*numero)));
        else
            Err = ValoreNonValido(QStringLiteral("CommPort"), porta);
    }
    // 7. The stored flow control, and the check of steps 6 and 7.
    const QString flusso = LeggiImpostazione(kSezione, QStringLiteral("Handshaking"), QString());
    if (!flusso.isEmpty()) {
        // The flow control code may take the full 32-bit range before it is handed to
        // setHandshaking.
        if (const auto codice = InteroMemorizzato(flusso, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            RegistraErrore(porta_.setHandshaking(int(*codice)));
        else
            Err = ValoreNonValido(QStringLiteral("Handshaking"), flusso);
        // Shows whatever Err holds from step 6 or step 7 and stops start-up.
        if (MostraErrore())
            return;
    }
    // 8.
    IdDecoder = ChiediIdDecoder();
    // 9.
    RicezioneRx.BufferRx.clear();
    // The outgoing message is emptied before any command can be sent.
    MsgInUscita.clear();
    // 10.
    EtichettaGriglia();
    // 11.
    RicezioneRx.MsgRx.clear();
    RicezioneRx.BufferRx.clear();
    // 12.
    for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_01, SetUpH_1byte_02, SetUpH_1byte_03, SetUpH_1byte_04})
        campo->setText(QStringLiteral("0"));
    // Both confirmation labels start hidden; they appear only through MostraEtichettaSetup.
    lblSingolibyte->hide();
    lbl4byte->hide();
}

// Returns the decoder id as a one-byte array. The only way out of the loop is an entry that passes
// the checks.
QByteArray frmMain::ChiediIdDecoder()
{
    // Asked until an entry passes: not empty, its leading number neither 0,
    // nor above 250, nor negative (a negative number cannot be an id byte).
    for (;;) {
        const QString risposta = operatore_.InputBox(kTestoIdDecoder, kTitoloRichiesta, QStringLiteral("1"));
        // An empty answer asks again.
        if (risposta.isEmpty())
            continue;
        // NumeroIniziale reads the number at the start of the answer.
        const double valore = NumeroIniziale(risposta);
        if (valore == 0 || valore > 250 || valore < 0)
            continue;
        // The value is rounded before it becomes a byte: 7.5 becomes 8 and 12 stays 12.
        return QByteArray(1, char(int(ArrotondaPari(valore))));
    }
}

// Writes the labels into table row 0: grid column 1 gets TXT, column 2 gets start, and columns 3
// to 199 get "giro 1" to "giro 197".
void frmMain::EtichettaGriglia()
{
    auto scrivi = [this](int colonna, const QString &testo) {
        // Row 1 of the grid is the table's first row (row 0 is the header).
        MSHFlexGrid1->setItem(0, colonna - 1, new QTableWidgetItem(testo));
    };
    scrivi(1, QStringLiteral("TXT"));
    scrivi(2, QStringLiteral("start"));
    for (int colonna = 3; colonna < kColonneGriglia; ++colonna)
        scrivi(colonna, QStringLiteral("giro %1").arg(colonna - 2));
    // The columns and rows become resizable by the user only after the labels are written.
    MSHFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    MSHFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

// Reads a cell by grid coordinates, where row 0 and column 0 are the headers. For example, (1, 3)
// reads item(0, 2), which holds "giro 1". The corner (0, 0) and any missing item give an empty
// string.
QString frmMain::CellaGriglia(int riga, int colonna) const
{
    if (riga == 0 && colonna == 0)
        return QString();
    if (riga == 0) {
        const QTableWidgetItem *testata = MSHFlexGrid1->horizontalHeaderItem(colonna - 1);
        return testata ? testata->text() : QString();
    }
    if (colonna == 0) {
        const QTableWidgetItem *testata = MSHFlexGrid1->verticalHeaderItem(riga - 1);
        return testata ? testata->text() : QString();
    }
    const QTableWidgetItem *cella = MSHFlexGrid1->item(riga - 1, colonna - 1);
    return cella ? cella->text() : QString();
}

// ---------------------------------------------------------------------------
// Failures

void frmMain::RegistraErrore(bool riuscito)
{
    // A success leaves Err as it was, so an earlier failure stays recorded until it is cleared.
    if (!riuscito)
        Err = porta_.Errore();
}

// Shows Err in a warning box and returns true while Err holds a message; it does not clear Err.
bool frmMain::MostraErrore()
{
    if (!Err)
        return false;
    operatore_.MsgBox(*Err, QString(), Icona::Avviso);
    return true;
}

// ---------------------------------------------------------------------------
// The tick

void frmMain::Timer1_Timer()
{
    // A tick that arrives while PassiTick is still running, for example through an event loop
    // entered inside it, is dropped.
    if (tickInCorso_)
        return;
    // PassiTick gives back the text of a lost port, which is shown only after the guard has been
    // released.
    const QString perdita = PassiTick();
    // Told once the tick is over, so the ticks go on behind the box.
    if (!perdita.isEmpty())
        operatore_.MsgBox(perdita, QString(), Icona::Avviso);
}

// Runs the steps of one tick and returns the text to show for a lost port, or an empty string.
QString frmMain::PassiTick()
{
    tickInCorso_ = true;
    // The scope guard resets the flag on every return path.
    const auto fine = qScopeGuard([this] { tickInCorso_ = false; });

    // 1. Status bar; and a port that closed itself shows closed at once.
    AggiornaStato();
    // PortaPersa runs after the status bar update, so the bar shows this tick's port state.
    const QString perdita = PortaPersa();

    // 2. Reception: read what the port holds, cut and decode every whole
    // frame that BufferRx holds, as far as one tick may go.
    QByteArray blocco;
    // The port is read only when bytes are waiting. An empty block still goes to RiceviBlocco, so
    // whole frames already held in BufferRx are still handled.
    if (porta_.InBufferCount() > 0)
        blocco = porta_.Input();
    RiceviBlocco(blocco, {kPezziPerTick});

    // 3. Trimming; txtDatiRicevuti is never cut.
    for (Pannello *pannello : {txtComodo, txtDatiInviati, txt_TA_Inviati})
        if (pannello->Len() > kLimitePannello)
            pannello->Taglia(kTaglioPannello);
    // txtScambio is trimmed by PremettiScambio, not here.
    return perdita;
}

// Detects a port that is closed while the menu still says open. Nothing is reported while the port
// is open. Without a loss message from the port, nothing is reported either when the menu is
// unchecked or while mnuOpen_Click or MostraProprieta is changing the port, since then the close
// comes from the user.
QString frmMain::PortaPersa()
{
    QString perdita = porta_.Perdita();
    if (porta_.PortOpen() || (perdita.isEmpty() && (!mnuOpen->isChecked() || portaInCambio_ > 0)))
        return {};
    // When the port gives no reason, a generic message naming the COM number is used.
    if (perdita.isEmpty())
        perdita = QStringLiteral("La porta COM%1 non è più disponibile: è stata chiusa.")
                      .arg(porta_.CommPort());
    // The menu and the buttons follow the closed port straight away, even though the box comes
    // later.
    mnuOpen->setChecked(false);
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->hide();
    return perdita;
}

// Shows the port number, its settings text and True or False for whether it is open.
QString frmMain::RiassuntoPorta() const
{
    return QStringLiteral("Impostazioni: porta=COM%1 setting=%2 porta aperta=%3")
        .arg(porta_.CommPort())
        .arg(porta_.Settings(), porta_.PortOpen() ? QStringLiteral("True") : QStringLiteral("False"));
}

void frmMain::AggiornaStato()
{
    // The time panel shows the date, " - " and the time, refreshed on every tick.
    pannelli_.value(QStringLiteral("Tempo"))->setText(DataSistema() + QStringLiteral(" - ") + OraSistema());
    pannelli_.value(QStringLiteral("Status"))->setText(QStringLiteral("Stato: "));
    pannelli_.value(QStringLiteral("Settings"))->setText(RiassuntoPorta());
}

// Returns an empty string for a key that is not among the three status panels.
QString frmMain::TestoPannello(const QString &chiave) const
{
    const QLabel *pannello = pannelli_.value(chiave);
    return pannello ? pannello->text() : QString();
}

// ---------------------------------------------------------------------------
// Port, buttons, menus

void frmMain::mnuOpen_Click()
{
    // The counter, not a bool, stays right even if port changes are nested; PortaPersa reads it to
    // leave a user's close unreported.
    ++portaInCambio_;
    const auto fineCambio = qScopeGuard([this] { --portaInCambio_; });
    CancellaErrore();
    // The port is toggled; a failure is recorded and shown at once.
    RegistraErrore(porta_.setPortOpen(!porta_.PortOpen()));
    MostraErrore();
    // The menu check and the buttons follow the port's actual state, not the state that was asked
    // for, so a failed open leaves them showing closed.
    const bool aperta = porta_.PortOpen();
    mnuOpen->setChecked(aperta);
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->setVisible(aperta);
    // DTR is turned off after each toggle; a failure here goes into Err but is not shown at this
    // point.
    RegistraErrore(porta_.setDTREnable(false));
}

void frmMain::Cleartxt_Click(int indice)
{
    if (indice == 1) {
        // Index 1 clears the received pane together with the exchange pane; index 2 clears only
        // the sent dump.
        txtDatiRicevuti->clear();
        txtScambio->SetText(QString());
    }
    else if (indice == 2)
        txtDatiInviati->clear();
    else
        return;
    // Both valid indices also clear the raw chunk pane; any other index returns before this line.
    txtComodo->clear();
}

// Clears the automatic test log pane.
void frmMain::Command2_Click()
{
    txt_TA_Inviati->clear();
}

// ---------------------------------------------------------------------------
// Automatic test

void frmMain::Command1_Click()
{
    // One run at a time; and a run started inside a send's drain wait would
    // have every command of it ignored.
    if (testInCorso_ || InvioInCorso)
        return;
    // The scope guard resets the flag and re-enables the button on every return, whether the run
    // ends early or finishes.
    testInCorso_ = true;
    chiusuraDurante_ = false;
    Command1->setEnabled(false);
    const auto fine = qScopeGuard([this] {
        testInCorso_ = false;
        Command1->setEnabled(true);
    });

    // 1-2.
    FermaCiclo = 0;
    // With the port closed the run stops before any cycle.
    if (!porta_.PortOpen()) {
        operatore_.MsgBox(kPortaChiusa, QString(), Icona::Nessuna);
        return;
    }
    // 3.
    if (!NumeroTesto(Pausa->text()))
        Pausa->setText(QStringLiteral("0"));
    // A pause that is not a number becomes 0 and a count that is not a number becomes 5, so the
    // count below is always a number.
    if (!NumeroTesto(Cicli->text()))
        Cicli->setText(QStringLiteral("5"));
    // 4. The count must fit a 16-bit integer once rounded; the cycles run up
    // to the count as typed.
    const double conteggio = NumeroTesto(Cicli->text()).value_or(0);
    // Only the range check uses the rounded value. For example, "2.5" rounds to 2 and runs 2
    // cycles, and "3.5" rounds to 4 but runs 3, because the loop compares with 3.5. A count of
    // zero or below runs no cycle and only writes FINE.
    const double arrotondato = ArrotondaPari(conteggio);
    if (arrotondato < kMinimoCicli || arrotondato > kMassimoCicli) {
        operatore_.MsgBox(kCicliNonValidi, QString(), Icona::Avviso);
        return;
    }

    // 5.
    bool interrotto = false;
    // interrotto ends the outer loop after a close or a lost port.
    for (ContaCicli = 1; ContaCicli <= conteggio && !interrotto; ContaCicli += 1) {
        // The pane is emptied at the start of each cycle, so it shows only the current one.
        txt_TA_Inviati->clear();
        for (const ComandoCiclo &comando : kComandiCiclo) {
            // Unticked commands are skipped without any check or pause.
            if ((this->*comando.casella)->checkState() != Qt::Checked)
                continue;
            // The port may have been closed, or the window, while events ran.
            if (chiusuraDurante_) {
                // The window was closed while events ran, so the run stops without a box.
                interrotto = true;
                break;
            }
            // The port is checked before every command, because it may have closed during the
            // pause before.
            if (!porta_.PortOpen()) {
                operatore_.MsgBox(kPortaChiusa, QString(), Icona::Nessuna);
                interrotto = true;
                break;
            }
            Comando_Click(*this, comando.numero);
            // Logs a line such as "progr. 00000001 - msg 05 consulta data ora", with the cycle
            // number padded to eight digits.
            txt_TA_Inviati->Aggiungi(QStringLiteral("\r\nprogr. %1%2")
                                         .arg(qint64(ContaCicli), 8, 10, QLatin1Char('0'))
                                         .arg(QString::fromLatin1(comando.testo)));
            // The pause is read anew for every command: the number it starts
            // with; a negative one waits nothing.
            const QString pausa = Pausa->text();
            // A full number is used first; otherwise the number at the start of the text is used,
            // and a negative result becomes 0.
            Attendi(std::max(0.0, NumeroTesto(pausa).value_or(NumeroIniziale(pausa))));
            // Processing events here lets a Stop click, a window close and the incoming replies
            // run during the test.
            DoEvents();
        }
        if (txt_TA_Inviati->Len() > kLimiteTestAutomatico)
            txt_TA_Inviati->clear();
        // Stop takes effect only at the end of a cycle: the counter is pushed past any allowed
        // count, so the loop condition fails.
        if (FermaCiclo == -1)
            ContaCicli = 99999999;
    }
    // 6.
    txt_TA_Inviati->Aggiungi(QStringLiteral("\r\n\r\nFINE"));
}

void frmMain::Command3_Click()
{
    // Read by Command1_Click only after the current cycle ends.
    FermaCiclo = -1;
}

void frmMain::closeEvent(QCloseEvent *evento)
{
    // Handles what is still in reception before the window closes.
    SmaltisciRicezione();
    // A running automatic test sees chiusuraDurante_ before its next command and stops.
    if (testInCorso_)
        chiusuraDurante_ = true;
    // Closing ends the program: let a screen reader's cache of the grid go
    // now, in one sweep, not cell by cell as the window is destroyed.
    SvuotaPerChiusura(MSHFlexGrid1);
    // The base class decides whether the close is accepted.
    QMainWindow::closeEvent(evento);
}

frmMain::~frmMain()
{
    // Run again in the destructor, so the grid is also emptied when the window is destroyed
    // without closing.
    SvuotaPerChiusura(MSHFlexGrid1);
}

void frmMain::MostraProprieta()
{
    // Counted like mnuOpen_Click, so closing the port from the dialog is not reported as a lost
    // port.
    ++portaInCambio_;
    const auto fineCambio = qScopeGuard([this] { --portaInCambio_; });
    // The dialog sets the menu check through the callback.
    MostraFrmProperties(MSComm1(), Dialoghi(), [this](bool spunta) { mnuOpen->setChecked(spunta); },
                        this);
}

void frmMain::MostraAbout()
{
    MostraFrmAbout(Dialoghi(), this);
}

void frmMain::MostraPassaggi()
{
    // The passings window already exists; it was built by the constructor and is fed by
    // FrameDecodificato.
    Passaggi->Mostra();
}

// ---------------------------------------------------------------------------
// Finestra

void frmMain::PremettiRicevuti(const QString &testo)
{
    // The text goes to the received pane and to the exchange pane, newest first in both.
    txtDatiRicevuti->Premetti(testo);
    PremettiScambio(testo);
}

void frmMain::PremettiScambio(const QString &testo)
{
    // Prepending and then trimming keeps the newest lines at the top.
    txtScambio->Premetti(testo);
    if (txtScambio->Len() > kLimiteScambio)
        txtScambio->Taglia(kTaglioScambio);
}

void frmMain::ImpostaInviati(const QString &testo)
{
    // Replaces the whole sent dump with the given text.
    txtDatiInviati->SetText(testo);
}

void frmMain::DoEvents()
{
    // Runs pending events, including timer ticks and clicks, before it returns.
    QCoreApplication::processEvents();
}

QString frmMain::Caption() const
{
    return windowTitle();
}

void frmMain::ImpostaCaption(const QString &testo)
{
    setWindowTitle(testo);
}

// Looks up a line edit by object name, for example "SetUpH_4byte"; an unknown name gives an empty
// string.
QString frmMain::TestoCampo(const QString &nome) const
{
    const auto *campo = findChild<QLineEdit *>(nome);
    return campo ? campo->text() : QString();
}

// Exactly one of the two labels is shown: lbl4byte when true, lblSingolibyte when false.
void frmMain::MostraEtichettaSetup(bool quattroByte)
{
    lbl4byte->setVisible(quattroByte);
    lblSingolibyte->setVisible(!quattroByte);
}

// ---------------------------------------------------------------------------
// Hardware setup fields

bool frmMain::ConvalidaCampo(QLineEdit *campo)
{
    // The 4-byte field is checked against 4294967296 and every byte field against 255.
    const double massimo = campo == SetUpH_4byte ? kMassimo4Byte : kMassimo1Byte;
    const bool valido = CampoSetupValido(campo->text(), massimo);
    QPalette tavolozza = campo->palette();
    // A valid field gets back the application's base colour, which also clears an earlier red
    // mark.
    tavolozza.setColor(QPalette::Base, valido ? QApplication::palette().color(QPalette::Base) : kRosso);
    campo->setPalette(tavolozza);
    return valido;
}

// Checks the fields left to right, the 4-byte field first. At the first invalid field it gives
// that field the focus and returns false, and the fields after it are not recoloured.
bool frmMain::VerificaCampiSetup()
{
    for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_04, SetUpH_1byte_03, SetUpH_1byte_02, SetUpH_1byte_01}) {
        if (!ConvalidaCampo(campo)) {
            campo->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// Never consumes an event: validation only marks the field and brings the focus back to it after
// it has moved.
bool frmMain::eventFilter(QObject *oggetto, QEvent *evento)
{
    // rifocalizzando_ stops the focus change made by the deferred call from being validated again.
    if (evento->type() == QEvent::FocusOut && !rifocalizzando_) {
        auto *campo = qobject_cast<QLineEdit *>(oggetto);
        // The event type was checked above, so the cast to QFocusEvent is valid.
        const Qt::FocusReason motivo = static_cast<QFocusEvent *>(evento)->reason();
        // Switching to another window or opening a menu is not leaving the field.
        if (campo && motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason &&
            !ConvalidaCampo(campo)) {
            // The focus is already on its way elsewhere: bring it back as
            // soon as that move is over.
            QTimer::singleShot(0, campo, [this, campo] {
                // The deferred call has campo as its context, so it is dropped if the field is
                // destroyed before it runs.
                rifocalizzando_ = true;
                campo->setFocus(Qt::OtherFocusReason);
                rifocalizzando_ = false;
            });
        }
    }
    // The event then goes on as usual; this filter only adds validation.
    return QMainWindow::eventFilter(oggetto, evento);
}
