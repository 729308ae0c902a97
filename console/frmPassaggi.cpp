/*
 * Builds and drives the passings window and its per-second chart. Frames go through Ricevi into
 * ModelloPassaggi, and the table shows that model's rows through FiltroPassaggi, so the TXT filter
 * and any column sort apply both to the view and to the CSV export. The model's Cambiato signal
 * refreshes the counter labels only while the window is visible, so showEvent refreshes them on
 * each show. A one-second timer runs only between showEvent and hideEvent and repaints the chart,
 * which reads the model's per-second history at paint time.
 */
#include "frmPassaggi.h"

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
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QScreen>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Bar colours, used both for the bars and for the legend swatches, so the two always match.
const QColor kGiusti(31, 78, 154);
const QColor kErrati(210, 0, 0);

// Missing runs listed in the window; the tip lists more.
constexpr std::size_t kBuchiMostrati = 8;
constexpr std::size_t kBuchiNelSuggerimento = 200;

// One line of the gaps label: the missing count, then up to `quanti` gap runs in brackets (only
// when there is at least one), then the repeated count.
QString TestoSequenza(const QString &nome, const Sequenza &s, std::size_t quanti)
{
    QString testo = QStringLiteral("%1 - mancanti: %2").arg(nome).arg(s.mancanti);
    if (!s.buchi.empty())
        testo += QStringLiteral(" (%1)").arg(TestoBuchi(s.buchi, quanti));
    testo += QStringLiteral(" - ripetuti: %1").arg(s.ripetuti);
    return testo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Chart

GraficoPassaggi::GraficoPassaggi(const ModelloPassaggi &modello, QWidget *genitore)
    : QWidget(genitore), modello_(modello)
{
    setObjectName(QStringLiteral("grfPassaggi"));
    setMinimumHeight(110);
    // Fixed vertically, so the chart takes its hint's height and the table, stretched in the
    // layout, gets any extra room.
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
    const int alto = misure.height();
    // Room for the scale on the left and the time labels below.
    const QRect area(misure.horizontalAdvance(QStringLiteral("00000/s")) + 8, alto + 4,
                     width() - misure.horizontalAdvance(QStringLiteral("00000/s")) - 16, height() - 2 * alto - 10);
    // A window shrunk below the margins leaves no plot, and nothing but the white background is
    // drawn.
    if (area.width() <= 0 || area.height() <= 0)
        return;

    // Taken against the current time, so each repaint moves the bars along even when no new record
    // has arrived.
    const auto secondi = modello_.Storico().Ultimi(QDateTime::currentMSecsSinceEpoch());
    // Starts at 1, so an empty history still divides safely and the scale reads 1/s.
    quint32 massimo = 1;
    for (const auto &s : secondi)
        massimo = std::max(massimo, s.giusti + s.errati);

    p.setPen(QColor(160, 160, 160));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    const int n = StoricoAlSecondo::kSecondi;
    // Each slot spans x0 to x1. Positions come from integer division of the whole width, so
    // rounding never accumulates along the row, and x1 is kept at least x0 + 1 so that a slot
    // narrower than a pixel still shows.
    for (int i = 0; i < n; ++i) {
        const auto &s = secondi[static_cast<std::size_t>(i)];
        if (s.giusti + s.errati == 0)
            continue;
        const int x0 = area.left() + i * area.width() / n;
        const int x1 = std::max(x0 + 1, area.left() + (i + 1) * area.width() / n);
        // Heights scale against the busiest second, and qint64 keeps count times height from
        // overflowing int. Example: 30 right and 10 wrong with massimo 80 in a 100-pixel area give
        // hGiusti 37 and hTutti 50, so a 13-pixel red segment sits on a 37-pixel blue one.
        const int hGiusti = int(qint64(s.giusti) * area.height() / massimo);
        const int hTutti = int(qint64(s.giusti + s.errati) * area.height() / massimo);
        // One below the bottom edge, because QRect::bottom() is the last pixel row inside the
        // rectangle.
        const int base = area.bottom() + 1;
        p.fillRect(QRect(x0, base - hGiusti, x1 - x0, hGiusti), kGiusti);
        p.fillRect(QRect(x0, base - hTutti, x1 - x0, hTutti - hGiusti), kErrati);
    }

    p.setPen(palette().color(QPalette::WindowText));
    // Scale labels go right-aligned in the left margin, centred on the top and bottom edges of the
    // plot.
    p.drawText(QRect(0, area.top() - alto / 2, area.left() - 4, alto), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1/s").arg(massimo));
    p.drawText(QRect(0, area.bottom() - alto / 2, area.left() - 4, alto), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    const int sotto = area.bottom() + 4;
    // The three time labels share one rectangle and differ only in alignment.
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignLeft, QStringLiteral("-10 min"));
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignHCenter, QStringLiteral("-5 min"));
    p.drawText(QRect(area.left(), sotto, area.width(), alto), Qt::AlignRight, QStringLiteral("adesso"));

    // Title and legend above the plot.
    p.drawText(QRect(area.left(), 2, area.width(), alto), Qt::AlignLeft,
               QStringLiteral("Record al secondo, ultimi 10 minuti"));
    const QString errati = QStringLiteral("checksum errato");
    const QString giusti = QStringLiteral("checksum giusto");
    // The legend is laid out from the right edge leftwards: the wrong-checksum text ends at the
    // plot's right edge with its swatch before it, and the right-checksum pair sits further left.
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

    // Both are owned by the window through their Qt parent, and the proxy is created second
    // because it takes the model as its source.
    Modello = new ModelloPassaggi(this);
    Filtro = new FiltroPassaggi(Modello, this);

    lblRecord = new QLabel;
    lblRecord->setObjectName(QStringLiteral("lblRecord"));
    lblChecksumErrati = new QLabel;
    lblChecksumErrati->setObjectName(QStringLiteral("lblChecksumErrati"));
    chkNumerazioneUnica = new QCheckBox(QStringLiteral("Progressivi in un'unica sequenza per tutti i tipi"));
    chkNumerazioneUnica->setObjectName(QStringLiteral("chkNumerazioneUnica"));
    chkNumerazioneUnica->setToolTip(
        QStringLiteral("Per un decoder che numera tutti i suoi record in una sola sequenza"));
    auto *etichettaFiltro = new QLabel(QStringLiteral("Filtro TXT:"));
    txtFiltroTxt = new QLineEdit;
    txtFiltroTxt->setObjectName(QStringLiteral("txtFiltroTxt"));
    txtFiltroTxt->setPlaceholderText(QStringLiteral("tutti"));
    txtFiltroTxt->setClearButtonEnabled(true);
    // Digits only, up to ten of them; empty text is allowed so that the filter can be cleared.
    txtFiltroTxt->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}")), txtFiltroTxt));
    txtFiltroTxt->setFixedWidth(120);
    etichettaFiltro->setBuddy(txtFiltroTxt);
    cmdAzzera = new QPushButton(QStringLiteral("Azzera"));
    cmdAzzera->setObjectName(QStringLiteral("cmdAzzera"));
    cmdEsporta = new QPushButton(QStringLiteral("Esporta CSV..."));
    cmdEsporta->setObjectName(QStringLiteral("cmdEsporta"));

    lblBuchi = new QLabel;
    lblBuchi->setObjectName(QStringLiteral("lblBuchi"));
    lblBuchi->setWordWrap(true);
    lblBuchi->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Created without a parent; adding it to the layout below reparents it into the window.
    grfPassaggi = new GraficoPassaggi(*Modello);
    grfPassaggi->setAccessibleName(QStringLiteral("Record al secondo, ultimi 10 minuti"));
    grfPassaggi->setAccessibleDescription(
        QStringLiteral("Una barra al secondo: in blu i record con checksum giusto, in rosso quelli con checksum errato"));

    tblPassaggi = new QTableView;
    tblPassaggi->setObjectName(QStringLiteral("tblPassaggi"));
    // Before its name: naming it already makes its accessible interface.
    AccessibileAFinestra(tblPassaggi);
    tblPassaggi->setAccessibleName(QStringLiteral("Passaggi"));
    tblPassaggi->setAccessibleDescription(QStringLiteral("Un record di passaggio per riga, il più recente in alto"));
    tblPassaggi->setModel(Filtro);
    tblPassaggi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPassaggi->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPassaggi->setAlternatingRowColors(true);
    tblPassaggi->setWordWrap(false);
    tblPassaggi->verticalHeader()->hide();
    // A million rows: every row one line high, never measured one by one.
    tblPassaggi->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblPassaggi->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    tblPassaggi->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblPassaggi->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for the heading (and its sort mark) and for the widest
    // value: a date and a time with milliseconds, ten digits, five.
    const QFontMetrics misure = fontMetrics();
    // One sample per column, in column order; the entry at ColArrivo is ignored, because that
    // sample is formatted by the model below so that it follows the system date format.
    const char *const campioni[ModelloPassaggi::NumeroColonne] = {
        "", "00", "00/00/00", "00:00:00", "0000000000", "0000000000",
        "0000000000", "00000", "000", "00000", "Ko"};
    DatiPassaggio esempio;
    // A date whose time has hours, minutes, seconds and milliseconds at their largest, used only
    // to measure the arrival text.
    esempio.arrivo = QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59, 999)).toMSecsSinceEpoch();
    for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
        const QString campione = c == ModelloPassaggi::ColArrivo ? ModelloPassaggi::Testo(esempio, c)
                                                                 : QString::fromLatin1(campioni[c]);
        // The 24 pixels beside the heading leave room for the sort mark, the 12 beside the value
        // are cell padding, and the larger of the two widths wins.
        tblPassaggi->setColumnWidth(c, std::max(misure.horizontalAdvance(ModelloPassaggi::Intestazione(c)) + 24,
                                                misure.horizontalAdvance(campione) + 12));
    }
    // Unsorted at first: the arrival order, newest on top; a click on a
    // heading sorts on that column.
    tblPassaggi->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tblPassaggi->setSortingEnabled(true);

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

    auto *colonna = new QVBoxLayout(this);
    colonna->addLayout(riga);
    // The choice of how progressives are counted beside the gaps it
    // counts: the row above then fits a 1024-pixel screen.
    auto *progressivi = new QHBoxLayout;
    // The gaps label takes the spare width and wraps; the checkbox keeps its own width and stays
    // at the top beside a multi-line label.
    progressivi->addWidget(lblBuchi, 1);
    progressivi->addWidget(chkNumerazioneUnica, 0, Qt::AlignTop);
    colonna->addLayout(progressivi);
    colonna->addWidget(grfPassaggi);
    // Stretch 1: the table takes whatever height the fixed-height chart leaves.
    colonna->addWidget(tblPassaggi, 1);

    // Every edit refilters at once, with no confirmation step.
    connect(txtFiltroTxt, &QLineEdit::textChanged, this, &frmPassaggi::FiltraTxt);
    connect(cmdAzzera, &QPushButton::clicked, this, &frmPassaggi::Azzera);
    connect(cmdEsporta, &QPushButton::clicked, this, &frmPassaggi::EsportaCsv);
    // Toggling only changes how the same counts are grouped, so the labels are rebuilt without
    // touching the model.
    connect(chkNumerazioneUnica, &QCheckBox::toggled, this, &frmPassaggi::AggiornaContatori);
    // While the window is hidden the labels are left stale, which spares the label work for
    // incoming records; showEvent rebuilds them.
    connect(Modello, &ModelloPassaggi::Cambiato, this, [this] {
        if (isVisible())
            AggiornaContatori();
    });

    aggiornamento_ = new QTimer(this);
    aggiornamento_->setInterval(1000);
    // The tick repaints only the chart; the labels follow Cambiato instead.
    connect(aggiornamento_, &QTimer::timeout, grfPassaggi, qOverload<>(&QWidget::update));

    // Filled once here so the labels are not blank before the first show.
    AggiornaContatori();
    resize(1040, 680);
}

