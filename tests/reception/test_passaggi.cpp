// Passing records as values, the counters of the passings window (gaps and
// repeats of the progressive numbers), the records-per-second history and
// the quoting of a CSV field.

#include "aiuti.h"
#include "passaggi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// --- Fields --------------------------------------------------------------

struct CasoRecord {
    const char *nome;
    QByteArray frame;
    // Empty when LeggiPassaggio must refuse the frame; otherwise it holds every field the test
    // compares.
    std::optional<DatiPassaggio> atteso;
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const CasoRecord &c, std::ostream *os)
{
    *os << c.nome;
}

// Starts an expected record with the arrival time 1234, which the test also passes to
// LeggiPassaggio, plus the id, the mask of fields present and the verdict on the sum; every other
// field keeps DatiPassaggio's default, and the test compares those too.
DatiPassaggio Atteso(quint8 id, quint16 presenti, bool giusto = true)
{
    DatiPassaggio p;
    p.arrivo = 1234;
    p.id = id;
    p.presenti = presenti;
    p.checksumGiusto = giusto;
    return p;
}

// The bytes of the decoding tests' passing records: each value is what the
// decoded line of the same frame prints under its label.
const QByteArray kCorpo20 = Byte({0, 20, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86, 0xA0, 0, 0x36, 0xEE, 0x80,
                                  1, 2, 200, 7, 8});
// Bytes 9 to 12, high first, are 0, 0, 0x30, 0x39, the progressive number 12345; the byte 90 is
// its battery.
const QByteArray kCorpo21 = Byte({0, 21, 1, 10, 4, 25, 15, 30, 12, 0, 0, 0x30, 0x39, 3, 55, 1, 5, 90, 0, 21, 2});
// Record 23 carries the txt field alone: 0, 0x0F, 0x42, 0x40 is 1000000, and it has no progressive
// number.
const QByteArray kCorpo23 = Byte({0, 23, 1, 0, 0x0F, 0x42, 0x40});
// Same as kCorpo20 but as record 30, whose last two bytes 1, 44 add the speed 1 * 256 + 44 = 300.
const QByteArray kCorpo30 = Byte({0, 30, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86, 0xA0, 0, 0x36, 0xEE, 0x80,
                                  1, 2, 200, 1, 44});

std::vector<CasoRecord> CasiRecord()
{
    // Traced through kCorpo20: bytes 9 to 12 (0, 0, 1, 0) give progressive 256, 13 to 16 give txt
    // 0x000186A0 = 100000, 17 to 20 give tempo 0x0036EE80 = 3600000, 21 and 22 give rind 1 * 256 +
    // 2 = 258, and byte 23 gives battery 200.
    const quint16 tempoTxt = HaData | HaOra | HaProgressivo | HaTxt | HaTempo | HaRind | HaBatteria;
    auto r20 = Atteso(20, tempoTxt);
    r20.anno = 10, r20.mese = 4, r20.giorno = 25, r20.ore = 15, r20.minuti = 30, r20.secondi = 12;
    r20.progressivo = 256, r20.txt = 100000, r20.tempo = 3600000, r20.rind = 258, r20.batteria = 200;
    // A frame whose sum is off still decodes to the same values; only the verdict changes.
    auto r20ko = r20;
    r20ko.checksumGiusto = false;
    auto r30 = r20;
    r30.id = 30;
    r30.presenti |= HaVelocita;
    r30.velocita = 300;
    auto r21 = Atteso(21, HaData | HaOra | HaProgressivo | HaBatteria);
    r21.anno = 10, r21.mese = 4, r21.giorno = 25, r21.ore = 15, r21.minuti = 30, r21.secondi = 12;
    r21.progressivo = 12345, r21.batteria = 90;
    auto r23 = Atteso(23, HaTxt);
    r23.txt = 1000000;
    // The last four frames must be refused. kCorpo21 relabelled as 30 is only 21 + 4 + 2 = 27
    // bytes, too short for a record 30. The others are a 21 without its final byte, a reply 131
    // and no bytes at all.
    return {
        {"Record20", Frame(kCorpo20), r20},
        {"Record20ChecksumErrato", Frame(kCorpo20, 1), r20ko},
        {"Record21", Frame(kCorpo21), r21},
        {"Record23", Frame(kCorpo23), r23},
        {"Record30", Frame(kCorpo30), r30},
        {"Record30Di27Byte", Frame(kCorpo21).replace(1, 1, "\x1e"), std::nullopt},
        {"Record21Troncato", Frame(kCorpo21).chopped(1), std::nullopt},
        {"Risposta131", Frame({0, 131, 1, 1}), std::nullopt},
        {"Vuoto", QByteArray(), std::nullopt},
    };
}

