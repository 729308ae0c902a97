// The console's command line: the values it accepts and refuses, what it
// prints and its exit codes, the program itself refusing before it needs a
// display, and what the accepted options do to start-up.
#include "MSComm.h"
#include "archivio.h"
#include "finestra_di_prova.h"
#include "programma.h"
#include "codec.h"
#include "frm_main.h"
#include "frm_passaggi.h"
#include "riga_comando.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Stands for a device path that exists (a file made by the test).
constexpr const char *kEsistente = "@esistente";

struct CasoRiga {
    const char *nome;
    std::vector<const char *> argomenti;  // after the program's name
    int codice;                           // -1: the console starts
    const char *messaggio;                // part of what is printed (stdout or stderr)
    std::optional<int> porta = std::nullopt;
    const char *dispositivo = "";
    std::optional<int> id = std::nullopt;
};

void PrintTo(const CasoRiga &c, std::ostream *os) { *os << c.nome; }

const CasoRiga kCasi[] = {
    {"Nessuna", {}, -1, ""},
    {"Porta1", {"--port", "1"}, -1, "", 1},
    {"Porta16", {"--port=16"}, -1, "", 16},
    {"PortaBreve", {"-p", "3"}, -1, "", 3},
    {"Porta0", {"--port", "0"}, 2, "porta non valida: \"0\" (serve un numero da 1 a 16)"},
    {"Porta17", {"--port", "17"}, 2, "porta non valida: \"17\""},
    {"PortaCom3", {"--port", "COM3"}, 2, "porta non valida: \"COM3\""},
    {"PortaDecimale", {"--port", "2.5"}, 2, "porta non valida: \"2.5\""},
    {"PortaVuota", {"--port="}, 2, "porta non valida: \"\""},
    {"PortaSenzaValore", {"--port"}, 2, "port"},
    {"DispositivoEsistente", {"--device", kEsistente}, -1, "", std::nullopt, kEsistente},
    {"DispositivoMancante", {"--device", "/nonexistent/ttyUSB0"}, 2,
     "il dispositivo \"/nonexistent/ttyUSB0\" non esiste"},
    {"DispositivoVuoto", {"--device="}, 2, "il dispositivo non può essere vuoto"},
    {"DispositivoTcp", {"-d", "tcp://localhost:2001"}, -1, "", std::nullopt, "tcp://localhost:2001"},
    {"DispositivoRfc2217", {"-d", "rfc2217://banco:3001"}, -1, "", std::nullopt, "rfc2217://banco:3001"},
    // The scheme in any case, as the store takes it.
    {"DispositivoTcpMaiuscolo", {"--device", "TCP://127.0.0.1:9"}, -1, "", std::nullopt, "TCP://127.0.0.1:9"},
    {"DispositivoRfc2217Misto", {"-d", "Rfc2217://banco:3001"}, -1, "", std::nullopt, "Rfc2217://banco:3001"},
    {"DispositivoReteSenzaPorta", {"-d", "Tcp://banco"}, 2,
     "dispositivo \"Tcp://banco\": un dispositivo di rete si scrive tcp://HOST:PORTA"},
    {"Id1", {"--id", "1"}, -1, "", std::nullopt, "", 1},
    {"Id250", {"-i", "250"}, -1, "", std::nullopt, "", 250},
    {"Id0", {"--id", "0"}, 2, "id del decoder non valido: \"0\" (serve un numero da 1 a 250)"},
    {"Id251", {"--id", "251"}, 2, "id del decoder non valido: \"251\""},
    {"IdNegativo", {"--id", "-3"}, 2, "id del decoder non valido: \"-3\""},
    {"IdLettere", {"--id", "uno"}, 2, "id del decoder non valido: \"uno\""},
    {"Tutte", {"--port", "3", "--device", kEsistente, "--id", "7"}, -1, "", 3, kEsistente, 7},
    {"OpzioneSconosciuta", {"--baud", "9600"}, 2, "opzione sconosciuta: \"baud\""},
    {"ArgomentoInatteso", {"COM3"}, 2, "argomento inatteso: \"COM3\""},
    {"Aiuto", {"--help"}, 0, "Uso: tavolux-race [opzioni]"},
    {"AiutoBreve", {"-h"}, 0, "--device <percorso>"},
    {"Versione", {"--version"}, 0, "Tavolux Race " TAVOLUX_VERSIONE "\n"},
    // Help wins over a refused value given with it.
    {"AiutoConValoreErrato", {"--port", "99", "--help"}, 0, "--id <numero>"},
    // The acceptance run without a window, its options only with it.
    {"Collaudo", {"--collaudo", "--id", "4", "--device", kEsistente, "--device", kEsistente, "--ascolto", "2"}, -1,
     "", std::nullopt, kEsistente, 4},
    {"AiutoCollaudo", {"--help"}, 0, "--junit <file>"},
    {"CollaudoSenzaId", {"--collaudo", "--port", "2"}, 2, "--collaudo vuole l'id del decoder"},
    {"DueDispositiviSenzaCollaudo", {"--device", kEsistente, "--device", kEsistente}, 2,
     "più di un --device solo con --collaudo"},
    {"SecondoDispositivoMancante", {"--collaudo", "--id", "1", "--device", kEsistente, "--device", "/nonexistent/x"},
     2, "il dispositivo \"/nonexistent/x\" non esiste"},
    {"ReportSenzaCollaudo", {"--report", "/tmp"}, 2, "--report solo con --collaudo"},
    {"JunitSenzaCollaudo", {"--junit", "esito.xml"}, 2, "--junit solo con --collaudo"},
    {"ReportSuUnFile", {"--collaudo", "--id", "1", "--report", kEsistente}, 2, "non è una cartella"},
    {"AscoltoTroppoBreve", {"--collaudo", "--id", "1", "--ascolto", "1"}, 2, "ascolto non valido: \"1\""},
};