void frmPassaggi::Mostra()
{
    if (!isVisible()) {
        // Read before the flag is set: only the first show is centred, and later shows keep
        // wherever the operator left the window.
        const bool primaVolta = !giaMostrata_;
        giaMostrata_ = true;
        show();
        // Centred on the main window the first time, but never past the
        // screen's free area (its frame counted, known once shown).
        QWidget *principale = parentWidget() ? parentWidget()->window() : nullptr;
        if (primaVolta && principale) {
            const QSize esterna = frameGeometry().size();
            const QRect libera = principale->screen() ? principale->screen()->availableGeometry() : QRect();
            const QRect posto = PostoFinestra(esterna, principale->frameGeometry(), libera);
            // PostoFinestra works on outer frames, while resize sets the client area, so the
            // frame's extra size is taken off. Example: a 1000x600 place with a 20x30 frame gives
            // a resize to 980x570.
            resize(posto.size() - (esterna - size()));
            move(posto.topLeft());
        }
    }
    // Runs even when the window is already visible, so a second request brings it forward.
    raise();
    activateWindow();
}

void frmPassaggi::Ricevi(const QByteArray &frame)
{
    // Stamped with the time of this call, which feeds both the arrival column and the per-second
    // chart.
    Modello->Ricevi(frame, QDateTime::currentMSecsSinceEpoch());
}

