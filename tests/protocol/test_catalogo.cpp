/*
 * Drives Comando_Click on a FintaFinestra for each command index and checks the frame the fake
 * port receives, the prompts asked and the boxes shown. A fresh window per case keeps answer
 * queues, writes and the decoder id from leaking between cases. Atteso completes expected frames
 * with CompletaFrame, so most cases pin only the data bytes; hex literals in the first tests pin
 * whole frames. Pure functions of the command table are tested directly, without a window. The
 * RisposteDifficili suite replays awkward answers from tables grouped by how an answer is read,
 * checking every warning, the proposed text of every repeated prompt and the bytes sent. The C
 * locale is set around every test that parses numbers.
 */
#include "catalogo.h"
#include "codec.h"
#include "comandi.h"

#include "finta_finestra.h"

#include <QLocale>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Every prompt in the catalogue carries this title.
const char *const kTitolo = "Richiesta parametro";
const char *const kAvvisoByte = "Valore non valido: inserire un numero intero da 0 a 255.";
// The largest value this warning names is 2^56 - 1; the 2-byte and 4-byte tables below refuse
// anything above it and take it modulo the field width otherwise.
const char *const kAvvisoCampo = "Valore non valido: inserire un numero da 0 a 72057594037927935.";
const char *const kAvvisoId =
    "Valore non valido: inserire un numero maggiore di 0 e non superiore a 250.";
const char *const kAvviso10c = "Valore non valido: inserire un numero (0 = msg 20, 1 = msg 30).";
const char *const kAvviso53a = "Valore non valido: inserire 0 o 1.";
const char *const kAvviso53b = "Valore non valido: inserire un numero intero da 1 a 5.";

// The request of command `indice` to decoder `id` with these data.
QByteArray Atteso(int indice, const QByteArray &dati, char id = 1)
{
    // Byte 0 is zero, then the command index, then the decoder id, then the data; CompletaFrame
    // appends the rest, and in this file's literals command 1 to decoder 1 comes out as 00 01 01
    // 00 00 00 02 0d 0a.
    QByteArray f = QByteArray(1, '\0') + static_cast<char>(indice) + id + dati;
    CompletaFrame(f);
    return f;
}

QStringList Testi(const std::vector<const char *> &testi)
{
    QStringList lista;
    for (const char *t : testi)
        lista << QString::fromUtf8(t);
    return lista;
}

// Answers are read in a known locale; a test that needs another sets it.
class Catalogo : public ::testing::Test {
protected:
    // Reading answers depends on the default locale, so it is fixed to C before each test and
    // given back to the system afterwards.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // One window per test; cases that need several clean windows make their own.
    FintaFinestra f;

    // Proposed entries of the prompts f has shown, in order.
    QStringList Predefiniti() const
    {
        QStringList lista;
        for (const Richiesta &r : f.operatore.richieste)
            lista << r.predefinito;
        return lista;
    }

    QByteArray UnicoInvio()
    {
        // EXPECT rather than ASSERT lets the test go on: with no write it returns an empty array,
        // with several it returns the last.
        EXPECT_EQ(f.porta.scritture.size(), 1u);
        return f.porta.scritture.empty() ? QByteArray() : f.porta.scritture.back().dati;
    }
};
}  // namespace

TEST_F(Catalogo, Comando01AlDecoder1)
{
    // Command 1 needs no answer: one frame goes out and the same bytes stay in MsgInUscita.
    Comando_Click(f, 1);
    EXPECT_EQ(UnicoInvio(), Hex("000101000000020d0a"));
    EXPECT_TRUE(f.operatore.richieste.empty());
    EXPECT_EQ(f.MsgInUscita, Hex("000101000000020d0a"));
}

TEST_F(Catalogo, ComandiSenzaParametri)
{
    for (const int n : {2, 5, 7, 8, 9, 11, 12, 17, 50, 52, 54}) {
        SCOPED_TRACE(n);
        FintaFinestra g;
        Comando_Click(g, n);
        ASSERT_EQ(g.porta.scritture.size(), 1u);
        // With id 1 and no data the byte before 0d 0a is n + 1 in these frames; n = 17 gives 00 11
        // 01 00 00 00 12 0d 0a.
        const QByteArray atteso = Hex("00") + char(n) + Hex("01000000") + char(n + 1) + Hex("0d0a");
        EXPECT_EQ(g.porta.scritture[0].dati, atteso);
        EXPECT_TRUE(g.operatore.richieste.empty());
        EXPECT_TRUE(g.operatore.messaggi.empty());
    }
}

