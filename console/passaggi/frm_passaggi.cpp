/*
 * Builds the Passaggi window: a command row with counters, the TXT filter, reset and CSV export; a
 * label of missing and repeated progressives; a per-second bar chart; and a table. The table shows
 * ModelloPassaggi through ScorcioPassaggi, which holds only the rows on screen, while a separate
 * scroll bar runs over the whole model and sets where that window of rows starts. Frames reach the
 * model through Ricevi. The view's Rinfrescato signal refreshes the counters while the window is
 * visible, and a one-second timer, running only while it is shown, repaints the chart. Exports go
 * through Esportazione, whose progress is shown in thousandths.
 */
#include "frm_passaggi.h"

#include "accessibilita.h"
#include "operatore.h"
#include "schermo.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QCoreApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Blue for records with a correct checksum and red for wrong ones, used by the bars and by the
// legend's swatches.
const QColor kGiusti(31, 78, 154);
const QColor kErrati(210, 0, 0);

// Missing runs listed in the window; the tip lists more.
constexpr std::size_t kBuchiMostrati = 8;
// The tooltip repeats the same lines with up to this many missing runs instead of kBuchiMostrati.
constexpr std::size_t kBuchiNelSuggerimento = 200;

// For example "Progressivi - mancanti: 3 (...) - ripetuti: 0"; the bracket appears only when there
// are missing runs, and TestoBuchi is given the limit on how many to list.
QString TestoSequenza(const QString &nome, const Sequenza &s, std::size_t quanti)
{
    QString testo = QStringLiteral("%1 - mancanti: %2").arg(nome).arg(s.mancanti);
    if (!s.buchi.empty())
        testo += QStringLiteral(" (%1)").arg(TestoBuchi(s.buchi, quanti));
    testo += QStringLiteral(" - ripetuti: %1").arg(s.ripetuti);
    return testo;
}

// A span of seconds as the chart's axis writes it: "45 s", "3 min", "2 min 30 s".
QString Durata(int secondi)
{
    // Below two minutes the span stays in seconds: 90 gives "90 s", 120 gives "2 min", 150 gives
    // "2 min 30 s".
    if (secondi < 120)
        return QStringLiteral("%1 s").arg(secondi);
    if (secondi % 60 == 0)
        return QStringLiteral("%1 min").arg(secondi / 60);
    return QStringLiteral("%1 min %2 s").arg(secondi / 60).arg(secondi % 60);
}

// The shortest span the chart shows, so that a first record is not one bar
// across the whole width.
constexpr int kSecondiMinimi = 30;

}  // namespace

// ---------------------------------------------------------------------------
// Heading

IntestazionePassaggi::IntestazionePassaggi(QWidget *genitore) : QHeaderView(Qt::Horizontal, genitore)
{
    // As the table's own heading: a click on a column sorts on it.
    setSectionsClickable(true);
    // Sections are clickable and highlighted, as in the table's own heading, which this class
    // replaces.
    setHighlightSections(true);
}

QStyleOptionHeader IntestazionePassaggi::OpzioniSezione(int sezione) const
{
    // A complete style option for one section, the sort arrow already turned by the override
    // below.
    QStyleOptionHeader opzioni;
    initStyleOption(&opzioni);
    initStyleOptionForIndex(&opzioni, sezione);
    return opzioni;
}

void IntestazionePassaggi::initStyleOptionForIndex(QStyleOptionHeader *opzioni, int sezione) const
{
    QHeaderView::initStyleOptionForIndex(opzioni, sezione);
    // The bare header gives an ascending order SortDown, which the styles
    // draw as an arrow pointing down.
    if (opzioni->sortIndicator == QStyleOptionHeader::SortDown)
        opzioni->sortIndicator = QStyleOptionHeader::SortUp;
    else if (opzioni->sortIndicator == QStyleOptionHeader::SortUp)
        opzioni->sortIndicator = QStyleOptionHeader::SortDown;
}

// ---------------------------------------------------------------------------
// Chart

