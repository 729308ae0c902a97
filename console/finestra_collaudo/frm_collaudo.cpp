/*
 * Runs the decoder test that Collaudo carries out and shows its progress, its steps, the commands
 * it excludes and the final report. The constructor builds a command row, status labels and three
 * tabs, then connects the buttons to start, stop and save. It also connects Collaudo's
 * PassoAggiornato signal to a row refresh and its Concluso signal to the final summary.
 * AggiornaPulsanti is called after every change of state, so the buttons match whether a test is
 * running, whether a stop was asked for and whether there are steps to save. Closing the window
 * stops a running test. Saving asks for a file through ChiediFileReport and writes the HTML
 * report.
 */
#include "frm_collaudo.h"

#include "accessibilita.h"
#include "rapporto_collaudo.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Column order of tblPassi; kColonne, last in the list, is the column count (5).
enum Colonna { kColNumero, kColPasso, kColEsito, kColLatenza, kColDettaglio, kColonne };

// Row background for each outcome; any outcome not listed, such as DaFare, is grey.
QColor ColoreEsito(EsitoPasso esito)
{
    switch (esito) {
    case EsitoPasso::Superato: return QColor(0xd8, 0xf0, 0xd8);
    case EsitoPasso::Fallito: return QColor(0xf8, 0xc8, 0xc8);
    case EsitoPasso::InCorso: return QColor(0xff, 0xf4, 0xc0);
    default: return QColor(0xee, 0xee, 0xee);
    }
}

}  // namespace

frmCollaudo::frmCollaudo(LineaDiInvio &principale, QWidget *genitore)
    : QWidget(genitore, Qt::Window), collaudo(principale), principale_(principale)
{
    setObjectName(QStringLiteral("frmCollaudo"));
    FinestraDiServizio(this);
    setWindowTitle(QStringLiteral("Collaudo decoder"));
    // Closing only hides the window; the object and its test results survive for the next showing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The three builders create every widget that the layout and the connections below use.
    auto *comandi = CostruisciComandi();
    CostruisciStato();
    CostruisciSchede();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(comandi);
    layout->addWidget(lblLimite);
    layout->addWidget(barAvanzamento);
    layout->addWidget(lblSintesi);
    layout->addWidget(tabCollaudo, 1);
    resize(980, 620);

    // Through the operator, as every dialog: what the program wires is what
    // a test that scripts the dialogs drives.
    ChiediFileReport = [&principale](const QString &proposto) {
        return principale.Dialoghi().FileDaSalvare(QStringLiteral("Salva report"), proposto,
                                                   QStringLiteral("Report HTML e PDF (*.html)"));
    };

    connect(cmdAvvia, &QPushButton::clicked, this, &frmCollaudo::AvviaCollaudo);
    connect(cmdFerma, &QPushButton::clicked, this, &frmCollaudo::FermaCollaudo);
    connect(cmdSalva, &QPushButton::clicked, this, &frmCollaudo::SalvaReport);
    // Collaudo reports each step by index, and AggiornaPasso redraws only that row.
    connect(&collaudo, &Collaudo::PassoAggiornato, this, &frmCollaudo::AggiornaPasso);
    connect(&collaudo, &Collaudo::Concluso, this, &frmCollaudo::Concluso);
    // Sets the initial state: only start is enabled, since no test is running and there are no
    // steps.
    AggiornaPulsanti();
}