// Every prompt of the catalogue: its text, title and proposed entry.
TEST_F(Catalogo, TestiDelleRichieste)
{
    struct Caso {
        int indice;
        std::vector<const char *> risposte;
        std::vector<const char *> testi;
        std::vector<const char *> predefiniti;
    };
    // Each row lists the answers, the prompt texts in order and each prompt's proposed entry;
    // texts must match byte for byte, trailing spaces and line breaks included, and command 23
    // proposes 5 where the row answers 0.
    const Caso casi[] = {
        {4, {"1500", "200", "200"},
         {"Inserire la frequenza (1220 a 5100 hertz)",
          "Inserire la durata del beep (10ms a 1000ms - 0 beep disabilitato)",
          "Inserire la pausa tra un invio e l'altro (10ms a 2000ms)"},
         {"1500", "200", "200"}},
        {6, {"100"},
         {"Inserire il nuovo numero del decoder con cui si vuole operare.  (0 a 250)"}, {"100"}},
        {10, {"0", "0", "0"},
         {"Inserire il progressivo da rimandare.", "Inserire il numero dei transiti da rimandare. ",
          "Tipo messaggio da generare. 0 = msg 20  1 = msg 30"},
         {"0", "0", "0"}},
        {13, {"3"}, {"Inserire il numero delle rindondanze. 0 to 10"}, {"3"}},
        {14, {"250"}, {"Inserire il tempo minimo per rilascio transito. 0 to 2000"}, {"250"}},
        {15, {"600"}, {"Inserire la larghezza della antenna. 0 to 2000"}, {"600"}},
        {16, {"1"}, {"Inserire flag se memorizzare i dati in memoria. 1=si 0=no"}, {"1"}},
        {18, {"0", "100", "0", "1"},
         {"Tempo minimo interruzione fotocellula (10~1000 0=disattiva fotocellula).",
          "Tempo di attesa prima di ritornare a leggere lo stato (100~3000)",
          "Tipo contatto. 0=normalmente aperto   1=normalmente chiuso",
          "Identificativo fotocellula da impostare.  1=fotocellula 1   2=fotocellula 2"},
         {"0", "100", "0", "1"}},
        {19, {"1"}, {"Modalità lavoro  0=relativa(vecchio modo)  1=assoluta (millisecondi 0-999)"}, {"1"}},
        {23, {"0", "3000", "10"},
         {"N. di trasmissioni da generare", "Inserire la durata della pausa in millisecondi",
          "Inserire in millisecondi l'incremento del tempo"},
         {"5", "3000", "10"}},
        {51, {"0"},
         {"Inserire tipo di Autostart da impostare. \r\n0=non memorizzare transiti all'accensione. "
          "\r\n99=memorizza automaticamente i transiti all'accensione."},
         {"0"}},
        {53, {"1", "1"},
         {"Inserire impostazione switch sensibilità. 0=minima (aperto)  1=massima (chiuso)",
          "Inserire il livello di sensibilità. 1=sensibilità minima 5=sensibilità massima"},
         {"1", "1"}},
        {99, {"0"},
         {"Inserire tipo di protocollo da utilizzare. 0=dravo 50=vecchio protocollo dravo per dll"},
         {"0"}},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.indice);
        FintaFinestra g;
        for (const char *r : caso.risposte)
            g.operatore.risposte.push_back(QString::fromUtf8(r));
        Comando_Click(g, caso.indice);
        QStringList testi, titoli, predefiniti;
        for (const Richiesta &r : g.operatore.richieste) {
            testi << r.testo;
            titoli << r.titolo;
            predefiniti << r.predefinito;
        }
        EXPECT_EQ(testi, Testi(caso.testi));
        EXPECT_EQ(predefiniti, Testi(caso.predefiniti));
        // Every prompt shown shares the one title.
        EXPECT_EQ(titoli, QStringList(testi.size(), QString::fromUtf8(kTitolo)));
        EXPECT_TRUE(g.operatore.messaggi.empty());
    }
}

TEST_F(Catalogo, DatiDaiParametri)
{
    struct Caso {
        const char *nome;
        int indice;
        std::vector<const char *> risposte;
        const char *dati;
    };
    // Fields are big-endian: 1500, 200, 200 give 05dc 00c8 00c8; 70000 mod 65536 = 4464 = 0x1170;
    // a record type of 3 leaves command 10 with the header alone; a storage flag of 2 is asked
    // again before 0.
    const Caso casi[] = {
        {"04 predefiniti", 4, {"1500", "200", "200"}, "05dc00c800c8"},
        {"04 senza P4b", 4, {"1500", ""}, ""},
        {"10 tipo 20", 10, {"5", "2", "0"}, "00000005000200"},
        {"10 tipo 30", 10, {"5", "2", "1"}, "00000005000201"},
        {"10 tipo 3", 10, {"5", "2", "3"}, ""},
        {"13", 13, {"3"}, "03"},
        {"14 oltre 65535", 14, {"70000"}, "1170"},
        {"15", 15, {"600"}, "0258"},
        {"16 ripetuta", 16, {"2", "0"}, "00"},
        {"18", 18, {"10", "100", "1", "2"}, "000a00640102"},
        {"19", 19, {"1"}, "0001"},
        {"51", 51, {"99"}, "63"},
        {"53 senza switch", 53, {"", "3"}, "03"},
        {"53 entrambi", 53, {"0", "5"}, "0005"},
        {"99", 99, {"50"}, "32"},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        FintaFinestra g;
        for (const char *r : caso.risposte)
            g.operatore.risposte.push_back(QString::fromUtf8(r));
        Comando_Click(g, caso.indice);
        ASSERT_EQ(g.porta.scritture.size(), 1u);
        EXPECT_EQ(g.porta.scritture[0].dati, Atteso(caso.indice, Hex(caso.dati)));
        // No answer may be left over: a row that queues more answers than the command asks for
        // fails here.
        EXPECT_TRUE(g.operatore.risposte.empty());
    }
}

TEST_F(Catalogo, Comando04SenzaP4bNonChiedeP4c)
{
    f.Rispondi({"1500", ""});
    Comando_Click(f, 4);
    // Size 9 is a frame with no data: an empty second answer drops the 1500 already given as well,
    // not only the later fields.
    EXPECT_EQ(UnicoInvio().size(), 9);
    EXPECT_EQ(f.operatore.richieste.size(), 2u);
}

TEST_F(Catalogo, Comando03DallOrologio)
{
    // 2010-04-25 15:30:12, a Sunday, gives 0a 04 19 00 0f 1e 0c: year mod 100, month, day, weekday
    // with Sunday as 0, hour, minute, second.
    const QDateTime domenica(QDate(2010, 4, 25), QTime(15, 30, 12));
    Comando_Click(f, 3, domenica);
    EXPECT_EQ(DatiDi(UnicoInvio()), Hex("0a0419000f1e0c"));

    FintaFinestra g;
    Comando_Click(g, 3, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));  // a Friday
    ASSERT_EQ(g.porta.scritture.size(), 1u);
    // Friday is 05 and the year 1999 gives 63, which is 99.
    EXPECT_EQ(DatiDi(g.porta.scritture[0].dati), Hex("630c1f05173b3b"));
}

TEST_F(Catalogo, Comando06CambiaIdDopoLIntestazione)
{
    f.Rispondi({"7"});
    Comando_Click(f, 6);
    Comando_Click(f, 1);
    ASSERT_EQ(f.porta.scritture.size(), 2u);
    // Command 6's own frame still carries the old id 01, with the new id 07 as its data; only the
    // next command goes out with 07 in byte 2.
    EXPECT_EQ(f.porta.scritture[0].dati, Hex("000601070000000e0d0a"));
    EXPECT_EQ(f.porta.scritture[1].dati, Hex("000107000000080d0a"));
    EXPECT_EQ(f.IdDecoder, Hex("07"));
}