void frmPassaggi::Azzera()
{
    Modello->Azzera();
    // Called directly because Cambiato updates the labels only when visible; the chart is
    // repainted now instead of at the next tick.
    AggiornaContatori();
    grfPassaggi->update();
}

void frmPassaggi::FiltraTxt(const QString &testo)
{
    // Blank or whitespace-only text clears the filter, so every row shows.
    const QString pulito = testo.trimmed();
    if (pulito.isEmpty()) {
        Filtro->ImpostaTxt(std::nullopt);
        return;
    }
    bool ok = false;
    const qulonglong valore = pulito.toULongLong(&ok);
    // A number no TXT can hold keeps no row.
    Filtro->ImpostaTxt(ok ? std::optional<quint64>(valore) : std::optional<quint64>(~quint64(0)));
}

void frmPassaggi::AggiornaContatori()
{
    const ContatoriPassaggi &c = Modello->Conteggio();
    lblRecord->setText(QStringLiteral("Record: %1").arg(c.record));
    lblChecksumErrati->setText(QStringLiteral("Checksum errati: %1").arg(c.checksumErrati));

    QStringList righe, suggerimento;
    // With a single numbering, gaps come from one sequence across all record types; otherwise
    // there is one line per record id, in the order perId yields them.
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
    // Only reachable in the per-id branch when perId has no entries; the single sequence always
    // yields a line.
    if (righe.isEmpty())
        righe << QStringLiteral("Progressivi - nessun record con progressivo");
    lblBuchi->setText(righe.join(u'\n'));
    // The tooltip repeats the same lines with up to 200 gap runs each, for when the label's 8 are
    // not enough.
    lblBuchi->setToolTip(suggerimento.join(u'\n'));
}

