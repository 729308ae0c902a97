// The main window's controls: the tabs and their pages, the panes, the
// grid, the menus and the status bar.

#include "frm_main.h"

#include "catalogo.h"
#include "comandi.h"
#include "frm_passaggi.h"
#include "righe_schede.h"
#include "schermo.h"
#include "test_automatico.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The command tabs of SSTab1 are the command table's (comandi.h), in its
// order, then these empty ones.
constexpr int kSchedeVuote = 8;
// Index into SSTab1, not a command number: CostruisciComandi selects this page once every tab
// exists, so the table must give it at least six tabs.
constexpr int kSchedaIniziale = 5;  // "06 Imposta id decoder"

// The background that Riquadra paints behind framed labels.
const QColor kGrigioChiaro(224, 224, 224);

// A label with a single-line border on a light grey background.
void Riquadra(QLabel *etichetta)
{
    etichetta->setFrameStyle(QFrame::Box | QFrame::Plain);
    etichetta->setLineWidth(1);
    // A QLabel paints no background of its own, so without auto-fill the grey set in the palette
    // below would never show.
    etichetta->setAutoFillBackground(true);
    QPalette tavolozza = etichetta->palette();
    tavolozza.setColor(QPalette::Window, kGrigioChiaro);
    etichetta->setPalette(tavolozza);
}

// Hidden, a widget still keeps its place, so showing it moves nothing.
void TieniPosto(QWidget *w)
{
    // sizePolicy() returns a copy, so the changed policy has to be set back on the widget for it
    // to take effect.
    QSizePolicy politica = w->sizePolicy();
    politica.setRetainSizeWhenHidden(true);
    w->setSizePolicy(politica);
}

// The object name is what findChild and the tests look the label up by; the parent may stay null
// because adding the label to a layout gives it one.
QLabel *Etichetta(const QString &nome, const QString &testo, QWidget *genitore = nullptr)
{
    auto *etichetta = new QLabel(testo, genitore);
    etichetta->setObjectName(nome);
    return etichetta;
}

// Every setup field starts with the text "Text1" and right-aligned like a number; Avvio replaces
// the text with "0" once the window is built.
QLineEdit *CampoSetup(const QString &nome)
{
    auto *campo = new QLineEdit(QStringLiteral("Text1"));
    campo->setObjectName(nome);
    campo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return campo;
}

}  // namespace


