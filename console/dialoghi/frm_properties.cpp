/*
 * Builds and runs the modal dialog that edits the serial port's number, device, line settings,
 * flow control, echo and automatic reconnection. The constructor builds a single tab of controls
 * and lists the system's serial devices. LoadPropertySettings then fills the lists and selects the
 * values read back from the port. The radio buttons keep their latest choice in FlowChoice and
 * EchoChoice, and cmdOK_Click reads both later. cmdOK_Click moves or reopens the port when its
 * number or device changed, applies the settings and flow control, then stores each value and
 * accepts only when every step succeeded; any failure shows a warning and leaves the dialog open.
 */
#include "frm_properties.h"

#include "dispositivo_porta.h"
#include "archivio.h"
#include "impostazioni_salvate.h"
#include "schermo.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Store section whose "Com<N>" keys hold the device of each port number; VoceSalvata snapshots and
// restores entries here.
const QString kSezionePorte = QStringLiteral("Ports");

// Entries of cboSpeed; LoadPropertySettings selects by exact text, so a stored speed missing from
// this list leaves the combo with no selection (index -1).
const QStringList kVelocita = {
    QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),
    QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
    QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),
    QStringLiteral("28800"), QStringLiteral("38400"), QStringLiteral("56000"),
    QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("128000"),
    QStringLiteral("256000")};
// Entries of cboDataBits, matched by exact text against the data-bits field of the settings
// string.
const QStringList kBitDati = {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                              QStringLiteral("7"), QStringLiteral("8")};
// cmdOK_Click writes only the first character of the chosen entry into the settings string, so
// this order must stay aligned with kLettereParita for a value to be reselected on load.
const QStringList kParita = {QStringLiteral("Even"), QStringLiteral("Odd"),
                             QStringLiteral("Nessuna"), QStringLiteral("Mark"),
                             QStringLiteral("Space")};
// The letters that select the cboParity entries, in the same order.
const QString kLettereParita = QStringLiteral("eonms");
// Stop-bit entries use a decimal comma; StopBitDaVoce turns them into the form the settings string
// carries.
const QStringList kBitStop = {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")};

// Store key of a port number's device, e.g. 3 gives "Com3".
QString ChiaveDispositivo(int numero)
{
    return QStringLiteral("Com") + QString::number(numero);
}

// The stop-bits entry "1,5" goes into the settings string as 1.5.
QString StopBitDaVoce(const QString &voce)
{
    // Works on a copy, leaving the argument untouched: "1,5" gives "1.5", while "1" and "2" pass
    // through unchanged.
    return QString(voce).replace(u',', u'.');
}

// A non-editable combo, so only listed values can be chosen; the objectName lets the control be
// found by name.
QComboBox *NuovaLista(const QString &nome, QWidget *genitore)
{
    auto *lista = new QComboBox(genitore);
    lista->setObjectName(nome);
    lista->setEditable(false);
    return lista;
}

QLabel *NuovaEtichetta(const QString &nome, const QString &testo, QWidget *genitore)
{
    auto *etichetta = new QLabel(testo, genitore);
    etichetta->setObjectName(nome);
    return etichetta;
}

QGroupBox *NuovoGruppo(const QString &nome, const QString &titolo, QWidget *genitore)
{
    auto *gruppo = new QGroupBox(titolo, genitore);
    gruppo->setObjectName(nome);
    return gruppo;
}

// Remembers one entry of the store and puts it back as it was.
class VoceSalvata {
public:
    // Existence and value are captured here, so the object must be built before the entry is
    // overwritten or there is nothing left to restore.
    VoceSalvata(const QString &sezione, const QString &chiave)
        : sezione_(sezione), chiave_(chiave), esisteva_(EsisteImpostazione(sezione, chiave)),
          valore_(LeggiImpostazione(sezione, chiave))
    {
    }
    // An entry that did not exist before is deleted rather than written back empty, so an absent
    // key stays absent.
    void Ripristina() const
    {
        if (esisteva_)
            ScriviImpostazione(sezione_, chiave_, valore_);
        else
            CancellaImpostazione(sezione_, chiave_);
    }

private:
    QString sezione_, chiave_;
    bool esisteva_;
    QString valore_;
};

} // namespace