GraficoPassaggi::GraficoPassaggi(const ModelloPassaggi &modello, QWidget *genitore)
    : QWidget(genitore), modello_(modello)
{
    setObjectName(QStringLiteral("grfPassaggi"));
    // A fixed vertical size policy means the table, not the chart, takes any extra height.
    setMinimumHeight(110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize GraficoPassaggi::sizeHint() const
{
    return {640, 130};
}

void GraficoPassaggi::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics misure = fontMetrics();
    // The plot's area leaves a margin the width of "00000/s" for the scale, one text line plus 4
    // px above for the title and legend, and one line below for the times.
    const int alto = misure.height();
    // Room for the scale on the left and the time labels below.
    const QRect area(misure.horizontalAdvance(QStringLiteral("00000/s")) + 8, alto + 4,
                     width() - misure.horizontalAdvance(QStringLiteral("00000/s")) - 16, height() - 2 * alto - 10);
    // A window squeezed too small draws only the white background.
    if (area.width() <= 0 || area.height() <= 0)
        return;

    // The axis fits the data: from the first record since the last reset to
    // now, ten minutes at most.
    const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
    const auto secondi = modello_.Storico().Ultimi(adesso);
    const qint64 primo = modello_.Storico().PrimoMs();
    // With no record yet the full span is drawn; otherwise it runs from the first record's second
    // to the current one inclusive, clamped between 30 and kSecondi: a first record 5 s ago gives
    // 6, raised to 30.
    const int n = primo < 0 ? StoricoAlSecondo::kSecondi
                            : int(std::clamp<qint64>(adesso / 1000 - primo / 1000 + 1, kSecondiMinimi,
                                                     StoricoAlSecondo::kSecondi));
    // The chart reads only the last n entries of the per-second history, the right edge being
    // "adesso".
    const int salto = StoricoAlSecondo::kSecondi - n;  // the seconds before the axis begins
    // Starting at 1 keeps the height divisions below from dividing by zero and gives an empty
    // chart a 1/s scale.
    quint32 massimo = 1;
    for (int i = salto; i < StoricoAlSecondo::kSecondi; ++i) {
        const auto &s = secondi[static_cast<std::size_t>(i)];
        massimo = std::max(massimo, s.giusti + s.errati);
    }

    p.setPen(QColor(160, 160, 160));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    for (int i = 0; i < n; ++i) {
        const auto &s = secondi[static_cast<std::size_t>(salto + i)];
        if (s.giusti + s.errati == 0)
            continue;
        // Integer division spreads the rounding across the bars; x1 keeps every bar at least one
        // pixel wide when n exceeds the width.
        const int x0 = area.left() + i * area.width() / n;
        const int x1 = std::max(x0 + 1, area.left() + (i + 1) * area.width() / n);
        // Counts are widened to qint64 before multiplying by the height, then scaled to massimo:
        // 40 of 80 in a 100 px area is 50 px.
        const int hGiusti = int(qint64(s.giusti) * area.height() / massimo);
        const int hTutti = int(qint64(s.giusti + s.errati) * area.height() / massimo);
        const int base = area.bottom() + 1;
        // The blue part sits on the base line and the red part is stacked on top of it, up to the
        // height of all records.
        p.fillRect(QRect(x0, base - hGiusti, x1 - x0, hGiusti), kGiusti);
        p.fillRect(QRect(x0, base - hTutti, x1 - x0, hTutti - hGiusti), kErrati);
    }

    p.setPen(palette().color(QPalette::WindowText));
    // The scale shows only its top, the busiest second in the span, and zero.
    p.drawText(QRect(0, area.top() - alto / 2, area.left() - 4, alto), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1/s").arg(massimo));
    p.drawText(QRect(0, area.bottom() - alto / 2, area.left() - 4, alto), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    const int sotto = area.bottom() + 4;
    // Three time marks: the span's start, its middle and now; for n = 30 they read "-30 s", "-15
    // s" and "adesso".
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignLeft, u'-' + Durata(n));
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignHCenter, u'-' + Durata(n / 2));
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignRight, QStringLiteral("adesso"));

    // Title and legend above the plot.
    p.drawText(QRect(area.left(), 2, area.width(), alto), Qt::AlignLeft,
               n == StoricoAlSecondo::kSecondi ? QStringLiteral("Record al secondo, ultimi 10 minuti")
                                               : QStringLiteral("Record al secondo, ultimi %1").arg(Durata(n)));
    const QString errati = QStringLiteral("checksum errato");
    const QString giusti = QStringLiteral("checksum giusto");
    // The legend is right-aligned: the wrong-checksum entry is rightmost, the correct one to its
    // left, each text preceded by its colour swatch.
    int x = area.right() - misure.horizontalAdvance(errati);
    p.drawText(QPoint(x, 2 + misure.ascent()), errati);
    p.fillRect(QRect(x - alto, 4, alto - 4, alto - 4), kErrati);
    x -= alto + 12 + misure.horizontalAdvance(giusti);
    p.drawText(QPoint(x, 2 + misure.ascent()), giusti);
    p.fillRect(QRect(x - alto, 4, alto - 4, alto - 4), kGiusti);
}

