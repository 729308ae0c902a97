// What the tick does with the bytes it receives, on real panes and a log in a
// temporary folder: every whole frame decoded on the tick it arrives leaves
// txtComodo, txtDatiRicevuti and the log exactly as cutting one frame per
// tick would once that backlog was worked off; and the chunk dump line, built
// only as far as txtComodo keeps it, leaves the pane as the whole line and the
// trimming would.
#include "../reception/aiuti.h"
#include "finestra_di_prova.h"
#include "frm_main.h"
#include "log.h"
#include "ricevuti.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

QByteArray LeggiFile(const QString &percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The trimming at the end of the tick, as the window makes it.
void Rifila(Pannello &pannello)
{
    if (pannello.Len() > kLimitePannello)
        pannello.Taglia(kTaglioPannello);
}

// What the panes and the log of one run hold at its end.
struct Risultato {
    QString comodo;
    QString ricevuti;
    QByteArray log;
    QByteArray BufferRx;
    QByteArray MsgRx;
    int tick = 0;
};

// txtComodo as a run starts: old lines, near the trimming's length.
QString ComodoIniziale()
{
    QString testo;
    for (int i = 0; i < 590; ++i)
        testo += QStringLiteral("%1").arg(i, 98, 10, QLatin1Char('.')) + QStringLiteral("\r\n");
    return testo;
}

// The frames of the log's records, in order (line 2 of each record).
struct RecordLog {
    QByteArray frame;
};
QList<RecordLog> LeggiRecord(const QString &percorso)
{
    QList<RecordLog> record;
    const QList<QByteArray> righe = LeggiFile(percorso).split('\n');
    for (const QByteArray &riga : righe) {
        const qsizetype ll = riga.indexOf(" - ll=");
        if (ll < 0)
            continue;
        QByteArray frame;
        for (const QByteArray &v : riga.left(ll).split(' '))
            if (!v.isEmpty())
                frame += static_cast<char>(v.toInt());
        record.append({frame});
    }
    return record;
}

// One chunk per tick, then empty ticks.  `cutPerTick` runs the receive step
// one cut per tick until BufferRx holds no CR LF; otherwise the tick's
// receive step with `limite`, until it leaves no backlog.
Risultato Esegui(const std::vector<QByteArray> &chunk, bool cutPerTick, const LimiteTick &limite = {})
{
    QTemporaryDir cartella;
    ImpostaCartellaLog(cartella.path());
    Ricezione stato;
    Pannello comodo, ricevuti;
    comodo.SetText(ComodoIniziale());
    ricevuti.SetText(QStringLiteral("riga inviata\r\n"));
    Risultato r;

    const auto tick = [&](const QByteArray &blocco) {
        ++r.tick;
        if (cutPerTick) {
            const EsitoRicezione e = PassoRicezione(stato, blocco, kAdesso);
            comodo.Premetti(e.rigaChunk);
            if (e.decodificato) {
                ricevuti.Premetti(e.rigaDecodificata + QStringLiteral("\r\n"));
                ScriviLogMessaggio(e.rigaDecodificata, e.frame);
            }
            Rifila(comodo);
            return stato.BufferRx.contains("\r\n");
        }
        const bool arretrato = RiceviEMostra(stato, blocco, kAdesso, limite, &comodo, &ricevuti).arretrato;
        Rifila(comodo);
        return arretrato;
    };
    bool resta = false;
    for (const QByteArray &c : chunk)
        resta = tick(c);
    while (resta)
        resta = tick({});
    tick({});  // one more tick with nothing new changes nothing

    r.comodo = comodo.Text();
    r.ricevuti = ricevuti.Text();
    r.log = LeggiFile(cartella.filePath(QStringLiteral("Tavolux_Log.txt")));
    r.BufferRx = stato.BufferRx;
    r.MsgRx = stato.MsgRx;
    ImpostaCartellaLog(QString());
    return r;
}

const QByteArray k131 = Frame({0, 131, 1, 1});
const QByteArray k132 = Frame({0, 132, 1, 0});
const QByteArray k134 = Frame({0, 134, 1});
const QByteArray k135 = Frame({0, 135, 1, 4});
const QByteArray k23 = Frame({0, 23, 1, 0, 0x0F, 0x42, 0x40});

// A passing record of id 20, 21, 23 or 30 with data from `caso`; with
// `crlfDentro` its data hold 13 10.
QByteArray Passaggio(std::mt19937 &caso, bool crlfDentro, int scarto)
{
    static const int ids[] = {20, 21, 23, 30};
    const int id = ids[caso() % 4];
    const int dati = id == 23 ? 4 : id == 21 ? 18 : 23;
    QByteArray corpo = Byte({0, id, 1});
    for (int i = 0; i < dati; ++i)
        corpo += static_cast<char>(caso() % 256);
    if (crlfDentro) {
        corpo[4] = 13;
        corpo[5] = 10;
    }
    return Frame(corpo, scarto);
}

// A long stream: records, some with 13 10 inside or a wrong checksum, some
// after noise, replies, dropped ids, cut in chunks of 1 to 8000 bytes.
std::vector<QByteArray> FlussoLungo()
{
    std::mt19937 caso(7);
    QByteArray flusso;
    for (int i = 0; i < 2000; ++i) {
        const unsigned tipo = caso() % 100;
        if (tipo < 5) {
            for (unsigned n = 1 + caso() % 5; n > 0; --n)
                flusso += static_cast<char>(caso() % 256);
        }
        if (tipo < 10)
            flusso += k135;
        else if (tipo < 12)
            flusso += Frame({0, 180, 1, 0});
        else
            flusso += Passaggio(caso, tipo < 20, tipo >= 95 ? 1 : 0);
    }
    std::vector<QByteArray> chunk;
    for (qsizetype da = 0; da < flusso.size();) {
        const qsizetype n = 1 + caso() % 8000;
        chunk.push_back(flusso.mid(da, n));
        da += n;
    }
    return chunk;
}

struct Scenario {
    const char *nome;
    std::vector<QByteArray> chunk;
};

const Scenario kScenari[] = {
    {"FrameSuDueChunk", {k131.left(6), k131.mid(6)}},
    {"PiuFrameInUnChunk", {k131 + k132 + k134 + k135 + k23}},
    {"CrLfDentroAlFrame", {Byte({0, 135, 13, 10, 0, 0, 0, 158, 13, 10}) + k131, k23}},
    {"RumorePrimaDelFrame", {Byte({7, 0, 7}) + k131 + k135, Byte({255}), k132}},
    {"ScartatiETenuti",
     {Frame({0, 180, 1, 0}) + Byte({13, 10}) + Frame({0, 131, 1, 1, 0}) + k135 + Frame({0, 226, 1, 0}) + k23,
      Byte({0, 133, 1, 13, 10}) + k134}},
    {"Sforamento", {Byte({0, 135, 13, 10}), Byte({13, 10}) + k135 + k132, Byte({0, 130, 1, 13, 10}) + k131}},
    {"FlussoLungo", FlussoLungo()},
};

struct Limite {
    const char *nome;
    LimiteTick limite;
};
void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.nome;
}
void PrintTo(const Limite &l, std::ostream *os)
{
    *os << l.nome;
}
const Limite kLimiti[] = {
    {"SenzaLimite", {}},
    {"UnPezzo", {1}},
    {"TrePezzi", {3}},
};