class CampiRecord : public ::testing::TestWithParam<CasoRecord> {};

TEST_P(CampiRecord, ReadsTheFieldsOfItsLayoutAsValues)
{
    const CasoRecord &c = GetParam();
    const auto letto = LeggiPassaggio(c.frame, 1234);
    // Accepted and refused must agree before any field is read; refused cases stop here.
    ASSERT_EQ(letto.has_value(), c.atteso.has_value());
    if (!letto)
        return;
    const DatiPassaggio &a = *c.atteso;
    const DatiPassaggio &l = *letto;
    EXPECT_EQ(l.arrivo, a.arrivo);
    EXPECT_EQ(l.id, a.id);
    // Fields outside the presenti mask are compared as well, so they must come back as the
    // defaults.
    EXPECT_EQ(l.presenti, a.presenti);
    EXPECT_EQ(l.checksumGiusto, a.checksumGiusto);
    EXPECT_EQ(std::tuple(l.anno, l.mese, l.giorno), std::tuple(a.anno, a.mese, a.giorno));
    EXPECT_EQ(std::tuple(l.ore, l.minuti, l.secondi), std::tuple(a.ore, a.minuti, a.secondi));
    EXPECT_EQ(l.progressivo, a.progressivo);
    EXPECT_EQ(l.txt, a.txt);
    EXPECT_EQ(l.tempo, a.tempo);
    EXPECT_EQ(l.rind, a.rind);
    EXPECT_EQ(l.batteria, a.batteria);
    EXPECT_EQ(l.velocita, a.velocita);
}

