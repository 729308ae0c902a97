// The about box on real widgets, and the system-information launcher on a
// registry that the tests fill.
#include "frm_about.h"
#include "log.h"
#include "operatore_finto.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Lets GoogleTest print a QString in a failed comparison as quoted text, through toStdString,
// instead of as raw bytes.
static void PrintTo(const QString &testo, std::ostream *uscita)
{
    *uscita << '"' << testo.toStdString() << '"';
}

namespace {

// The two registry keys that StartSysInfo is expected to search, first MSINFO and then the shared
// tools folder, and the message the operator gets when neither one leads to a program that starts.
const QString kChiaveMsinfo = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString kChiaveCartella = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString kNonDisponibile =
    QStringLiteral("Le informazioni sul sistema non sono attualmente disponibili.");

// One registry value as the fake store holds it: the type code and the raw bytes, with no
// terminator added unless a test puts one in.
struct Valore {
    std::uint32_t tipo;
    QByteArray dati;
};

// A registry of keys under the local-machine root, with the files that exist
// and the programs started; it counts the keys left open.
class RegistroFinto : public Registro {
public:
    // Key name, then value name, then value. ApriChiave hands out the address of the inner map as
    // the key handle, and that address stays valid while the entry is not erased, since std::map
    // never moves its nodes.
    std::map<QByteArray, std::map<QByteArray, Valore>> chiavi;
    QStringList file;
    QStringList avviati;
    bool avvioRiesce = true;
    // Every access mask passed to ApriChiave, in call order, including opens that fail.
    std::vector<std::uint32_t> accessi;
    // Goes up on each successful open and down on each close, so zero after a call means every key
    // that opened was closed again.
    int aperte = 0;

    // Records the mask before anything else, so failed opens are counted too. It fails when the
    // root is not the local machine or the name is unknown; in that case it leaves `aperta` and
    // `aperte` untouched, so the caller must not close it.
    long ApriChiave(Chiave radice, const QByteArray &nome, std::uint32_t accesso,
                    Chiave &aperta) override
    {
        accessi.push_back(accesso);
        const auto trovata = chiavi.find(nome);
        if (radice != kRadiceMacchinaLocale || trovata == chiavi.end())
            return 2;
        aperta = reinterpret_cast<Chiave>(&trovata->second);
        ++aperte;
        return 0;
    }
    long LeggiValore(Chiave chiave, const QByteArray &nome, std::uint32_t &tipo, QByteArray &dati,
                     std::uint32_t &dimensione) override
    {
        // Turns the handle back into the inner map that ApriChiave gave out.
        const auto &valori = *reinterpret_cast<std::map<QByteArray, Valore> *>(chiave);
        const auto trovato = valori.find(nome);
        if (trovato == valori.end())
            return 2;
        const Valore &v = trovato->second;
        // Behaves like a read into a fixed buffer: the caller must size `dati` to `dimensione`,
        // and a value longer than that is refused. The "Grande" case, 1025 bytes, relies on this.
        if (v.dati.size() > qsizetype(dimensione) || dati.size() != qsizetype(dimensione))
            return 234;  // ERROR_MORE_DATA
        // Copies into the start of the caller's buffer and leaves its tail as it was; the value's
        // real length goes back through `dimensione`.
        std::copy(v.dati.begin(), v.dati.end(), dati.begin());
        tipo = v.tipo;
        dimensione = std::uint32_t(v.dati.size());
        return 0;
    }
    // The handle is ignored: only the count of open keys moves.
    long ChiudiChiave(Chiave) override
    {
        --aperte;
        return 0;
    }
    bool FileEsiste(const QString &percorso) override { return file.contains(percorso); }
    // A failed start records no path, so `avviati` lists only programs that really started.
    bool AvviaProgramma(const QString &percorso) override
    {
        if (avvioRiesce)
            avviati << percorso;
        return avvioRiesce;
    }

