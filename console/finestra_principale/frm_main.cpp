#include "frm_main.h"

#include "accessibilita.h"
#include "archivio.h"
#include "catalogo.h"
#include "codec.h"
#include "frm_about.h"
#include "frm_passaggi.h"
#include "frm_properties.h"
#include "impostazioni_salvate.h"
#include "invio.h"
#include "log.h"
#include "orologio.h"
#include "righe_schede.h"
#include "ricevuti.h"
#include "schermo.h"
#include "test_automatico.h"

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

namespace {

// txtScambio shows the newest lines only: beyond the limit it keeps the cut.
constexpr qsizetype kLimiteScambio = 24000;
constexpr qsizetype kTaglioScambio = 16000;

constexpr double kMassimo4Byte = 4294967296.0;
constexpr double kMassimo1Byte = 255.0;

const QColor kRosso(255, 0, 0);

const QString kTitoloRichiesta = QStringLiteral("Richiesta parametro");

}  // namespace

frmMain::frmMain(PortaSeriale &porta, Operatore &operatore, QWidget *genitore)
    : QMainWindow(genitore),
      Passaggi([this] { return new frmPassaggi(operatore_, this); }),
      porta_(porta),
      operatore_(operatore)
{
    CostruisciFinestra();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Tick);
    Timer1->start();

    // Every passing record reaches the passings window.
    connect(this, &frmMain::FrameDecodificato, this,
            [this](const QByteArray &frame, const QString &, qint64, qint64 istanteRiga) {
                Passaggi->Ricevi(frame, istanteRiga);
            });
    // A resend that a command 10 asked for is counted as such.  The window
    // is built by the first frame sent, not here: the main window shows
    // sooner without it.
    connect(this, &frmMain::FrameInviato, this, [this](const QByteArray &frame) { Passaggi->Modello->Inviato(frame); });

    Avvio();
}

// ---------------------------------------------------------------------------
// Start-up

void frmMain::Avvio()
{
    // The command buttons show only while the port is open.
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->hide();
    // One read takes every waiting byte.
    porta_.setInputLen(0);
    // The application title, also the caption of boxes without one.
    QCoreApplication::setApplicationName(kTitoloApplicazione);
    CancellaErrore();
    // A store that cannot be read is said once; its values then read as
    // missing, so the steps below keep the defaults.
    if (const QString avviso = AvvisoArchivioIlleggibile(); !avviso.isEmpty())
        operatore_.MsgBox(avviso, QString(), Icona::Avviso);
    // The stored port settings; a failure shown ends start-up.
    if (!ApplicaImpostazioniSalvate(porta_, Err, [this] { return MostraErrore(); }))
        return;
    IdDecoder = ChiediIdDecoder();
    RicezioneRx.BufferRx.clear();
    MsgInUscita.clear();
    EtichettaGriglia();
    RicezioneRx.MsgRx.clear();
    RicezioneRx.BufferRx.clear();
    // The hardware setup fields start at 0, their captions hidden.
    for (QLineEdit *campo : {SetUpH_4byte, SetUpH_1byte_01, SetUpH_1byte_02, SetUpH_1byte_03, SetUpH_1byte_04})
        campo->setText(QStringLiteral("0"));
    lblSingolibyte->hide();
    lbl4byte->hide();
}

QByteArray frmMain::ChiediIdDecoder()
{
    // Asked until an entry passes: not empty, its leading number neither 0,
    // nor above 250, nor negative (a negative number cannot be an id byte).
    for (;;) {
        const QString risposta = operatore_.InputBox(kTestoIdDecoder, kTitoloRichiesta, QStringLiteral("1"));
        if (risposta.isEmpty())
            continue;
        const double valore = NumeroIniziale(risposta);
        if (valore == 0 || valore > 250 || valore < 0)
            continue;
        return QByteArray(1, char(int(ArrotondaPari(valore))));
    }
}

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
    MSHFlexGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    MSHFlexGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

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
    if (!riuscito)
        Err = porta_.Errore();
}

bool frmMain::MostraErrore()
{
    if (!Err)
        return false;
    operatore_.MsgBox(*Err, QString(), Icona::Avviso);
    return true;
}

// ---------------------------------------------------------------------------
// The status bar

QString frmMain::RiassuntoPorta() const
{
    return QStringLiteral("Impostazioni: porta=COM%1 setting=%2 porta aperta=%3")
        .arg(porta_.CommPort())
        .arg(porta_.Settings(), porta_.PortOpen() ? QStringLiteral("True") : QStringLiteral("False"));
}

void frmMain::AggiornaStato()
{
    pannelli_.value(QStringLiteral("Tempo"))->setText(DataSistema() + QStringLiteral(" - ") + OraSistema());
    pannelli_.value(QStringLiteral("Status"))->setText(QStringLiteral("Stato: ") + statoPorta_);
    pannelli_.value(QStringLiteral("Settings"))->setText(RiassuntoPorta());
}

