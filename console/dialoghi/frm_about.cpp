/*
 * Builds the about box and starts the system-information tool through a Registro.
 * RegistroPiattaforma is the default Registro: on Windows it forwards to the registry API,
 * elsewhere every key reports not found. GetKeyValue opens a key, reads one value into a 1024-byte
 * buffer and turns it into text. StartSysInfo tries the tool's path from two registry values and
 * falls back to a message box through Operatore. frmAbout lays out its controls in the
 * constructor, and its System Info button calls StartSysInfo with the Registro it was given.
 */
#include "frm_about.h"

#include "archivio.h"
#include "log.h"
#include "schermo.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString kSysInfoNonDisponibile =
    QStringLiteral("Le informazioni sul sistema non sono attualmente disponibili.");

// Registry codes of RegOpenKeyExA & co.
constexpr long kRiuscito = 0;
// The code the stub returns for every key and value, so GetKeyValue fails on it.
constexpr long kNonTrovato = 2;  // ERROR_FILE_NOT_FOUND

class RegistroPiattaforma : public Registro {
public:
#ifdef Q_OS_WIN
    long ApriChiave(Chiave radice, const QByteArray &nome, std::uint32_t accesso,
                    Chiave &aperta) override
    {
        HKEY chiave = nullptr;
        const LONG esito = RegOpenKeyExA(reinterpret_cast<HKEY>(radice), nome.constData(), 0,
                                         accesso, &chiave);
        aperta = reinterpret_cast<Chiave>(chiave);
        return esito;
    }
    long LeggiValore(Chiave chiave, const QByteArray &nome, std::uint32_t &tipo, QByteArray &dati,
                     std::uint32_t &dimensione) override
    {
        DWORD t = 0;
        // The room passed in is never more than dati holds, so the call cannot write past the
        // buffer; on return n holds the size of the value.
        DWORD n = std::min<DWORD>(dimensione, DWORD(dati.size()));
        const LONG esito = RegQueryValueExA(reinterpret_cast<HKEY>(chiave), nome.constData(), nullptr,
                                            &t, reinterpret_cast<BYTE *>(dati.data()), &n);
        tipo = t;
        dimensione = n;
        return esito;
    }
    long ChiudiChiave(Chiave chiave) override
    {
        return RegCloseKey(reinterpret_cast<HKEY>(chiave));
    }
#else
    // No registry here: every key is missing.
    long ApriChiave(Chiave, const QByteArray &, std::uint32_t, Chiave &aperta) override
    {
        // A zero handle and a not-found code: GetKeyValue sees the open fail, so it neither reads
        // nor closes this handle.
        aperta = 0;
        return kNonTrovato;
    }
    long LeggiValore(Chiave, const QByteArray &, std::uint32_t &, QByteArray &,
                     std::uint32_t &) override
    {
        return kNonTrovato;
    }
    long ChiudiChiave(Chiave) override { return kRiuscito; }
#endif

    bool FileEsiste(const QString &percorso) override { return QFileInfo::exists(percorso); }
    // Started detached with no arguments, so the tool runs on its own and nothing here waits for
    // it.
    bool AvviaProgramma(const QString &percorso) override
    {
        return QProcess::startDetached(percorso, {});
    }
};

QLabel *NuovaEtichetta(const QString &nome, QWidget *genitore)
{
    // The label belongs to genitore, and its objectName lets findChild locate it by name.
    auto *etichetta = new QLabel(genitore);
    etichetta->setObjectName(nome);
    return etichetta;
}

} // namespace

Registro &RegistroDiSistema()
{
    // Built on the first call and shared by every caller after.
    static RegistroPiattaforma registro;
    return registro;
}