// The outer tabs go in this order: Command (index 0), Messagge send, Messagge Send / Receive, Only
// Messagge recv 2, Tempi, Test automatico. Menus, status bar and Tab order come last because
// OrdineTastiera links widgets that the pages create.
void frmMain::CostruisciFinestra()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kTitoloApplicazione);

    SSTab2 = new QTabWidget;
    SSTab2->setObjectName(QStringLiteral("SSTab2"));
    setCentralWidget(SSTab2);

    SSTab2->addTab(CostruisciComandi(), QStringLiteral("Command"));

    // "Messagge send": the dump of the last frame sent, Cleartxt(2) below.
    txtDatiInviati = new Pannello;
    txtDatiInviati->setObjectName(QStringLiteral("txtDatiInviati"));
    // Clicking this button calls PulisciInviati, which empties the sent pane and txtComodo;
    // Cleartxt1 calls PulisciRicevuti, which also clears txtScambio.
    Cleartxt2 = new QPushButton(QStringLiteral("Clear"));
    Cleartxt2->setObjectName(QStringLiteral("Cleartxt(2)"));
    // "Messagge Send / Receive": sent and decoded lines, Cleartxt(1) below.
    txtDatiRicevuti = new Pannello;
    txtDatiRicevuti->setObjectName(QStringLiteral("txtDatiRicevuti"));
    Cleartxt1 = new QPushButton(QStringLiteral("Clear"));
    Cleartxt1->setObjectName(QStringLiteral("Cleartxt(1)"));
    // Both pages are built the same way: the pane takes all the spare height (stretch 1) and the
    // button under it keeps a fixed height across the full width.
    for (auto [pannello, pulsante, titolo] :
         {std::tuple{txtDatiInviati, Cleartxt2, QStringLiteral("Messagge send")},
          std::tuple{txtDatiRicevuti, Cleartxt1, QStringLiteral("Messagge Send / Receive")}}) {
        auto *pagina = new QWidget;
        auto *colonna = new QVBoxLayout(pagina);
        colonna->addWidget(pannello, 1);
        // A wide grey bar under the pane.
        pulsante->setMinimumHeight(25);
        pulsante->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The pressed rule gives the flat grey bar a darker shade, so a click still shows.
        pulsante->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(192, 192, 192); border: 1px solid rgb(128, 128, 128); }"
            "QPushButton:pressed { background-color: rgb(160, 160, 160); }"));
        colonna->addWidget(pulsante);
        SSTab2->addTab(pagina, titolo);
    }
    connect(Cleartxt1, &QPushButton::clicked, this, &frmMain::PulisciRicevuti);
    connect(Cleartxt2, &QPushButton::clicked, this, &frmMain::PulisciInviati);

    // "Only Messagge recv 2": every chunk read from the port.
    txtComodo = new Pannello;
    txtComodo->setObjectName(QStringLiteral("txtComodo"));
    // These three have a vertical scroll bar only: their long lines wrap.
    for (auto [pannello, nome, descrizione] :
         {std::tuple{txtDatiInviati, "Messagge send", "I campi dell'ultima trama inviata"},
          std::tuple{txtDatiRicevuti, "Messagge Send / Receive",
                     "Una riga per ogni trama inviata e per ogni trama ricevuta, la più recente in alto"},
          std::tuple{txtComodo, "Only Messagge recv 2",
                     "I byte di ogni lettura dalla porta, la più recente in alto"}}) {
        pannello->ImpostaACapo(true);
        pannello->setAccessibleName(QString::fromUtf8(nome));
        pannello->setAccessibleDescription(QString::fromUtf8(descrizione));
    }
    auto *paginaComodo = new QWidget;
    (new QVBoxLayout(paginaComodo))->addWidget(txtComodo);
    SSTab2->addTab(paginaComodo, QStringLiteral("Only Messagge recv 2"));

    // "Tempi": the lap grid.  The table's headers are the grid's fixed row
    // and fixed column, so the table holds the other 34 rows and 199 columns.
    MSHFlexGrid1 = new QTableWidget(kRigheGriglia - 1, kColonneGriglia - 1);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Empty labels replace the default 1..n numbering that Qt shows in headers.
    MSHFlexGrid1->setHorizontalHeaderLabels(QStringList(kColonneGriglia - 1, QString()));
    MSHFlexGrid1->setVerticalHeaderLabels(QStringList(kRigheGriglia - 1, QString()));
    // Sections stay fixed while the grid is built; EtichettaGriglia switches both headers to
    // Interactive after writing the labels.
    MSHFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSHFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MSHFlexGrid1->verticalHeader()->setMinimumWidth(20);
    MSHFlexGrid1->setAccessibleName(QStringLiteral("Tempi"));
    auto *paginaTempi = new QWidget;
    (new QVBoxLayout(paginaTempi))->addWidget(MSHFlexGrid1);
    SSTab2->addTab(paginaTempi, QStringLiteral("Tempi"));

    SSTab2->addTab(CostruisciTestAutomatico(), QStringLiteral("Test automatico"));
    // Without this the last tab added, Test automatico, would be the current one.
    SSTab2->setCurrentIndex(0);

    CostruisciMenu();
    CostruisciStato();
    // Must run after CostruisciComandi and CostruisciSetupHardware, since it chains the caption
    // buttons, the setup fields and the command buttons that they create.
    OrdineTastiera();

    // The size is set before centring, so CentraSulloSchermo works from the final frame.
    resize(1203, 714);
    CentraSulloSchermo(this);
}

