// The automatic test of tab "Test automatico": the commands of a cycle and
// their order, the log pane, the reading of Cicli and Pausa, "Stop ciclo",
// the port closed before or during a run, the window closed during a run,
// and one run at a time; on a recording port, and once on a pseudo-terminal.
#include "MSComm.h"
#include "archivio.h"
#include "finestra_di_prova.h"
#include "linea_pty.h"
#include "frm_main.h"
#include "test_automatico.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The log pane ends with this after every run, even one that sent nothing or one cut short by a
// closed port.
const QString kFine = QStringLiteral("\r\n\r\nFINE");
// The text the log pane starts with in a new window; some cases set it again so that a run sending
// nothing can be seen to leave it in place.
const QString kTestoIniziale = QStringLiteral("Text1\r\n");

// The log lines of one cycle that sent `comandi`.
QString Righe(int ciclo, const std::vector<int> &comandi)
{
    // Only the four commands a cycle can send; at() throws for any other number, which fails the
    // test.
    static const std::map<int, QString> testi{
        {5, QStringLiteral(" - msg 05 consulta data ora")},
        {1, QStringLiteral(" - msg 01 versione firmware")},
        {2, QStringLiteral(" - msg 02 memoria disponibile")},
        {9, QStringLiteral(" - msg 09 interroga transiti")},
    };
    QString righe;
    for (const int c : comandi)
        righe += QStringLiteral("\r\nprogr. %1").arg(ciclo, 8, 10, QLatin1Char('0')) + testi.at(c);
    return righe;
}

// The command numbers of the frames written, each frame checked whole
// (decoder 1, no data: 9 bytes ending in CR LF).
std::vector<int> Comandi(const QByteArray &uscita)
{
    std::vector<int> numeri;
    // A trailing partial frame fails here, and the loop below leaves it out.
    EXPECT_EQ(uscita.size() % 9, 0) << uscita.toHex(' ').toStdString();
    for (qsizetype i = 0; i + 9 <= uscita.size(); i += 9) {
        const QByteArray frame = uscita.mid(i, 9);
        // Byte 0 must be zero, byte 2 the decoder (1), and the frame must end in CR LF.
        EXPECT_TRUE(frame.startsWith(QByteArray("\x00", 1)) && frame.endsWith("\r\n") && frame[2] == 1)
            << frame.toHex(' ').toStdString();
        // Byte 1 is the command number; going through unsigned char keeps numbers above 127 from
        // turning negative.
        numeri.push_back(static_cast<unsigned char>(frame[1]));
    }
    return numeri;
}

// Each test gets the window with its port opened through the menu and a zero pause, so runs go
// through without waiting.
class TestAutomatico : public ProvaFinestra {
protected:
    void SetUp() override
    {
        f = Apri();
        f->mnuOpen->trigger();
        ASSERT_TRUE(porta.PortOpen());
        f->Pausa->setText(QStringLiteral("0"));
    }

    // Checks exactly the boxes given.
    void Spunta(std::initializer_list<QCheckBox *> caselle)
    {
        // All four boxes are cleared first, so boxes checked by an earlier case or test do not
        // carry over.
        for (QCheckBox *c : {f->CheckVF, f->CheckMD, f->CheckPM, f->CheckDO})
            c->setChecked(false);
        for (QCheckBox *c : caselle)
            c->setChecked(true);
    }

    // The tests read the port and the pane right after the click, so a run must be complete by the
    // time click() returns.
    void Esegui(const QString &cicli)
    {
        f->Cicli->setText(cicli);
        f->Command1->click();
    }

    frmMain *f = nullptr;
};