bool GetKeyValue(Registro &registro, Registro::Chiave radice, const QString &nomeChiave,
                 const QString &nomeValore, QString &valore)
{
    Registro::Chiave chiave = 0;
    bool aperta = false;
    // Every failure empties valore, and it closes the key only when it was opened; aperta turns
    // true just after a successful open.
    const auto fallimento = [&] {
        valore.clear();
        if (aperta)
            registro.ChiudiChiave(chiave);
        return false;
    };

    if (registro.ApriChiave(radice, nomeChiave.toLocal8Bit(), kAccessoChiave, chiave) != kRiuscito)
        return fallimento();
    aperta = true;

    constexpr std::uint32_t kSpazio = 1024;
    // dati's size is the room LeggiValore may fill, and dimensione starts equal to it.
    QByteArray dati(kSpazio, '\0');
    std::uint32_t tipo = 0;
    std::uint32_t dimensione = kSpazio;
    if (registro.LeggiValore(chiave, nomeValore.toLocal8Bit(), tipo, dati, dimensione) != kRiuscito)
        return fallimento();

    // The bytes that the value takes, less its terminating zero.
    dati.truncate(std::min<qsizetype>(dimensione, dati.size()));
    // A text value is stored with its terminating zero, which is dropped here.
    if (!dati.isEmpty() && dati.back() == '\0')
        dati.chop(1);

    if (tipo == kTipoTesto) {
        valore = QString::fromLocal8Bit(dati);
    } else if (tipo == kTipoNumero) {
        QString cifre;
        // Bytes from the last to the first, each in upper-case hex without a leading zero: the
        // bytes 0D 0C 0B 1A give "&h1ABCD".
        for (qsizetype i = dati.size() - 1; i >= 0; --i)
            cifre += QString::number(quint8(dati.at(i)), 16).toUpper();
        valore = QStringLiteral("&h") + cifre;
    }

    // Any other type still succeeds and closes the key, leaving valore as it was.
    registro.ChiudiChiave(chiave);
    return true;
}

void StartSysInfo(Registro &registro, Operatore &dialoghi)
{
    QString percorso;
    // The first location gives the tool's full path; once it is read, the second location is not
    // tried even if the start fails.
    if (GetKeyValue(registro, kRadiceMacchinaLocale,
                    QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), percorso)) {
        if (registro.AvviaProgramma(percorso))
            return;
    } else if (GetKeyValue(registro, kRadiceMacchinaLocale,
                           QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), percorso)
               && registro.FileEsiste(percorso + QStringLiteral("\\MSINFO32.EXE"))) {
        // The second location gives a folder; MSINFO32.EXE inside it is started only when
        // FileEsiste finds it.
        if (registro.AvviaProgramma(percorso + QStringLiteral("\\MSINFO32.EXE")))
            return;
    }
    // Reached when neither location yields a started program, which includes every platform
    // without a registry.
    dialoghi.MsgBox(kSysInfoNonDisponibile, QString(), Icona::Nessuna);
}

// Uses this platform's registry; the other constructor takes any Registro.
frmAbout::frmAbout(Operatore &dialoghi, QWidget *parent)
    : frmAbout(dialoghi, RegistroDiSistema(), parent)
{
}