// ---------------------------------------------------------------------------
// Window

frmPassaggi::frmPassaggi(Operatore &operatore, QWidget *genitore)
    : QWidget(genitore, Qt::Window), operatore_(operatore)
{
    setObjectName(QStringLiteral("frmPassaggi"));
    FinestraDiServizio(this);
    setWindowTitle(QStringLiteral("Passaggi"));

    // The model, the view over it and the exporter are children of the window and live as long as
    // it does.
    Modello = new ModelloPassaggi(this);
    Scorcio = new ScorcioPassaggi(Modello, this);
    Esporta = new Esportazione(this);

    auto *riga = CostruisciRigaComandi();
    auto *progressivi = CostruisciProgressivi();

    // Created without a parent; the layout below gives it one.
    grfPassaggi = new GraficoPassaggi(*Modello);
    grfPassaggi->setAccessibleName(QStringLiteral("Record al secondo, ultimi 10 minuti"));
    grfPassaggi->setAccessibleDescription(
        QStringLiteral("Una barra al secondo: in blu i record con checksum giusto, in rosso quelli con checksum errato"));

    auto *tabella = CostruisciTabella();

    auto *colonna = new QVBoxLayout(this);
    colonna->addLayout(riga);
    colonna->addLayout(progressivi);
    colonna->addWidget(grfPassaggi);
    colonna->addLayout(tabella, 1);

    Collega();

    // Started by showEvent and stopped by hideEvent, so a hidden window never repaints its chart.
    aggiornamento_ = new QTimer(this);
    aggiornamento_->setInterval(1000);
    connect(aggiornamento_, &QTimer::timeout, grfPassaggi, qOverload<>(&QWidget::update));

    AggiornaContatori();
    resize(1040, 680);
}

