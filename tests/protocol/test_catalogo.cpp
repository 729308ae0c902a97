#include "catalogo.h"
#include "codec.h"

#include "finta_finestra.h"

#include <QLocale>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
const char *const kTitolo = "Richiesta parametro";
const char *const kAvvisoByte = "Valore non valido: inserire un numero intero da 0 a 255.";
const char *const kAvvisoCampo = "Valore non valido: inserire un numero da 0 a 72057594037927935.";
const char *const kAvvisoId =
    "Valore non valido: inserire un numero maggiore di 0 e non superiore a 250.";
const char *const kAvviso10c = "Valore non valido: inserire un numero (0 = msg 20, 1 = msg 30).";
const char *const kAvviso53a = "Valore non valido: inserire 0 o 1.";
const char *const kAvviso53b = "Valore non valido: inserire un numero intero da 1 a 5.";

// The request of command `indice` to decoder `id` with these data.
QByteArray Atteso(int indice, const QByteArray &dati, char id = 1)
{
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
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    FintaFinestra f;

    QStringList Predefiniti() const
    {
        QStringList lista;
        for (const Richiesta &r : f.operatore.richieste)
            lista << r.predefinito;
        return lista;
    }

    QByteArray UnicoInvio()
    {
        EXPECT_EQ(f.porta.scritture.size(), 1u);
        return f.porta.scritture.empty() ? QByteArray() : f.porta.scritture.back().dati;
    }
};
}  // namespace

TEST_F(Catalogo, Comando01AlDecoder1)
{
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
        EXPECT_TRUE(g.operatore.risposte.empty());
    }
}

TEST_F(Catalogo, Comando04SenzaP4bNonChiedeP4c)
{
    f.Rispondi({"1500", ""});
    Comando_Click(f, 4);
    EXPECT_EQ(UnicoInvio().size(), 9);
    EXPECT_EQ(f.operatore.richieste.size(), 2u);
}

TEST_F(Catalogo, Comando03DallOrologio)
{
    const QDateTime domenica(QDate(2010, 4, 25), QTime(15, 30, 12));
    Comando_Click(f, 3, domenica);
    EXPECT_EQ(DatiDi(UnicoInvio()), Hex("0a0419000f1e0c"));

    FintaFinestra g;
    Comando_Click(g, 3, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));  // a Friday
    ASSERT_EQ(g.porta.scritture.size(), 1u);
    EXPECT_EQ(DatiDi(g.porta.scritture[0].dati), Hex("630c1f05173b3b"));
}

TEST_F(Catalogo, Comando06CambiaIdDopoLIntestazione)
{
    f.Rispondi({"7"});
    Comando_Click(f, 6);
    Comando_Click(f, 1);
    ASSERT_EQ(f.porta.scritture.size(), 2u);
    EXPECT_EQ(f.porta.scritture[0].dati, Hex("000601070000000e0d0a"));
    EXPECT_EQ(f.porta.scritture[1].dati, Hex("000107000000080d0a"));
    EXPECT_EQ(f.IdDecoder, Hex("07"));
}

TEST_F(Catalogo, IndiceSenzaComando)
{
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

    ASSERT_EQ(f.porta.dtr.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(f.porta.dtr[k].attivo, k % 2 == 0) << k;  // raise, drop, raise, ...
    EXPECT_EQ(f.captions, (std::vector<QString>{u"3 - 1"_s, u"3 - 2"_s, u"3 - 3"_s}));
    EXPECT_EQ(f.caption, u"3 - 3");
    // Waits of 30, 40 and 50 ms after the pulses.
    using std::chrono::milliseconds;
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
    f.Rispondi({"3", "5", "1996"});
    const auto inizio = Orologio::now();
    Comando_Click(f, 23);
    EXPECT_EQ(f.porta.dtr.size(), 6u);
    EXPECT_LT(Orologio::now() - inizio, std::chrono::milliseconds(1000));
}

TEST_F(Catalogo, Comando98)
{
    f.campi[u"SetUpH_4byte"_s] = u"1500"_s;
    f.campi[u"SetUpH_1byte_04"_s] = u"9"_s;
    Comando_Click(f, 98);
    EXPECT_EQ(DatiDi(UnicoInvio()), Hex("000005dc"));
    EXPECT_EQ(f.etichette, std::vector<bool>{true});

    FintaFinestra g;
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
    h.MsgInUscita = Hex("0001");
    Comando_Click(h, 98);
    EXPECT_TRUE(h.porta.scritture.empty());
    EXPECT_TRUE(h.etichette.empty());
    EXPECT_EQ(h.MsgInUscita, Hex("0001"));
}

TEST(SetupHardware, RegolaDeiDati)
{
    struct Caso {
        const char *campi[5];  // SetUpH_4byte, _04, _03, _02, _01
        const char *dati;      // nullptr: refused
        bool quattroByte;
    };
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
    const Caso casi[] = {
        {"12abc", 12}, {"  7", 7},    {"2.5", 2.5}, {"abc", 0},   {"", 0},
        {"-5", -5},    {"+3", 3},     {"1 2", 12},  {"1,5", 1},   {".5", 0.5},
        {"1e3", 1000}, {"0x10", 0},   {"250", 250}, {"- 4", -4},  {"3.", 3},
    };
    for (const Caso &caso : casi)
        EXPECT_EQ(NumeroIniziale(QString::fromUtf8(caso.testo)), caso.valore) << caso.testo;
}
