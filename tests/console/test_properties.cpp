// The port properties dialog on real widgets, with a fake port that records
// every write and refuses the ones a test asks it to, and the real settings
// store in the test program's temporary XDG_CONFIG_HOME.
#include "frm_properties.h"
#include "operatore_finto.h"

#include "../serial/pty.h"
#include "MSComm.h"
#include "archivio.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>

// Readable QStrings in failure messages.
static void PrintTo(const QString &testo, std::ostream *uscita)
{
    *uscita << '"' << testo.toStdString() << '"';
}
// Prints a list as its entries joined by "|" inside braces, so {"a", "b"} shows as {a|b} in a
// failed comparison of lists.
static void PrintTo(const QStringList &testi, std::ostream *uscita)
{
    *uscita << '{' << testi.join(QStringLiteral("|")).toStdString() << '}';
}

namespace {

// A port that keeps its values as a real one would (the parity letter reads
// back lower case), records each write as "Name(value)" and refuses a write
// when `rifiuta` gives a description for it.
class PortaFinta : public PortaSeriale {
public:
    // Port number that CommPort reports; only setCommPort changes it, and only when the write is
    // accepted.
    int numero = 1;
    // Starts in lower case, as the port would read it back; the dialog writes it back with an
    // upper case parity letter, as the test with Com3 on a closed port shows.
    QString impostazioni = QStringLiteral("115200,n,8,1");
    int flusso = 0;
    bool aperta = false;
    // Every write in order, refused ones included, because Accetta logs a write before it asks
    // rifiuta; setDTREnable logs here directly and is never refused.
    QStringList chiamate;
    // Unset, or returning an empty string, accepts every write; a non-empty string refuses that
    // write and becomes the port's error text.
    std::function<QString(const QString &nome, const QString &valore)> rifiuta;
    // Device stored for the port at each opening.
    QStringList dispositiviAllApertura;
    // Starts true, so a dialog opened without setting it shows the box checked.
    bool riconnessione = true;

    void setRiconnessione(bool attiva) override { riconnessione = attiva; }
    bool Riconnessione() const override { return riconnessione; }

    int CommPort() const override { return numero; }
    // A refused number leaves numero as it was, so a test can check that the dialog put the old
    // number back.
    bool setCommPort(int n) override
    {
        if (!Accetta(QStringLiteral("CommPort"), QString::number(n)))
            return false;
        numero = n;
        return true;
    }
    QString Settings() const override { return impostazioni; }
    bool setSettings(const QString &s) override
    {
        if (!Accetta(QStringLiteral("Settings"), s))
            return false;
        // Kept in lower case: "19200,E,7,2" is written and "19200,e,7,2" is what Settings then
        // returns.
        impostazioni = s.toLower();
        return true;
    }
    int Handshaking() const override { return flusso; }
    bool setHandshaking(int codice) override
    {
        if (!Accetta(QStringLiteral("Handshaking"), QString::number(codice)))
            return false;
        flusso = codice;
        return true;
    }
    bool PortOpen() const override { return aperta; }
    // An opening and a closing pass through the same check, so a test can refuse either one by the
    // names "Open" and "Close".
    bool setPortOpen(bool a) override
    {
        // Taken before the refusal check, so a refused opening still records which device the
        // store held for the port at that moment.
        if (a)
            dispositiviAllApertura << LeggiImpostazione(QStringLiteral("Ports"),
                                                        QStringLiteral("Com") + QString::number(numero));
        if (!Accetta(a ? QStringLiteral("Open") : QStringLiteral("Close"), QString::number(numero)))
            return false;
        aperta = a;
        return true;
    }
    bool setDTREnable(bool a) override
    {
        chiamate << QStringLiteral("DTREnable(%1)").arg(a);
        return true;
    }
    // The data calls do nothing: no input is ever available and every output write succeeds, since
    // these tests look only at settings.
    void setInputLen(int) override {}
    int InBufferCount() override { return 0; }
    QByteArray Input() override { return {}; }
    bool setOutput(const QByteArray &) override { return true; }
    int OutBufferCount() override { return 0; }
    // Empty until the first refusal; an accepted write later does not clear it.
    QString Errore() const override { return errore; }

private:
    // Logs "Name(value)" first, then refuses only on a non-empty reason, e.g. rifiuta returning
    // "occupata" for Open makes setPortOpen return false with aperta unchanged.
    bool Accetta(const QString &nome, const QString &valore)
    {
        chiamate << nome + u'(' + valore + u')';
        const QString motivo = rifiuta ? rifiuta(nome, valore) : QString();
        if (motivo.isEmpty())
            return true;
        errore = motivo;
        return false;
    }
    QString errore;
};

// The store in native format at user scope, named after the application for both organisation and
// application; the tests clear it and read it back here, so they rely on the dialog writing to
// this same store.
QSettings Archivio()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                     kNomeApplicazione);
}