QHBoxLayout *frmCollaudo::CostruisciComandi()
{
    cmdAvvia = new QPushButton(QStringLiteral("Avvia collaudo"));
    cmdAvvia->setObjectName(QStringLiteral("cmdAvvia"));
    cmdFerma = new QPushButton(QStringLiteral("Stop"));
    cmdFerma->setObjectName(QStringLiteral("cmdFerma"));
    cmdSalva = new QPushButton(QStringLiteral("Salva report..."));
    cmdSalva->setObjectName(QStringLiteral("cmdSalva"));
    spnAscolto = new QSpinBox;
    spnAscolto->setObjectName(QStringLiteral("spnAscolto"));
    // Range from 2 to 600 seconds; ascoltoMs is in milliseconds and the division drops any
    // remainder, e.g. 4500 shows 4.
    spnAscolto->setRange(2, 600);
    spnAscolto->setValue(collaudo.parametri.ascoltoMs / 1000);
    spnAscolto->setSuffix(QStringLiteral(" s"));
    auto *lblAscolto = new QLabel(QStringLiteral("Ascolto passaggi:"));
    lblAscolto->setBuddy(spnAscolto);

    auto *comandi = new QHBoxLayout;
    comandi->addWidget(cmdAvvia);
    comandi->addWidget(cmdFerma);
    comandi->addSpacing(16);
    comandi->addWidget(lblAscolto);
    comandi->addWidget(spnAscolto);
    comandi->addStretch(1);
    comandi->addWidget(cmdSalva);
    return comandi;
}

void frmCollaudo::CostruisciStato()
{
    // The limit is written into the text once, when the window is built.
    lblLimite = new QLabel(
        QStringLiteral("Limite di risposta: %1 ms dalla scrittura della richiesta all'arrivo dell'ultimo byte "
                       "della risposta (orologio della porta). Decoder id e porta: quelli della finestra principale.")
            .arg(collaudo.parametri.limiteMs));
    lblLimite->setObjectName(QStringLiteral("lblLimite"));
    lblLimite->setWordWrap(true);

    barAvanzamento = new QProgressBar;
    barAvanzamento->setObjectName(QStringLiteral("barAvanzamento"));
    barAvanzamento->setAccessibleName(QStringLiteral("Avanzamento del collaudo"));
    barAvanzamento->setValue(0);
    lblSintesi = new QLabel(QStringLiteral("Collaudo non ancora eseguito"));
    lblSintesi->setObjectName(QStringLiteral("lblSintesi"));
    QFont grassetto = lblSintesi->font();
    grassetto.setBold(true);
    // The summary label is shown bold at 1.2 times the normal size.
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.2);
    lblSintesi->setFont(grassetto);
}

void frmCollaudo::CostruisciPassi()
{
    // Starts with no rows; AvviaCollaudo sets one row for each step.
    tblPassi = new QTableWidget(0, kColonne);
    tblPassi->setObjectName(QStringLiteral("tblPassi"));
    tblPassi->setAccessibleName(QStringLiteral("Passi del collaudo"));
    tblPassi->setHorizontalHeaderLabels({QStringLiteral("N."), QStringLiteral("Passo"), QStringLiteral("Esito"),
                                         QStringLiteral("Latenza (ms)"), QStringLiteral("Motivo / risposta decodificata")});
    tblPassi->verticalHeader()->hide();
    tblPassi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPassi->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPassi->setWordWrap(false);
    // The first four columns fit their content, and the detail column takes the remaining width.
    tblPassi->horizontalHeader()->setSectionResizeMode(kColNumero, QHeaderView::ResizeToContents);
    tblPassi->horizontalHeader()->setSectionResizeMode(kColPasso, QHeaderView::ResizeToContents);
    tblPassi->horizontalHeader()->setSectionResizeMode(kColEsito, QHeaderView::ResizeToContents);
    tblPassi->horizontalHeader()->setSectionResizeMode(kColLatenza, QHeaderView::ResizeToContents);
    tblPassi->horizontalHeader()->setStretchLastSection(true);
}