QWidget *frmMain::CostruisciComandi()
{
    SSTab1 = new QTabWidget;
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setUsesScrollButtons(true);
    SSTab1->setElideMode(Qt::ElideNone);

    // One page for each entry of the command table, in table order, so tab i of SSTab1 belongs to
    // Comandi()[i].
    for (const DefinizioneComando &scheda : Comandi()) {
        auto *pagina = new QWidget;
        auto *colonna = new QVBoxLayout(pagina);

        auto *pulsante = new QPushButton(QStringLiteral("Invia comando"));
        const int numero = scheda.numero;
        pulsante->setObjectName(QStringLiteral("Comando(%1)").arg(numero));
        pulsante->setMinimumSize(140, 30);
        // numero is captured by value, so each button sends its own command rather than the last
        // one in the loop.
        connect(pulsante, &QPushButton::clicked, this, [this, numero] { Comando_Click(*this, numero); });
        // Keyed by command number. Avvio hides every button in this map and ApriOChiudiPorta shows
        // them only while the port is open.
        Comando.insert(numero, pulsante);
        // Because the button keeps its space while hidden, the setup fields and note below it do
        // not jump when the port opens or closes.
        TieniPosto(pulsante);
        colonna->addWidget(pulsante, 0, Qt::AlignLeft);

        // Only command 98 carries the hardware setup fields, and only 99 carries an explanatory
        // note. Every other page holds just the button.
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
        // The stretch keeps the button and fields at the top of the page.
        colonna->addStretch(1);
        // The caption comes below, once every page is in: a tab bar lays out
        // all its tabs again at each insertion, measuring every caption.
        SSTab1->addTab(pagina, QString());
    }
    // Eight empty pages follow the commands. The loop below captions them ".".
    for (int i = 0; i < kSchedeVuote; ++i)
        SSTab1->addTab(new QWidget, QString());
    const std::vector<DefinizioneComando> &tabella = Comandi();
    // Entries in the command table take its caption and the rest take ".". With 35 tabs and 8
    // empty ones, indexes 0–26 are commands and 27–34 are ".".
    for (int i = 0; i < SSTab1->count(); ++i)
        SSTab1->setTabText(i, i < int(tabella.size()) ? tabella[std::size_t(i)].didascalia : QStringLiteral("."));
    SSTab1->setCurrentIndex(kSchedaIniziale);

    // The 35 tabs do not fit one row: their captions stand in as many rows as
    // the window's width needs, every tab in sight, and pick SSTab1's page.
    SSTab1->tabBar()->hide();
    // Hidden, its tab bar would still be the Tab stop of the pages, one that
    // never takes the focus: the keyboard would stop there.
    SSTab1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Built after every caption is set, so its rows start from the final texts.
    auto *righe = new RigheSchede(SSTab1);
    righe->setObjectName(QStringLiteral("SSTab1_righe"));

    auto *comandi = new QWidget;
    auto *colonna = new QVBoxLayout(comandi);
    // No margins or spacing, so the caption rows sit directly on top of the pages.
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    colonna->addWidget(righe);
    colonna->addWidget(SSTab1, 1);

    // Below the pages, the exchange: the lines sent and the replies, under
    // a caption that says what it holds and what it leaves out.
    txtScambio = new Pannello;
    txtScambio->setObjectName(QStringLiteral("txtScambio"));
    txtScambio->ImpostaACapo(true);
    txtScambio->setMinimumHeight(60);
    // The "&S" gives Alt+S, and the buddy set below sends that shortcut's focus to the exchange
    // pane, since a label cannot take focus itself.
    lblScambio = Etichetta(QStringLiteral("lblScambio"), QStringLiteral("&Scambio con il decoder"));
    lblScambio->setBuddy(txtScambio);
    const QString spiegazione =
        QStringLiteral("Le righe inviate e le risposte del decoder (anche di errore), la più recente in alto. "
                       "I passaggi non compaiono qui: sono in Visualizza > Passaggi (Ctrl+P) e in "
                       "\"Messagge Send / Receive\".");
    lblScambio->setToolTip(spiegazione);
    txtScambio->setToolTip(spiegazione);
    txtScambio->setAccessibleName(QStringLiteral("Scambio con il decoder"));
    txtScambio->setAccessibleDescription(spiegazione);
    auto *scambio = new QWidget;
    scambio->setObjectName(QStringLiteral("scambio"));
    auto *colonnaScambio = new QVBoxLayout(scambio);
    colonnaScambio->setContentsMargins(0, 4, 0, 0);
    colonnaScambio->setSpacing(2);
    colonnaScambio->addWidget(lblScambio);
    colonnaScambio->addWidget(txtScambio, 1);

    auto *divisore = new QSplitter(Qt::Vertical);
    divisore->setObjectName(QStringLiteral("divisoreComandi"));
    // Neither part can be dragged down to nothing, so both the pages and the exchange stay
    // reachable.
    divisore->setChildrenCollapsible(false);
    divisore->addWidget(comandi);
    divisore->addWidget(scambio);
    // The pages keep the height they need; the exchange takes the rest.
    divisore->setStretchFactor(0, 0);
    divisore->setStretchFactor(1, 1);

    auto *pagina = new QWidget;
    auto *margine = new QVBoxLayout(pagina);
    margine->setContentsMargins(2, 2, 2, 2);
    margine->addWidget(divisore);
    return pagina;
}

