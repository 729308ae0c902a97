// Receive assembly: the chunk dump line, the cut at the first CR LF (one per
// call of PassoRicezione, every whole piece per call of TickRicezione), kept
// frames joined with the pieces cut after them, and the recovery of a kept
// frame that has grown past its layout's length.

#include "aiuti.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr int kPezziIllimitati = std::numeric_limits<int>::max();

TEST(RigaChunk, ByteELunghezza)
{
    Ricezione stato;
    const EsitoRicezione e =
        PassoRicezione(stato, Byte({0, 129, 1, 65, 66, 0, 0, 1, 5, 13, 10}), kAdesso);
    EXPECT_EQ(e.rigaChunk, QStringLiteral("25/04/2010 15:30:12msg ricevuto :  0 129 1 65 66 0 0 1 5 "
                                          "13 10   lunghezza msg=11\r\n"));
    // Cut and decoded in the same tick.
    ASSERT_TRUE(e.decodificato);
    EXPECT_EQ(e.rigaDecodificata,
              kPrefisso + "Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(A) CS(261) CR=(13) LF=(10) CS=Ok 261");
    EXPECT_TRUE(stato.BufferRx.isEmpty());
    EXPECT_TRUE(stato.MsgRx.isEmpty());
}

TEST(RigaChunk, ChunkSenzaFrame)
{
    Ricezione stato;
    const EsitoRicezione e = PassoRicezione(stato, Byte({255}), kAdesso);
    EXPECT_EQ(e.rigaChunk, QStringLiteral("25/04/2010 15:30:12msg ricevuto :  255   lunghezza msg=1\r\n"));
    EXPECT_FALSE(e.decodificato);
    EXPECT_EQ(stato.BufferRx, Byte({255}));
    EXPECT_TRUE(PassoRicezione(stato, {}, kAdesso).rigaChunk.isEmpty());
}

// One tick: the chunk read, and the line the tick must decode (none when
// empty).
struct Tick {
    QByteArray chunk;
    QString riga;
};

struct Scenario {
    const char *nome;
    std::vector<Tick> tick;
    QByteArray msgRxFinale;  // what stays in MsgRx after the last tick
};

void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.nome;
}

const QByteArray k131 = Frame({0, 131, 1, 1});
const QByteArray k132 = Frame({0, 132, 1, 0});
const QByteArray k134 = Frame({0, 134, 1});
const QByteArray k135 = Frame({0, 135, 1, 4});
const QByteArray k23 = Frame({0, 23, 1, 0, 0x0F, 0x42, 0x40});
const QString r131 = QStringLiteral("Recv : SM=(0) Cmd=(131) Decod=(1) eseguito=(1) CS(133) CR=(13) LF=(10) CS=Ok 133");
const QString r132 = QStringLiteral("Recv : SM=(0) Cmd=(132) Decod=(1) Eseguito=(0) CS(133) CR=(13) LF=(10) CS=Ok 133");
const QString r134 = QStringLiteral("Recv : SM=(0) Cmd=(134) Decod=(1) CS(135) CR=(13) LF=(10) CS=Ok 135");
const QString r135 = QStringLiteral("Recv : SM=(0) Cmd=(135) Decod=(1) Stato=(4) CS(140) CR=(13) LF=(10) CS=Ok 140");
const QString r23 = QStringLiteral("Recv : SM=(0) Cmd=(23) Decod=(1) TXT=(1000000) CS(169) CR=(13) LF=(10) CS=Ok 169");