// Takes the port and the dialog operator by reference, so both must outlive the dialog;
// impostaSpuntaOpen_ is called only when OK closed the port.
frmProperties::frmProperties(PortaSeriale &porta, Operatore &dialoghi,
                             std::function<void(bool)> impostaSpuntaOpen, QWidget *parent)
    : QDialog(parent), porta_(porta), dialoghi_(dialoghi),
      impostaSpuntaOpen_(std::move(impostaSpuntaOpen))
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("Proprietà porta di comunicazione"));
    // A title bar with only a close button, and a fixed-size hint on Windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    // CostruisciScheda must run before CostruisciPulsanti and the layout below, which use
    // tabSettings and the controls it creates.
    CostruisciScheda();
    auto *rigaPulsanti = CostruisciPulsanti();

    auto *colonna = new QVBoxLayout(this);
    colonna->addWidget(tabSettings);
    colonna->addLayout(rigaPulsanti);
    // SetFixedSize keeps the window at the layout's size hint, so it cannot be resized.
    colonna->setSizeConstraint(QLayout::SetFixedSize);

    // The device list is filled before LoadPropertySettings, so the stored device text that
    // AggiornaDispositivo writes afterwards replaces whatever item the fill left in the edit line.
    ElencaDispositivi();
    // Connected before LoadPropertySettings fills cboPort, so every change of the number,
    // including those made while filling and selecting, rewrites the device field with the device
    // of that number.
    connect(cboPort, &QComboBox::currentIndexChanged, this, [this] { AggiornaDispositivo(); });

    LoadPropertySettings();

    // The size is fixed only after LoadPropertySettings, so the filled lists count toward it.
    adjustSize();
    setFixedSize(size());
    CentraSulloSchermo(this);
}

void frmProperties::CostruisciScheda()
{
    tabSettings = new QTabWidget(this);
    tabSettings->setObjectName(QStringLiteral("tabSettings"));
    // The borderless group that holds every control fills the client area
    // of the one tab.
    fraSettings = new QWidget;
    fraSettings->setObjectName(QStringLiteral("fraSettings"));
    tabSettings->addTab(fraSettings, QStringLiteral("Proprietà"));

    // The port row spans both grid columns; the groups are laid out in pairs beneath it.
    auto *rigaPorta = CostruisciPorta();
    CostruisciVelocita();
    CostruisciConnessione();
    CostruisciEco();
    CostruisciFlusso();

    // Rows: 0 port and device, 1 speed and echo, 2 connection and flow control, 3 the reconnection
    // box; stretch on column 0 and row 4 takes up the extra space.
    auto *griglia = new QGridLayout(fraSettings);
    griglia->addLayout(rigaPorta, 0, 0, 1, 2);
    griglia->addWidget(Frame1, 1, 0);
    griglia->addWidget(Frame7, 1, 1);
    griglia->addWidget(fraConnection, 2, 0);
    griglia->addWidget(Frame5, 2, 1);
    chkRiconnessione = new QCheckBox(QStringLiteral("Riconnessione automatica"), fraSettings);
    chkRiconnessione->setObjectName(QStringLiteral("chkRiconnessione"));
    chkRiconnessione->setToolTip(QStringLiteral(
        "Se il dispositivo della porta aperta scompare, la console riprova ad aprirlo da sola "
        "e la ricezione riprende quando torna"));
    griglia->addWidget(chkRiconnessione, 3, 0, 1, 2);
    griglia->setColumnStretch(0, 1);
    griglia->setRowStretch(4, 1);
}

