// The decoder emulator skips and repeats progressive numbers now and then;
// the passings window counts what its log says it did.
#include "banco.h"
#include "frmPassaggi.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// What the emulator's log says of the passings it sent: how many, and the
// numbers it skipped and repeated.  The first passing's skip cannot show on
// the console, which starts counting from the first number it sees.
struct Atteso {
    int passaggi = 0;
    qint64 mancanti = 0;
    qint64 ripetuti = 0;
    std::vector<Buco> buchi;
    int primoBucoNascosto = 0;
};

Atteso DalLog(const QString &log)
{
    static const QRegularExpression passaggio(
        QStringLiteral(" TX [0-9A-F ]+ \\| passing (\\d+) prg=(\\d+) .*$"), QRegularExpression::MultilineOption);
    static const QRegularExpression buco(QStringLiteral("\\[gap (\\d+)(?:-(\\d+))?\\]"));
    Atteso a;
    for (auto m = passaggio.globalMatch(log); m.hasNext();) {
        const QRegularExpressionMatch riga = m.next();
        ++a.passaggi;
        const QString testo = riga.captured(0);
        if (testo.contains(QStringLiteral("[repeat]")))
            ++a.ripetuti;
        const QRegularExpressionMatch b = buco.match(testo);
        if (!b.hasMatch())
            continue;
        const quint32 da = b.captured(1).toUInt();
        const quint32 fino = b.captured(2).isEmpty() ? da : b.captured(2).toUInt();
        if (a.passaggi == 1) {
            a.primoBucoNascosto = int(fino - da + 1);
            continue;
        }
        a.mancanti += fino - da + 1;
        a.buchi.push_back({da, fino});
    }
    return a;
}

struct CasoBuchi {
    const char *nome;
    const char *mix;
    bool numerazioneUnica;
    int idSequenza;  // with per-id sequences: the id whose sequence is compared
};

void PrintTo(const CasoBuchi &c, std::ostream *os)
{
    *os << c.nome;
}

const CasoBuchi kCasi[] = {
    {"UnTipoPerId", "30:1", false, 30},
    {"TreTipiSequenzaUnica", "20:2,21:1,30:1", true, 0},
};

class BuchiEmulatore : public ::testing::TestWithParam<CasoBuchi> {};

TEST_P(BuchiEmulatore, CountersMatchTheEmulatorsLog)
{
    const CasoBuchi &c = GetParam();
    Banco banco({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("20"),
                 QStringLiteral("--virtual-clock"), QStringLiteral("--seed"), QStringLiteral("5"),
                 QStringLiteral("--gaps"), QStringLiteral("0.2"), QStringLiteral("--mix"), QString::fromLatin1(c.mix)});
    ASSERT_TRUE(banco.Pronto());
    frmMain &f = *banco.finestra;
    f.Passaggi->chkNumerazioneUnica->setChecked(c.numerazioneUnica);
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();

    // Passings flow for a while, then "17 Stop cronometraggio"; the tick is
    // run more often than every 100 ms so the backlog goes quickly.
    const auto finche = [&](const std::function<bool()> &condizione, int ms) {
        return Finche([&] {
            f.Timer1_Timer();
            return condizione();
        }, ms);
    };
    finche([] { return false; }, 2500);
    banco.Premi(17);
    ASSERT_TRUE(finche([&] { return banco.emulatore->Log().contains(QStringLiteral("reply 145")); }, 3000));
    const Atteso atteso = DalLog(banco.emulatore->Log());
    const ContatoriPassaggi &conteggio = f.Passaggi->Modello->Conteggio();
    ASSERT_TRUE(finche([&] { return conteggio.record >= atteso.passaggi; }, 10000))
        << conteggio.record << " of " << atteso.passaggi;
    QCoreApplication::processEvents();

    // The run holds gaps and repeats.
    EXPECT_GT(atteso.passaggi, 25);
    EXPECT_GT(atteso.buchi.size(), 1u);
    EXPECT_GT(atteso.ripetuti, 1);

    EXPECT_EQ(conteggio.record, atteso.passaggi);
    EXPECT_EQ(conteggio.checksumErrati, 0);
    const Sequenza &s = c.numerazioneUnica ? conteggio.comune : conteggio.perId.at(c.idSequenza);
    EXPECT_EQ(s.mancanti, atteso.mancanti);
    EXPECT_EQ(s.ripetuti, atteso.ripetuti);
    EXPECT_EQ(s.buchi, atteso.buchi);
    EXPECT_EQ(f.Passaggi->Filtro->rowCount(), atteso.passaggi);
    std::printf("[          ] %d passings, %zu gaps (%lld numbers), %lld repeats%s\n", atteso.passaggi,
                atteso.buchi.size(), static_cast<long long>(atteso.mancanti),
                static_cast<long long>(atteso.ripetuti), atteso.primoBucoNascosto ? ", a gap before the first" : "");
}

INSTANTIATE_TEST_SUITE_P(Passaggi, BuchiEmulatore, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