// The Tab order of the command page: the outer tabs, the caption of the page
// in view (the other captions are reached with the arrows), the page's
// fields, its "Invia comando", the exchange view, and round to the outer
// tabs.  Hidden pages and hidden buttons are passed over.
void frmMain::OrdineTastiera()
{
    // segue links the previous widget to the next one and then advances, so each call extends a
    // single chain that starts at SSTab2's tab bar.
    QWidget *prima = SSTab2->tabBar();
    auto segue = [&prima](QWidget *dopo) {
        QWidget::setTabOrder(prima, dopo);
        prima = dopo;
    };
    // If the caption rows are not found, the chain simply goes from the outer tabs to the first
    // page's widgets.
    if (const auto *righe = findChild<RigheSchede *>(QStringLiteral("SSTab1_righe")))
        for (QToolButton *linguetta : righe->Linguette())
            segue(linguetta);
    for (const DefinizioneComando &scheda : Comandi()) {
        // On page 98 the five fields come before its button: the 4-byte value first, then the
        // single bytes from most to least significant, matching their left-to-right layout.
        if (scheda.numero == 98)
            for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_04, SetUpH_1byte_03, SetUpH_1byte_02, SetUpH_1byte_01})
                segue(campo);
        segue(Comando.value(scheda.numero));
    }
    // The chain ends at the exchange pane.
    segue(txtScambio);
}

// Two group boxes side by side, in a 2:3 width ratio, with a framed note spanning both below them.
QWidget *frmMain::CostruisciSetupHardware()
{
    auto *area = new QWidget;
    auto *griglia = new QGridLayout(area);
    griglia->setContentsMargins(0, 10, 0, 0);

    // Left: the value as one number.
    auto *Frame2 = new QGroupBox(QStringLiteral("Acquisizione 4 byte - valore assoluto - da 0 a 4.294.967.296"));
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *sinistra = new QVBoxLayout(Frame2);
    sinistra->addWidget(Etichetta(QStringLiteral("Label8"), QStringLiteral("Valore 4 byte")));
    SetUpH_4byte = CampoSetup(QStringLiteral("SetUpH_4byte"));
    SetUpH_4byte->setAccessibleName(QStringLiteral("Valore 4 byte"));
    sinistra->addWidget(SetUpH_4byte);
    // This caption and lblSingolibyte are start hidden by Avvio. MostraEtichettaSetup shows
    // exactly one of them, depending on which way the value was sent. Because they keep their
    // space, showing one moves nothing.
    lbl4byte = Etichetta(QStringLiteral("lbl4byte"), QStringLiteral("Inviato il valore di questo campo"));
    Riquadra(lbl4byte);
    TieniPosto(lbl4byte);
    sinistra->addWidget(lbl4byte);
    sinistra->addStretch(1);

    // Right: one byte per field, the most significant on the left.
    auto *Frame1 = new QGroupBox(QStringLiteral("Acquisizione singoli byte - valore singolo byte da 0 a 255"));
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *destra = new QGridLayout(Frame1);
    SetUpH_1byte_04 = CampoSetup(QStringLiteral("SetUpH_1byte_04"));
    SetUpH_1byte_03 = CampoSetup(QStringLiteral("SetUpH_1byte_03"));
    SetUpH_1byte_02 = CampoSetup(QStringLiteral("SetUpH_1byte_02"));
    SetUpH_1byte_01 = CampoSetup(QStringLiteral("SetUpH_1byte_01"));
    // Listed from the 4th byte to the 1st, so the loop puts the most significant byte in column 0.
    const std::array<std::pair<QLabel *, QLineEdit *>, 4> byte{{
        {Etichetta(QStringLiteral("Label4"), QStringLiteral("Valore 4° byte")), SetUpH_1byte_04},
        {Etichetta(QStringLiteral("Label5"), QStringLiteral("Valore 3° byte")), SetUpH_1byte_03},
        {Etichetta(QStringLiteral("Label6"), QStringLiteral("Valore 2° byte")), SetUpH_1byte_02},
        {Etichetta(QStringLiteral("Label7"), QStringLiteral("Valore 1° byte")), SetUpH_1byte_01},
    }};
    for (int i = 0; i < int(byte.size()); ++i) {
        // Each field is named for screen readers after the label above it.
        byte[i].second->setAccessibleName(byte[i].first->text());
        destra->addWidget(byte[i].first, 0, i);
        destra->addWidget(byte[i].second, 1, i);
    }
    lblSingolibyte = Etichetta(QStringLiteral("lblSingolibyte"), QStringLiteral("Inviato il valore di questi campi"));
    Riquadra(lblSingolibyte);
    TieniPosto(lblSingolibyte);
    // The caption spans all four byte columns. The stretch on the empty row 3 keeps the rows above
    // it packed at the top.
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
    griglia->setColumnStretch(0, 2);
    griglia->setColumnStretch(1, 3);

    // frmMain::eventFilter checks each field when it loses focus. A bad value turns the field red,
    // then focus is sent back to it. The 4-byte field allows up to 4294967296 and the others up to
    // 255.
    for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_04, SetUpH_1byte_03, SetUpH_1byte_02, SetUpH_1byte_01})
        campo->installEventFilter(this);
    return area;
}