QString frmMain::TestoPannello(const QString &chiave) const
{
    const QLabel *pannello = pannelli_.value(chiave);
    return pannello ? pannello->text() : QString();
}

// ---------------------------------------------------------------------------
// Port, buttons, menus

void frmMain::ApriOChiudiPorta()
{
    ++portaInCambio_;
    const auto fineCambio = qScopeGuard([this] { --portaInCambio_; });
    CancellaErrore();
    // A port waiting for its device to come back counts as open: the
    // toggle closes it, which ends the attempts.
    RegistraErrore(porta_.setPortOpen(!(porta_.PortOpen() || porta_.InRiconnessione())));
    MostraErrore();
    statoPorta_.clear();
    const bool aperta = porta_.PortOpen();
    mnuOpen->setChecked(aperta);
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->setVisible(aperta);
    RegistraErrore(porta_.setDTREnable(false));
}

void frmMain::PulisciRicevuti()
{
    txtDatiRicevuti->clear();
    txtScambio->SetText(QString());
    txtComodo->clear();
}

void frmMain::PulisciInviati()
{
    txtDatiInviati->clear();
    txtComodo->clear();
}

void frmMain::PulisciTestAutomatico()
{
    txt_TA_Inviati->clear();
}

// ---------------------------------------------------------------------------
// Automatic test

void frmMain::AvviaTestAutomatico()
{
    testAutomatico_->Esegui();
}

void frmMain::FermaAFineCiclo()
{
    testAutomatico_->FermaAFineCiclo();
}

void frmMain::closeEvent(QCloseEvent *evento)
{
    SmaltisciRicezione();
    testAutomatico_->FinestraInChiusura();
    // Closing ends the program: let a screen reader's cache of the grid go
    // now, in one sweep, not cell by cell as the window is destroyed.
    SvuotaPerChiusura(MSHFlexGrid1);
    QMainWindow::closeEvent(evento);
}

frmMain::~frmMain()
{
    SvuotaPerChiusura(MSHFlexGrid1);
}

void frmMain::MostraProprieta()
{
    ++portaInCambio_;
    const auto fineCambio = qScopeGuard([this] { --portaInCambio_; });
    MostraFrmProperties(MSComm1(), Dialoghi(), [this](bool spunta) { mnuOpen->setChecked(spunta); },
                        this);
}

void frmMain::MostraAbout()
{
    MostraFrmAbout(Dialoghi(), this);
}

void frmMain::MostraPassaggi()
{
    Passaggi->Mostra();
}

// ---------------------------------------------------------------------------
// Finestra

void frmMain::PremettiRicevuti(const QString &testo)
{
    txtDatiRicevuti->Premetti(testo);
    PremettiScambio(testo);
}

void frmMain::PremettiScambio(const QString &testo)
{
    txtScambio->Premetti(testo);
    if (txtScambio->Len() > kLimiteScambio)
        txtScambio->Taglia(kTaglioScambio);
}

void frmMain::ImpostaInviati(const QString &testo)
{
    txtDatiInviati->SetText(testo);
}

void frmMain::DoEvents()
{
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

QString frmMain::TestoCampo(const QString &nome) const
{
    const auto *campo = findChild<QLineEdit *>(nome);
    return campo ? campo->text() : QString();
}

void frmMain::MostraEtichettaSetup(bool quattroByte)
{
    lbl4byte->setVisible(quattroByte);
    lblSingolibyte->setVisible(!quattroByte);
}

// ---------------------------------------------------------------------------
// Hardware setup fields

bool frmMain::ConvalidaCampo(QLineEdit *campo)
{
    const double massimo = campo == SetUpH_4byte ? kMassimo4Byte : kMassimo1Byte;
    const bool valido = CampoSetupValido(campo->text(), massimo);
    QPalette tavolozza = campo->palette();
    tavolozza.setColor(QPalette::Base, valido ? QApplication::palette().color(QPalette::Base) : kRosso);
    campo->setPalette(tavolozza);
    return valido;
}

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

bool frmMain::eventFilter(QObject *oggetto, QEvent *evento)
{
    if (evento->type() == QEvent::FocusOut && !rifocalizzando_) {
        auto *campo = qobject_cast<QLineEdit *>(oggetto);
        const Qt::FocusReason motivo = static_cast<QFocusEvent *>(evento)->reason();
        // Switching to another window or opening a menu is not leaving the field.
        if (campo && motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason &&
            !ConvalidaCampo(campo)) {
            // The focus is already on its way elsewhere: bring it back as
            // soon as that move is over.
            QTimer::singleShot(0, campo, [this, campo] {
                rifocalizzando_ = true;
                campo->setFocus(Qt::OtherFocusReason);
                rifocalizzando_ = false;
            });
        }
    }
    return QMainWindow::eventFilter(oggetto, evento);
}
