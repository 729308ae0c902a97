// Floods that no real serial line can send: a network peer at full speed, a
// pseudo-terminal written 32 MB at once.  The console holds a bounded amount
// and holds back the sender; the window keeps answering, memory stays
// bounded, the operator is told once, and what comes after the flood is
// decoded.
#include "MSComm.h"
#include "archivio.h"
#include "banco.h"
#include "inondatore.h"
#include "trasporto.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

struct CasoPiena {
    const char *nome;
    Inondazione tipo;
    int secondi;
};
void PrintTo(const CasoPiena &caso, std::ostream *uscita) { *uscita << caso.nome; }

class Piena : public ::testing::TestWithParam<CasoPiena> {};

}  // namespace

TEST_P(Piena, MemoriaLimitataFinestraProntaEFrameDopoDecodificati)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    Inondatore pari(GetParam().tipo, GetParam().secondi);
    ASSERT_NE(pari.Porta(), 0);
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), QString::fromLatin1(pari.Dispositivo()));
    const long rssPrimaKb = RssKb();
    ASSERT_TRUE(banco.Apri()) << banco.operatore.Elenco();
    ASSERT_TRUE(Finche([&] { return pari.InCorso(); }, 10000));

    const FigurePiena figure = MisuraFinestra(*banco.finestra, [&] { return !pari.Finita(); });
    const auto segnali = [&] { return SegnaliNelLog(banco.FileLogConsole()); };
    // The backlog held back is worked off, then the markers come.
    ASSERT_TRUE(Finche([&] { return segnali() == Inondatore::kSegnali; }, 60000)) << segnali();

    const long crescitaMb = (figure.rssMassimoKb - rssPrimaKb) / 1024;
    std::printf("%s: %lld MB sent, RSS %ld -> max %ld MB, menu p50 %lld ms, p90 %lld ms, max %lld ms\n",
                GetParam().nome, pari.Inviati() / (1024 * 1024), rssPrimaKb / 1024, figure.rssMassimoKb / 1024,
                figure.Percentile(0.5), figure.Percentile(0.9), figure.Percentile(1));
    EXPECT_LT(crescitaMb, 100);
    // A menu opens within 100 ms as a rule, and never takes long.
    EXPECT_LE(figure.Percentile(0.5), 100);
    EXPECT_LT(figure.Percentile(1), 1000);
    // More came than the console keeps, and the operator was told once.
    EXPECT_GT(pari.Inviati(), kLimiteIngresso);
    const qsizetype detti = std::count_if(banco.operatore.avvisi.cbegin(), banco.operatore.avvisi.cend(),
                                          [](const QString &a) { return a.contains(QStringLiteral("stare al passo")); });
    EXPECT_EQ(detti, 1) << banco.operatore.avvisi.join(u'\n').toStdString();
    EXPECT_TRUE(banco.porta.PortOpen());
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();
}

INSTANTIATE_TEST_SUITE_P(Rete, Piena,
                         ::testing::Values(CasoPiena{"CasualeTcp", Inondazione::CasualeTcp, 15},
                                           CasoPiena{"FrameRfc2217", Inondazione::FrameRfc2217, 15},
                                           CasoPiena{"SottonegoziazioneInfinita", Inondazione::SottonegoziazioneInfinita, 5}),
                         [](const ::testing::TestParamInfo<CasoPiena> &info) { return std::string(info.param.nome); });

// 32 MB written at once on a pseudo-terminal: while the window does not
// take them, the console reads up to its bound and the writer blocks; once
// the window works again every byte arrives, none lost.
TEST(PienaPty, ChiScriveRestaBloccatoEPoiArrivaTutto)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), QString::fromLocal8Bit(::ptsname(master)));
    const long rssPrimaKb = RssKb();
    ASSERT_TRUE(banco.Apri()) << banco.operatore.Elenco();

    constexpr qint64 kTotale = 32 * 1024 * 1024;
    std::atomic<qint64> scritti{0};
    std::thread scrittore([&] {
        QByteArray blocco(64 * 1024, 'x');
        blocco[blocco.size() - 2] = '\r';
        blocco[blocco.size() - 1] = '\n';
        while (scritti < kTotale) {
            const ssize_t n = ::write(master, blocco.constData(), size_t(blocco.size()));
            if (n <= 0)
                break;
            scritti += n;
        }
    });
    // The window busy elsewhere for 3 s: no tick takes anything.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const qint64 scrittiFermo = scritti;
    EXPECT_EQ(banco.porta.InBufferCount(), kLimiteIngresso);
    EXPECT_LT(scrittiFermo, kLimiteIngresso + 4 * kBufferTrasporto + 1024 * 1024) << scrittiFermo;
    EXPECT_LT(RssKb() - rssPrimaKb, 100 * 1024);

    long rssMassimoKb = 0;
    Finche([&] {
        rssMassimoKb = std::max(rssMassimoKb, RssKb());
        return scritti == kTotale && banco.contata.letti == kTotale;
    }, 60000);
    scrittore.join();
    EXPECT_EQ(banco.contata.letti, kTotale);
    EXPECT_LT((rssMassimoKb - rssPrimaKb) / 1024, 100);
    const qsizetype detti = std::count_if(banco.operatore.avvisi.cbegin(), banco.operatore.avvisi.cend(),
                                          [](const QString &a) { return a.contains(QStringLiteral("stare al passo")); });
    EXPECT_EQ(detti, 1) << banco.operatore.avvisi.join(u'\n').toStdString();
    banco.finestra->mnuOpen->trigger();
    ::close(master);
}