// A fixed 200-pixel column of controls on the left; the log of sent messages takes the rest of the
// width.
QWidget *frmMain::CostruisciTestAutomatico()
{
    auto *pagina = new QWidget;
    auto *riga = new QHBoxLayout(pagina);

    auto *sinistra = new QVBoxLayout;
    Command2 = new QPushButton(QStringLiteral("Clear"));
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &frmMain::PulisciTestAutomatico);
    sinistra->addWidget(Command2);

    sinistra->addWidget(Etichetta(QStringLiteral("Label9"), QStringLiteral("Cicli")));
    // At most five characters; the default is two cycles.
    Cicli = new QLineEdit(QStringLiteral("2"));
    Cicli->setObjectName(QStringLiteral("Cicli"));
    Cicli->setMaxLength(5);
    Cicli->setAccessibleName(QStringLiteral("Cicli"));
    sinistra->addWidget(Cicli);

    auto *Label3 = Etichetta(QStringLiteral("Label3"), QStringLiteral("Pausa tra un messaggio e l'altro"));
    Label3->setWordWrap(true);
    sinistra->addWidget(Label3);
    // Milliseconds to wait after each command; the default is 100.
    Pausa = new QLineEdit(QStringLiteral("100"));
    Pausa->setObjectName(QStringLiteral("Pausa"));
    Pausa->setMaxLength(5);
    Pausa->setAccessibleName(QStringLiteral("Pausa tra un messaggio e l'altro"));
    Pausa->setAccessibleDescription(QStringLiteral("Millisecondi di attesa dopo ogni comando"));
    sinistra->addWidget(Pausa);

    CheckVF = new QCheckBox(QStringLiteral("versione firmware"));
    CheckVF->setObjectName(QStringLiteral("CheckVF"));
    CheckMD = new QCheckBox(QStringLiteral("Memoria disponibile"));
    CheckMD->setObjectName(QStringLiteral("CheckMD"));
    CheckPM = new QCheckBox(QStringLiteral("Puntatori memoria"));
    CheckPM->setObjectName(QStringLiteral("CheckPM"));
    CheckDO = new QCheckBox(QStringLiteral("Data e ora"));
    CheckDO->setObjectName(QStringLiteral("CheckDO"));
    // All four commands start selected.
    for (QCheckBox *casella : {CheckVF, CheckMD, CheckPM, CheckDO}) {
        casella->setChecked(true);
        sinistra->addWidget(casella);
    }

    Command1 = new QPushButton(QStringLiteral("Invia messaggi"));
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &frmMain::AvviaTestAutomatico);
    sinistra->addWidget(Command1);
    Command3 = new QPushButton(QStringLiteral("Stop ciclo"));
    Command3->setObjectName(QStringLiteral("Command3"));
    connect(Command3, &QPushButton::clicked, this, &frmMain::FermaAFineCiclo);
    sinistra->addWidget(Command3);
    sinistra->addStretch(1);

    auto *colonna = new QWidget;
    colonna->setLayout(sinistra);
    colonna->setFixedWidth(200);
    riga->addWidget(colonna);

    txt_TA_Inviati = new Pannello;
    txt_TA_Inviati->setObjectName(QStringLiteral("txt_TA_Inviati"));
    // Unlike the wrapping panes, this log keeps its long lines and scrolls sideways.
    txt_TA_Inviati->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_TA_Inviati->setAccessibleName(QStringLiteral("Test automatico"));
    txt_TA_Inviati->setAccessibleDescription(QStringLiteral("I messaggi inviati dal test automatico"));
    txt_TA_Inviati->SetText(QStringLiteral("Text1\r\n"));
    riga->addWidget(txt_TA_Inviati, 1);
    // Created last, because it receives the finished widgets. AvviaTestAutomatico, FermaAFineCiclo
    // and closeEvent all forward to this object, so it must exist before any of those buttons can
    // be clicked.
    testAutomatico_ = std::make_unique<TestAutomatico>(
        *this, PaginaTestAutomatico{Cicli, Pausa, CheckDO, CheckVF, CheckMD, CheckPM, txt_TA_Inviati, Command1});
    return pagina;
}