TEST_F(Catalogo, IndiceSenzaComando)
{
    // Index 42 has no table entry: an error box is shown, yet a frame with no data is still sent,
    // 2a being 42 and 2b the byte before 0d 0a.
    Comando_Click(f, 42);
    ASSERT_EQ(f.operatore.messaggi.size(), 1u);
    EXPECT_EQ(f.operatore.messaggi[0].testo, u"messaggio non previsto nella routine Comando");
    EXPECT_EQ(f.operatore.messaggi[0].titolo, u"MSG all'operatore");
    EXPECT_EQ(f.operatore.messaggi[0].icona, Icona::Errore);
    EXPECT_EQ(UnicoInvio(), Hex("002a010000002b0d0a"));

    // No command byte can carry an index above 255: the box, and no send.
    FintaFinestra g;
    Comando_Click(g, 300);
    EXPECT_EQ(g.operatore.messaggi.size(), 1u);
    EXPECT_TRUE(g.porta.scritture.empty());
}

TEST_F(Catalogo, PremutoDuranteUnInvioNonFaNulla)
{
    // A send already running makes every button a no-op: no prompt, no write, no DTR change, and
    // MsgInUscita keeps its bytes.
    f.InvioInCorso = true;
    f.MsgInUscita = Hex("0001");
    Comando_Click(f, 4);
    Comando_Click(f, 23);
    EXPECT_TRUE(f.operatore.richieste.empty());
    EXPECT_TRUE(f.porta.scritture.empty());
    EXPECT_TRUE(f.porta.dtr.empty());
    EXPECT_EQ(f.MsgInUscita, Hex("0001"));
}

TEST_F(Catalogo, Comando23SenzaImpulsi)
{
    // Zero pulses: no DTR change, no caption and nothing written, yet MsgInUscita becomes 00 17 01
    // (0x17 is 23) and DoEvents runs once.
    f.Rispondi({"0", "30", "10"});
    Comando_Click(f, 23);
    EXPECT_TRUE(f.porta.dtr.empty());
    EXPECT_TRUE(f.captions.empty());
    EXPECT_EQ(f.caption, u"Tavolux Race");
    EXPECT_TRUE(f.porta.scritture.empty());
    EXPECT_EQ(f.MsgInUscita, Hex("001701"));
    EXPECT_EQ(f.eventi, 1);
}

