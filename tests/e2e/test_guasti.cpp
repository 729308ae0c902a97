// A stream of passings with every kind of line fault, from the decoder
// emulator to the console: every well-formed frame is decoded and logged once
// and in order, but for those that noise went ahead of (the cut by CR LF
// makes the noise the front of their piece).
#include "banco.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {


int Conta(const TrafficoEmulatore &t, const QString &segno)
{
    return static_cast<int>(std::count_if(t.frame.begin(), t.frame.end(),
                                           [&](const FrameInviato &f) { return f.significato.contains(segno); }));
}

}  // namespace

TEST(Guasti, OgniFrameBenFormatoDecodificatoUnaVoltaEInOrdine)
{
    Banco banco({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("6"),
                 QStringLiteral("--virtual-clock"), QStringLiteral("--clock"), QStringLiteral("2024-05-14T09:30:00"),
                 QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--noise"), QStringLiteral("0.15"),
                 QStringLiteral("--split"), QStringLiteral("0.2"), QStringLiteral("--crlf-inside"),
                 QStringLiteral("0.2"), QStringLiteral("--bad-checksum"), QStringLiteral("0.15"),
                 QStringLiteral("--burst"), QStringLiteral("0.08")});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmMain &f = *banco.finestra;

    // Passings flow while the console runs; then "17 Stop cronometraggio".
    Lascia(2500);
    const std::optional<TotaliLinea> totali = banco.FermaCronometraggio();
    ASSERT_TRUE(totali);
    // Every byte written on the line was read by the tick, in order.
    EXPECT_TRUE(Finche([&] { return banco.contata.letti >= totali->scritti; }, 3000));
    EXPECT_EQ(banco.contata.letti, totali->scritti);
    EXPECT_EQ(banco.contata.impronta, totali->impronta);
    // Every whole frame is worked off; what remains in the buffer holds no
    // frame end.
    QElapsedTimer calma;
    calma.start();
    ASSERT_TRUE(Finche([&] {
        if (f.RicezioneRx.BufferRx.contains("\r\n") || banco.porta.InBufferCount() > 0)
            calma.restart();
        return calma.elapsed() > 400;
    }, 10000));

    const TrafficoEmulatore traffico = LeggiTraffico(banco.emulatore->Log());
    QStringList illeggibili;
    const QList<RecordLog> record = banco.Record(&illeggibili);
    EXPECT_TRUE(illeggibili.isEmpty()) << illeggibili.join(u'\n').toStdString();
    EXPECT_TRUE(traffico.perdite.isEmpty()) << traffico.perdite.join(u'\n').toStdString();

    // The run holds every fault kind.
    EXPECT_GT(traffico.bloccoRumore, 0);
    EXPECT_GT(Conta(traffico, QStringLiteral("[split in")), 0);
    EXPECT_GT(Conta(traffico, QStringLiteral("[13 10 inside]")), 0);
    EXPECT_GT(Conta(traffico, QStringLiteral("[bad checksum]")), 0);
    EXPECT_GT(Conta(traffico, QStringLiteral("[burst]")), 0);

    const Confronto c = Confronta(traffico, record);
    EXPECT_TRUE(c.difetti.isEmpty()) << c.difetti.join(u'\n').toStdString();
    EXPECT_EQ(c.decodificati, c.attesi);
    EXPECT_GT(c.attesi, 10);
    EXPECT_GT(c.fusiConRumore, 0);
    // A merged piece gives at most one line of its own, and a frame cut in
    // two by its inner CR LF at most one more.
    EXPECT_LE(c.spuri, 2 * c.fusiConRumore);
    std::printf("[          ] %d frames sent, %d merged with noise, %d decoded, %d lines of noise and frame\n",
                c.inviati, c.fusiConRumore, c.decodificati, c.spuri);

    // The pane shows the same lines as the log, newest first.
    EXPECT_EQ(RigheRicevute(f.txtDatiRicevuti->Text()), RigheLoggate(record));
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();
}