void frmCollaudo::CostruisciEsclusi()
{
    txtEsclusi = new QPlainTextEdit;
    txtEsclusi->setObjectName(QStringLiteral("txtEsclusi"));
    txtEsclusi->setAccessibleName(QStringLiteral("Comandi esclusi"));
    txtEsclusi->setReadOnly(true);
    QStringList esclusi{QStringLiteral("Il collaudo non invia mai questi comandi:"), QString()};
    // One line per excluded command, as "name: reason".
    for (const ComandoEscluso &e : ComandiEsclusi())
        esclusi << QStringLiteral("%1: %2").arg(e.nome, e.motivo);
    esclusi << QString()
            << QStringLiteral("Il cronometraggio (16 e 17) è avviato e fermato dal collaudo solo se non era già in corso.");
    txtEsclusi->setPlainText(esclusi.join(QLatin1Char('\n')));
}

void frmCollaudo::CostruisciSchede()
{
    CostruisciPassi();
    CostruisciEsclusi();
    txtReport = new QTextBrowser;
    txtReport->setObjectName(QStringLiteral("txtReport"));
    txtReport->setAccessibleName(QStringLiteral("Report"));

    tabCollaudo = new QTabWidget;
    tabCollaudo->setObjectName(QStringLiteral("tabCollaudo"));
    tabCollaudo->addTab(tblPassi, QStringLiteral("Passi"));
    tabCollaudo->addTab(txtEsclusi, QStringLiteral("Comandi esclusi"));
    tabCollaudo->addTab(txtReport, QStringLiteral("Report"));
}

void frmCollaudo::AggiornaPulsanti()
{
    // Stop is enabled only while a test runs and no stop has been asked for yet; saving needs a
    // finished run with at least one step.
    const bool inCorso = collaudo.InCorso();
    cmdAvvia->setEnabled(!inCorso);
    cmdFerma->setEnabled(inCorso && collaudo.fermata == Collaudo::Fermata::Nessuna);
    cmdSalva->setEnabled(!inCorso && !collaudo.Passi().isEmpty());
    spnAscolto->setEnabled(!inCorso);
}

void frmCollaudo::AvviaCollaudo()
{
    if (collaudo.InCorso())
        return;
    // Seconds are turned into milliseconds before Avvia, so the run uses the value in the spin
    // box.
    collaudo.parametri.ascoltoMs = spnAscolto->value() * 1000;
    QString motivo;
    // On refusal the reason is shown and the table and labels keep the previous run.
    if (!collaudo.Avvia(&motivo)) {
        principale_.Dialoghi().MsgBox(motivo, QString(), Icona::Avviso);
        return;
    }
    txtReport->clear();
    tabCollaudo->setCurrentWidget(tblPassi);
    lblSintesi->setText(QStringLiteral("Collaudo in corso..."));
    // The progress maximum is the number of steps, and each finished step adds one.
    barAvanzamento->setRange(0, int(collaudo.Passi().size()));
    barAvanzamento->setValue(0);
    tblPassi->setRowCount(int(collaudo.Passi().size()));
    // Every row is drawn at once, so every step is listed before it runs.
    for (int i = 0; i < collaudo.Passi().size(); ++i)
        AggiornaPasso(i);
    AggiornaPulsanti();
}

void frmCollaudo::FermaCollaudo()
{
    Ferma(Collaudo::Fermata::Stop);
}

void frmCollaudo::Ferma(Collaudo::Fermata come)
{
    // The test may stay running after the stop request while it puts the decoder back, and the
    // label says so.
    collaudo.Ferma(come);
    if (collaudo.InCorso())
        lblSintesi->setText(QStringLiteral("Collaudo in chiusura: si rimette il decoder com'era..."));
    AggiornaPulsanti();
}

void frmCollaudo::closeEvent(QCloseEvent *evento)
{
    // A running test is stopped before the window hides; FinestraChiusa tells the test why.
    Ferma(Collaudo::Fermata::FinestraChiusa);
    QWidget::closeEvent(evento);
}