QHBoxLayout *frmPassaggi::CostruisciRigaComandi()
{
    lblRecord = new QLabel;
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    lblChecksumErrati = new QLabel;
    lblChecksumErrati->setObjectName(QStringLiteral("lblChecksumErrati"));
    auto *etichettaFiltro = new QLabel(QStringLiteral("Filtro TXT:"));
    txtFiltroTxt = new QLineEdit;
    txtFiltroTxt->setObjectName(QStringLiteral("txtFiltroTxt"));
    txtFiltroTxt->setPlaceholderText(QStringLiteral("tutti"));
    txtFiltroTxt->setClearButtonEnabled(true);
    // At most ten digits are accepted, so the filter is empty or a decimal number.
    txtFiltroTxt->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), txtFiltroTxt));
    txtFiltroTxt->setFixedWidth(120);
    etichettaFiltro->setBuddy(txtFiltroTxt);
    cmdAzzera = new QPushButton(QStringLiteral("Azzera"));
    cmdAzzera->setObjectName(QStringLiteral("cmdAzzera"));
    cmdEsporta = new QPushButton(QStringLiteral("Esporta CSV..."));
    cmdEsporta->setObjectName(QStringLiteral("cmdEsporta"));
    prgEsportazione = new QProgressBar;
    prgEsportazione->setObjectName(QStringLiteral("prgEsportazione"));
    prgEsportazione->setFixedWidth(140);
    prgEsportazione->setAccessibleName(QStringLiteral("Avanzamento dell'esportazione CSV"));
    // The progress bar and the cancel button stay hidden until EsportaCsv starts an export.
    prgEsportazione->hide();
    cmdAnnullaEsportazione = new QPushButton(QStringLiteral("Annulla esportazione"));
    cmdAnnullaEsportazione->setObjectName(QStringLiteral("cmdAnnullaEsportazione"));
    cmdAnnullaEsportazione->hide();

    auto *riga = new QHBoxLayout;
    riga->addWidget(lblRecord);
    riga->addSpacing(24);
    riga->addWidget(lblChecksumErrati);
    riga->addStretch(1);
    riga->addWidget(etichettaFiltro);
    riga->addWidget(txtFiltroTxt);
    riga->addSpacing(12);
    riga->addWidget(cmdAzzera);
    riga->addWidget(cmdEsporta);
    riga->addWidget(prgEsportazione);
    riga->addWidget(cmdAnnullaEsportazione);
    return riga;
}

// The choice of how progressives are counted beside the gaps it counts: the
// row of the commands then fits a 1024-pixel screen.
QHBoxLayout *frmPassaggi::CostruisciProgressivi()
{
    chkNumerazioneUnica = new QCheckBox(QStringLiteral("Progressivi in un'unica sequenza per tutti i tipi"));
    chkNumerazioneUnica->setObjectName(QStringLiteral("chkNumerazioneUnica"));
    chkNumerazioneUnica->setToolTip(
        QStringLiteral("Il decoder numera in una sola sequenza i passaggi che memorizza, qualunque record li "
                       "porti; tolto il segno, ogni tipo di record è contato a parte"));
    // Checked at first: all progressives are counted as one sequence.
    chkNumerazioneUnica->setChecked(true);
    lblBuchi = new QLabel;
    lblBuchi->setObjectName(QStringLiteral("lblBuchi"));
    lblBuchi->setWordWrap(true);
    // The text can be selected by mouse, so the missing runs can be copied.
    lblBuchi->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *progressivi = new QHBoxLayout;
    progressivi->addWidget(lblBuchi, 1);
    progressivi->addWidget(chkNumerazioneUnica, 0, Qt::AlignTop);
    return progressivi;
}

QHBoxLayout *frmPassaggi::CostruisciTabella()
{
    tblPassaggi = new QTableView;
    tblPassaggi->setObjectName(QStringLiteral("tblPassaggi"));
    // Before its name: naming it already makes its accessible interface.
    AccessibileAFinestra(tblPassaggi);
    tblPassaggi->setAccessibleName(QStringLiteral("Passaggi"));
    tblPassaggi->setAccessibleDescription(QStringLiteral("Un record di passaggio per riga, il più recente in alto"));
    tblPassaggi->setHorizontalHeader(new IntestazionePassaggi(tblPassaggi));
    tblPassaggi->setModel(Scorcio);
    // The table holds only the rows on screen; this bar runs over them all.
    tblPassaggi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's resizes set how many rows the view holds, and its wheel events are passed to
    // scrPassaggi (see eventFilter).
    tblPassaggi->viewport()->installEventFilter(this);
    scrPassaggi = new QScrollBar(Qt::Vertical);
    scrPassaggi->setObjectName(QStringLiteral("scrPassaggi"));
    // An empty range until the first resize lets AdattaScorrimento size it.
    scrPassaggi->setRange(0, 0);
    tblPassaggi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPassaggi->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPassaggi->setAlternatingRowColors(true);
    tblPassaggi->setWordWrap(false);
    tblPassaggi->verticalHeader()->hide();
    // A million rows: every row one line high, never measured one by one.
    tblPassaggi->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed row height from the font, which eventFilter also uses to count the rows that fit.
    tblPassaggi->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    tblPassaggi->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblPassaggi->horizontalHeader()->setStretchLastSection(true);
    DimensionaColonne();
    // Unsorted at first: the arrival order, newest on top; a click on a
    // heading sorts on that column.
    tblPassaggi->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tblPassaggi->setSortingEnabled(true);

    auto *tabella = new QHBoxLayout;
    tabella->setSpacing(0);
    tabella->addWidget(tblPassaggi, 1);
    tabella->addWidget(scrPassaggi);
    return tabella;
}