const Scenario kScenari[] = {
    {"FrameSuDueChunk", {{k131.left(6), {}}, {k131.mid(6), r131}}, {}},
    {"DueFrameInUnChunk", {{k131 + k132, r131}, {{}, r132}, {{}, {}}}, {}},
    // Decoder id 13 and status 10 hold a CR LF: the first cut takes 4 bytes,
    // which are kept, and the joined 10 bytes decode on the next tick.
    {"CrLfDentroAlFrame",
     {{Byte({0, 135, 13, 10, 0, 0, 0, 158, 13, 10}), {}},
      {{},
       QStringLiteral(
           "Recv : SM=(0) Cmd=(135) Decod=(13) Stato=(10) CS(158) CR=(13) LF=(10) CS=Ok 158")}},
     {}},
    {"CrLfDaSolo", {{Byte({13, 10}), {}}, {k131, r131}}, {}},
    {"IdSenzaTracciato", {{Frame({0, 180, 1, 0}), {}}, {Frame({0, 226, 1, 0}), {}}, {k134, r134}}, {}},
    // Bytes that stay in the buffer with no CR LF after them wait there.
    {"CodaSenzaCrLf", {{k131 + k132.left(2), r131}, {{}, {}}, {k132.mid(2), r132}}, {}},
    // A lone CR or LF does not end a piece.
    {"CrOLfIsolati",
     {{Frame({0, 137, 1, 0, 13, 0, 0, 0, 10, 0, 0, 13, 0}),
       QStringLiteral("Recv : SM=(0) Cmd=(137) Decod=(1) Num(13) Progr da(10) Progr  a(3328) "
                      "CS(174) CR=(13) LF=(10) CS=Ok 174")}},
     {}},
    // One piece longer than its layout stays, also on later ticks.
    {"LunghezzaErrata", {{Frame({0, 131, 1, 1, 0}), {}}, {{}, {}}}, Frame({0, 131, 1, 1, 0})},
    // ... until the next piece joins it: the kept piece goes, the new one is
    // decoded.
    {"LunghezzaErrataPoiFrame", {{Frame({0, 131, 1, 1, 0}), {}}, {k135, r135}}, {}},
    // A first piece kept, then pieces that make it overshoot: it is dropped
    // and the frames after it decode in order, one per tick.
    {"SforamentoRecuperato",
     {{Byte({0, 131, 1, 13, 10}) + k134 + k135 + k23, {}}, {{}, r134}, {{}, r135}, {{}, r23}, {{}, {}}},
     {}},
    // A kept piece that a short piece does not push past its length stays
    // joined with it; once a later piece makes the whole overshoot, pieces go
    // from the front until what is left can be decoded.
    {"SforamentoDopoPiuPezzi",
     {{Byte({0, 133, 1, 13, 10}), {}}, {k134, {}}, {k131, r131}},
     {}},
    // The kept first piece of a reply, a lone CR LF joined to it, then the
    // whole reply: the rest after the first piece starts with 13 10 (id 10,
    // no layout), so that piece goes too and the reply is decoded.
    {"SforamentoConCrLfIsolato", {{Byte({0, 135, 13, 10}), {}}, {Byte({13, 10}), {}}, {k135, r135}}, {}},
    // Pieces go until the rest is short of its layout: it is kept.
    {"SforamentoRestoTenuto",
     {{Byte({0, 131, 1, 13, 10}), {}}, {Byte({0, 133, 9, 9, 9, 13, 10}), {}}},
     Byte({0, 133, 9, 9, 9, 13, 10})},
    // ... or a single piece longer than its layout: kept until the next piece.
    {"SforamentoRestaUnPezzoLungo",
     {{Byte({0, 131, 1, 13, 10}), {}}, {Frame({0, 131, 1, 1, 0}), {}}},
     Frame({0, 131, 1, 1, 0})},
    // ... or nothing that has a layout: all gone, no line.
    {"SforamentoTuttoScartato",
     {{Byte({0, 135, 13, 10}), {}}, {Byte({13, 10}), {}}, {Byte({9, 9, 9, 13, 10}), {}}},
     {}},
    // Several pieces, one without layout and one overshooting in turn.
    {"SforamentoInPiuPassi",
     {{Byte({0, 130, 1, 13, 10}), {}}, {Byte({13, 10}), {}}, {Byte({0, 131, 1, 13, 10}), {}}, {k131, r131}},
     {}},
};

class Assemblaggio : public ::testing::TestWithParam<Scenario> {};