TEST_F(Catalogo, Comando23TreImpulsi)
{
    f.Rispondi({"3", "30", "10"});
    const auto inizio = Orologio::now();
    Comando_Click(f, 23);
    const auto fine = Orologio::now();

    // Three pulses give six DTR entries, each raise followed by a drop, and the caption counts
    // them as total - current.
    ASSERT_EQ(f.porta.dtr.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(f.porta.dtr[k].attivo, k % 2 == 0) << k;  // raise, drop, raise, ...
    EXPECT_EQ(f.captions, (std::vector<QString>{u"3 - 1"_s, u"3 - 2"_s, u"3 - 3"_s}));
    EXPECT_EQ(f.caption, u"3 - 3");
    // Waits of 30, 40 and 50 ms after the pulses.
    using std::chrono::milliseconds;
    // A first pause of 30 ms growing by 10: the gaps after the first two drops and after the last
    // one show waits of 30, 40 and 50, so the whole run takes at least 120 ms.
    EXPECT_GE(f.porta.dtr[2].quando - f.porta.dtr[1].quando, milliseconds(30));
    EXPECT_GE(f.porta.dtr[4].quando - f.porta.dtr[3].quando, milliseconds(40));
    EXPECT_GE(fine - f.porta.dtr[5].quando, milliseconds(50));
    EXPECT_GE(fine - inizio, milliseconds(120));
    EXPECT_TRUE(f.porta.scritture.empty());
    EXPECT_EQ(f.eventi, 1);
}

// A pause that grows above 2000 ms starts again from the first pause.
TEST_F(Catalogo, Comando23PausaOltre2000)
{
    // The second pause would be 5 + 1996 = 2001 ms, above 2000; finishing in under a second shows
    // it started again from 5.
    f.Rispondi({"3", "5", "1996"});
    const auto inizio = Orologio::now();
    Comando_Click(f, 23);
    EXPECT_EQ(f.porta.dtr.size(), 6u);
    EXPECT_LT(Orologio::now() - inizio, std::chrono::milliseconds(1000));
}

TEST_F(Catalogo, Comando98)
{
    // A non-zero 4-byte field wins: 1500 goes out as 00 00 05 dc, the 1-byte fields are ignored
    // even with _04 at 9, and the label is shown for the 4-byte form.
    f.campi[u"SetUpH_4byte"_s] = u"1500"_s;
    f.campi[u"SetUpH_1byte_04"_s] = u"9"_s;
    Comando_Click(f, 98);
    EXPECT_EQ(DatiDi(UnicoInvio()), Hex("000005dc"));
    EXPECT_EQ(f.etichette, std::vector<bool>{true});

    FintaFinestra g;
    // With the 4-byte field at 0 the four 1-byte fields are sent in the order _04, _03, _02, _01.
    g.campi[u"SetUpH_1byte_04"_s] = u"1"_s;
    g.campi[u"SetUpH_1byte_03"_s] = u"2"_s;
    g.campi[u"SetUpH_1byte_02"_s] = u"3"_s;
    g.campi[u"SetUpH_1byte_01"_s] = u"4"_s;
    Comando_Click(g, 98);
    ASSERT_EQ(g.porta.scritture.size(), 1u);
    EXPECT_EQ(g.porta.scritture[0].dati, Atteso(98, Hex("01020304")));
    EXPECT_EQ(g.etichette, std::vector<bool>{false});

    // A field that fails its check: nothing is built or sent.
    FintaFinestra h;
    h.campiValidi = false;
    // MsgInUscita is seeded so the test can show that a refused field leaves it untouched.
    h.MsgInUscita = Hex("0001");
    Comando_Click(h, 98);
    EXPECT_TRUE(h.porta.scritture.empty());
    EXPECT_TRUE(h.etichette.empty());
    EXPECT_EQ(h.MsgInUscita, Hex("0001"));
}

// The command table as the acceptance run and the passings count read it:
// values into the fields of a command's parameters, the reply's id, the
// parameters read back from a request.
TEST(TabellaComandi, CampiRisposteERilettura)
{
    // Command 10's fields are 4, 2 and 1 bytes wide, big-endian: 0x01020304, 1 and 0 give 01020304
    // 0001 00.
    EXPECT_EQ(DatiParametri(10, {0x01020304, 1, 0}), Hex("01020304000100"));
    // 0x100000005 mod 2^32 = 5, 65538 mod 65536 = 2, 257 mod 256 = 1.
    EXPECT_EQ(DatiParametri(10, {0x100000005, 65538, 257}), Hex("00000005000201"));  // modulo each width
    EXPECT_EQ(DatiParametri(53, {1, 5}), Hex("0105"));
    EXPECT_EQ(DatiParametri(16, {1}), Hex("01"));
    EXPECT_EQ(DatiParametri(1, {}), QByteArray());
    EXPECT_EQ(DatiParametri(10, {1, 2}), std::nullopt);  // a value short
    EXPECT_EQ(DatiParametri(16, {1, 2}), std::nullopt);  // a value too many
    EXPECT_EQ(DatiParametri(42, {}), std::nullopt);      // no such command

    // The reply id differs from the command index: 54 is answered with 182, 6 with 134.
    EXPECT_EQ(ComandoDi(54)->IdRisposta(), 182);
    EXPECT_EQ(ComandoDi(6)->IdRisposta(), 134);
    EXPECT_EQ(ComandoDi(23)->IdRisposta(), 0);  // the DTR pulse train has no reply
    EXPECT_EQ(ComandoDi(42), nullptr);
    EXPECT_EQ(Didascalia(18), u"18 Parametri fotocellula ");
    EXPECT_EQ(Didascalia(42), QString());

    // Reading back inverts the layout: from data 00000105 0003 02, field 0 is 261, field 1 is 3
    // and field 2 is 2, returned as doubles.
    const DefinizioneComando &rimanda = *ComandoDi(10);
    EXPECT_EQ(rimanda.LunghezzaDati(), 7);
    const QByteArray richiesta = Atteso(10, Hex("00000105000302"));
    EXPECT_EQ(rimanda.LeggiParametro(richiesta, 0), 261.0);
    EXPECT_EQ(rimanda.LeggiParametro(richiesta, 1), 3.0);
    EXPECT_EQ(rimanda.LeggiParametro(richiesta, 2), 2.0);
}

TEST(SetupHardware, RegolaDeiDati)
{
    struct Caso {
        const char *campi[5];  // SetUpH_4byte, _04, _03, _02, _01
        const char *dati;      // nullptr: refused
        bool quattroByte;
    };
    // "00" picks the 4-byte form where "0" with non-zero 1-byte fields does not; 4294967296 wraps
    // to 0; 4294967295.9 drops its fraction to ffffffff; 1-byte fractions round half to even, 12.5
    // to 0c and 13.5 to 0e; 256, letters or an empty field refuse the whole set.
    const Caso casi[] = {
        {{"1500", "7", "7", "7", "7"}, "000005dc", true},
        {{"0", "1", "2", "3", "4"}, "01020304", false},
        {{"0", "0", "0", "0", "0"}, "00000000", true},
        {{"00", "1", "2", "3", "4"}, "00000000", true},
        {{"4294967296", "0", "0", "0", "0"}, "00000000", true},
        {{"4294967295.9", "0", "0", "0", "0"}, "ffffffff", true},
        {{"0", "12.5", "13.5", "0.4", "255"}, "0c0e00ff", false},
        {{"0", "0", "0", "0", "1"}, "00000001", false},
        {{"0", "256", "0", "0", "0"}, nullptr, false},
        {{"abc", "0", "0", "0", "0"}, nullptr, false},
        {{"0", "0", "", "0", "0"}, nullptr, false},
    };
    // This suite has no fixture, so the test sets the C locale itself and restores the system one
    // at the end.
    QLocale::setDefault(QLocale::c());
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.campi[0] + std::string(" ") + caso.campi[1]);
        const auto dati = DatiSetupHardware(
            QString::fromUtf8(caso.campi[0]), QString::fromUtf8(caso.campi[1]),
            QString::fromUtf8(caso.campi[2]), QString::fromUtf8(caso.campi[3]),
            QString::fromUtf8(caso.campi[4]));
        ASSERT_EQ(dati.has_value(), caso.dati != nullptr);
        if (dati) {
            EXPECT_EQ(dati->byte, Hex(caso.dati));
            EXPECT_EQ(dati->quattroByte, caso.quattroByte);
        }
    }
    QLocale::setDefault(QLocale::system());
}

TEST(SetupHardware, ControlloDelCampo)
{
    struct Caso {
        const char *testo;
        double massimo;
        bool valido;
    };
    // The maximum is inclusive; surrounding spaces are accepted, trailing letters and "nan" are
    // not, and a fraction is checked by value, so 12.5 passes under 255.
    const Caso casi[] = {
        {"4294967296", 4294967296.0, true}, {"4294967297", 4294967296.0, false},
        {"0", 4294967296.0, true},          {"255", 255, true},
        {"256", 255, false},                {"-1", 255, false},
        {"", 255, false},                   {"12.5", 255, true},
        {"abc", 255, false},                {"12abc", 255, false},
        {" 7 ", 255, true},                 {"nan", 255, false},
    };
    QLocale::setDefault(QLocale::c());
    for (const Caso &caso : casi)
        EXPECT_EQ(CampoSetupValido(QString::fromUtf8(caso.testo), caso.massimo), caso.valido)
            << caso.testo;
    // Under an Italian locale the comma is the decimal separator: 12,5 passes, 255,5 exceeds 255.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_TRUE(CampoSetupValido(u"12,5"_s, 255));
    EXPECT_FALSE(CampoSetupValido(u"255,5"_s, 255));
    QLocale::setDefault(QLocale::system());
}