// Wide enough for the heading (and its sort mark) and for the widest value: a
// date and a time with milliseconds, ten digits, five.
void frmPassaggi::DimensionaColonne()
{
    const QFontMetrics misure = fontMetrics();
    // One width sample per column; the arrival column's is made by the model's own Testo, so its
    // width follows whatever format that column uses.
    const char *const campioni[ModelloPassaggi::NumeroColonne] = {
        "", "00", "00/00/00", "00:00:00", "0000000000", "0000000000",
        "0000000000", "00000", "000", "00000", "Ko"};
    DatiPassaggio esempio;
    esempio.arrivo = QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59, 999)).toMSecsSinceEpoch();
    for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
        const QString campione = c == ModelloPassaggi::ColArrivo ? ModelloPassaggi::Testo(esempio, c)
                                                                 : QString::fromLatin1(campioni[c]);
        // The heading gets 24 px extra for the sort mark, a value 12 px; the wider of the two
        // wins.
        tblPassaggi->setColumnWidth(c, std::max(misure.horizontalAdvance(ModelloPassaggi::Intestazione(c)) + 24,
                                                misure.horizontalAdvance(campione) + 12));
    }
}

void frmPassaggi::Collega()
{
    // Moving the bar moves the start of the rows the view holds.
    connect(scrPassaggi, &QScrollBar::valueChanged, Scorcio, &ScorcioPassaggi::ImpostaInizio);
    connect(Scorcio, &ScorcioPassaggi::TotaleCambiato, this, &frmPassaggi::AdattaScorrimento);
    // After a model reset the bar is set back to wherever the view now starts.
    connect(Modello, &QAbstractItemModel::modelReset, this, [this] { scrPassaggi->setValue(Scorcio->Inizio()); });
    connect(txtFiltroTxt, &QLineEdit::textChanged, this, &frmPassaggi::FiltraTxt);
    connect(cmdAzzera, &QPushButton::clicked, this, &frmPassaggi::ChiediAzzera);
    connect(cmdEsporta, &QPushButton::clicked, this, &frmPassaggi::EsportaCsv);
    connect(cmdAnnullaEsportazione, &QPushButton::clicked, Esporta, &Esportazione::Annulla);
    connect(Esporta, &Esportazione::Avanzamento, this, [this](qint64 fatte, qint64 totale) {
        // The bar counts in thousandths: a million rows overflow no int.
        prgEsportazione->setValue(totale > 0 ? int(fatte * 1000 / totale) : 1000);
    });
    connect(Esporta, &Esportazione::Conclusa, this, &frmPassaggi::EsportazioneConclusa);
    // Switching between one sequence and one per record type only changes how the counters are
    // written, so it just redraws them.
    connect(chkNumerazioneUnica, &QCheckBox::toggled, this, &frmPassaggi::AggiornaContatori);
    // The counters follow the table, as often as it is refreshed.
    connect(Scorcio, &ScorcioPassaggi::Rinfrescato, this, [this] {
        // While hidden the refreshes are skipped; showEvent catches up.
        if (isVisible())
            AggiornaContatori();
    });
}

