// The count of the passing stream in the acceptance run, made by the
// passings' one count: records, wrong checksums, skipped and repeated
// progressive numbers in one sequence for all records.  Record 23 carries no
// number and takes none; a number 0 is a passing that was not stored.
#include "codec.h"
#include "collaudo.h"

#include <gtest/gtest.h>

namespace {

// A record of id 20, 21 or 30 with progressive number `progressivo` (bytes
// 10 to 13), or of id 23; `guasto` spoils its checksum.
QByteArray Record(int id, quint32 progressivo = 0, bool guasto = false)
{
    const int dati = id == 21 ? 18 : id == 23 ? 4 : 23;
    QByteArray b(3, '\0');
    b[1] = static_cast<char>(id);
    b[2] = 1;
    b += QByteArray(dati, '\x07');
    if (id != 23)
        b.replace(9, 4, *Campo4Byte(progressivo));
    CompletaFrame(b);
    if (guasto)
        b[b.size() - 3] = static_cast<char>(b[b.size() - 3] ^ 1);
    return b;
}

struct Caso {
    const char *nome;
    QList<QByteArray> record;
    int checksumErrati, mancanti, ripetuti, senzaProgressivo;
};

void PrintTo(const Caso &c, std::ostream *os) { *os << c.nome; }

class Flusso : public testing::TestWithParam<Caso> {};

TEST_P(Flusso, Conteggi)
{
    const Caso &c = GetParam();
    const ConteggioPassaggi n = ContaAscoltati(c.record);
    EXPECT_EQ(n.record, c.record.size());
    EXPECT_EQ(n.checksumErrati, c.checksumErrati);
    EXPECT_EQ(n.mancanti, c.mancanti);
    EXPECT_EQ(n.ripetuti, c.ripetuti);
    EXPECT_EQ(n.senzaProgressivo, c.senzaProgressivo);
}

const Caso kCasi[] = {
    {"vuoto", {}, 0, 0, 0, 0},
    {"inOrdine", {Record(20, 7), Record(30, 8), Record(21, 9)}, 0, 0, 0, 0},
    {"primoSenzaRiferimento", {Record(20, 500)}, 0, 0, 0, 0},
    {"unBuco", {Record(20, 7), Record(20, 8), Record(20, 10)}, 0, 1, 0, 0},
    {"treMancanti", {Record(30, 1), Record(30, 5)}, 0, 3, 0, 0},
    {"record23NonPrendeNumeri", {Record(20, 7), Record(23), Record(20, 8)}, 0, 0, 0, 1},
    {"record23NonCopreUnBuco", {Record(20, 7), Record(23), Record(20, 9)}, 0, 1, 0, 1},
    {"ripetuto", {Record(20, 7), Record(20, 7), Record(20, 8)}, 0, 0, 1, 0},
    {"indietro", {Record(20, 9), Record(20, 4), Record(20, 10)}, 0, 0, 1, 0},
    {"nonMemorizzati", {Record(20, 0), Record(30, 0)}, 0, 0, 0, 2},
    {"checksumErrato", {Record(20, 1), Record(23, 0, true), Record(30, 3, true)}, 2, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Collaudo, Flusso, testing::ValuesIn(kCasi),
                         [](const testing::TestParamInfo<Caso> &info) { return std::string(info.param.nome); });

}  // namespace