TEST(Risposte, NumeroIniziale)
{
    struct Caso {
        const char *testo;
        double valore;
    };
    // The number at the start is read and the rest ignored: spaces inside are skipped ("1 2" is
    // 12, "- 4" is -4), a comma stops it ("1,5" is 1), an exponent is read, a hex prefix is not,
    // and no number gives 0.
    const Caso casi[] = {
        {"12abc", 12}, {"  7", 7},    {"2.5", 2.5}, {"abc", 0},   {"", 0},
        {"-5", -5},    {"+3", 3},     {"1 2", 12},  {"1,5", 1},   {".5", 0.5},
        {"1e3", 1000}, {"0x10", 0},   {"250", 250}, {"- 4", -4},  {"3.", 3},
    };
    for (const Caso &caso : casi)
        EXPECT_EQ(NumeroIniziale(QString::fromUtf8(caso.testo)), caso.valore) << caso.testo;
}

// Every prompt answered empty (Cancel gives the same empty text), with
// letters, a negative, a fraction and a value too large for its field: the
// outcome the tables give, or a warning and the same prompt again with the
// typed text proposed.  Only the bytes the operator asked for are sent.  What
// happens depends on how the answer is read (the field's width, a choice, a
// flag), not on the prompt: one table per way of reading, a row per prompt
// and answer.
struct RispostaDifficile {
    const char *nome;
    int indice;
    std::vector<const char *> risposte;
    const char *dati;    // nullptr: nothing sent
    const char *avviso;  // text of every warning shown
    // How many warnings are expected; each must carry avviso as text, an empty title and the
    // warning icon.
    int avvisi;
    std::vector<const char *> predefiniti;  // proposed entry of every prompt shown
    // DTR pulses expected; each adds two DTR entries.
    int impulsi = 0;
};

class RisposteDifficili : public ::testing::TestWithParam<RispostaDifficile> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(RisposteDifficili, EsitoAvvisiEProposte)
{
    const RispostaDifficile &caso = GetParam();
    // One window per row: the answers are queued, the command runs once, then every prompt,
    // warning, write and DTR change is checked against the row.
    FintaFinestra g;
    for (const char *r : caso.risposte)
        g.operatore.risposte.push_back(QString::fromUtf8(r));
    Comando_Click(g, caso.indice);

    QStringList predefiniti;
    for (const Richiesta &r : g.operatore.richieste) {
        predefiniti << r.predefinito;
        EXPECT_EQ(r.titolo, QString::fromUtf8(kTitolo));
    }
    EXPECT_EQ(predefiniti, Testi(caso.predefiniti));
    // A leftover answer means a prompt the row expected was never shown.
    EXPECT_TRUE(g.operatore.risposte.empty()) << "answers left over";

    ASSERT_EQ(static_cast<int>(g.operatore.messaggi.size()), caso.avvisi);
    for (const Messaggio &m : g.operatore.messaggi) {
        EXPECT_EQ(m.testo, QString::fromUtf8(caso.avviso));
        // Warnings have an empty title and the warning icon, unlike the error box for an unknown
        // index.
        EXPECT_EQ(m.titolo, QString());
        EXPECT_EQ(m.icona, Icona::Avviso);
    }

    // dati "" still expects one frame, with the header alone; only nullptr means nothing written.
    if (caso.dati) {
        ASSERT_EQ(g.porta.scritture.size(), 1u);
        EXPECT_EQ(g.porta.scritture[0].dati, Atteso(caso.indice, Hex(caso.dati)));
    } else {
        EXPECT_TRUE(g.porta.scritture.empty());
    }
    EXPECT_EQ(static_cast<int>(g.porta.dtr.size()), 2 * caso.impulsi);
}

namespace {
// gtest names each instance after the row's nome, which must therefore be unique and made only of
// letters, digits and underscores.
std::string NomeRiga(const ::testing::TestParamInfo<RispostaDifficile> &info) { return info.param.nome; }

// 2^56, one more than nMassimo: the smallest value refused as too large.
const char *const n2alla56 = "72057594037927936";
const char *const nMassimo = "72057594037927935";  // the largest value the warning names
}  // namespace