void frmPassaggi::Mostra()
{
    if (!isVisible()) {
        // giaMostrata_ makes the centring below happen only on the first show.
        const bool primaVolta = !giaMostrata_;
        giaMostrata_ = true;
        show();
        // Centred on the main window the first time, but never past the
        // screen's free area (its frame counted, known once shown).
        QWidget *principale = parentWidget() ? parentWidget()->window() : nullptr;
        if (primaVolta && principale) {
            // The outer size, frame included, is known only after show.
            const QSize esterna = frameGeometry().size();
            const QRect libera = principale->screen() ? principale->screen()->availableGeometry() : QRect();
            const QRect posto = PostoFinestra(esterna, principale->frameGeometry(), libera);
            // PostoFinestra works with outer rectangles; the frame's margins are taken off to get
            // the client size that resize expects.
            resize(posto.size() - (esterna - size()));
            move(posto.topLeft());
        }
    }
    // Even when already visible the window is brought to the front and activated.
    raise();
    activateWindow();
}

void frmPassaggi::Ricevi(const QByteArray &frame, qint64 istanteRiga)
{
    Modello->Ricevi(frame, istanteRiga);
}

void frmPassaggi::ChiediAzzera()
{
    // An empty table is reset without asking.
    const qint64 record = Modello->Conteggio().record;
    if (record > 0) {
        enum { kAzzera, kEsporta };
        const QString testo =
            QStringLiteral("Azzerare i passaggi? %1 record escono dalla tabella, dai contatori e dal grafico.\n"
                           "Il file di log dei messaggi li conserva comunque.")
                .arg(record);
        // Domanda's answer is the index of the chosen button, in the order of the list, which is
        // the order of the enum above.
        const int scelta = operatore_.Domanda(testo, QStringLiteral("Azzera"),
                                              {QStringLiteral("Azzera"), QStringLiteral("Esporta CSV..."),
                                               QStringLiteral("Annulla")});
        // Choosing the export starts it and then returns below without resetting; any other answer
        // but Azzera also leaves the data as it is.
        if (scelta == kEsporta)
            EsportaCsv();
        if (scelta != kAzzera)
            return;
    }
    Azzera();
}

void frmPassaggi::Azzera()
{
    // Table, counters and chart are all cleared together, since the chart reads the same model.
    Modello->Azzera();
    AggiornaContatori();
    grfPassaggi->update();
}

void frmPassaggi::FiltraTxt(const QString &testo)
{
    const QString pulito = testo.trimmed();
    // An empty or blank filter removes the TXT filter entirely.
    if (pulito.isEmpty()) {
        Modello->ImpostaTxt(std::nullopt);
        AggiornaContatori();
        return;
    }
    bool ok = false;
    const qulonglong valore = pulito.toULongLong(&ok);
    // A number no TXT can hold keeps no row.
    Modello->ImpostaTxt(ok ? std::optional<quint64>(valore) : std::optional<quint64>(~quint64(0)));
    AggiornaContatori();
}

void frmPassaggi::AggiornaContatori()
{
    const ContatoriPassaggi &c = Modello->Conteggio();
    // With a filter set, the label gives both the total count and the rows the filter keeps.
    lblRecord->setText(Modello->Txt() ? QStringLiteral("%1 record (%2 mostrati dal filtro)")
                                                 .arg(c.record).arg(Modello->rowCount())
                                           : QStringLiteral("%1 record").arg(c.record));
    lblChecksumErrati->setText(QStringLiteral("Checksum errati: %1").arg(c.checksumErrati));

    QStringList righe, suggerimento;
    // One line for the single sequence, or one line per record type in perId's order.
    if (chkNumerazioneUnica->isChecked()) {
        righe << TestoSequenza(QStringLiteral("Progressivi"), c.comune, kBuchiMostrati);
        suggerimento << TestoSequenza(QStringLiteral("Progressivi"), c.comune, kBuchiNelSuggerimento);
    } else {
        for (const auto &[id, sequenza] : c.perId) {
            const QString nome = QStringLiteral("Progressivi record %1").arg(id);
            righe << TestoSequenza(nome, sequenza, kBuchiMostrati);
            suggerimento << TestoSequenza(nome, sequenza, kBuchiNelSuggerimento);
        }
    }
    // A fixed line when no record carried a progressive, so the label is never empty.
    if (righe.isEmpty())
        righe << QStringLiteral("Progressivi - nessun record con progressivo");
    if (c.rinviati > 0)
        righe.last() += QStringLiteral(" - rinviati su richiesta: %1").arg(c.rinviati);
    lblBuchi->setText(righe.join(u'\n'));
    lblBuchi->setToolTip(suggerimento.join(u'\n'));
}