// The "<assente>" default tells a missing key apart from a key stored with an empty value; the
// section defaults to "Properties".
QString Letto(const QString &chiave, const QString &sezione = QStringLiteral("Properties"))
{
    return LeggiImpostazione(sezione, chiave, QStringLiteral("<assente>"));
}

class Properties : public ::testing::Test {
protected:
    // Clearing before and after each test lets a test prove that nothing was stored by finding no
    // keys at all.
    void SetUp() override { Archivio().clear(); }
    void TearDown() override { Archivio().clear(); }

    // A dialog on the fake port, shown as the menu would show it.
    frmProperties &Apri()
    {
        // The previous dialog is destroyed before the new one is built, and the log is emptied, so
        // only this dialog's writes are counted; the port's fields keep their values between
        // openings.
        dialogo.reset();
        porta.chiamate.clear();
        // Collects each checked state the dialog asks the menu item to take; an empty vector means
        // the dialog never asked.
        dialogo.emplace(porta, operatore, [this](bool spunta) { spunte.push_back(spunta); });
        dialogo->show();
        return *dialogo;
    }
    // Picks an entry by its text; a missing entry fails the test, but since the assertion only
    // returns from this helper, the caller goes on with the list unchanged.
    static void Scegli(QComboBox *lista, const QString &testo)
    {
        const int voce = lista->findText(testo);
        ASSERT_GE(voce, 0) << testo.toStdString();
        lista->setCurrentIndex(voce);
    }

    PortaFinta porta;
    OperatoreFinto operatore;
    std::vector<bool> spunte;
    std::optional<frmProperties> dialogo;
};

// The cases fix the layout: stop is the last character, or the last three when they read "1.5";
// data bits and parity are each one character, two places before the field after them; speed is
// what remains before its separator, and a field the string is too short for is empty.
TEST(Impostazioni, ScomposteDallaFineConLarghezzeFisse)
{
    struct Caso {
        const char *stringa, *velocita, *parita, *dati, *stop;
    };
    const Caso casi[] = {
        {"9600,n,8,1", "9600", "n", "8", "1"},
        {"115200,e,7,2", "115200", "e", "7", "2"},
        {"110,o,5,1.5", "110", "o", "5", "1.5"},
        {"256000,N,8,1", "256000", "N", "8", "1"},
        // The entry "1,5" copied as it is: a fifth field, read by position.
        {"9600,n,8,1,5", "9600,n", "8", "1", "5"},
        // Commas are not looked at.
        {"9600;s;6;2", "9600", "s", "6", "2"},
        // Too short for some fields.
        {"8,1", "", "", "8", "1"},
        {"", "", "", "", ""},
    };
    for (const Caso &c : casi) {
        const CampiImpostazioni campi = ScomponiImpostazioni(QString::fromLatin1(c.stringa));
        SCOPED_TRACE(c.stringa);
        EXPECT_EQ(campi.velocita, QString::fromLatin1(c.velocita));
        EXPECT_EQ(campi.parita, QString::fromLatin1(c.parita));
        EXPECT_EQ(campi.datiBit, QString::fromLatin1(c.dati));
        EXPECT_EQ(campi.stopBit, QString::fromLatin1(c.stop));
    }
}