// A 2-byte field (beep, resend count, release time, antenna width,
// photocell times, working mode): an empty answer sends the header alone;
// letters, a negative and 2^56 or more are refused with the field warning
// and the typed text proposed again; a fraction is dropped and the value
// kept modulo 65536.
const RispostaDifficile kCampoDi2Byte[] = {
    {"Frequenza_Vuota", 4, {""}, "", nullptr, 0, {"1500"}},
    {"Frequenza_Lettere", 4, {"abc", ""}, "", kAvvisoCampo, 1, {"1500", "abc"}},
    {"Frequenza_Negativa", 4, {"-1", ""}, "", kAvvisoCampo, 1, {"1500", "-1"}},
    {"Frequenza_Frazione", 4, {"1500.9", "200", "200"}, "05dc00c800c8", nullptr, 0, {"1500", "200", "200"}},
    {"Frequenza_TroppoGrande", 4, {n2alla56, "70000", "200", "200"}, "117000c800c8", kAvvisoCampo, 1,
     {"1500", n2alla56, "200", "200"}},
    {"DurataBeep_Vuota", 4, {"1500", ""}, "", nullptr, 0, {"1500", "200"}},
    {"DurataBeep_Lettere", 4, {"1500", "abc", ""}, "", kAvvisoCampo, 1, {"1500", "200", "abc"}},
    {"DurataBeep_Negativa", 4, {"1500", "-0.5", "10", "200"}, "05dc000a00c8", kAvvisoCampo, 1,
     {"1500", "200", "-0.5", "200"}},
    {"DurataBeep_Frazione", 4, {"1500", "0.5", "200"}, "05dc000000c8", nullptr, 0, {"1500", "200", "200"}},
    {"DurataBeep_TroppoGrande", 4, {"1500", "1e17", ""}, "", kAvvisoCampo, 1, {"1500", "200", "1e17"}},
    {"PausaBeep_Vuota", 4, {"1500", "200", ""}, "", nullptr, 0, {"1500", "200", "200"}},
    {"PausaBeep_Lettere", 4, {"1500", "200", "x", ""}, "", kAvvisoCampo, 1, {"1500", "200", "200", "x"}},
    {"PausaBeep_Negativa", 4, {"1500", "200", "-7", ""}, "", kAvvisoCampo, 1, {"1500", "200", "200", "-7"}},
    {"PausaBeep_Frazione", 4, {"1500", "200", "65536.7"}, "05dc00c80000", nullptr, 0, {"1500", "200", "200"}},
    {"PausaBeep_TroppoGrande", 4, {"1500", "200", n2alla56, ""}, "", kAvvisoCampo, 1,
     {"1500", "200", "200", n2alla56}},
    {"TransitiDaRimandare_Vuota", 10, {"5", ""}, "", nullptr, 0, {"0", "0"}},
    {"TransitiDaRimandare_Lettere", 10, {"5", "abc", ""}, "", kAvvisoCampo, 1, {"0", "0", "abc"}},
    {"TransitiDaRimandare_Negativa", 10, {"5", "-2", ""}, "", kAvvisoCampo, 1, {"0", "0", "-2"}},
    {"TransitiDaRimandare_Frazione", 10, {"5", "2.9", "1"}, "00000005000201", nullptr, 0, {"0", "0", "0"}},
    {"TransitiDaRimandare_TroppoGrande", 10, {"5", "65538", "1"}, "00000005000201", nullptr, 0, {"0", "0", "0"}},
    {"TempoRilascio_Vuota", 14, {""}, "", nullptr, 0, {"250"}},
    {"TempoRilascio_Lettere", 14, {"1O0", ""}, "", kAvvisoCampo, 1, {"250", "1O0"}},
    {"TempoRilascio_Negativa", 14, {"-250", ""}, "", kAvvisoCampo, 1, {"250", "-250"}},
    {"TempoRilascio_Frazione", 14, {"250.5"}, "00fa", nullptr, 0, {"250"}},
    {"TempoRilascio_TroppoGrande", 14, {n2alla56, "70000"}, "1170", kAvvisoCampo, 1, {"250", n2alla56}},
    {"TempoRilascio_Massimo", 14, {nMassimo}, "ffff", nullptr, 0, {"250"}},
    {"TempoRilascio_MassimoEFrazione", 14, {"72057594037927935.9"}, "ffff", nullptr, 0, {"250"}},
    {"TempoRilascio_SottoIlMassimo", 14, {"72057594037927934"}, "fffe", nullptr, 0, {"250"}},
    {"LarghezzaAntenna_Vuota", 15, {""}, "", nullptr, 0, {"600"}},
    {"LarghezzaAntenna_Lettere", 15, {"abc", ""}, "", kAvvisoCampo, 1, {"600", "abc"}},
    {"LarghezzaAntenna_Negativa", 15, {"-600", ""}, "", kAvvisoCampo, 1, {"600", "-600"}},
    {"LarghezzaAntenna_Frazione", 15, {"600.99"}, "0258", nullptr, 0, {"600"}},
    {"LarghezzaAntenna_TroppoGrande", 15, {"1e300", ""}, "", kAvvisoCampo, 1, {"600", "1e300"}},
    {"InterruzioneFotocellula_Vuota", 18, {""}, "", nullptr, 0, {"0"}},
    {"InterruzioneFotocellula_Lettere", 18, {"abc", ""}, "", kAvvisoCampo, 1, {"0", "abc"}},
    {"InterruzioneFotocellula_Negativa", 18, {"-10", ""}, "", kAvvisoCampo, 1, {"0", "-10"}},
    {"InterruzioneFotocellula_Frazione", 18, {"10.5", "100", "0", "1"}, "000a00640001", nullptr, 0, {"0", "100", "0", "1"}},
    {"InterruzioneFotocellula_TroppoGrande", 18, {n2alla56, ""}, "", kAvvisoCampo, 1, {"0", n2alla56}},
    {"AttesaFotocellula_Vuota", 18, {"10", ""}, "", nullptr, 0, {"0", "100"}},
    {"AttesaFotocellula_Lettere", 18, {"10", "abc", ""}, "", kAvvisoCampo, 1, {"0", "100", "abc"}},
    {"AttesaFotocellula_Negativa", 18, {"10", "-1", ""}, "", kAvvisoCampo, 1, {"0", "100", "-1"}},
    {"AttesaFotocellula_Frazione", 18, {"10", "99.9", "0", "1"}, "000a00630001", nullptr, 0, {"0", "100", "0", "1"}},
    {"AttesaFotocellula_TroppoGrande", 18, {"10", "65636", "0", "1"}, "000a00640001", nullptr, 0, {"0", "100", "0", "1"}},
    {"ModalitaLavoro_Vuota", 19, {""}, "", nullptr, 0, {"1"}},
    {"ModalitaLavoro_Lettere", 19, {"abc", ""}, "", kAvvisoCampo, 1, {"1", "abc"}},
    {"ModalitaLavoro_Negativa", 19, {"-1", "0"}, "0000", kAvvisoCampo, 1, {"1", "-1"}},
    {"ModalitaLavoro_Frazione", 19, {"1.5"}, "0001", nullptr, 0, {"1"}},
    {"ModalitaLavoro_Oltre2Byte", 19, {"65537"}, "0001", nullptr, 0, {"1"}},
    {"ModalitaLavoro_TroppoGrande", 19, {n2alla56, ""}, "", kAvvisoCampo, 1, {"1", n2alla56}},
};
// 2^56 is refused and 70000 then gives 70000 - 65536 = 4464 = 11 70; 65536.7 drops its fraction
// and wraps to 00 00; 2^56 - 1 gives ff ff; "-0.5" is refused as negative and "1e17", above 2^56 -
// 1, as too large; a refused answer is proposed again as typed.
INSTANTIATE_TEST_SUITE_P(CampoDi2Byte, RisposteDifficili, ::testing::ValuesIn(kCampoDi2Byte), NomeRiga);