QHBoxLayout *frmProperties::CostruisciPorta()
{
    Label1 = NuovaEtichetta(QStringLiteral("Label1"), QStringLiteral("Porta:"), fraSettings);
    cboPort = NuovaLista(QStringLiteral("cboPort"), fraSettings);
    cboDevice = new QComboBox(fraSettings);
    cboDevice->setObjectName(QStringLiteral("cboDevice"));
    cboDevice->setEditable(true);
    cboDevice->setInsertPolicy(QComboBox::NoInsert);
    cboDevice->setCompleter(nullptr);
    cboDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The field stays at least 14 characters wide, whatever the length of the listed entries.
    cboDevice->setMinimumContentsLength(14);
    cboDevice->setToolTip(QStringLiteral(
        "Dispositivo seriale usato dalla porta scelta, oppure una linea in rete: "
        "tcp://HOST:PORTA (i byte così come sono: velocità, parità, bit, controllo di flusso "
        "e DTR restano nel programma e non arrivano alla linea) o rfc2217://HOST:PORTA "
        "(impostazioni e DTR arrivano al server seriale)"));
    Label1->setBuddy(cboPort);

    auto *rigaPorta = new QHBoxLayout;
    rigaPorta->addWidget(Label1);
    rigaPorta->addWidget(cboPort);
    rigaPorta->addWidget(cboDevice, 1);
    return rigaPorta;
}

void frmProperties::CostruisciVelocita()
{
    Frame1 = NuovoGruppo(QStringLiteral("Frame1"), QStringLiteral("Velocità massima"), fraSettings);
    cboSpeed = NuovaLista(QStringLiteral("cboSpeed"), Frame1);
    (new QVBoxLayout(Frame1))->addWidget(cboSpeed);
}

void frmProperties::CostruisciConnessione()
{
    fraConnection = NuovoGruppo(QStringLiteral("fraConnection"),
                                QStringLiteral("Impostazioni connessione"), fraSettings);
    Label3 = NuovaEtichetta(QStringLiteral("Label3"), QStringLiteral("Bit di dati:"), fraConnection);
    cboDataBits = NuovaLista(QStringLiteral("cboDataBits"), fraConnection);
    Label4 = NuovaEtichetta(QStringLiteral("Label4"), QStringLiteral("Parità:"), fraConnection);
    cboParity = NuovaLista(QStringLiteral("cboParity"), fraConnection);
    Label5 = NuovaEtichetta(QStringLiteral("Label5"), QStringLiteral("Bit di stop:"), fraConnection);
    cboStopBits = NuovaLista(QStringLiteral("cboStopBits"), fraConnection);
    auto *grigliaConnessione = new QGridLayout(fraConnection);
    grigliaConnessione->addWidget(Label3, 0, 0);
    grigliaConnessione->addWidget(cboDataBits, 0, 1);
    grigliaConnessione->addWidget(Label4, 1, 0);
    grigliaConnessione->addWidget(cboParity, 1, 1);
    grigliaConnessione->addWidget(Label5, 2, 0);
    grigliaConnessione->addWidget(cboStopBits, 2, 1);
    grigliaConnessione->setColumnStretch(1, 1);
    Label3->setBuddy(cboDataBits);
    Label4->setBuddy(cboParity);
    Label5->setBuddy(cboStopBits);
}

void frmProperties::CostruisciEco()
{
    Frame7 = NuovoGruppo(QStringLiteral("Frame7"), QStringLiteral("&Eco"), fraSettings);
    auto *colonnaEco = new QVBoxLayout(Frame7);
    const QStringList titoliEco = {QStringLiteral("Off"), QStringLiteral("On")};
    // Button index 1 is "On". toggled fires for the button being cleared as well, so only the
    // newly checked one reaches optEcho_Click.
    for (int i = 0; i < 2; ++i) {
        optEcho[i] = new QRadioButton(titoliEco[i], Frame7);
        optEcho[i]->setObjectName(QStringLiteral("optEcho(%1)").arg(i));
        colonnaEco->addWidget(optEcho[i]);
        connect(optEcho[i], &QRadioButton::toggled, this, [this, i](bool scelto) {
            if (scelto)
                optEcho_Click(i);
        });
    }
}

void frmProperties::CostruisciFlusso()
{
    Frame5 = NuovoGruppo(QStringLiteral("Frame5"), QStringLiteral("&Controllo di flusso"), fraSettings);
    auto *colonnaFlusso = new QVBoxLayout(Frame5);
    const QStringList titoliFlusso = {QStringLiteral("Nessuno"), QStringLiteral("Xon/Xoff"),
                                      QStringLiteral("RTS"), QStringLiteral("Xon/RTS")};
    // The button index is the handshaking code given to optFlow_Click, so the order of
    // titoliFlusso must follow codes 0 to 3.
    for (int i = 0; i < 4; ++i) {
        optFlow[i] = new QRadioButton(titoliFlusso[i], Frame5);
        optFlow[i]->setObjectName(QStringLiteral("optFlow(%1)").arg(i));
        colonnaFlusso->addWidget(optFlow[i]);
        connect(optFlow[i], &QRadioButton::toggled, this, [this, i](bool scelto) {
            if (scelto)
                optFlow_Click(i);
        });
    }
}