class UnTickTuttiIFrame : public ::testing::TestWithParam<std::tuple<Scenario, Limite>> {};

TEST_P(UnTickTuttiIFrame, PannelliELogComeUnFramePerTick)
{
    const auto &[scenario, limite] = GetParam();
    const Risultato atteso = Esegui(scenario.chunk, true);
    const Risultato r = Esegui(scenario.chunk, false, limite.limite);
    EXPECT_EQ(r.comodo, atteso.comodo);
    EXPECT_EQ(r.ricevuti, atteso.ricevuti);
    EXPECT_EQ(r.log, atteso.log);
    EXPECT_EQ(r.BufferRx, atteso.BufferRx);
    EXPECT_EQ(r.MsgRx, atteso.MsgRx);
    // Something was decoded, so the comparison says something.
    EXPECT_TRUE(atteso.log.contains(" - ll="));
    // Without a limit, no tick is left for the backlog.
    if (limite.limite.pezzi == LimiteTick{}.pezzi)
        EXPECT_EQ(r.tick, static_cast<int>(scenario.chunk.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Ricevuti, UnTickTuttiIFrame, ::testing::Combine(::testing::ValuesIn(kScenari),
                                                                         ::testing::ValuesIn(kLimiti)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).nome) + "_" +
                                    std::get<1>(info.param).nome;
                         });

// --- The chunk dump line and the trimming -----------------------------------

// `n` bytes of values 0 to 255 in a fixed order.
QByteArray ByteVari(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    std::mt19937 caso(3);
    for (char &c : b)
        c = static_cast<char>(caso() % 256);
    return b;
}

// A chunk whose whole dump line is `lunghezza` characters long: bytes of
// two characters (" 5"), some of them made three (" 50") or four (" 200").
QByteArray ChunkDiRiga(qsizetype lunghezza)
{
    QByteArray chunk(std::max<qsizetype>(0, (lunghezza - 60) / 4 + 2), char(5));
    for (qsizetype i = 0; i < chunk.size() && LunghezzaRigaChunk(chunk, kAdesso) < lunghezza; ++i)
        chunk[i] = LunghezzaRigaChunk(chunk, kAdesso) + 2 <= lunghezza ? char(200) : char(50);
    return chunk;
}