TEST_F(TestAutomatico, SendsTheCheckedCommandsInCycleOrder)
{
    struct Caso {
        const char *nome;
        // Member pointers let a case name boxes before the window exists. The order in which boxes
        // are listed is not the order expected: "firmware and memory" lists CheckMD first yet
        // expects 1 then 2, because a cycle's order is fixed.
        std::vector<QCheckBox *frmMain::*> spuntate;
        std::vector<int> attesi;
    };
    const std::vector<Caso> casi{
        {"all four", {&frmMain::CheckVF, &frmMain::CheckMD, &frmMain::CheckPM, &frmMain::CheckDO}, {5, 1, 2, 9}},
        {"date and pointers", {&frmMain::CheckPM, &frmMain::CheckDO}, {5, 9}},
        {"firmware and memory", {&frmMain::CheckMD, &frmMain::CheckVF}, {1, 2}},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        // Clears the recorded output so that only this case's frames are counted.
        porta.uscita.clear();
        Spunta({});
        for (auto casella : caso.spuntate)
            ((*f).*casella)->setChecked(true);
        Esegui(QStringLiteral("1"));
        EXPECT_EQ(Comandi(porta.uscita), caso.attesi);
        EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(1, caso.attesi) + kFine);
    }
    EXPECT_TRUE(operatore.scatole.empty());
}

TEST_F(TestAutomatico, OnlyAFullCheckCounts)
{
    Spunta({f->CheckMD});
    // A partially checked box is not a check; only CheckMD's command 2 goes out.
    f->CheckVF->setTristate(true);
    f->CheckVF->setCheckState(Qt::PartiallyChecked);
    Esegui(QStringLiteral("1"));
    EXPECT_EQ(Comandi(porta.uscita), std::vector<int>{2});
}

TEST_F(TestAutomatico, EachCycleEmptiesThePaneAndNumbersItsLines)
{
    Spunta({f->CheckDO, f->CheckPM});
    Esegui(QStringLiteral("3"));
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{5, 9, 5, 9, 5, 9}));
    EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(3, {5, 9}) + kFine);
    // After three cycles the counter stands at 4, one past the last cycle run.
    EXPECT_EQ(f->Automatico().ContaCicli, 4);
}

TEST_F(TestAutomatico, NoBoxCheckedLeavesOnlyTheEnd)
{
    Spunta({});
    Esegui(QStringLiteral("2"));
    EXPECT_TRUE(porta.uscita.isEmpty());
    EXPECT_EQ(f->txt_TA_Inviati->Text(), kFine);
}

TEST_F(TestAutomatico, CycleCountAsTyped)
{
    struct Caso {
        QString cicli;
        QString testoDopo;
        int cicliEseguiti;
    };
    // The system locale's own spelling of 2.5 (a decimal comma in many locales) must be read as
    // well.
    const QString decimaleDiSistema = QLocale::system().toString(2.5);
    // Text that is not a number, including empty and "nan", becomes "5" and runs five cycles; "0"
    // and "-3" stay as typed and run none; spaces around a number are accepted.
    const std::vector<Caso> casi{
        {QStringLiteral("abc"), QStringLiteral("5"), 5},
        {QString(), QStringLiteral("5"), 5},
        {QStringLiteral("nan"), QStringLiteral("5"), 5},
        {QStringLiteral("0"), QStringLiteral("0"), 0},
        {QStringLiteral("-3"), QStringLiteral("-3"), 0},
        {QStringLiteral(" 3 "), QStringLiteral(" 3 "), 3},
        // Rounded only to check the range; the cycles run up to the count.
        {QStringLiteral("1.5"), QStringLiteral("1.5"), 1},
        {QStringLiteral("2.5"), QStringLiteral("2.5"), 2},
        {decimaleDiSistema, decimaleDiSistema, 2},
    };
    Spunta({f->CheckPM});
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.cicli.toStdString());
        porta.uscita.clear();
        f->txt_TA_Inviati->SetText(kTestoIniziale);
        Esegui(caso.cicli);
        EXPECT_EQ(f->Cicli->text(), caso.testoDopo);
        // Only CheckPM is checked, so each cycle sends exactly one command 9 and the frame count
        // equals the cycle count.
        EXPECT_EQ(Comandi(porta.uscita).size(), size_t(caso.cicliEseguiti));
        // When no cycle runs, the pane is not emptied and only the end marker is added.
        EXPECT_EQ(f->txt_TA_Inviati->Text(),
                  (caso.cicliEseguiti ? Righe(caso.cicliEseguiti, {9}) : kTestoIniziale) + kFine);
    }
    EXPECT_TRUE(operatore.scatole.empty());
}