QHBoxLayout *frmProperties::CostruisciPulsanti()
{
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // OK is the default button, so Enter presses it; Annulla never becomes the default through
    // focus.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Annulla"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmProperties::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProperties::cmdCancel_Click);

    auto *rigaPulsanti = new QHBoxLayout;
    rigaPulsanti->addStretch(1);
    rigaPulsanti->addWidget(cmdOK);
    rigaPulsanti->addWidget(cmdCancel);
    return rigaPulsanti;
}

void frmProperties::ElencaDispositivi()
{
    // Connected before the list is filled, so each added device widens the popup to fit the
    // longest entry so far.
    connect(cboDevice->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { AllargaElencoDispositivi(); });

    // The devices that the system reports, with what they are and who made
    // them; the edit line keeps only the path.
    const auto dispositivi = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : dispositivi) {
        QStringList dettagli;
        if (!info.description().isEmpty())
            dettagli << info.description();
        if (!info.manufacturer().isEmpty())
            dettagli << info.manufacturer();
        QString voce = info.systemLocation();
        if (!dettagli.isEmpty())
            voce += QStringLiteral(" — ") + dettagli.join(QStringLiteral(", "));
        // The shown text carries the description, while the item data keeps the bare path that
        // DispositivoScelto returns.
        cboDevice->addItem(voce, info.systemLocation());
        // The tooltip shows the full text, which the field may cut short.
        cboDevice->setItemData(cboDevice->count() - 1, voce, Qt::ToolTipRole);
    }
    // Choosing an entry from the list puts its bare path in the edit line, e.g. "/dev/ttyS0 —
    // description" becomes "/dev/ttyS0".
    connect(cboDevice, &QComboBox::activated, this, [this](int indice) {
        const QString percorso = cboDevice->itemData(indice).toString();
        if (!percorso.isEmpty())
            cboDevice->setEditText(percorso);
    });
}

void frmProperties::LoadPropertySettings()
{
    // Sixteen numbers, Com1 to Com16, so the index of number N is N - 1.
    for (int numero = 1; numero <= 16; ++numero)
        cboPort->addItem(QStringLiteral("Com") + QString::number(numero));
    cboSpeed->addItems(kVelocita);
    cboDataBits->addItems(kBitDati);
    cboParity->addItems(kParita);
    cboStopBits->addItems(kBitStop);

    // Splits the port's settings string into its speed, parity, data-bit and stop-bit fields.
    const CampiImpostazioni campi = ScomponiImpostazioni(porta_.Settings());
    cboSpeed->setCurrentIndex(kVelocita.indexOf(campi.velocita));
    // An empty parity is mapped to -1 before the search, because indexOf of an empty string
    // returns 0 and would select "Even".
    const qsizetype lettera = campi.parita.isEmpty() ? -1 : kLettereParita.indexOf(campi.parita);
    cboParity->setCurrentIndex(int(lettera));
    cboDataBits->setCurrentIndex(kBitDati.indexOf(campi.datiBit));
    // Each entry is normalised before the comparison: a stored "1.5" matches "1,5" at index 1; no
    // match leaves the combo with no selection.
    int stop = -1;
    for (int i = 0; i < kBitStop.size(); ++i)
        if (StopBitDaVoce(kBitStop[i]) == campi.stopBit)
            stop = i;
    cboStopBits->setCurrentIndex(stop);

    const int numero = porta_.CommPort();
    // A number outside 1 to 16 leaves no number selected; AggiornaDispositivo and cmdOK_Click then
    // fall back on the port's own number.
    cboPort->setCurrentIndex(numero >= 1 && numero <= cboPort->count() ? numero - 1 : -1);
    AggiornaDispositivo();

    const int codice = porta_.Handshaking();
    // A code outside 0 to 3 checks no flow button, and FlowChoice keeps its current value (0 when
    // the dialog opens).
    if (codice >= 0 && codice < int(optFlow.size()))
        optFlow[codice]->setChecked(true);

    // The echo choice opens on "Off" every time.
    optEcho[0]->setChecked(true);
    // Called explicitly because no toggled signal fires when the button was already checked, and
    // EchoChoice must still be set.
    optEcho_Click(0);

    chkRiconnessione->setChecked(porta_.Riconnessione());
}