void frmMain::CostruisciMenu()
{
    QMenu *mnuPort = menuBar()->addMenu(QStringLiteral("&Communication port"));
    mnuPort->setObjectName(QStringLiteral("mnuPort"));
    mnuOpen = mnuPort->addAction(QStringLiteral("&Open COMM"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    // ApriOChiudiPorta sets the check mark from the port's real state after each toggle, not from
    // the click, so a failed open leaves it unchecked.
    mnuOpen->setCheckable(true);
    connect(mnuOpen, &QAction::triggered, this, &frmMain::ApriOChiudiPorta);
    QAction *mbar1 = mnuPort->addSeparator();
    mbar1->setObjectName(QStringLiteral("mbar1"));
    mnuProperties = mnuPort->addAction(QStringLiteral("&Properties"));
    mnuProperties->setObjectName(QStringLiteral("mnuProperties"));
    connect(mnuProperties, &QAction::triggered, this, &frmMain::MostraProprieta);

    // Alt+O: Alt+C opens "&Communication port".  What the entry opens is
    // the program's to connect (collegamenti.h).
    QMenu *menuCollaudo = menuBar()->addMenu(QStringLiteral("C&ollaudo"));
    menuCollaudo->setObjectName(QStringLiteral("Collaudo"));
    // Nothing is connected here. The action does nothing until the program connects it.
    mnuCollaudo = menuCollaudo->addAction(QStringLiteral("Collaudo decoder..."));
    mnuCollaudo->setObjectName(QStringLiteral("mnuCollaudo"));

    QMenu *mnuVisualizza = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    mnuVisualizza->setObjectName(QStringLiteral("mnuVisualizza"));
    mnuPassaggi = mnuVisualizza->addAction(QStringLiteral("&Passaggi"));
    mnuPassaggi->setObjectName(QStringLiteral("mnuPassaggi"));
    // The shortcut belongs to the menu bar's action, so Ctrl+P works anywhere in the main window.
    mnuPassaggi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(mnuPassaggi, &QAction::triggered, this, &frmMain::MostraPassaggi);

    QMenu *About = menuBar()->addMenu(QStringLiteral("&?"));
    About->setObjectName(QStringLiteral("About"));
    mnuAbout = About->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &frmMain::MostraAbout);
}

void frmMain::CostruisciStato()
{
    QStatusBar *sbrStatus = statusBar();
    sbrStatus->setObjectName(QStringLiteral("sbrStatus"));
    sbrStatus->setMinimumHeight(25);
    // Each panel's key becomes both its object name and its key in pannelli_, where AggiornaStato
    // and TestoPannello look for "Status", "Settings" and "Tempo".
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
    for (const auto &p : pannelli) {
        auto *pannello = Etichetta(QString::fromLatin1(p.chiave), QString::fromLatin1(p.testo));
        pannello->setToolTip(QString::fromLatin1(p.suggerimento));
        pannello->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pannello->setMinimumWidth(p.larghezza);
        // Only Settings has a stretch of 1, so it takes any width the status bar has beyond the
        // three minimums of 120, 400 and 200.
        sbrStatus->addWidget(pannello, p.allungamento);
        // TestoPannello returns an empty string for a key not inserted here.
        pannelli_.insert(QString::fromLatin1(p.chiave), pannello);
    }
}