void frmCollaudo::AggiornaPasso(int indice)
{
    // Indexes outside the steps or outside the current rows are ignored, e.g. a signal that
    // arrives before AvviaCollaudo set the row count.
    if (indice < 0 || indice >= collaudo.Passi().size() || indice >= tblPassi->rowCount())
        return;
    const PassoCollaudo &p = collaudo.Passi()[indice];
    // Reason and decoded line are joined only when both exist; otherwise whichever one is present
    // is shown.
    const QString dettaglio = p.motivo.isEmpty() ? p.riga
                              : p.riga.isEmpty() ? p.motivo
                                                 : p.motivo + QStringLiteral("  —  ") + p.riga;
    const QStringList celle{QString::number(indice + 1), p.nome, TestoEsito(p.esito),
                            p.latenzaMs < 0 ? QString() : QString::number(p.latenzaMs, 'f', 1), dettaglio};
    for (int c = 0; c < kColonne; ++c) {
        // Each update builds new items for the whole row, replacing the previous ones.
        auto *cella = new QTableWidgetItem(celle[c]);
        cella->setBackground(ColoreEsito(p.esito));
        if (c == kColLatenza || c == kColNumero)
            cella->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == kColDettaglio)
            cella->setToolTip(dettaglio);
        tblPassi->setItem(indice, c, cella);
    }
    // A step counts as done once it is neither DaFare nor InCorso, so the bar shows finished steps
    // whatever their outcome.
    int fatti = 0;
    for (const PassoCollaudo &q : collaudo.Passi())
        if (q.esito != EsitoPasso::DaFare && q.esito != EsitoPasso::InCorso)
            ++fatti;
    barAvanzamento->setValue(fatti);
    // Keeps the running step in view.
    if (p.esito == EsitoPasso::InCorso)
        tblPassi->scrollToItem(tblPassi->item(indice, 0));
}

void frmCollaudo::Concluso()
{
    // At the end the bar is filled, even if a stop left steps undone.
    barAvanzamento->setValue(barAvanzamento->maximum());
    lblSintesi->setText(QStringLiteral("Esito: ") + SintesiCollaudo(collaudo));
    QPalette tavolozza = lblSintesi->palette();
    // The summary text takes the colour given by ColoreSintesi.
    tavolozza.setColor(QPalette::WindowText, QColor(ColoreSintesi(collaudo)));
    lblSintesi->setPalette(tavolozza);
    txtReport->setHtml(HtmlRapporto(collaudo));
    // The first failure in sight, else the top of the table.
    int primo = 0;
    // The scan stops at the first failed step; with none, row 0 is used.
    for (int i = 0; i < collaudo.Passi().size(); ++i)
        if (collaudo.Passi()[i].esito == EsitoPasso::Fallito) {
            primo = i;
            break;
        }
    // item is null when the table has no rows, and then nothing scrolls.
    if (QTableWidgetItem *cella = tblPassi->item(primo, 0))
        tblPassi->scrollToItem(cella, QAbstractItemView::PositionAtCenter);
    AggiornaPulsanti();
}

void frmCollaudo::SalvaReport()
{
    // The save button is also disabled in these cases; the check still guards a direct call.
    if (collaudo.InCorso() || collaudo.Passi().isEmpty())
        return;
    // The suggested file is in the home directory, named by NomeRapporto with ".html".
    const QString proposto = QDir::home().filePath(NomeRapporto(collaudo) + QStringLiteral(".html"));
    const QString scelto = ChiediFileReport(proposto);
    // An empty name means the choice was cancelled.
    if (scelto.isEmpty())
        return;
    QString errore;
    QStringList salvati;
    if (!SalvaRapporto(HtmlRapporto(collaudo), scelto, &errore, &salvati)) {
        principale_.Dialoghi().MsgBox(errore, QString(), Icona::Avviso);
        return;
    }
    // Shows the first two saved paths; value gives an empty string for any missing one.
    principale_.Dialoghi().MsgBox(QStringLiteral("Report salvato in:\n%1\n%2").arg(salvati.value(0), salvati.value(1)),
                                  QString(), Icona::Informazione);
}