INSTANTIATE_TEST_SUITE_P(Passaggi, CampiRecord, ::testing::ValuesIn(CasiRecord()),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(CampiRecord, TheVerdictIsTheDecodedLinesOne)
{
    // Right and wrong sums, off in the low or in the high byte.
    for (const int scarto : {0, 1, -1, 1 << 24}) {
        SCOPED_TRACE(scarto);
        const QByteArray frame = Frame(kCorpo30, scarto);
        const EsitoRicezione esito = Decodifica(frame);
        ASSERT_TRUE(esito.decodificato);
        EXPECT_EQ(LeggiPassaggio(frame, 0)->checksumGiusto, esito.rigaDecodificata.contains(QStringLiteral("CS=Ok ")));
    }
}

// --- Gaps and repeats ----------------------------------------------------

struct CasoSequenza {
    const char *nome;
    std::vector<quint32> progressivi;
    qint64 mancanti;
    qint64 ripetuti;
    // Each missing run as its first and last number, oldest first.
    std::vector<Buco> buchi;
};

void PrintTo(const CasoSequenza &c, std::ostream *os)
{
    *os << c.nome;
}

// The first number only starts the sequence. In Indietro, 9 after 6 leaves 7 and 8 missing; when
// they come late they count as repeats, and the run 7-8 stays listed. FinoAlMassimo misses 2 to
// 0xFFFFFFFE, 4294967293 numbers. After 0xFFFFFFFF nothing wraps, so a second 0xFFFFFFFF and then
// 1 are both repeats.
const CasoSequenza kSequenze[] = {
    {"Continua", {1, 2, 3, 4}, 0, 0, {}},
    {"PrimoQualsiasi", {41, 42}, 0, 0, {}},
    {"Buco", {5, 6, 9}, 2, 0, {{7, 8}}},
    {"BucoDiUno", {1, 3}, 1, 0, {{2, 2}}},
    {"DueBuchi", {1, 3, 4, 10}, 6, 0, {{2, 2}, {5, 9}}},
    {"Ripetuto", {5, 6, 6, 7}, 0, 1, {}},
    {"Indietro", {5, 6, 9, 7, 8, 10}, 2, 2, {{7, 8}}},
    // Passings resent on request: repeats, and the sequence goes on.
    {"Rimandati", {1, 2, 3, 4, 5, 2, 3, 6}, 0, 2, {}},
    {"FinoAlMassimo", {1, 0xFFFFFFFF}, 4294967293, 0, {{2, 0xFFFFFFFE}}},
    {"DopoIlMassimo", {0xFFFFFFFF, 0xFFFFFFFF, 1}, 0, 2, {}},
};

class Sequenze : public ::testing::TestWithParam<CasoSequenza> {};

TEST_P(Sequenze, ListsTheMissingNumbersAndCountsTheRepeats)
{
    const CasoSequenza &c = GetParam();
    Sequenza s;
    // Numbers are fed in the case's order, which decides whether one counts as a gap or as a
    // repeat.
    for (const quint32 n : c.progressivi)
        s.Conta(n);
    EXPECT_EQ(s.mancanti, c.mancanti);
    EXPECT_EQ(s.ripetuti, c.ripetuti);
    EXPECT_EQ(s.buchi, c.buchi);
}

INSTANTIATE_TEST_SUITE_P(Passaggi, Sequenze, ::testing::ValuesIn(kSequenze),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(Sequenze, KeepsTheNewestRunsOnly)
{
    // With K = kBuchiTenuti, the odd numbers 1 to 2K + 9 leave K + 4 one-number gaps: 2, 4, up to
    // 2K + 8. Only the newest K runs are kept, so the four oldest, 2 to 8, are dropped and the
    // front is 10. mancanti still counts all K + 4.
    Sequenza s;
    for (quint32 n = 1; n <= 2 * (Sequenza::kBuchiTenuti + 5); n += 2)
        s.Conta(n);
    EXPECT_EQ(s.mancanti, qint64(Sequenza::kBuchiTenuti + 4));
    ASSERT_EQ(s.buchi.size(), Sequenza::kBuchiTenuti);
    EXPECT_EQ(s.buchi.back(), (Buco{2 * quint32(Sequenza::kBuchiTenuti) + 8, 2 * quint32(Sequenza::kBuchiTenuti) + 8}));
    EXPECT_EQ(s.buchi.front(), (Buco{10, 10}));
}

// Builds a passing of the given id with its progressive written high first into bytes 9 to 12,
// except for record 23, which has none. The sum is off by 5 when giusto is false. The result is
// dereferenced, so the body must be one that LeggiPassaggio accepts.
DatiPassaggio Record(int id, quint32 progressivo, bool giusto = true)
{
    QByteArray corpo = id == 21 ? kCorpo21 : id == 23 ? kCorpo23 : id == 30 ? kCorpo30 : kCorpo20;
    if (id != 23)
        for (int i = 0; i < 4; ++i)
            corpo[9 + i] = static_cast<char>((progressivo >> (24 - 8 * i)) & 0xFF);
    return *LeggiPassaggio(Frame(corpo, giusto ? 0 : 5), 0);
}

TEST(ContatoriPassaggi, WrongChecksumsAndUnnumberedRecordsStayOutOfTheSequences)
{
    ContatoriPassaggi c;
    // The 21 numbered 0 counts as unnumbered together with the 23. That is why perId holds three
    // ids and no 23, and why perId[21] reaches only 3.
    for (const DatiPassaggio &p : {Record(20, 5), Record(30, 1), Record(20, 6), Record(23, 0), Record(20, 7, false),
                                   Record(21, 0), Record(20, 9), Record(30, 2), Record(21, 3)})
        c.Conta(p);
    EXPECT_EQ(c.record, 9);
    EXPECT_EQ(c.checksumErrati, 1);
    EXPECT_EQ(c.senzaProgressivo, 2);
    // Per record id: 20 lost 8 (7 came with a wrong checksum, but next).
    ASSERT_EQ(c.perId.size(), 3u);
    EXPECT_EQ(c.perId[20].buchi, (std::vector<Buco>{{8, 8}}));
    EXPECT_EQ(c.perId[20].ripetuti, 0);
    EXPECT_EQ(c.perId[30].mancanti, 0);
    EXPECT_EQ(c.perId[21].massimo, 3u);
    // One sequence for all: 5 6 1 7 9 2 3.
    EXPECT_EQ(c.comune.buchi, (std::vector<Buco>{{8, 8}}));
    // In the shared sequence, 1, 2 and 3 each come after a higher number, so they are three
    // repeats, while within each id nothing repeats.
    EXPECT_EQ(c.comune.ripetuti, 3);
    EXPECT_EQ(c.Mancanti(Numerazione::Unica), 1);
    EXPECT_EQ(c.Mancanti(Numerazione::PerId), 1);  // 30 went 1, 2; 21 went 3 alone
    EXPECT_EQ(c.Ripetuti(Numerazione::PerId), 0);
}

// A stream as the console sees it: passing records, and the requests that
// went out.  R(id, n) a record, K(id, n) one with a wrong checksum, D(da,
// quanti) a command 10 asking for `quanti` passings from `da`.
struct Evento {
    int id = 0;
    // The progressive number, or, for a request, the first number asked for.
    quint32 n = 0;
    // False for K: that frame's sum is off by 5.
    bool giusto = true;
    quint32 quanti = 0;  // > 0: a command 10
};
Evento R(int id, quint32 n) { return {id, n, true, 0}; }
Evento K(int id, quint32 n) { return {id, n, false, 0}; }
// Id 10 marks the event as a request.
Evento D(quint32 da, quint32 quanti) { return {10, da, true, quanti}; }

struct CasoFlusso {
    const char *nome;
    std::vector<Evento> eventi;
    qint64 mancanti, ripetuti, rinviati, checksumErrati;
};

void PrintTo(const CasoFlusso &c, std::ostream *os) { *os << c.nome; }

// RinvioComeRecord30: after 4, D(2, 3) asks for 2 to 4, and the three record 30 that follow count
// as resent, not repeated. RinvioDentroUnBuco: 1 and 4 come again on request, yet 2 and 3 stay
// missing. RinvioInterrottoDaUnNuovoPassaggio: the new 3 ends the request, so the later 30
// numbered 2 is a repeat. ChecksumErratoFuoriPosto: the wrong-sum 900 leaves no gap before 2.
const CasoFlusso kFlussi[] = {
    {"Pulito", {R(20, 1), R(30, 2), R(21, 3), R(23, 0), R(20, 4)}, 0, 0, 0, 0},
    {"Record23NonPrendeNumeri", {R(20, 7), R(23, 0), R(20, 8)}, 0, 0, 0, 0},
    {"Record23NonCopreUnBuco", {R(20, 7), R(23, 0), R(20, 9)}, 1, 0, 0, 0},
    {"Buco", {R(20, 7), R(30, 10)}, 2, 0, 0, 0},
    {"Ripetuto", {R(20, 7), R(20, 7), R(20, 8)}, 0, 1, 0, 0},
    {"Indietro", {R(20, 9), R(20, 4), R(20, 10)}, 0, 1, 0, 0},
    {"RinvioComeRecord30", {R(20, 1), R(20, 2), R(21, 3), R(20, 4), D(2, 3), R(30, 2), R(30, 3), R(30, 4), R(20, 5)},
     0, 0, 3, 0},
    {"RinvioOltreIlMassimo", {R(20, 1), R(20, 2), D(2, 10), R(30, 2), R(20, 3)}, 0, 0, 1, 0},
    {"RinvioDentroUnBuco", {R(20, 1), R(20, 4), D(1, 4), R(20, 1), R(20, 4), R(20, 5)}, 2, 0, 2, 0},
    {"RipetutoDopoIlRinvio", {R(20, 1), R(20, 2), D(1, 1), R(20, 1), R(20, 3), R(20, 1)}, 0, 1, 1, 0},
    {"RinvioInterrottoDaUnNuovoPassaggio", {R(20, 1), R(20, 2), D(1, 2), R(30, 1), R(20, 3), R(30, 2)}, 0, 1, 1, 0},
    {"SenzaRichiestaERipetuto", {R(20, 1), R(20, 2), R(30, 1)}, 0, 1, 0, 0},
    {"RichiestaPrimaDiOgniRecord", {D(1, 5), R(20, 1), R(20, 1)}, 0, 1, 0, 0},
    {"ChecksumErratoAlSuoPosto", {R(20, 1), K(20, 2), R(20, 3)}, 0, 0, 0, 1},
    {"ChecksumErratoFuoriPosto", {R(20, 1), K(20, 900), R(20, 2), K(23, 0)}, 0, 0, 0, 2},
};

class FlussoContato : public ::testing::TestWithParam<CasoFlusso> {};

TEST_P(FlussoContato, GapsRepeatsAndResendsInOneSequence)
{
    const CasoFlusso &c = GetParam();
    ContatoriPassaggi conteggio;
    qint64 record = 0;
    for (const Evento &e : c.eventi) {
        if (e.quanti > 0) {
            // The command 10 frame holds the first number in four bytes, high first, then the
            // count in two; Richiesta takes it before the records it asks for.
            conteggio.Richiesta(Frame(Byte({0, 10, 1, int(e.n >> 24), int(e.n >> 16) & 255, int(e.n >> 8) & 255,
                                            int(e.n & 255), int(e.quanti >> 8), int(e.quanti & 255), 1})));
            continue;
        }
        // Built as in Record, but the raw frame goes to Ricevuto, which decodes it itself.
        QByteArray corpo = e.id == 21 ? kCorpo21 : e.id == 23 ? kCorpo23 : e.id == 30 ? kCorpo30 : kCorpo20;
        if (e.id != 23)
            for (int i = 0; i < 4; ++i)
                corpo[9 + i] = static_cast<char>((e.n >> (24 - 8 * i)) & 0xFF);
        // Ricevuto returns true only for a passing record, and every non-request event here is
        // one.
        ASSERT_TRUE(conteggio.Ricevuto(Frame(corpo, e.giusto ? 0 : 5), 0));
        ++record;
    }
    EXPECT_EQ(conteggio.record, record);
    EXPECT_EQ(conteggio.Mancanti(Numerazione::Unica), c.mancanti);
    EXPECT_EQ(conteggio.Ripetuti(Numerazione::Unica), c.ripetuti);
    EXPECT_EQ(conteggio.rinviati, c.rinviati);
    EXPECT_EQ(conteggio.checksumErrati, c.checksumErrati);
    // A reply or any other frame is no passing.
    EXPECT_FALSE(conteggio.Ricevuto(Frame(Byte({0, 131, 1, 1})), 0));
    EXPECT_EQ(conteggio.record, record);
}

INSTANTIATE_TEST_SUITE_P(Passaggi, FlussoContato, ::testing::ValuesIn(kFlussi),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(TestoBuchi, RunsOldestFirstAndTheNewestWhenTooMany)
{
    // A one-number run prints alone and a longer one as first-last. With a limit of 2, the oldest
    // run gives way to "...". No runs give a null string.
    const std::vector<Buco> buchi{{7, 8}, {12, 12}, {20, 25}};
    EXPECT_EQ(TestoBuchi(buchi, 5), QStringLiteral("7-8, 12, 20-25"));
    EXPECT_EQ(TestoBuchi(buchi, 2), QStringLiteral("..., 12, 20-25"));
    EXPECT_EQ(TestoBuchi({}, 2), QString());
}

// --- Records per second ---------------------------------------------------

TEST(StoricoAlSecondo, CountsEachSecondOfTheLastTenMinutes)
{
    StoricoAlSecondo s;
    const qint64 t0 = 1'700'000'000'000;  // ms since the epoch
    s.Aggiungi(t0 - 600'000, true);        // eleven minutes before the reading: gone
    s.Aggiungi(t0 + 10, true);
    s.Aggiungi(t0 + 990, true);
    s.Aggiungi(t0 + 500, false);
    s.Aggiungi(t0 + 59'000, true);

    // Ultimi returns 600 one-second slots ending with the reading's second at index 599. t0 is a
    // whole second, so t0 + 10, + 500 and + 990 share the slot 59 seconds before t0 + 59 400.
    const auto u = s.Ultimi(t0 + 59'400);
    EXPECT_EQ(u[599].giusti, 1u);  // the reading's own second
    EXPECT_EQ(u[599 - 59].giusti, 2u);
    EXPECT_EQ(u[599 - 59].errati, 1u);
    quint32 tutti = 0;
    for (const auto &x : u)
        tutti += x.giusti + x.errati;
    EXPECT_EQ(tutti, 4u);

    // A slot used again ten minutes later starts from zero.
    s.Aggiungi(t0 + 600'000, false);
    const auto dopo = s.Ultimi(t0 + 600'000);
    EXPECT_EQ(dopo[599].giusti, 0u);
    EXPECT_EQ(dopo[599].errati, 1u);
    EXPECT_EQ(dopo[599 - 541].giusti, 1u);  // t0 + 59 s

    // Azzera empties every slot, whatever time is read afterwards.
    s.Azzera();
    for (const auto &x : s.Ultimi(t0 + 600'000))
        EXPECT_EQ(x.giusti + x.errati, 0u);
}

// --- CSV -------------------------------------------------------------------

TEST(CampoCsv, QuotesOnlyWhatNeedsIt)
{
    // Only a comma, a double quote, CR or LF cause quoting, and quotes inside are doubled.
    // Accented letters, slashes and the empty string pass unchanged.
    const std::pair<QString, QString> casi[] = {
        {QStringLiteral("4471235"), QStringLiteral("4471235")},
        {QString(), QString()},
        {QString::fromUtf8("Velocità"), QString::fromUtf8("Velocità")},
        {QStringLiteral("13/05/24"), QStringLiteral("13/05/24")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("di \"prova\""), QStringLiteral("\"di \"\"prova\"\"\"")},
        {QStringLiteral("due\r\nrighe"), QStringLiteral("\"due\r\nrighe\"")},
        {QStringLiteral("lf\n"), QStringLiteral("\"lf\n\"")},
    };
    int n = 0;
    for (const auto &[testo, atteso] : casi) {
        // Names a failing case by its position in casi.
        SCOPED_TRACE(++n);
        EXPECT_EQ(CampoCsv(testo), atteso);
    }
}

}  // namespace