// The 4-byte field (first progressive number to resend): as a 2-byte field,
// modulo 2^32; the largest value the warning names is taken exactly.
const RispostaDifficile kCampoDi4Byte[] = {
    {"Progressivo_Vuota", 10, {""}, "", nullptr, 0, {"0"}},
    {"Progressivo_Lettere", 10, {"abc", ""}, "", kAvvisoCampo, 1, {"0", "abc"}},
    {"Progressivo_Negativa", 10, {"-1", ""}, "", kAvvisoCampo, 1, {"0", "-1"}},
    {"Progressivo_Frazione", 10, {"5.9", "2", "1"}, "00000005000201", nullptr, 0, {"0", "0", "0"}},
    {"Progressivo_Oltre4Byte", 10, {"4294967301", "2", "0"}, "00000005000200", nullptr, 0, {"0", "0", "0"}},
    {"Progressivo_TroppoGrande", 10, {n2alla56, ""}, "", kAvvisoCampo, 1, {"0", n2alla56}},
    {"Progressivo_Massimo", 10, {nMassimo, "2", "0"}, "ffffffff000200", nullptr, 0, {"0", "0", "0"}},
};
// 4294967301 - 2^32 = 5 gives 00000005, and 2^56 - 1 modulo 2^32 leaves ff ff ff ff.
INSTANTIATE_TEST_SUITE_P(CampoDi4Byte, RisposteDifficili, ::testing::ValuesIn(kCampoDi4Byte), NomeRiga);

// A 1-byte field (redundancies, contact type, photocell id, autostart,
// protocol): a whole number 0 to 255, a fraction rounding half to even
// (-0.4 gives 0); anything else is refused with the byte warning.
const RispostaDifficile kCampoDi1Byte[] = {
    {"Ridondanze_Vuota", 13, {""}, "", nullptr, 0, {"3"}},
    {"Ridondanze_Lettere", 13, {"abc", ""}, "", kAvvisoByte, 1, {"3", "abc"}},
    {"Ridondanze_Negativa", 13, {"-1", ""}, "", kAvvisoByte, 1, {"3", "-1"}},
    {"Ridondanze_QuasiZero", 13, {"-0.4"}, "00", nullptr, 0, {"3"}},
    {"Ridondanze_Frazione", 13, {"2.5"}, "02", nullptr, 0, {"3"}},
    {"Ridondanze_TroppoGrande", 13, {"256", "255.5", "255"}, "ff", kAvvisoByte, 2, {"3", "256", "255.5"}},
    {"TipoContatto_Vuota", 18, {"10", "100", ""}, "", nullptr, 0, {"0", "100", "0"}},
    {"TipoContatto_Lettere", 18, {"10", "100", "abc", ""}, "", kAvvisoByte, 1, {"0", "100", "0", "abc"}},
    {"TipoContatto_Negativa", 18, {"10", "100", "-1", ""}, "", kAvvisoByte, 1, {"0", "100", "0", "-1"}},
    {"TipoContatto_Frazione", 18, {"10", "100", "0.5", "1"}, "000a00640001", nullptr, 0, {"0", "100", "0", "1"}},
    {"TipoContatto_TroppoGrande", 18, {"10", "100", "300", ""}, "", kAvvisoByte, 1, {"0", "100", "0", "300"}},
    {"IdFotocellula_Vuota", 18, {"10", "100", "1", ""}, "", nullptr, 0, {"0", "100", "0", "1"}},
    {"IdFotocellula_Lettere", 18, {"10", "100", "1", "abc", "2"}, "000a00640102", kAvvisoByte, 1,
     {"0", "100", "0", "1", "abc"}},
    {"IdFotocellula_Negativa", 18, {"10", "100", "1", "-2", ""}, "", kAvvisoByte, 1, {"0", "100", "0", "1", "-2"}},
    {"IdFotocellula_Frazione", 18, {"10", "100", "1", "1.5"}, "000a00640102", nullptr, 0, {"0", "100", "0", "1"}},
    {"IdFotocellula_TroppoGrande", 18, {"10", "100", "1", "1000", ""}, "", kAvvisoByte, 1,
     {"0", "100", "0", "1", "1000"}},
    {"Autostart_Vuota", 51, {""}, "", nullptr, 0, {"0"}},
    {"Autostart_Lettere", 51, {"abc", ""}, "", kAvvisoByte, 1, {"0", "abc"}},
    {"Autostart_Negativa", 51, {"-99", ""}, "", kAvvisoByte, 1, {"0", "-99"}},
    {"Autostart_Frazione", 51, {"98.5"}, "62", nullptr, 0, {"0"}},
    {"Autostart_TroppoGrande", 51, {"256", "99"}, "63", kAvvisoByte, 1, {"0", "256"}},
    {"Protocollo_Vuota", 99, {""}, "", nullptr, 0, {"0"}},
    {"Protocollo_Lettere", 99, {"abc", ""}, "", kAvvisoByte, 1, {"0", "abc"}},
    {"Protocollo_Negativa", 99, {"-1", ""}, "", kAvvisoByte, 1, {"0", "-1"}},
    {"Protocollo_Frazione", 99, {"49.5"}, "32", nullptr, 0, {"0"}},
    {"Protocollo_TroppoGrande", 99, {"1e9", ""}, "", kAvvisoByte, 1, {"0", "1e9"}},
};
// 2.5 gives 02, 98.5 gives 62 (98) and 49.5 gives 32 (50), half to even; 255.5 would round to 256
// and is warned about like 256, so Ridondanze takes two warnings before 255 goes through.
INSTANTIATE_TEST_SUITE_P(CampoDi1Byte, RisposteDifficili, ::testing::ValuesIn(kCampoDi1Byte), NomeRiga);