frmAbout::frmAbout(Operatore &dialoghi, Registro &registro, QWidget *parent)
    : QDialog(parent), dialoghi_(dialoghi), registro_(registro)
{
    setObjectName(QStringLiteral("frmAbout"));
    // A fixed-size dialog with only a caption and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    picIcon = NuovaEtichetta(QStringLiteral("picIcon"), this);
    // The application's icon; without one, the default icon of its windows.
    QIcon icona = QApplication::windowIcon();
    if (icona.isNull())
        icona = style()->standardIcon(QStyle::SP_TitleBarMenuButton);
    picIcon->setPixmap(icona.pixmap(32, 32));
    picIcon->setFixedSize(32, 32);

    lblTitle = NuovaEtichetta(QStringLiteral("lblTitle"), this);
    QFont carattereTitolo = lblTitle->font();
    carattereTitolo.setBold(true);
    // Half as large again as the label's own font: 10 points become 15.
    carattereTitolo.setPointSizeF(carattereTitolo.pointSizeF() * 1.5);
    lblTitle->setFont(carattereTitolo);
    lblVersion = NuovaEtichetta(QStringLiteral("lblVersion"), this);
    lblDescription = NuovaEtichetta(QStringLiteral("lblDescription"), this);
    lblDescription->setWordWrap(true);
    lblDisclaimer = NuovaEtichetta(QStringLiteral("lblDisclaimer"), this);
    lblDisclaimer->setWordWrap(true);
    lblLog = NuovaEtichetta(QStringLiteral("lblLog"), this);
    lblLog->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The etched separator: a grey line with a white one just below it.
    const QColor colori[2] = {QColor(128, 128, 128), QColor(255, 255, 255)};
    auto *separatore = new QVBoxLayout;
    separatore->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        Line1[i] = new QFrame(this);
        Line1[i]->setObjectName(QStringLiteral("Line1(%1)").arg(i));
        Line1[i]->setFrameShape(QFrame::NoFrame);
        Line1[i]->setFixedHeight(1);
        // autoFillBackground paints each 1-pixel frame in its palette's Window colour; spacing 0
        // keeps the two lines touching.
        Line1[i]->setAutoFillBackground(true);
        QPalette tavolozza = Line1[i]->palette();
        tavolozza.setColor(QPalette::Window, colori[i]);
        Line1[i]->setPalette(tavolozza);
        separatore->addWidget(Line1[i]);
    }

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Not auto-default, so Enter presses OK even while System Info has focus.
    cmdSysInfo->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto *testi = new QVBoxLayout;
    testi->addWidget(lblTitle);
    testi->addWidget(lblVersion);
    testi->addWidget(lblDescription);
    testi->addStretch(1);
    testi->addWidget(lblLog);

    auto *pulsanti = new QVBoxLayout;
    pulsanti->addWidget(cmdOK);
    pulsanti->addWidget(cmdSysInfo);

    // Row 0 holds the icon and the texts across columns 1–2, row 1 the separator across all three
    // columns, and row 2 the disclaimer beside the buttons in column 2.
    auto *griglia = new QGridLayout(this);
    griglia->addWidget(picIcon, 0, 0, Qt::AlignTop);
    griglia->addLayout(testi, 0, 1, 1, 2);
    griglia->addLayout(separatore, 1, 0, 1, 3);
    griglia->addWidget(lblDisclaimer, 2, 0, 1, 2, Qt::AlignTop);
    griglia->addLayout(pulsanti, 2, 2);
    griglia->setColumnStretch(1, 1);
    griglia->setRowMinimumHeight(0, 90);
    griglia->setColumnMinimumWidth(1, 240);
    // SetFixedSize makes the dialog take the layout's size hint and keeps it from being resized.
    griglia->setSizeConstraint(QLayout::SetFixedSize);

    // Load: the box comes up centred, with its caption and labels.
    setWindowTitle(QStringLiteral("Informazioni su ") + kNomeApplicazione);
    lblTitle->setText(kNomeApplicazione);
    // Major and minor version, as --version shows them.
    lblVersion->setText(QStringLiteral("Versione " TAVOLUX_VERSIONE));
    lblDescription->setText(QString());
    lblDisclaimer->setText(QString());
    lblLog->setText(QStringLiteral("Registro dei messaggi: ") + QDir::toNativeSeparators(PercorsoLog()));

    // The size is settled before centring, so the box is centred at its final size.
    adjustSize();
    CentraSulloSchermo(this);
    cmdOK->setFocus();
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo(registro_, dialoghi_);
}

void frmAbout::keyPressEvent(QKeyEvent *evento)
{
    // OK is also the cancel button: Esc presses it.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(evento);
}

void MostraFrmAbout(Operatore &dialoghi, QWidget *parent)
{
    // On the stack: exec blocks until the box closes, and the box is destroyed on return.
    frmAbout box(dialoghi, parent);
    box.exec();
}