TEST_F(TestAutomatico, ACountOutsideTheIntegerRangeIsRefused)
{
    // Each value is outside -32768..32767: 32768 is one too many, -4e4 is -40000, and the exponent
    // forms show scientific notation is parsed before the range check.
    for (const char *cicli : {"99999", "32768", "-4e4", "1e9"}) {
        SCOPED_TRACE(cicli);
        operatore.scatole.clear();
        Esegui(QString::fromLatin1(cicli));
        ASSERT_EQ(operatore.scatole.size(), 1u);
        EXPECT_EQ(operatore.scatole[0].testo,
                  QStringLiteral("Numero di cicli non valido: inserire un numero da -32768 a 32767."));
        EXPECT_TRUE(operatore.scatole[0].titolo.isEmpty());
        EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
        EXPECT_TRUE(porta.uscita.isEmpty());
        EXPECT_EQ(f->txt_TA_Inviati->Text(), kTestoIniziale);
        // After a refusal nothing is sent, the pane is untouched and the start button is usable
        // again.
        EXPECT_TRUE(f->Command1->isEnabled());
    }
}

TEST_F(TestAutomatico, PauseIsReplacedWhenNotANumberAndReadAgainForEveryCommand)
{
    Spunta({f->CheckDO, f->CheckVF});
    f->Pausa->setText(QStringLiteral("abc"));
    Esegui(QStringLiteral("1"));
    // A pause that is not a number is written back as "0" and the run continues.
    EXPECT_EQ(f->Pausa->text(), QStringLiteral("0"));
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{5, 1}));

    // Changed during the run: the next command waits the number it starts with.
    QElapsedTimer orologio;
    std::vector<qint64> istanti;
    // After each write the callback records the time and changes Pausa; a gap of at least 300
    // between the two writes shows the pause was read again before the second command.
    porta.dopoOutput = [&](const QByteArray &) {
        istanti.push_back(orologio.elapsed());
        f->Pausa->setText(QStringLiteral("300ms"));
    };
    orologio.start();
    Esegui(QStringLiteral("1"));
    ASSERT_EQ(istanti.size(), 2u);
    EXPECT_GE(istanti[1] - istanti[0], 300);
}

TEST_F(TestAutomatico, StopEndsTheRunAfterTheCycleUnderWay)
{
    // Command3 is clicked after every write, yet the cycle under way still sends all four commands
    // before the run ends.
    porta.dopoOutput = [&](const QByteArray &) { f->Command3->click(); };
    Esegui(QStringLiteral("10"));
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{5, 1, 2, 9}));
    EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(1, {5, 1, 2, 9}) + kFine);
    // The stop flag is left at -1 after a run it ended, and the next run starts from 0.
    EXPECT_EQ(f->Automatico().FermaCiclo, -1);

    // A stop left over from before does not touch the next run.
    porta.dopoOutput = nullptr;
    porta.uscita.clear();
    Spunta({f->CheckPM});
    Esegui(QStringLiteral("2"));
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{9, 9}));
    EXPECT_EQ(f->Automatico().FermaCiclo, 0);
}

TEST_F(TestAutomatico, PortClosedAtTheStartRunsNothing)
{
    // The fixture already opened the port, so this second trigger closes it.
    f->mnuOpen->trigger();
    ASSERT_FALSE(porta.PortOpen());
    f->Pausa->setText(QStringLiteral("x"));
    Esegui(QStringLiteral("abc"));
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, QStringLiteral("porta chiusa"));
    EXPECT_TRUE(operatore.scatole[0].titolo.isEmpty());
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Nessuna);
    EXPECT_EQ(f->txt_TA_Inviati->Text(), kTestoIniziale);
    // Cicli and Pausa keep their invalid text, so the closed port is checked before either is
    // read.
    EXPECT_EQ(f->Cicli->text(), QStringLiteral("abc"));
    EXPECT_EQ(f->Pausa->text(), QStringLiteral("x"));
    EXPECT_TRUE(porta.uscita.isEmpty());
}