TEST_P(Assemblaggio, UnFramePerTick)
{
    Ricezione stato;
    int n = 0;
    for (const Tick &t : GetParam().tick) {
        SCOPED_TRACE(++n);
        const EsitoRicezione e = PassoRicezione(stato, t.chunk, kAdesso);
        EXPECT_EQ(e.rigaChunk.isEmpty(), t.chunk.isEmpty());
        EXPECT_EQ(e.decodificato, !t.riga.isEmpty());
        EXPECT_EQ(e.rigaDecodificata, t.riga.isEmpty() ? QString() : kPrefisso + t.riga);
    }
    EXPECT_EQ(stato.MsgRx, GetParam().msgRxFinale);
    EXPECT_TRUE(stato.BufferRx.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ricezione, Assemblaggio, ::testing::ValuesIn(kScenari),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(Assemblaggio, BacklogSmaltitoUnoPerTick)
{
    Ricezione stato;
    QByteArray chunk;
    for (int i = 0; i < 5; ++i)
        chunk += Frame({0, 135, 1, i});
    int decodificati = 0;
    for (int tick = 0; tick < 8; ++tick) {
        const EsitoRicezione e = PassoRicezione(stato, tick == 0 ? chunk : QByteArray(), kAdesso);
        if (tick < 5) {
            ASSERT_TRUE(e.decodificato);
            EXPECT_EQ(e.frame, Frame({0, 135, 1, tick}));
            ++decodificati;
        } else {
            EXPECT_FALSE(e.decodificato);
        }
    }
    EXPECT_EQ(decodificati, 5);
}

// TickRicezione: every whole piece in one call, as far as its limit goes.
TEST(TickRicezione, OgniFrameInteroNelloStessoTick)
{
    Ricezione stato;
    const EsitoTick e = TickRicezione(stato, k131 + k132 + Byte({13, 10}) + k134 + k135.left(3), kAdesso);
    ASSERT_EQ(e.righe.size(), 3);
    EXPECT_EQ(e.righe[0].riga, kPrefisso + r131);
    EXPECT_EQ(e.righe[0].frame, k131);
    EXPECT_EQ(e.righe[1].riga, kPrefisso + r132);
    EXPECT_EQ(e.righe[2].riga, kPrefisso + r134);
    EXPECT_EQ(e.righe[2].frame, k134);
    // Each frame's place: the bytes read after its last byte, so the port
    // can tell when that byte arrived.
    EXPECT_EQ(e.righe[0].dopo, k132.size() + 2 + k134.size() + 3);
    EXPECT_EQ(e.righe[1].dopo, 2 + k134.size() + 3);
    EXPECT_EQ(e.righe[2].dopo, 3);
    EXPECT_FALSE(e.arretrato);
    EXPECT_EQ(stato.BufferRx, k135.left(3));
    EXPECT_TRUE(stato.MsgRx.isEmpty());
}

TEST(TickRicezione, IlLimiteLasciaIlRestoAiTickSeguenti)
{
    QByteArray chunk;
    for (int i = 0; i < 5; ++i)
        chunk += Frame({0, 135, 1, i});
    chunk += k131.left(4);

    struct Caso {
        const char *nome;
        LimiteTick limite;
        std::vector<int> righePerTick;
    };
    const Caso casi[] = {
        {"DuePezzi", {2}, {2, 2, 1}},
        {"TrePezzi", {3}, {3, 2}},
        // A deadline already passed still lets one piece through.
        {"ScadenzaPassata", {kPezziIllimitati, QDeadlineTimer(0)}, {1, 1, 1, 1, 1}},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        Ricezione stato;
        int frame = 0;
        for (size_t tick = 0; tick < c.righePerTick.size(); ++tick) {
            SCOPED_TRACE(tick);
            const EsitoTick e = TickRicezione(stato, tick == 0 ? chunk : QByteArray(), kAdesso, c.limite);
            ASSERT_EQ(e.righe.size(), c.righePerTick[tick]);
            for (const RigaRicevuta &r : e.righe)
                EXPECT_EQ(r.frame, Frame({0, 135, 1, frame++}));
            EXPECT_EQ(e.arretrato, tick + 1 < c.righePerTick.size());
        }
        EXPECT_EQ(stato.BufferRx, k131.left(4));
        // A frame that a later chunk completes ends with that chunk.
        const EsitoTick fine = TickRicezione(stato, k131.mid(4) + "xy", kAdesso, c.limite);
        ASSERT_EQ(fine.righe.size(), 1);
        EXPECT_EQ(fine.righe[0].dopo, 2);
    }
}

// The search for CR LF goes on where the last one stopped: a CR LF whose CR
// ended one chunk, bytes that waited long, a buffer emptied meanwhile.
TEST(TickRicezione, RicercaDelCrLfRipresaDoveSiEraFermata)
{
    const QByteArray attesa(100000, 'A');
    struct Caso {
        const char *nome;
        std::vector<QByteArray> chunk;
        bool svuotaPrimaDellUltimo;  // BufferRx emptied before the last chunk, as start-up does
        QList<QByteArray> frame;     // decoded, in order
    };
    const Caso casi[] = {
        {"CrAFineChunk", {k131.chopped(1), "\n"}, false, {k131}},
        {"CrLfDopoLungaAttesa", {attesa, attesa, "\r\n" + k132}, false, {k132}},
        {"CrAFineDiLungaAttesa", {attesa + '\r', "\n" + k132}, false, {k132}},
        {"BufferSvuotato", {attesa + attesa, k131}, true, {k131}},
    };
    for (const Caso &c : casi) {
        SCOPED_TRACE(c.nome);
        Ricezione stato;
        QList<QByteArray> decodificati;
        for (size_t i = 0; i < c.chunk.size(); ++i) {
            if (c.svuotaPrimaDellUltimo && i + 1 == c.chunk.size())
                stato.BufferRx.clear();
            for (const RigaRicevuta &r : TickRicezione(stato, c.chunk[i], kAdesso).righe)
                decodificati << r.frame;
        }
        EXPECT_EQ(decodificati, c.frame);
        EXPECT_TRUE(stato.BufferRx.isEmpty());
    }
}

}  // namespace

// BufferRx past the limit with no CR LF can hold no frame: all but its last
// byte goes; with a CR LF, or below the limit, it stays as it is.
TEST(ScartaSenzaFine, SoloOltreIlLimiteESenzaCrLf)
{
    struct Caso {
        const char *nome;
        QByteArray buffer;
        qsizetype scartati;
        QByteArray resta;
    };
    const QByteArray lunga(64, 'x');
    const Caso casi[] = {
        {"oltre il limite, senza CR LF", lunga + '\r', 64, QByteArray("\r")},
        {"oltre il limite, con CR LF", lunga + "\r\n", 0, lunga + "\r\n"},
        {"sotto il limite", QByteArray(10, 'x'), 0, QByteArray(10, 'x')},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        Ricezione stato;
        stato.BufferRx = caso.buffer;
        stato.esplorati = caso.buffer.size() - 1;
        EXPECT_EQ(ScartaSenzaFine(stato, 32), caso.scartati);
        EXPECT_EQ(stato.BufferRx, caso.resta);
        EXPECT_LE(stato.esplorati, stato.BufferRx.size());
    }
}