    // Stores a text value with a trailing zero, the way a stored string usually comes back. The
    // key path goes through toLatin1, which suits the ASCII paths used here.
    void Testo(const QString &chiave, const char *valore, const QByteArray &testo)
    {
        chiavi[chiave.toLatin1()][valore] = {kTipoTesto, testo + '\0'};
    }
};

// Each case gets a fresh registry with value V under key K. GetKeyValue must return true for every
// type: text and numbers replace the output, and any other type leaves it as it was.
TEST(GetKeyValue, TestoNumeroEAltriTipi)
{
    struct Caso {
        const char *nome;
        Valore valore;
        QString atteso;
    };
    // For numbers the bytes are read from last to first: 78 56 34 12 becomes "&h12345678".
    const Caso casi[] = {
        {"testo con terminatore", {kTipoTesto, QByteArray("C:\\Msinfo\0", 10)}, "C:\\Msinfo"},
        {"testo senza terminatore", {kTipoTesto, QByteArray("C:\\Msinfo")}, "C:\\Msinfo"},
        {"testo vuoto", {kTipoTesto, QByteArray(1, '\0')}, ""},
        {"numero", {kTipoNumero, QByteArray("\x78\x56\x34\x12", 4)}, "&h12345678"},
        // Bytes from the last to the first, each without a leading zero.
        {"numero, byte piccoli", {kTipoNumero, QByteArray("\x0F\x03\x02\xA1", 4)}, "&hA123F"},
        // The last byte, zero, is taken for a terminator.
        {"numero, ultimo byte zero", {kTipoNumero, QByteArray("\x01\x0A\x00\x00", 4)}, "&h0A1"},
        {"altro tipo", {3, QByteArray("\x01\x02", 2)}, "prima"},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        RegistroFinto registro;
        registro.chiavi["K"]["V"] = c.valore;
        // Set beforehand, so a case that leaves the output alone shows up as "prima".
        QString valore = QStringLiteral("prima");
        EXPECT_TRUE(GetKeyValue(registro, kRadiceMacchinaLocale, "K", "V", valore));
        EXPECT_EQ(valore, c.atteso);
        EXPECT_EQ(registro.aperte, 0);
        // Exactly one open per call, always with this mask.
        EXPECT_EQ(registro.accessi, std::vector<std::uint32_t>({0x2003Fu}));
    }
}

// A missing key, a missing value and a value too long for the reader's buffer. Each must return
// false, empty the output and leave no key open. The registry is shared across the cases, so
// `aperte` has to stay at zero from one case to the next.
TEST(GetKeyValue, ChiaveOValoreMancanti)
{
    RegistroFinto registro;
    registro.chiavi["K"]["V"] = {kTipoTesto, "x"};
    registro.chiavi["Grande"]["V"] = {kTipoTesto, QByteArray(1025, 'x')};
    const std::pair<const char *, const char *> casi[] = {
        {"Manca", "V"}, {"K", "Manca"}, {"Grande", "V"}};
    for (const auto &[chiave, nome] : casi) {
        SCOPED_TRACE(chiave);
        QString valore = QStringLiteral("prima");
        EXPECT_FALSE(GetKeyValue(registro, kRadiceMacchinaLocale, chiave, nome, valore));
        EXPECT_EQ(valore, "");
        EXPECT_EQ(registro.aperte, 0);
    }
}

// The MSINFO PATH is launched as it stands: its path is not in `file`, yet it still starts.
// Failing that, the folder from the second key is joined with "MSINFO32.EXE" and launched only
// when that file exists. Anything else, including a failed start, ends in one message box with the
// fixed text, an empty title and no icon.
TEST(StartSysInfo, CercaLoStrumentoNelRegistro)
{
    struct Caso {
        const char *nome;
        bool primo, secondo, esisteFile, avvioRiesce;
        QString avviato;  // empty: the message instead
    };
    const Caso casi[] = {
        {"primo valore", true, true, true, true, "C:\\Percorso\\msinfo32.exe"},
        {"solo il secondo, con il file", false, true, true, true, "C:\\Strumenti\\MSINFO32.EXE"},
        {"solo il secondo, senza il file", false, true, false, true, ""},
        {"nessuno", false, false, true, true, ""},
        {"primo valore, avvio impossibile", true, true, true, false, ""},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        RegistroFinto registro;
        if (c.primo)
            registro.Testo(kChiaveMsinfo, "PATH", "C:\\Percorso\\msinfo32.exe");
        if (c.secondo)
            registro.Testo(kChiaveCartella, "MSINFO", "C:\\Strumenti");
        if (c.esisteFile)
            registro.file << QStringLiteral("C:\\Strumenti\\MSINFO32.EXE");
        registro.avvioRiesce = c.avvioRiesce;
        OperatoreFinto operatore;

        StartSysInfo(registro, operatore);

        // Every way out must close the keys it opened, failures included.
        EXPECT_EQ(registro.aperte, 0);
        if (c.avviato.isEmpty()) {
            EXPECT_TRUE(registro.avviati.isEmpty());
            ASSERT_EQ(operatore.scatole.size(), 1u);
            EXPECT_EQ(operatore.scatole[0].testo, kNonDisponibile);
            EXPECT_EQ(operatore.scatole[0].titolo, "");
            EXPECT_EQ(operatore.scatole[0].icona, Icona::Nessuna);
        } else {
            EXPECT_EQ(registro.avviati, QStringList({c.avviato}));
            EXPECT_TRUE(operatore.scatole.empty());
        }
    }
}

// The box keeps the control names of its form, array names such as "Line1(0)" among them. It is
// modal, has no minimize or maximize button and opens centred on its screen.
TEST(About, TitoloVersioneEControlli)
{
    OperatoreFinto operatore;
    RegistroFinto registro;
    frmAbout box(operatore, registro);
    box.show();

    EXPECT_EQ(box.objectName(), "frmAbout");
    EXPECT_EQ(box.windowTitle(), "Informazioni su Tavolux Race");
    EXPECT_TRUE(box.isModal());
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box.lblTitle->text(), "Tavolux Race");
    EXPECT_EQ(box.lblVersion->text(), "Versione 1.21");
    EXPECT_EQ(box.lblDescription->text(), "");
    EXPECT_EQ(box.lblDisclaimer->text(), "");
    // The label joins a fixed prefix with PercorsoLog, and the second check pins that path's file
    // name.
    EXPECT_EQ(box.lblLog->text(), QStringLiteral("Registro dei messaggi: ") + PercorsoLog());
    EXPECT_TRUE(box.lblLog->text().endsWith(QStringLiteral("/Tavolux_Log.txt")));
    EXPECT_EQ(box.cmdOK->text(), "OK");
    EXPECT_EQ(box.cmdSysInfo->text(), "&System Info...");
    for (const char *nome : {"picIcon", "lblTitle", "lblVersion", "lblDescription", "lblDisclaimer",
                             "Line1(0)", "Line1(1)", "cmdOK", "cmdSysInfo"})
        EXPECT_NE(box.findChild<QWidget *>(QString::fromLatin1(nome)), nullptr) << nome;
    EXPECT_FALSE(box.picIcon->pixmap().isNull());