TEST_F(TestAutomatico, PortClosedDuringTheRunEndsItWithOneMessage)
{
    int scritture = 0;
    // The port is closed after the second write: the run stops there with a single "porta chiusa"
    // box, not one per remaining command.
    porta.dopoOutput = [&](const QByteArray &) {
        if (++scritture == 2)
            f->mnuOpen->trigger();
    };
    Esegui(QStringLiteral("3"));
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{5, 1}));
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, QStringLiteral("porta chiusa"));
    EXPECT_TRUE(operatore.scatole[0].titolo.isEmpty());
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Nessuna);
    EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(1, {5, 1}) + kFine);
    EXPECT_TRUE(f->Command1->isEnabled());
}

TEST_F(TestAutomatico, ClosingTheWindowEndsTheRun)
{
    // Closing the window after the first write ends the run after command 5, with no message box.
    porta.dopoOutput = [&](const QByteArray &) { f->close(); };
    Esegui(QStringLiteral("5"));
    EXPECT_EQ(Comandi(porta.uscita), std::vector<int>{5});
    EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(1, {5}) + kFine);
    EXPECT_TRUE(operatore.scatole.empty());
}

TEST_F(TestAutomatico, OneRunAtATime)
{
    std::vector<bool> abilitato;
    // On each of the four writes the button must already be disabled; both the click and the
    // direct call must start nothing, so one cycle's frames arrive.
    porta.dopoOutput = [&](const QByteArray &) {
        abilitato.push_back(f->Command1->isEnabled());
        f->Command1->click();
        f->AvviaTestAutomatico();  // called directly, past the disabled button
    };
    Esegui(QStringLiteral("1"));
    EXPECT_EQ(abilitato, std::vector<bool>(4, false));
    EXPECT_TRUE(f->Command1->isEnabled());
    EXPECT_EQ(Comandi(porta.uscita), (std::vector<int>{5, 1, 2, 9}));
    EXPECT_EQ(f->txt_TA_Inviati->Text(), Righe(1, {5, 1, 2, 9}) + kFine);
}

TEST_F(TestAutomatico, NoRunStartsWhileASendIsDraining)
{
    // The hook clears itself so it fires once, then starts a run while the single command is still
    // being sent; that run sends nothing, leaves the pane as it was and leaves the button enabled.
    porta.codaUscita = [&] {
        porta.codaUscita = nullptr;
        Esegui(QStringLiteral("1"));
        return 0;
    };
    f->Comando.value(1)->click();
    EXPECT_EQ(Comandi(porta.uscita), std::vector<int>{1});
    EXPECT_EQ(f->txt_TA_Inviati->Text(), kTestoIniziale);
    EXPECT_TRUE(f->Command1->isEnabled());
}

// The whole run on the real serial-port component, a pseudo-terminal as the
// line: the far end reads every frame byte for byte.
class TestAutomaticoPty : public ConLineaPty<> {};

TEST_F(TestAutomaticoPty, TwoCyclesReachTheFarEnd)
{
    // A real MSComm replaces the recording port, so the frames go through the pseudo-terminal
    // opened by the fixture.
    MSComm porta;
    frmMain f(porta, operatore);
    f.mnuOpen->trigger();
    ASSERT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();

    // A new window offers two cycles, which this test relies on.
    ASSERT_EQ(f.Cicli->text(), QStringLiteral("2"));
    f.Pausa->setText(QStringLiteral("100"));
    f.Command1->click();

    // The four frames of one cycle in the fixed order 5, 1, 2, 9, each 9 bytes long.
    const QByteArray ciclo("\x00\x05\x01\x00\x00\x00\x06\x0d\x0a"
                           "\x00\x01\x01\x00\x00\x00\x02\x0d\x0a"
                           "\x00\x02\x01\x00\x00\x00\x03\x0d\x0a"
                           "\x00\x09\x01\x00\x00\x00\x0a\x0d\x0a",
                           36);
    // 72 bytes are two cycles of 36, read in the order written.
    EXPECT_EQ(pty.leggi(72).toHex(' '), (ciclo + ciclo).toHex(' '));
    // A further one-byte read comes back empty: nothing is sent past the second cycle.
    EXPECT_TRUE(pty.leggi(1, 200).isEmpty());
    EXPECT_EQ(f.txt_TA_Inviati->Text(), Righe(2, {5, 1, 2, 9}) + kFine);
    EXPECT_TRUE(operatore.scatole.empty());
}

}  // namespace