// Text of `lunghezza` characters in lines of 100, CR LF included.
QString Righe100(qsizetype lunghezza)
{
    QString testo;
    while (testo.size() < lunghezza)
        testo += QString(98, QLatin1Char('x')) + QStringLiteral("\r\n");
    return testo.left(lunghezza);
}

struct CasoDump {
    const char *nome;
    QString pannello;  // text of txtComodo before the tick
    QByteArray chunk;
};

const CasoDump kCasiDump[] = {
    {"PannelloVuoto", {}, Byte({0, 129, 1, 65, 66, 0, 0, 1, 5, 13, 10})},
    {"AlLimite", Righe100(64000), ChunkDiRiga(1000)},  // 65000 in all: not cut
    {"AppenaOltre", Righe100(64000), ChunkDiRiga(1001)},
    // The cut falls between the CR and the LF of the pane's old text.
    {"TaglioTraCrELfDelPannello", Righe100(64900), ChunkDiRiga(60000 - 99)},
    // The line alone passes the cut: its own CR stays, its LF goes.
    {"TaglioTraCrELfDellaRiga", Righe100(100), ChunkDiRiga(60001)},
    {"RigaLungaQuantoIlTaglio", Righe100(5000), ChunkDiRiga(60000)},
    {"UnMegabyte", Righe100(30000), ByteVari(1 << 20)},
    {"UnMegabytePannelloVuoto", {}, ByteVari(1 << 20)},
};

void PrintTo(const CasoDump &c, std::ostream *os)
{
    *os << c.nome;
}

class DumpNelPannello : public ::testing::TestWithParam<CasoDump> {};

TEST_P(DumpNelPannello, ComeLaRigaInteraPoiIlTaglio)
{
    const CasoDump &c = GetParam();
    if (c.chunk.size() < 1000)
        ASSERT_EQ(RigaChunk(c.chunk, kAdesso).size(), LunghezzaRigaChunk(c.chunk, kAdesso));
    QString atteso = RigaChunk(c.chunk, kAdesso) + c.pannello;
    if (atteso.size() > kLimitePannello)
        atteso.truncate(kTaglioPannello);

    Pannello pannello;
    pannello.SetText(c.pannello);
    PremettiRigaChunk(pannello, c.chunk, kAdesso);
    Rifila(pannello);
    EXPECT_EQ(pannello.Text(), atteso);
    EXPECT_EQ(pannello.Len(), atteso.size());
}

INSTANTIATE_TEST_SUITE_P(Ricevuti, DumpNelPannello, ::testing::ValuesIn(kCasiDump),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- The window -------------------------------------------------------------

// A chunk of more frames than one tick may cut: the rest waits in BufferRx,
// and closing the window works it off, with what the port still holds.
class FinestraRicevuti : public ProvaFinestra {};

TEST_F(FinestraRicevuti, LaChiusuraSmaltisceIlResto)
{
    QTemporaryDir cartella;
    ImpostaCartellaLog(cartella.path());
    frmMain *f = Apri();
    QList<QByteArray> segnalati;
    QObject::connect(f, &frmMain::FrameDecodificato,
                     [&](const QByteArray &frame, const QString &) { segnalati << frame; });

    QList<QByteArray> inviati;
    for (int i = 0; i < 3 * kPezziPerTick; ++i)
        inviati << Frame({0, 30, 1, 10, 4, 25, 15, 30, 12, 0, 0, (i >> 8) & 0xFF, i & 0xFF, 0, 1, 0x86, 0xA0, 0,
                          0x36, 0xEE, 0x80, 1, 2, 200, 1, 44});
    porta.aperta = true;
    porta.ingresso = inviati.join();
    f->Tick();
    EXPECT_GT(segnalati.size(), 0);
    EXPECT_LE(segnalati.size(), kPezziPerTick);
    EXPECT_FALSE(f->RicezioneRx.BufferRx.isEmpty());

    // Two more frames and the start of a third wait in the port.
    inviati << k131 << k135;
    porta.ingresso = k131 + k135 + k132.left(5);
    f->close();

    EXPECT_EQ(segnalati, inviati);
    const QList<RecordLog> record = LeggiRecord(cartella.filePath(QStringLiteral("Tavolux_Log.txt")));
    ASSERT_EQ(record.size(), inviati.size());
    for (qsizetype i = 0; i < record.size(); ++i)
        ASSERT_EQ(record[i].frame, inviati[i]) << i;
    EXPECT_EQ(f->txtDatiRicevuti->Text().count(QStringLiteral("\r\n")), inviati.size());
    EXPECT_EQ(f->RicezioneRx.BufferRx, k132.left(5));
    ImpostaCartellaLog(QString());
}

}  // namespace