    // The etched separator: grey, and white just below it, across the box.
    EXPECT_EQ(box.Line1[0]->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(box.Line1[1]->palette().color(QPalette::Window), QColor(255, 255, 255));
    // The white line touches the bottom of the grey one, spans more than three quarters of the box
    // and sits above OK.
    EXPECT_EQ(box.Line1[1]->y(), box.Line1[0]->y() + box.Line1[0]->height());
    EXPECT_GT(box.Line1[0]->width(), box.width() * 3 / 4);
    EXPECT_LT(box.Line1[0]->y(), box.cmdOK->y());

    const QRect schermo = box.screen()->geometry();
    // A tolerance of one pixel covers the rounding when an odd size is halved.
    EXPECT_NEAR(box.x() + box.width() / 2, schermo.center().x(), 1);
    EXPECT_NEAR(box.y() + box.height() / 2, schermo.center().y(), 1);
}

// Enter and Esc press OK, wherever the focus is.
TEST(About, InvioEdEscChiudono)
{
    const std::pair<const char *, Qt::Key> tasti[] = {
        {"Invio", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Esc", Qt::Key_Escape}};
    for (const auto &[nome, tasto] : tasti) {
        // Both buttons count as focus: a key sent to cmdSysInfo still presses OK and opens no
        // message box.
        for (const char *fuoco : {"cmdOK", "cmdSysInfo"}) {
            SCOPED_TRACE(std::string(nome) + " su " + fuoco);
            OperatoreFinto operatore;
            RegistroFinto registro;
            frmAbout box(operatore, registro);
            box.show();
            bool premuto = false;
            // Watching clicked proves OK itself was pressed; Accepted proves the box was not just
            // rejected.
            QObject::connect(box.cmdOK, &QPushButton::clicked, [&] { premuto = true; });
            QWidget *destinatario = box.findChild<QWidget *>(QString::fromLatin1(fuoco));
            QKeyEvent evento(QEvent::KeyPress, tasto, Qt::NoModifier);
            // sendEvent delivers the key at once to that widget, which stands for the focus being
            // there.
            QApplication::sendEvent(destinatario, &evento);
            EXPECT_TRUE(premuto);
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.result(), QDialog::Accepted);
            EXPECT_TRUE(operatore.scatole.empty());
        }
    }
}

#ifndef Q_OS_WIN
// Without a registry the tool is never found: the message, and the box stays.
TEST(About, SystemInfoSenzaRegistro)
{
    // With no registry, clicking System Info gives the message and the box stays visible.
    OperatoreFinto operatore;
    frmAbout box(operatore);
    box.show();
    box.cmdSysInfo->click();
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, kNonDisponibile);
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Nessuna);
    EXPECT_TRUE(box.isVisible());
}
#endif

} // namespace