// A choice of whole numbers: letters are refused with the choice's own
// warning; any other number out of range (a fraction too) leaves the field
// out (record type of command 10: nothing but the header is sent) or asks
// again (the sensitivity of command 53, whose two answers stand alone).
const RispostaDifficile kScelta[] = {
    {"TipoRecord_Vuota", 10, {"5", "2", ""}, "", nullptr, 0, {"0", "0", "0"}},
    {"TipoRecord_Lettere", 10, {"5", "2", "abc", "1"}, "00000005000201", kAvviso10c, 1, {"0", "0", "0", "abc"}},
    {"TipoRecord_Negativa", 10, {"5", "2", "-1"}, "", nullptr, 0, {"0", "0", "0"}},
    {"TipoRecord_Frazione", 10, {"5", "2", "0.5"}, "", nullptr, 0, {"0", "0", "0"}},
    {"TipoRecord_UnoPuntoZero", 10, {"5", "2", "1.0"}, "00000005000201", nullptr, 0, {"0", "0", "0"}},
    {"TipoRecord_TroppoGrande", 10, {"5", "2", "256"}, "", nullptr, 0, {"0", "0", "0"}},
    {"SwitchSensibilita_Vuota", 53, {"", "3"}, "03", nullptr, 0, {"1", "1"}},
    {"SwitchSensibilita_Lettere", 53, {"abc", "0", ""}, "00", kAvviso53a, 1, {"1", "abc", "1"}},
    {"SwitchSensibilita_Negativa", 53, {"-1", "1", ""}, "01", nullptr, 0, {"1", "1", "1"}},
    {"SwitchSensibilita_Frazione", 53, {"0.5", "", ""}, "", nullptr, 0, {"1", "1", "1"}},
    {"SwitchSensibilita_TroppoGrande", 53, {"2", "", ""}, "", nullptr, 0, {"1", "1", "1"}},
    {"LivelloSensibilita_Vuota", 53, {"1", ""}, "01", nullptr, 0, {"1", "1"}},
    {"LivelloSensibilita_Lettere", 53, {"1", "abc", ""}, "01", kAvviso53b, 1, {"1", "1", "abc"}},
    {"LivelloSensibilita_Negativa", 53, {"1", "-1", "5"}, "0105", nullptr, 0, {"1", "1", "1"}},
    {"LivelloSensibilita_Frazione", 53, {"1", "2.5", "2"}, "0102", nullptr, 0, {"1", "1", "1"}},
    {"LivelloSensibilita_TroppoGrande", 53, {"1", "6", ""}, "01", nullptr, 0, {"1", "1", "1"}},
};
// "1.0" is the whole number 1 and sends record type 01; for command 53 an out-of-range switch is
// asked again and an empty answer skips it, so "" then 3 sends 03 alone, and two empty answers
// send the header with no data.
INSTANTIATE_TEST_SUITE_P(Scelta, RisposteDifficili, ::testing::ValuesIn(kScelta), NomeRiga);

// Exactly "1" or "0" (storage flag of command 16): anything else asks again,
// with no warning.
const RispostaDifficile kZeroOUno[] = {
    {"Memorizzazione_Ripete", 16, {"", "abc", "-1", "0.5", "10", " 1", "1"}, "01", nullptr, 0,
     {"1", "1", "1", "1", "1", "1", "1"}},
    {"Memorizzazione_Zero", 16, {"0"}, "00", nullptr, 0, {"1"}},
};
// A leading space makes " 1" a refusal too; the proposed entry stays 1 on every repeat, never the
// typed text.
INSTANTIATE_TEST_SUITE_P(ZeroOUno, RisposteDifficili, ::testing::ValuesIn(kZeroOUno), NomeRiga);

// The new decoder id: the leading number, asked until it is above 0 and not
// above 250; only a negative one gets a warning.
const RispostaDifficile kNuovoId[] = {
    {"NuovoId_Vuota", 6, {"", "7"}, "07", nullptr, 0, {"100", "100"}},
    {"NuovoId_Lettere", 6, {"abc", "7"}, "07", nullptr, 0, {"100", "100"}},
    {"NuovoId_Negativa", 6, {"-5", "7"}, "07", kAvvisoId, 1, {"100", "-5"}},
    {"NuovoId_Frazione", 6, {"2.5"}, "02", nullptr, 0, {"100"}},
    {"NuovoId_FrazioneSotto1", 6, {"0.4"}, "00", nullptr, 0, {"100"}},
    {"NuovoId_TroppoGrande", 6, {"251", "300", "0", "1e400", "250"}, "fa", nullptr, 0,
     {"100", "100", "100", "100", "100"}},
};
// Empty text and letters read as 0 and are asked again silently; 2.5 gives 02; 0.4 is above 0, is
// accepted and goes out as 00; 251, 300, 0 and 1e400 are each asked again with 100 proposed.
INSTANTIATE_TEST_SUITE_P(NuovoId, RisposteDifficili, ::testing::ValuesIn(kNuovoId), NomeRiga);

// The DTR pulse train: three leading numbers, nothing sent, no warning; the
// pulses follow the leading number of the first answer.
const RispostaDifficile kImpulsiDtr[] = {
    {"NumeroImpulsi_Vuota", 23, {"", "1", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 0},
    {"NumeroImpulsi_Lettere", 23, {"abc", "1", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 0},
    {"NumeroImpulsi_Negativa", 23, {"-3", "1", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 0},
    {"NumeroImpulsi_Frazione", 23, {"2.5", "1", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"NumeroImpulsi_NumeroELettere", 23, {"3x", "1", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 3},
    {"NumeroImpulsi_Grande", 23, {"200", "0", "0"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 200},
    {"PausaImpulsi_Vuota", 23, {"2", "", "1"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"PausaImpulsi_Lettere", 23, {"2", "abc", "0"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"PausaImpulsi_Negativa", 23, {"2", "-50", "10"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"PausaImpulsi_Frazione", 23, {"2", "1.6", "0"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"PausaImpulsi_Enorme", 23, {"0", "1e400", "1e400"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 0},
    {"IncrementoPausa_Vuota", 23, {"2", "1", ""}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"IncrementoPausa_Lettere", 23, {"2", "1", "abc"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
    {"IncrementoPausa_Negativa", 23, {"3", "5", "-100"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 3},
    {"IncrementoPausa_Frazione", 23, {"2", "1", "0.5"}, nullptr, nullptr, 0, {"5", "3000", "10"}, 2},
};
// 2.5 pulses give 2 and "3x" gives 3, while letters, empty or negative counts give none; pause and
// increment answers never change the count, and a negative increment still lets all 3 pulses run.
INSTANTIATE_TEST_SUITE_P(ImpulsiDtr, RisposteDifficili, ::testing::ValuesIn(kImpulsiDtr), NomeRiga);