void frmPassaggi::EsportaCsv()
{
    // This also covers an export that has finished but has not yet been concluded by its timer.
    if (Esporta->InCorso()) {
        operatore_.MsgBox(QStringLiteral("Un'esportazione è già in corso."), QString(), Icona::Informazione);
        return;
    }
    QString tipo;
    const QString file =
        operatore_.FileDaSalvare(QStringLiteral("Esporta CSV"), QStringLiteral("passaggi.csv"), FiltriCsv(), &tipo);
    if (file.isEmpty())
        return;
    // The rows as they are now; the table goes on while the file is written.
    Esporta->Avvia(file, FormatoDalFiltro(tipo), Modello->Fotografa());
    // The range is 0 to 1000, matching the thousandths sent by the progress handler.
    prgEsportazione->setRange(0, 1000);
    prgEsportazione->setValue(0);
    prgEsportazione->show();
    cmdAnnullaEsportazione->show();
    cmdEsporta->setEnabled(false);
}

void frmPassaggi::EsportazioneConclusa(const EsitoEsportazione &esito)
{
    prgEsportazione->hide();
    cmdAnnullaEsportazione->hide();
    cmdEsporta->setEnabled(true);
    // A finished or cancelled export closes silently; only a failure is reported.
    if (esito.riuscita || esito.annullata)
        return;
    operatore_.MsgBox(QStringLiteral("Impossibile scrivere il file %1: %2. Un file già presente con questo nome "
                                     "è rimasto com'era.")
                          .arg(QDir::toNativeSeparators(Esporta->File()), esito.errore),
                      QString(), Icona::Avviso);
}

void frmPassaggi::AdattaScorrimento()
{
    const int altezza = Scorcio->Altezza();
    // The last rows of the view can come up to the top but one.
    scrPassaggi->setRange(0, std::max(0, Modello->rowCount() - std::max(1, altezza - 1)));
    scrPassaggi->setPageStep(std::max(1, altezza - 1));
    scrPassaggi->setValue(Scorcio->Inizio());
}

bool frmPassaggi::eventFilter(QObject *oggetto, QEvent *evento)
{
    // scrPassaggi is created just after the filter is installed, and a null check lets any earlier
    // event pass through.
    if (scrPassaggi && oggetto == tblPassaggi->viewport()) {
        if (evento->type() == QEvent::Resize) {
            const int riga = std::max(1, tblPassaggi->verticalHeader()->defaultSectionSize());
            // Whole rows plus one for a partly visible row: a 400 px viewport with 20 px rows
            // holds 21.
            Scorcio->ImpostaAltezza(tblPassaggi->viewport()->height() / riga + 1);
            AdattaScorrimento();
        } else if (evento->type() == QEvent::Wheel) {
            // The wheel moves the bar, and so the start of the view, across all rows; returning
            // true keeps the table from handling it itself.
            QCoreApplication::sendEvent(scrPassaggi, evento);
            return true;
        }
    }
    return QWidget::eventFilter(oggetto, evento);
}

void frmPassaggi::showEvent(QShowEvent *evento)
{
    // Counter refreshes are skipped while the window is hidden, so they are brought up to date
    // here before the chart's timer starts.
    AggiornaContatori();
    aggiornamento_->start();
    QWidget::showEvent(evento);
}

void frmPassaggi::hideEvent(QHideEvent *evento)
{
    // Stopping the timer here means a hidden window costs no repaints.
    aggiornamento_->stop();
    QWidget::hideEvent(evento);
}
