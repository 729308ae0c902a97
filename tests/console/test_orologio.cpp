// The millisecond digits of the time stamps and the clock texts.
#include "orologio.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One case: a raw counter reading and the three digits expected from it.
struct CasoMillesimi {
    quint64 contatore;
    int cifre;
};

class Millesimi : public ::testing::TestWithParam<CasoMillesimi> {};

// The cases expect the counter read as a signed 32-bit value and the digits taken from its
// magnitude: 2^31 reads as -2147483648 and gives 648, 2^32 - 1999 reads as -1999 and gives 999,
// and 3 * 2^32 + 123456 wraps to 123456 and gives 456.
TEST_P(Millesimi, LastThreeDigitsOfTheSigned32BitReading)
{
    EXPECT_EQ(MillesimiDaContatore(GetParam().contatore), GetParam().cifre);
}

constexpr quint64 k2alla31 = 2147483648ull;
constexpr quint64 k2alla32 = 4294967296ull;

INSTANTIATE_TEST_SUITE_P(
    Contatori, Millesimi,
    ::testing::Values(CasoMillesimi{0, 0}, CasoMillesimi{45, 45}, CasoMillesimi{1000, 0},
                      CasoMillesimi{1007, 7}, CasoMillesimi{123456045, 45},
                      CasoMillesimi{k2alla31 - 1, 647},           // 2147483647
                      CasoMillesimi{k2alla31, 648},               // -2147483648
                      CasoMillesimi{k2alla31 + 1000, 648},        // -2147482648
                      CasoMillesimi{k2alla32 - 5, 5},             // -5
                      CasoMillesimi{k2alla32 - 45, 45},           // -45
                      CasoMillesimi{k2alla32 - 1999, 999},        // -1999
                      CasoMillesimi{k2alla32, 0},                 // wrapped to 0
                      CasoMillesimi{k2alla32 + 7, 7},
                      CasoMillesimi{3 * k2alla32 + 123456, 456}),
    [](const auto &info) { return std::to_string(info.param.contatore); });

TEST(Orologio, TheCounterCountsFromTheSystemStart)
{
    // On Linux the first field of /proc/uptime is the seconds since boot, so the counter must
    // agree with it to within two seconds.
    QFile uptime(QStringLiteral("/proc/uptime"));
    ASSERT_TRUE(uptime.open(QIODevice::ReadOnly));
    const double secondi = QString::fromLatin1(uptime.readAll()).section(u' ', 0, 0).toDouble();
    const double differenza = double(ContatoreMillisecondi()) - secondi * 1000.0;
    EXPECT_LT(std::abs(differenza), 2000.0);

    // Whatever the moment, the digits stay in 0..999.
    const int cifre = xmillesimi();
    EXPECT_GE(cifre, 0);
    EXPECT_LE(cifre, 999);
}

}  // namespace