void frmPassaggi::EsportaCsv()
{
    const QString file = operatore_.FileDaSalvare(QStringLiteral("Esporta CSV"), QStringLiteral("passaggi.csv"),
                                                  QStringLiteral("File CSV (*.csv)"));
    // An empty name stops the export with no warning and nothing written.
    if (file.isEmpty())
        return;
    QString errore;
    if (!ScriviCsv(file, &errore))
        operatore_.MsgBox(QStringLiteral("Impossibile scrivere il file %1: %2").arg(QDir::toNativeSeparators(file), errore),
                          QString(), Icona::Avviso);
}

bool frmPassaggi::ScriviCsv(const QString &file, QString *errore) const
{
    // QSaveFile writes to a temporary file and changes the target only at commit, so a failure
    // leaves any existing file as it was.
    QSaveFile uscita(file);
    // Reads the error text before cancelWriting, which discards the temporary file.
    const auto fallito = [&] {
        if (errore)
            *errore = uscita.errorString();
        uscita.cancelWriting();
        return false;
    };
    if (!uscita.open(QIODevice::WriteOnly))
        return fallito();

    QString riga;
    QByteArray blocco;
    // Ends the row with CR LF and encodes it to UTF-8. The buffer is written only once it reaches
    // 65536 bytes, so large exports make few writes, and a short write reports failure.
    const auto chiudiRiga = [&]() -> bool {
        riga += QStringLiteral("\r\n");
        blocco += riga.toUtf8();
        riga.clear();
        if (blocco.size() < (1 << 16))
            return true;
        const bool scritto = uscita.write(blocco) == blocco.size();
        blocco.clear();
        return scritto;
    };
    for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
        if (c > 0)
            riga += u',';
        riga += CampoCsv(ModelloPassaggi::Intestazione(c));
    }
    if (!chiudiRiga())
        return fallito();
    // Rows of the proxy, not the model, so the export has the TXT filter and the sort order shown
    // in the table.
    const int righe = Filtro->rowCount();
    for (int r = 0; r < righe; ++r) {
        const DatiPassaggio &p = Filtro->Riga(r);
        for (int c = 0; c < ModelloPassaggi::NumeroColonne; ++c) {
            if (c > 0)
                riga += u',';
            riga += CampoCsv(ModelloPassaggi::TestoCsv(p, c));
        }
        if (!chiudiRiga())
            return fallito();
    }
    // The last partial buffer, under 65536 bytes, is still waiting here.
    if (!blocco.isEmpty() && uscita.write(blocco) != blocco.size())
        return fallito();
    // Commit replaces the target, and its own failure reason is passed back the same way.
    if (!uscita.commit()) {
        if (errore)
            *errore = uscita.errorString();
        return false;
    }
    return true;
}

void frmPassaggi::showEvent(QShowEvent *evento)
{
    // Refreshed on showing because Cambiato leaves the labels alone while hidden; the timer starts
    // here and stops in hideEvent, so a hidden window does no repainting.
    AggiornaContatori();
    aggiornamento_->start();
    QWidget::showEvent(evento);
}

void frmPassaggi::hideEvent(QHideEvent *evento)
{
    aggiornamento_->stop();
    QWidget::hideEvent(evento);
}