class RigaComandoCasi : public ::testing::TestWithParam<CasoRiga> {
protected:
    QTemporaryDir cartella;
    QString esistente = cartella.filePath(QStringLiteral("ttyFinto"));

    void SetUp() override
    {
        QFile file(esistente);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString Argomento(const char *testo) const
    {
        return qstrcmp(testo, kEsistente) == 0 ? esistente : QString::fromUtf8(testo);
    }
};

TEST_P(RigaComandoCasi, ValoriAccettatiERifiutati)
{
    const CasoRiga &caso = GetParam();
    QStringList argomenti{QStringLiteral("tavolux-race")};
    for (const char *a : caso.argomenti)
        argomenti << Argomento(a);

    const RigaComando riga = LeggiRigaComando(argomenti);

    if (caso.codice < 0) {
        EXPECT_FALSE(riga.esci);
        EXPECT_EQ(riga.uscita, QString());
        EXPECT_EQ(riga.errore, QString());
        EXPECT_EQ(riga.opzioni.porta, caso.porta);
        EXPECT_EQ(riga.opzioni.dispositivo, Argomento(caso.dispositivo));
        EXPECT_EQ(riga.opzioni.idDecoder, caso.id);
        // Every --device in order; one only without --collaudo.
        EXPECT_EQ(riga.opzioni.dispositivi.value(0), riga.opzioni.dispositivo);
        EXPECT_EQ(riga.opzioni.collaudo, riga.opzioni.dispositivi.size() > 1);
        return;
    }
    EXPECT_TRUE(riga.esci);
    EXPECT_EQ(riga.codiceUscita, caso.codice);
    const QString messaggio = QString::fromUtf8(caso.messaggio);
    if (caso.codice == 0) {
        EXPECT_TRUE(riga.uscita.contains(messaggio)) << riga.uscita.toStdString();
        EXPECT_EQ(riga.errore, QString());
    } else {
        EXPECT_EQ(riga.uscita, QString());
        EXPECT_TRUE(riga.errore.startsWith(QStringLiteral("tavolux-race: "))) << riga.errore.toStdString();
        EXPECT_TRUE(riga.errore.contains(messaggio)) << riga.errore.toStdString();
        EXPECT_TRUE(riga.errore.endsWith(QStringLiteral("Vedere \"tavolux-race --help\".\n")));
    }
}

INSTANTIATE_TEST_SUITE_P(Opzioni, RigaComandoCasi, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- The program itself, with no display at all ------------------------------

struct CasoProgramma {
    const char *nome;
    QStringList argomenti;
    int codice;
    const char *inizio;  // start of what it prints
};

void PrintTo(const CasoProgramma &c, std::ostream *os) { *os << c.nome; }

const CasoProgramma kProgramma[] = {
    {"Aiuto", {QStringLiteral("--help")}, 0, "Uso: "},
    {"Versione", {QStringLiteral("--version")}, 0, "Tavolux Race " TAVOLUX_VERSIONE "\n"},
    {"Porta17", {QStringLiteral("--port"), QStringLiteral("17")}, 2,
     "tavolux-race: porta non valida: \"17\""},
    {"DispositivoMancante", {QStringLiteral("--device"), QStringLiteral("/nonexistent/ttyACM0")}, 2,
     "tavolux-race: il dispositivo \"/nonexistent/ttyACM0\" non esiste"},
    {"Id0", {QStringLiteral("--id"), QStringLiteral("0")}, 2, "tavolux-race: id del decoder non valido"},
    {"OpzioneSconosciuta", {QStringLiteral("--com"), QStringLiteral("3")}, 2,
     "tavolux-race: opzione sconosciuta"},
};

class RigaComandoProgramma : public ::testing::TestWithParam<CasoProgramma> {};

// With no display and the X11 platform forced, any window would end the
// program with Qt's own failure instead of these answers.
TEST_P(RigaComandoProgramma, RispondePrimaDiAprireFinestre)
{
    const CasoProgramma &caso = GetParam();
    const Esecuzione e = EseguiSenzaDisplay(QStringLiteral(TAVOLUX_ESEGUIBILE_CONSOLE), caso.argomenti, 20000);
    ASSERT_TRUE(e.finita);
    EXPECT_TRUE(e.normale);
    EXPECT_EQ(e.codice, caso.codice);
    const QString &uscita = e.uscita;
    const QString &errore = e.errore;
    // Help and version on standard output only, a refusal on standard error only.
    const QString attesa = QString::fromUtf8(caso.inizio);
    EXPECT_EQ((caso.codice == 0 ? uscita : errore).left(attesa.size()), attesa);
    EXPECT_EQ(caso.codice == 0 ? errore : uscita, QString());
}

INSTANTIATE_TEST_SUITE_P(Processo, RigaComandoProgramma, ::testing::ValuesIn(kProgramma),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- What the accepted options do to start-up -------------------------------

// The fixture's fake port and operator, and its emptied settings store; the
// window is the one AvviaConsole builds.
class RigaComandoAvvio : public ProvaFinestra {
protected:
    void TearDown() override
    {
        for (int n = 1; n <= 16; ++n)
            ImpostaDispositivoSessione(n, QString());
    }

    // Start-up as the program runs it (AvviaConsole, as main calls it): the
    // window over the operator with the id of the command line, then the
    // port and device of the command line; only the dialogs are scripted.
    frmMain *Avvia(const QStringList &opzioni)
    {
        const RigaComando riga = LeggiRigaComando(QStringList{QStringLiteral("tavolux-race")} + opzioni);
        EXPECT_FALSE(riga.esci) << riga.errore.toStdString();
        console = AvviaConsole(porta, operatore, riga.opzioni);
        operatoreConId = console.operatore.get();
        return console.finestra.get();
    }

    static void Memorizza(const QString &sezione, const QString &chiave, const QString &valore)
    {
        ScriviImpostazione(sezione, chiave, valore);
    }

    Console console;
    OperatoreConId *operatoreConId = nullptr;
    QTemporaryDir cartella;
};

TEST_F(RigaComandoAvvio, IdDecoderSenzaRichiesta)
{
    auto f = Avvia({QStringLiteral("--id"), QStringLiteral("42")});
    EXPECT_EQ(f->IdDecoder, QByteArray("\x2a"));
    EXPECT_TRUE(operatore.richieste.empty());
    EXPECT_EQ(f->CellaGriglia(1, 1), QStringLiteral("TXT"));  // start-up went to its end

    // Later prompts, the same text included, are the operator's again.
    operatore.risposte = {QStringLiteral("9")};
    EXPECT_EQ(operatoreConId->InputBox(kTestoIdDecoder, QStringLiteral("Richiesta parametro"),
                                       QStringLiteral("1")),
              QStringLiteral("9"));
    EXPECT_EQ(operatore.richieste.size(), 1u);
}

TEST_F(RigaComandoAvvio, SenzaOpzioniAvvioDiSempre)
{
    Memorizza(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("4"));
    auto f = Avvia({});
    ASSERT_EQ(operatore.richieste.size(), 1u);
    EXPECT_EQ(operatore.richieste[0].testo, kTestoIdDecoder);
    EXPECT_EQ(f->IdDecoder, QByteArray("\x01"));
    EXPECT_EQ(porta.chiamate, (QStringList{QStringLiteral("setInputLen(0)"), QStringLiteral("setCommPort(4)")}));
    EXPECT_EQ(DispositivoPorta(4), QStringLiteral("/dev/ttyS3"));
}

// A stored box at start-up (refused settings) still comes, and the id given
// waits for no prompt that never comes.
TEST_F(RigaComandoAvvio, IdConAvvioInterrottoDaUnErrore)
{
    porta.rifiuti.insert(QStringLiteral("setSettings"), QStringLiteral("impostazioni rifiutate"));
    Memorizza(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("9600,x,8,1"));
    auto f = Avvia({QStringLiteral("--id"), QStringLiteral("5")});
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, QStringLiteral("impostazioni rifiutate"));
    EXPECT_TRUE(f->IdDecoder.isEmpty());
}

TEST_F(RigaComandoAvvio, PortaEDispositivoSoloPerQuestaEsecuzione)
{
    const QString dispositivo = cartella.filePath(QStringLiteral("ttyBanco"));
    QFile(dispositivo).open(QIODevice::WriteOnly);
    Memorizza(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("2"));
    Memorizza(QStringLiteral("Ports"), QStringLiteral("Com5"), QStringLiteral("/dev/ttyUSB7"));

    auto f = Avvia({QStringLiteral("--port"), QStringLiteral("5"), QStringLiteral("--device"), dispositivo});

    // The stored port is applied first, the command line's wins.
    EXPECT_EQ(porta.chiamate.mid(1), (QStringList{QStringLiteral("setCommPort(2)"), QStringLiteral("setCommPort(5)")}));
    EXPECT_EQ(porta.CommPort(), 5);
    EXPECT_EQ(DispositivoPorta(5), dispositivo);
    EXPECT_EQ(DispositivoPorta(2), QStringLiteral("/dev/ttyS1"));
    // Nothing of it reaches the settings store.
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("CommPort")), QStringLiteral("2"));
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Ports"), QStringLiteral("Com5")), QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(RigaComandoAvvio, DispositivoSenzaPortaVaAllaPortaMemorizzata)
{
    Memorizza(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("3"));
    auto f = Avvia({QStringLiteral("--device"), QStringLiteral("tcp://banco:2001")});
    EXPECT_EQ(porta.CommPort(), 3);
    EXPECT_EQ(DispositivoPorta(3), QStringLiteral("tcp://banco:2001"));
    EXPECT_EQ(DispositivoPorta(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_FALSE(EsisteImpostazione(QStringLiteral("Ports"), QStringLiteral("Com3")));
}

// Every action of the passings window reaches the dialogs at the bottom,
// with the decoder id on the command line and without: the save dialog of
// "Esporta CSV..." and the question of "Azzera" (an operator in between that
// forgot one would not compile; this shows the wiring hands them on).
class AzioniDallaFinestra : public RigaComandoAvvio, public ::testing::WithParamInterface<std::pair<const char *, QStringList>> {};

TEST_P(AzioniDallaFinestra, ArrivanoAiDialoghi)
{
    frmMain &f = *Avvia(GetParam().second);
    // A record 23 on the line.
    QByteArray record("\x00\x17\x01\x00\x44\x39\xC3", 7);
    CompletaFrame(record);
    porta.aperta = true;
    porta.ingresso = record;
    f.Tick();
    QCoreApplication::processEvents();
    ASSERT_EQ(f.Passaggi->Modello->rowCount(), 1);

    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    operatore.fileScelti = {file};
    f.Passaggi->cmdEsporta->click();
    ASSERT_EQ(operatore.salvataggi.size(), 1u);
    EXPECT_EQ(operatore.salvataggi[0].titolo, QStringLiteral("Esporta CSV"));
    for (int i = 0; i < 3000 && f.Passaggi->Esporta->InCorso(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_TRUE(QFile::exists(file));

    operatore.sceltePulsanti = {2};  // "Annulla"
    f.Passaggi->cmdAzzera->click();
    ASSERT_EQ(operatore.domande.size(), 1u);
    EXPECT_EQ(f.Passaggi->Modello->rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    RigaComando, AzioniDallaFinestra,
    ::testing::Values(std::pair<const char *, QStringList>{"SenzaId", {}},
                      std::pair<const char *, QStringList>{"ConId", {QStringLiteral("--id"), QStringLiteral("42")}}),
    [](const auto &info) { return std::string(info.param.first); });

}  // namespace