// Besides the texts, the dialog must be modal, of fixed size, with no minimise or maximise
// buttons, and hold its one tab with fraSettings on it.
TEST_F(Properties, ControlliTestiEListe)
{
    frmProperties &d = Apri();
    EXPECT_EQ(d.objectName(), "frmProperties");
    EXPECT_EQ(d.windowTitle(), "Proprietà porta di comunicazione");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    ASSERT_EQ(d.tabSettings->count(), 1);
    EXPECT_EQ(d.tabSettings->tabText(0), "Proprietà");
    EXPECT_EQ(d.tabSettings->widget(0), d.fraSettings);

    const std::pair<const char *, const char *> testi[] = {
        {"Label1", "Porta:"},        {"Frame1", "Velocità massima"},
        {"fraConnection", "Impostazioni connessione"},
        {"Label3", "Bit di dati:"},  {"Label4", "Parità:"},
        {"Label5", "Bit di stop:"},  {"Frame7", "&Eco"},
        {"optEcho(0)", "Off"},       {"optEcho(1)", "On"},
        {"Frame5", "&Controllo di flusso"},
        {"optFlow(0)", "Nessuno"},   {"optFlow(1)", "Xon/Xoff"},
        {"optFlow(2)", "RTS"},       {"optFlow(3)", "Xon/RTS"},
        {"cmdOK", "OK"},             {"cmdCancel", "Annulla"},
    };
    // Names such as "optEcho(0)" are object names of the controls; group boxes have no "text"
    // property, so their "title" is read instead.
    for (const auto &[nome, testo] : testi) {
        QObject *controllo = d.findChild<QObject *>(QString::fromLatin1(nome));
        ASSERT_NE(controllo, nullptr) << nome;
        const QString mostrato = controllo->property("text").isValid()
                                     ? controllo->property("text").toString()
                                     : controllo->property("title").toString();
        EXPECT_EQ(mostrato, QString::fromUtf8(testo)) << nome;
        // Every listed control except the two buttons named "cmd…" must sit inside fraSettings.
        EXPECT_TRUE(d.fraSettings->isAncestorOf(qobject_cast<QWidget *>(controllo))
                    || QString::fromLatin1(nome).startsWith(QStringLiteral("cmd")))
            << nome;
    }
    EXPECT_TRUE(d.cmdOK->isDefault());

    const auto voci = [](QComboBox *lista) {
        QStringList testi;
        for (int i = 0; i < lista->count(); ++i)
            testi << lista->itemText(i);
        return testi;
    };
    QStringList porte;
    // The port list is exactly Com1 to Com16, so a number outside 1 to 16 has no entry.
    for (int n = 1; n <= 16; ++n)
        porte << QStringLiteral("Com%1").arg(n);
    EXPECT_EQ(voci(d.cboPort), porte);
    EXPECT_EQ(voci(d.cboSpeed),
              QStringList({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                           "28800", "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(voci(d.cboDataBits), QStringList({"4", "5", "6", "7", "8"}));
    EXPECT_EQ(voci(d.cboParity), QStringList({"Even", "Odd", "Nessuna", "Mark", "Space"}));
    EXPECT_EQ(voci(d.cboStopBits), QStringList({"1", "1,5", "2"}));
    for (QComboBox *lista : {d.cboPort, d.cboSpeed, d.cboDataBits, d.cboParity, d.cboStopBits})
        EXPECT_FALSE(lista->isEditable()) << lista->objectName().toStdString();

    // The dialog must be centred on its own screen to within one pixel on each axis.
    const QRect schermo = d.screen()->geometry();
    EXPECT_NEAR(d.x() + d.width() / 2, schermo.center().x(), 1);
    EXPECT_NEAR(d.y() + d.height() / 2, schermo.center().y(), 1);
}

// OK is the default button: Enter presses it from the lists and from the
// device line alike.
TEST_F(Properties, InvioPremeOK)
{
    // One list that cannot be edited, the editable device list and a radio button, each given the
    // Return key.
    for (const char *nome : {"cboSpeed", "cboDevice", "optFlow(1)"}) {
        SCOPED_TRACE(nome);
        frmProperties &d = Apri();
        QWidget *campo = d.findChild<QWidget *>(QString::fromLatin1(nome));
        ASSERT_NE(campo, nullptr);
        // On an editable list the key goes to its line edit, where a user's typing would be.
        if (auto *lista = qobject_cast<QComboBox *>(campo); lista && lista->lineEdit())
            campo = lista->lineEdit();
        QKeyEvent invio(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(campo, &invio);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Accepting stores the settings: CommPort is "1" because the fake port starts on number 1.
        EXPECT_EQ(Letto("CommPort"), "1");
    }
}

TEST_F(Properties, AperturaSelezionaIValoriDellaPorta)
{
    struct Caso {
        QString impostazioni;
        int numero, flusso;
        QString velocita, parita, dati, stop, porta;
    };
    // The index of flusso selects optFlow directly, so every case keeps it between 0 and 3.
    const Caso casi[] = {
        {"9600,n,8,1", 1, 0, "9600", "Nessuna", "8", "1", "Com1"},
        {"110,o,5,1.5", 16, 3, "110", "Odd", "5", "1,5", "Com16"},
        {"57600,m,6,2", 7, 2, "57600", "Mark", "6", "2", "Com7"},
        {"128000,s,4,1", 2, 1, "128000", "Space", "4", "1", "Com2"},
        {"19200,e,7,1", 3, 0, "19200", "Even", "7", "1", "Com3"},
        // Case counts for the parity letter; values that no entry shows,
        // and a port number beyond the list, leave their list unselected.
        {"19200,E,7,1", 3, 0, "19200", "", "7", "1", "Com3"},
        {"250000,n,9,3", 17, 1, "", "Nessuna", "", "", ""},
        {"9600,n,8,1,5", 0, 2, "", "", "", "", ""},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.impostazioni.toStdString());
        porta.impostazioni = c.impostazioni;
        porta.numero = c.numero;
        porta.flusso = c.flusso;
        frmProperties &d = Apri();
        EXPECT_EQ(d.cboSpeed->currentText(), c.velocita);
        EXPECT_EQ(d.cboParity->currentText(), c.parita);
        EXPECT_EQ(d.cboDataBits->currentText(), c.dati);
        EXPECT_EQ(d.cboStopBits->currentText(), c.stop);
        EXPECT_EQ(d.cboPort->currentText(), c.porta);
        EXPECT_EQ(d.FlowChoice, c.flusso);
        EXPECT_TRUE(d.optFlow[c.flusso]->isChecked());
        EXPECT_TRUE(d.optEcho[0]->isChecked());
        EXPECT_FALSE(d.EchoChoice);
        // Opening the dialog only reads the port and never writes to it.
        EXPECT_TRUE(porta.chiamate.isEmpty()) << porta.chiamate.join(' ').toStdString();
    }
}

// With the port open and its number unchanged, OK writes the settings and the flow control without
// closing or reopening and without touching the menu item.
TEST_F(Properties, PortaApertaStessoNumeroApplicaSenzaChiudere)
{
    porta.aperta = true;
    porta.numero = 2;
    porta.impostazioni = QStringLiteral("9600,n,8,1");
    frmProperties &d = Apri();
    Scegli(d.cboSpeed, QStringLiteral("19200"));
    Scegli(d.cboParity, QStringLiteral("Even"));
    Scegli(d.cboDataBits, QStringLiteral("7"));
    Scegli(d.cboStopBits, QStringLiteral("2"));
    d.optFlow[2]->click();
    d.cmdOK->click();

    // The parity letter goes to the port in upper case; the store gets what the port reads back.
    EXPECT_EQ(porta.chiamate, QStringList({"Settings(19200,E,7,2)", "Handshaking(2)"}));
    EXPECT_TRUE(porta.aperta);
    EXPECT_TRUE(spunte.empty());
    EXPECT_TRUE(operatore.scatole.empty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Stored as the port reads it back, and read back from the store.
    EXPECT_EQ(Letto("Settings"), "19200,e,7,2");
    EXPECT_EQ(Letto("CommPort"), "2");
    EXPECT_EQ(Letto("Handshaking"), "2");
    EXPECT_EQ(Letto("Echo"), "False");
    // The platform's own device is not stored.
    EXPECT_EQ(Letto("Com2", "Ports"), "<assente>");
}

// "Riconnessione automatica" shows the port's choice; "OK" applies the one
// made and stores it.
TEST_F(Properties, RiconnessioneAutomatica)
{
    // The port starts on the opposite of the choice, so each pass shows both that the box reflects
    // the port and that OK changes it.
    for (const bool scelta : {false, true}) {
        porta.riconnessione = !scelta;
        frmProperties &d = Apri();
        EXPECT_EQ(d.chkRiconnessione->text(), QStringLiteral("Riconnessione automatica"));
        EXPECT_EQ(d.chkRiconnessione->isChecked(), !scelta);
        d.chkRiconnessione->setChecked(scelta);
        d.cmdOK->click();
        EXPECT_EQ(porta.riconnessione, scelta);
        // Stored as the words "True" and "False".
        EXPECT_EQ(Letto("Riconnessione"), scelta ? "True" : "False");
    }
}

TEST_F(Properties, NuovoNumeroCheNonSiApreTornaAlVecchio)
{
    porta.aperta = true;
    porta.numero = 1;
    // Only the opening on number 5 is refused; closing number 1 and both number writes are
    // accepted.
    porta.rifiuta = [](const QString &nome, const QString &valore) {
        return nome == "Open" && valore == "5" ? QStringLiteral("Com5 (/dev/ttyS4): porta inesistente")
                                                : QString();
    };
    frmProperties &d = Apri();
    Scegli(d.cboPort, QStringLiteral("Com5"));
    d.optEcho[1]->click();
    d.cmdOK->click();

    // After the refused opening the dialog writes number 1 back and does not reopen it, so the
    // port ends closed on its old number.
    EXPECT_EQ(porta.chiamate, QStringList({"Close(1)", "CommPort(5)", "Open(5)", "CommPort(1)"}));
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, "Com5 (/dev/ttyS4): porta inesistente");
    EXPECT_EQ(operatore.scatole[0].titolo, "");
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_EQ(porta.numero, 1);
    EXPECT_FALSE(porta.aperta);
    // The menu item is told once, unchecked, since the port that was open is now closed.
    EXPECT_EQ(spunte, std::vector<bool>({false}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Archivio().allKeys().isEmpty()) << Archivio().allKeys().join(' ').toStdString();

    // The choices stay as they were and "OK" may be pressed again.
    porta.rifiuta = nullptr;
    // Empties the log so that only the second OK's writes are checked.
    porta.chiamate.clear();
    d.cmdOK->click();
    // The port is closed after the first attempt, so this OK writes the number and settings
    // without any opening; only the first two writes are checked.
    EXPECT_EQ(porta.chiamate.mid(0, 2), QStringList({"CommPort(5)", "Settings(115200,N,8,1)"}));
    EXPECT_FALSE(porta.aperta);
    EXPECT_EQ(Letto("CommPort"), "5");
    EXPECT_EQ(Letto("Echo"), "True");
    EXPECT_FALSE(d.isVisible());
}

// On a closed port a new number is written and stored, the port stays closed and the menu item is
// not told anything.
TEST_F(Properties, PortaChiusaNuovoNumeroMemorizzatoERestaChiusa)
{
    porta.numero = 1;
    frmProperties &d = Apri();
    Scegli(d.cboPort, QStringLiteral("Com3"));
    d.cmdOK->click();

    // All three writes happen even though only the number changed.
    EXPECT_EQ(porta.chiamate,
              QStringList({"CommPort(3)", "Settings(115200,N,8,1)", "Handshaking(0)"}));
    EXPECT_FALSE(porta.aperta);
    EXPECT_TRUE(spunte.empty());
    EXPECT_EQ(Letto("CommPort"), "3");
    EXPECT_EQ(Letto("Settings"), "115200,n,8,1");
}

// Number 20 has no entry, so the list starts with nothing selected.
TEST_F(Properties, SenzaPortaSceltaIlNumeroNonCambia)
{
    porta.numero = 20;
    frmProperties &d = Apri();
    ASSERT_EQ(d.cboPort->currentIndex(), -1);
    d.cmdOK->click();
    // With no port chosen OK writes no number, and the store takes the port's own number, 20.
    EXPECT_FALSE(porta.chiamate.join(' ').contains("CommPort"));
    EXPECT_EQ(Letto("CommPort"), "20");
}

// A refusal of the settings or of the flow control: the message, the dialog
// stays open, nothing is stored, and a new port number stays in force.
TEST_F(Properties, ImpostazioniOFlussoRifiutati)
{
    struct Caso {
        QString rifiutato, attese;
    };
    // Parity "x" has no entry, so the parity field goes out empty, as "9600,,8,1"; the number
    // write before it is accepted and stays in force.
    const Caso casi[] = {
        {"Settings", "CommPort(4) Settings(9600,,8,1)"},
        {"Handshaking", "CommPort(4) Settings(9600,,8,1) Handshaking(1)"},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.rifiutato.toStdString());
        // The boxes are emptied per pass; the store needs no clearing, since a refusal stores
        // nothing.
        operatore.scatole.clear();
        porta.numero = 1;
        porta.impostazioni = QStringLiteral("9600,x,8,1");
        // The lambda holds the current case by reference; it is called only within this pass,
        // while that case exists.
        porta.rifiuta = [&](const QString &nome, const QString &) {
            return nome == c.rifiutato ? nome + QStringLiteral(" non valido") : QString();
        };
        frmProperties &d = Apri();
        ASSERT_EQ(d.cboParity->currentIndex(), -1);
        Scegli(d.cboPort, QStringLiteral("Com4"));
        d.optFlow[1]->click();
        d.cmdOK->click();

        EXPECT_EQ(porta.chiamate.join(' '), c.attese);
        ASSERT_EQ(operatore.scatole.size(), 1u);
        EXPECT_EQ(operatore.scatole[0].testo, c.rifiutato + " non valido");
        EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
        EXPECT_EQ(porta.numero, 4);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Archivio().allKeys().isEmpty());
    }
}

// The "1,5" entry goes to the port as "1.5" and the parity as "O"; the store keeps the lower case
// read-back, which the next dialog maps back to "Odd".
TEST_F(Properties, ParitaMaiuscolaMemorizzataMinuscolaERiscelta)
{
    porta.impostazioni = QStringLiteral("9600,n,8,1");
    frmProperties &d = Apri();
    Scegli(d.cboParity, QStringLiteral("Odd"));
    Scegli(d.cboStopBits, QStringLiteral("1,5"));
    d.cmdOK->click();
    EXPECT_EQ(porta.chiamate.first(), "Settings(9600,O,8,1.5)");
    EXPECT_EQ(Letto("Settings"), "9600,o,8,1.5");

    frmProperties &di = Apri();
    EXPECT_EQ(di.cboParity->currentText(), "Odd");
    EXPECT_EQ(di.cboStopBits->currentText(), "1,5");
    EXPECT_EQ(di.cboDataBits->currentText(), "8");
    EXPECT_EQ(di.cboSpeed->currentText(), "9600");
}

// Echo is stored as "True", but the next dialog opens on Off all the same: the stored echo is not
// used to preselect it.
TEST_F(Properties, EcoOnMemorizzatoTrueERiapreSuOff)
{
    frmProperties &d = Apri();
    d.optEcho[1]->click();
    EXPECT_TRUE(d.EchoChoice);
    d.cmdOK->click();
    EXPECT_EQ(Letto("Echo"), "True");

    frmProperties &di = Apri();
    EXPECT_TRUE(di.optEcho[0]->isChecked());
    EXPECT_FALSE(di.optEcho[1]->isChecked());
    EXPECT_FALSE(di.EchoChoice);
}

// Each way of leaving without OK must drop every change, the edited device included, and end with
// the result Rejected.
TEST_F(Properties, AnnullaOChiusuraNonCambianoNulla)
{
    const std::pair<const char *, std::function<void(frmProperties &)>> modi[] = {
        {"Annulla", [](frmProperties &d) { d.cmdCancel->click(); }},
        {"chiusura", [](frmProperties &d) { d.close(); }},
    };
    for (const auto &[nome, chiudi] : modi) {
        SCOPED_TRACE(nome);
        // An open port would need closing and reopening for a new number, so any write here would
        // show in the log.
        porta.aperta = true;
        frmProperties &d = Apri();
        Scegli(d.cboPort, QStringLiteral("Com9"));
        d.cboDevice->setEditText(QStringLiteral("/dev/ttyUSB3"));
        Scegli(d.cboSpeed, QStringLiteral("300"));
        Scegli(d.cboParity, QStringLiteral("Mark"));
        Scegli(d.cboDataBits, QStringLiteral("5"));
        Scegli(d.cboStopBits, QStringLiteral("2"));
        d.optFlow[3]->click();
        d.optEcho[1]->click();
        chiudi(d);

        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_TRUE(porta.chiamate.isEmpty()) << porta.chiamate.join(' ').toStdString();
        EXPECT_TRUE(spunte.empty());
        EXPECT_TRUE(Archivio().allKeys().isEmpty());
    }
}

// Each port keeps its device in "Ports/ComN"; changing the chosen port shows that port's device,
// and with no stored entry Com3 shows "/dev/ttyS2".
TEST_F(Properties, DispositivoDellaPortaMostratoEMemorizzato)
{
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com2"), QStringLiteral("/dev/ttyUSB7"));
    porta.numero = 2;
    frmProperties &d = Apri();
    EXPECT_TRUE(d.cboDevice->isEditable());
    EXPECT_EQ(d.cboDevice->currentText(), "/dev/ttyUSB7");
    Scegli(d.cboPort, QStringLiteral("Com3"));
    EXPECT_EQ(d.cboDevice->currentText(), "/dev/ttyS2");

    // A listed device is taken by its path.
    d.cboDevice->addItem(QStringLiteral("/dev/ttyACM0 — Adattatore USB, Costruttore"),
                         QStringLiteral("/dev/ttyACM0"));
    d.cboDevice->setEditText(d.cboDevice->itemText(d.cboDevice->count() - 1));
    EXPECT_EQ(d.DispositivoScelto(), "/dev/ttyACM0");
    d.cmdOK->click();

    EXPECT_EQ(Letto("CommPort"), "3");
    EXPECT_EQ(Letto("Com3", "Ports"), "/dev/ttyACM0");
    EXPECT_EQ(Letto("Com2", "Ports"), "/dev/ttyUSB7");
    // The port is closed, so no opening takes place.
    EXPECT_TRUE(porta.dispositiviAllApertura.isEmpty());

    frmProperties &di = Apri();
    EXPECT_EQ(di.cboDevice->currentText(), "/dev/ttyACM0");
}

// With the port open, the new device is in the store when the port is
// reopened on it; a failed reopening puts the store back as it was.
TEST_F(Properties, NuovoDispositivoConPortaAperta)
{
    struct Caso {
        const char *nome;
        QString porta;  // the entry chosen in cboPort
        bool apribile;
        QStringList attese;
        QString dopo;  // the device stored for that port afterwards
    };
    // With the same number no CommPort write is made; a refused opening on a new number writes
    // number 1 back, and the store for the chosen port returns to its earlier device, or to no
    // entry when it had none.
    const Caso casi[] = {
        {"nuovo numero", "Com4", true, {"Close(1)", "CommPort(4)", "Open(4)"}, "/dev/ttyUSB0"},
        {"stesso numero", "Com1", true, {"Close(1)", "Open(1)"}, "/dev/ttyUSB0"},
        {"non apribile", "Com4", false, {"Close(1)", "CommPort(4)", "Open(4)", "CommPort(1)"},
         "/dev/ttyS9"},
        {"non apribile, nessuna voce prima", "Com1", false, {"Close(1)", "Open(1)"}, "<assente>"},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        Archivio().clear();
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com4"), QStringLiteral("/dev/ttyS9"));
        spunte.clear();
        porta.numero = 1;
        porta.aperta = true;
        porta.dispositiviAllApertura.clear();
        porta.rifiuta = [&](const QString &nome, const QString &) {
            return nome == "Open" && !c.apribile ? QStringLiteral("occupata") : QString();
        };
        frmProperties &d = Apri();
        Scegli(d.cboPort, c.porta);
        // The spaces around the path are dropped: the store holds "/dev/ttyUSB0" when the port
        // opens.
        d.cboDevice->setEditText(QStringLiteral(" /dev/ttyUSB0 "));
        d.cmdOK->click();

        EXPECT_EQ(porta.chiamate.mid(0, c.attese.size()), c.attese);
        // The new device is in the store at the opening, refused or not.
        EXPECT_EQ(porta.dispositiviAllApertura, QStringList({"/dev/ttyUSB0"}));
        EXPECT_EQ(spunte, std::vector<bool>({c.apribile}));
        EXPECT_EQ(d.isVisible(), !c.apribile);
        EXPECT_EQ(Letto(c.porta, "Ports"), c.dopo);
        if (!c.apribile)
            EXPECT_EQ(Archivio().allKeys(), QStringList({"Ports/Com4"}));
    }
}

// The dialog on the real serial-port component, with pseudo-terminals as the
// lines.  Every port number that a test may reach has a device of its own in
// the store, so nothing falls back to a real serial device.
class ProprietaSuPty : public ::testing::Test {
protected:
    // Numbers 3 to 16 point at paths that do not exist, so opening any of them fails instead of
    // reaching a real device.
    void SetUp() override
    {
        Archivio().clear();
        // An empty slave name means the pseudo-terminal could not be made.
        ASSERT_FALSE(primo.slave.isEmpty());
        ASSERT_FALSE(secondo.slave.isEmpty());
        Dispositivo(1, primo.slave);
        Dispositivo(2, secondo.slave);
        for (int n = 3; n <= 16; ++n)
            Dispositivo(n, QStringLiteral("/nonexistent/tavolux-com%1").arg(n));
        // The settings are set on the port itself, not in the store, so the store holds Settings
        // only after an OK that succeeds.
        ASSERT_TRUE(porta.setSettings(QStringLiteral("9600,n,8,1")));
    }
    void TearDown() override { Archivio().clear(); }

    static void Dispositivo(int numero, const QString &percorso)
    {
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(numero), percorso);
    }
    frmProperties &Apri()
    {
        dialogo.emplace(porta, operatore, [this](bool spunta) { spunte.push_back(spunta); });
        dialogo->show();
        return *dialogo;
    }
    // The line that the open port writes to.
    const Pty *Linea()
    {
        if (!porta.setOutput(QByteArray("?")))
            return nullptr;
        for (const Pty *pty : {&primo, &secondo})
            if (pty->leggi(1, 500) == "?")
                return pty;
        return nullptr;
    }

    Pty primo, secondo;
    MSComm porta;
    OperatoreFinto operatore;
    std::vector<bool> spunte;
    std::optional<frmProperties> dialogo;
};

// Index 1 is Com2, whose device is the second pseudo-terminal, so the reopened port must write
// there.
TEST_F(ProprietaSuPty, NuovoNumeroRiapreLaPortaSullaSuaLinea)
{
    ASSERT_TRUE(porta.setPortOpen(true)) << porta.Errore().toStdString();
    ASSERT_EQ(Linea(), &primo);
    frmProperties &d = Apri();
    EXPECT_EQ(d.cboDevice->currentText(), primo.slave);
    d.cboPort->setCurrentIndex(1);
    EXPECT_EQ(d.cboDevice->currentText(), secondo.slave);
    d.cmdOK->click();

    // The message is built only when the expectation fails, that is when a box exists to print.
    EXPECT_TRUE(operatore.scatole.empty()) << operatore.scatole[0].testo.toStdString();
    EXPECT_TRUE(porta.PortOpen());
    EXPECT_EQ(porta.CommPort(), 2);
    EXPECT_EQ(spunte, std::vector<bool>({true}));
    EXPECT_EQ(Linea(), &secondo);
    EXPECT_EQ(Letto("Settings"), "9600,n,8,1");
    EXPECT_EQ(Letto("CommPort"), "2");
    EXPECT_FALSE(d.isVisible());
}

// Index 2 is Com3; its device is replaced in the edit field by the second pseudo-terminal, which
// is used at the reopening and then stored.
TEST_F(ProprietaSuPty, DispositivoSceltoUsatoAllaRiapertura)
{
    ASSERT_TRUE(porta.setPortOpen(true)) << porta.Errore().toStdString();
    frmProperties &d = Apri();
    d.cboPort->setCurrentIndex(2);
    d.cboDevice->setEditText(secondo.slave);
    d.cmdOK->click();

    EXPECT_TRUE(operatore.scatole.empty()) << operatore.scatole[0].testo.toStdString();
    EXPECT_EQ(porta.CommPort(), 3);
    EXPECT_EQ(Linea(), &secondo);
    EXPECT_EQ(Letto("Com3", "Ports"), secondo.slave);
    EXPECT_EQ(Letto("CommPort"), "3");
}

// Index 3 is Com4, whose path does not exist: the message names that path, the port goes back to
// number 1 closed, the dialog stays open and no settings are stored.
TEST_F(ProprietaSuPty, NuovoNumeroSenzaDispositivo)
{
    ASSERT_TRUE(porta.setPortOpen(true)) << porta.Errore().toStdString();
    frmProperties &d = Apri();
    d.cboPort->setCurrentIndex(3);
    d.cmdOK->click();

    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_TRUE(operatore.scatole[0].testo.contains("/nonexistent/tavolux-com4"))
        << operatore.scatole[0].testo.toStdString();
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_EQ(porta.CommPort(), 1);
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_EQ(spunte, std::vector<bool>({false}));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Letto("Settings"), "<assente>");
}

// The port reads the parity letter back in lower case; the dialog finds it
// again at the next opening.
TEST_F(ProprietaSuPty, ParitaRilettaMinuscola)
{
    frmProperties &d = Apri();
    d.cboParity->setCurrentIndex(d.cboParity->findText("Odd"));
    d.cboDataBits->setCurrentIndex(d.cboDataBits->findText("7"));
    d.cmdOK->click();
    EXPECT_TRUE(operatore.scatole.empty()) << operatore.scatole[0].testo.toStdString();
    EXPECT_EQ(porta.Settings(), "9600,o,7,1");
    EXPECT_EQ(Letto("Settings"), "9600,o,7,1");

    frmProperties &di = Apri();
    EXPECT_EQ(di.cboParity->currentText(), "Odd");
    EXPECT_EQ(di.cboDataBits->currentText(), "7");
}

} // namespace
