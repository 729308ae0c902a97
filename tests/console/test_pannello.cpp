// The panes keep their text exactly as written, whatever control bytes it
// holds, and cut it at a written position.
#include "pannello.h"
#include "nomi_casi.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QString L1(const char *testo, qsizetype n = -1)
{
    return QString::fromLatin1(testo, n);
}

class PannelloTesti : public ::testing::TestWithParam<QString> {};

TEST_P(PannelloTesti, TextGivesBackWhatWasWrittenAndLenCountsIt)
{
    const QString scritto = GetParam();
    Pannello pannello;

    pannello.SetText(scritto);
    EXPECT_EQ(pannello.Text(), scritto);
    EXPECT_EQ(pannello.Len(), scritto.size());

    // Built in pieces, at the top and at the end, it is the same text.
    pannello.SetText(QString());
    const qsizetype meta = scritto.size() / 2;
    pannello.Aggiungi(scritto.mid(meta));
    pannello.Premetti(scritto.left(meta));
    EXPECT_EQ(pannello.Text(), scritto);
    EXPECT_EQ(pannello.Len(), scritto.size());
}

INSTANTIATE_TEST_SUITE_P(
    Testi, PannelloTesti,
    ::testing::Values(QString(), L1("abc"), L1("a\r\nb"), L1("\r\n"), L1("\r\n\r\n"), L1("riga\r\n"),
                      L1("a\rb\nc"),          // lone CR and lone LF
                      L1("\n\r"),             // LF CR is not a line break
                      L1("x\0y\x7f", 4),      // NUL and DEL
                      L1("\x01\x02\x1f\t"),   // other control bytes
                      L1("nbsp\xa0|\xff"),    // Latin-1 above 127
                      L1(":\0:\x01:\x01:\0:\0:\0:\x02:\r:\n", 18)),  // a raw frame line
    [](const auto &info) {
        // A long text: its start and the row's number.
        const std::string nome = NomeCaso(info.param);
        return nome.size() <= 24 ? nome : nome.substr(0, 18) + "_n" + std::to_string(info.index);
    });

TEST(Pannello, LineBreaksShowAsLinesAndOtherControlBytesAsPictures)
{
    Pannello pannello;
    pannello.SetText(L1("uno\r\ndue\rtre\x01", 13));
    EXPECT_EQ(pannello.blockCount(), 2);
    EXPECT_EQ(pannello.document()->findBlockByNumber(1).text(), QStringLiteral("due\u240Dtre\u2401"));
}

TEST(Pannello, PremettiPutsTheNewestOnTopAndJoinsPiecesExactly)
{
    Pannello pannello;
    pannello.Premetti(L1("prima\r\n"));
    pannello.Premetti(L1("seconda\r\n"));
    EXPECT_EQ(pannello.Text(), L1("seconda\r\nprima\r\n"));

    // A CR written last and an LF written in front of it stay two bytes.
    Pannello spezzato;
    spezzato.SetText(L1("\nfine"));
    spezzato.Premetti(L1("inizio\r"));
    EXPECT_EQ(spezzato.Text(), L1("inizio\r\nfine"));
    EXPECT_EQ(spezzato.Len(), 12);
}

TEST(Pannello, TagliaKeepsTheFirstWrittenCharactersAtEveryPosition)
{
    const QString scritto = L1("ab\r\n\r\ncd\re\r\nf");
    for (qsizetype n = 0; n <= scritto.size() + 1; ++n) {
        Pannello pannello;
        pannello.SetText(scritto);
        pannello.Taglia(n);
        EXPECT_EQ(pannello.Text(), scritto.left(n)) << "cut at " << n;
        EXPECT_EQ(pannello.Len(), std::min(n, scritto.size())) << "cut at " << n;
    }
}

TEST(Pannello, TagliaOfALongHistory)
{
    QString scritto;
    for (int i = 0; i < 2000; ++i)
        scritto += QStringLiteral("riga %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(30, u'x') + L1("\r\n");
    Pannello pannello;
    pannello.SetText(scritto);
    pannello.Taglia(60000);
    EXPECT_EQ(pannello.Len(), 60000);
    EXPECT_EQ(pannello.Text(), scritto.left(60000));
}

}  // namespace