void frmProperties::optFlow_Click(int indice)
{
    // Stored as the code that cmdOK_Click hands to setHandshaking.
    FlowChoice = qint16(indice);
}

void frmProperties::optEcho_Click(int indice)
{
    // Index 1 means echo on, any other index off.
    EchoChoice = indice == 1;
}

void frmProperties::AllargaElencoDispositivi()
{
    // The open list is as wide as its longest entry, not cut to the field.
    int larghezza = 0;
    // Width of the widest item text, measured in the combo's own font.
    for (int i = 0; i < cboDevice->count(); ++i)
        larghezza = std::max(larghezza, cboDevice->fontMetrics().horizontalAdvance(cboDevice->itemText(i)));
    // Adds four frame widths and 16 pixels of margin: a 300-pixel entry with a 1-pixel frame gives
    // a popup at least 320 pixels wide.
    cboDevice->view()->setMinimumWidth(larghezza + 4 * cboDevice->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 16);
}

void frmProperties::AggiornaDispositivo()
{
    const int indice = cboPort->currentIndex();
    // With no number selected, the port's own number is used.
    const int numero = indice >= 0 ? indice + 1 : porta_.CommPort();
    // Shows the device recorded for that number, replacing whatever was typed.
    cboDevice->setEditText(DispositivoPorta(numero));
}

QString frmProperties::DispositivoScelto() const
{
    // The edit line may hold either a listed entry's full display text or text the operator typed.
    const QString testo = cboDevice->currentText();
    const int voce = cboDevice->findText(testo, Qt::MatchExactly);
    if (voce >= 0) {
        const QString percorso = cboDevice->itemData(voce).toString();
        if (!percorso.isEmpty())
            return percorso;
    }
    return testo.trimmed();
}

void frmProperties::cmdOK_Click()
{
    // Captured now, before any call below that could change the state of the echo choice.
    const bool eco = EchoChoice;
    const int vecchia = porta_.CommPort();
    // No number selected keeps the current number, so only the device can change.
    const int nuova = cboPort->currentIndex() >= 0 ? cboPort->currentIndex() + 1 : vecchia;

    // The device of the chosen number: an empty line leaves it as it is.
    const QString dispositivo = DispositivoScelto();
    // A device counts as new only if the field is not empty and it differs from what is already
    // recorded for the target number.
    const bool nuovoDispositivo = !dispositivo.isEmpty() && dispositivo != DispositivoPorta(nuova);
    bool dispositivoScritto = false;

    // A new number, or a new device under an open port: the port moves, and
    // an open port is closed and opened again on the new line.
    if (nuova != vecchia || (nuovoDispositivo && porta_.PortOpen())) {
        // fallito collects every failure of this block; chiusa records that this block closed the
        // port, so it is reopened.
        bool fallito = false;
        bool chiusa = false;
        // chiusa is set only when the port was open and the close succeeded; a failed close skips
        // the reopen.
        if (porta_.PortOpen()) {
            if (porta_.setPortOpen(false))
                chiusa = true;
            else
                fallito = true;
        }
        // The number is set only when it changed; setting it on an open port is avoided by the
        // close above.
        if (nuova != vecchia && !porta_.setCommPort(nuova))
            fallito = true;
        // Snapshot of the target number's device entry, taken before any write, so a failed reopen
        // can restore it.
        const VoceSalvata dispositivoPrima(kSezionePorte, ChiaveDispositivo(nuova));
        QString avvisoArchivio;
        // A port that was not open stays closed, and its new device is written further down
        // instead of here.
        if (!fallito && chiusa) {
            // The reopening looks the device up in the store: it must be
            // there first.
            if (nuovoDispositivo) {
                avvisoArchivio = ScriviImpostazione(kSezionePorte, ChiaveDispositivo(nuova), dispositivo);
                // Success is read from an empty warning; a failed write skips the reopen and is
                // reported with the store's own text.
                dispositivoScritto = avvisoArchivio.isEmpty();
                fallito = !dispositivoScritto;
            }
            // Reopening reads the device just written to the store.
            if (!fallito && !porta_.setPortOpen(true))
                fallito = true;
        }
        // A port closed here is shown as it now is, reopened or not.
        if (chiusa)
            impostaSpuntaOpen_(porta_.PortOpen());
        // The store's warning is preferred over the port's error. The old number is put back, the
        // device entry is restored only if it was written here, and the dialog stays open.
        if (fallito) {
            dialoghi_.MsgBox(avvisoArchivio.isEmpty() ? porta_.Errore() : avvisoArchivio, QString(),
                             Icona::Avviso);
            porta_.setCommPort(vecchia);
            if (dispositivoScritto)
                dispositivoPrima.Ripristina();
            return;
        }
    }

    // Builds the settings string in speed, parity, data-bits, stop-bits order: "9600", "Nessuna",
    // "8", "1,5" gives "9600,N,8,1.5".
    const QString impostazioni = cboSpeed->currentText().trimmed() + u','
                                 + cboParity->currentText().left(1) + u','
                                 + cboDataBits->currentText().trimmed() + u','
                                 + StopBitDaVoce(cboStopBits->currentText().trimmed());
    // On refusal the dialog stays open, but a number or device change applied above remains in
    // effect.
    if (!porta_.setSettings(impostazioni)) {
        dialoghi_.MsgBox(porta_.Errore(), QString(), Icona::Avviso);
        return;
    }
    // FlowChoice comes from the last optFlow button checked.
    if (!porta_.setHandshaking(FlowChoice)) {
        dialoghi_.MsgBox(porta_.Errore(), QString(), Icona::Avviso);
        return;
    }
    const bool riconnessione = chkRiconnessione->isChecked();
    // The reconnection choice is applied to the port without a check, since its setter returns
    // nothing.
    porta_.setRiconnessione(riconnessione);

    // A store that cannot be written is said, and the dialog stays open
    // for another try.
    const auto scrivi = [this](const QString &sezione, const QString &chiave, const QString &valore) {
        // An empty warning means the write succeeded.
        const QString avviso = ScriviImpostazione(sezione, chiave, valore);
        if (!avviso.isEmpty())
            dialoghi_.MsgBox(avviso, QString(), Icona::Avviso);
        return avviso.isEmpty();
    };
    // The values stored are read back from the port, so they are what it accepted. || stops at the
    // first failed write, leaving the later keys as they were.
    if (!scrivi(kSezioneProprieta, kChiaveSettings, porta_.Settings())
        || !scrivi(kSezioneProprieta, kChiaveCommPort, QString::number(porta_.CommPort()))
        || !scrivi(kSezioneProprieta, kChiaveHandshaking, QString::number(porta_.Handshaking()))
        || !scrivi(kSezioneProprieta, QStringLiteral("Echo"), eco ? QStringLiteral("True") : QStringLiteral("False"))
        || !scrivi(kSezioneProprieta, kChiaveRiconnessione, riconnessione ? QStringLiteral("True") : QStringLiteral("False")))
        return;
    // The device is written here only when no reopen wrote it, which means the port was closed or
    // the number stayed the same.
    if (nuovoDispositivo && !dispositivoScritto
        && !scrivi(kSezionePorte, ChiaveDispositivo(nuova), dispositivo))
        return;

    // Reached only when every change was applied and stored.
    accept();
}

void frmProperties::cmdCancel_Click()
{
    // Closes the dialog without touching the port or the store; only OK applies changes.
    reject();
}

void MostraFrmProperties(PortaSeriale &porta, Operatore &dialoghi,
                         std::function<void(bool)> impostaSpuntaOpen, QWidget *parent)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    frmProperties dialogo(porta, dialoghi, std::move(impostaSpuntaOpen), parent);
    dialogo.exec();
}
