// Floods on loopback, as no real serial line can send them: a raw TCP peer
// sending random bytes, an RFC 2217 peer sending valid frames back to back,
// and an RFC 2217 peer sending a subnegotiation that never ends, each for
// --seconds.  For each it prints the bytes the peer got through, the
// console's resident memory before and at most, how long the window took to
// open a menu (p50, p90, max) and whether the marker frames sent after the
// flood were decoded (and how long after it).  Built the same against an
// older tree, it gives the figures side by side.
//
//   QT_QPA_PLATFORM=offscreen safe-run build/bench/bench_e2e_piena [--seconds 15] [--label i20]

#include "archivio.h"
#include "banco.h"
#include "programma_banco.h"
#include "inondatore.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    const ProgrammaBanco programma(
        argc, argv,
        {{QStringLiteral("seconds"), QStringLiteral("Length of each flood (default 15)."), QStringLiteral("N"),
          QStringLiteral("15")},
         {QStringLiteral("label"), QStringLiteral("Name of this build in the figures."), QStringLiteral("NAME"),
          QStringLiteral("console")}});
    const int secondi = programma.Valore(QStringLiteral("seconds")).toInt();
    const QByteArray etichetta = programma.Valore(QStringLiteral("label")).toLocal8Bit();

    const struct {
        const char *nome;
        Inondazione tipo;
    } piene[] = {
        {"raw TCP, random bytes", Inondazione::CasualeTcp},
        {"RFC 2217, valid frames", Inondazione::FrameRfc2217},
        {"RFC 2217, endless subnegotiation", Inondazione::SottonegoziazioneInfinita},
    };
    std::printf("%-8s %-34s %9s %9s %9s %8s %8s %8s  %s\n", "build", "flood", "sent MB", "RSS0 MB", "RSSmax MB",
                "menu p50", "p90", "max ms", "markers after the flood");
    for (const auto &piena : piene) {
        Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
        if (!banco.Pronto())
            return 1;
        Inondatore pari(piena.tipo, secondi);
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), QString::fromLatin1(pari.Dispositivo()));
        const long rssPrima = RssKb();
        if (!banco.Apri() || !Finche([&] { return pari.InCorso(); }, 10000)) {
            std::printf("%-8s %-34s did not open\n", etichetta.constData(), piena.nome);
            continue;
        }
        const FigurePiena figure = MisuraFinestra(*banco.finestra, [&] { return !pari.Finita(); });
        QElapsedTimer dopo;
        dopo.start();
        const auto segnali = [&] { return SegnaliNelLog(banco.FileLogConsole()); };
        const bool decodificati = Finche([&] { return segnali() == Inondatore::kSegnali; }, 60000);
        std::printf("%-8s %-34s %9lld %9ld %9ld %8lld %8lld %8lld  %s\n", etichetta.constData(), piena.nome,
                    pari.Inviati() / (1024 * 1024), rssPrima / 1024, figure.rssMassimoKb / 1024,
                    figure.Percentile(0.5), figure.Percentile(0.9), figure.Percentile(1),
                    decodificati ? QStringLiteral("all %1, %2 s after").arg(Inondatore::kSegnali).arg(dopo.elapsed() / 1000.0, 0, 'f', 1).toLocal8Bit().constData()
                                 : QStringLiteral("%1 of %2 within 60 s").arg(segnali()).arg(Inondatore::kSegnali).toLocal8Bit().constData());
        std::fflush(stdout);
        banco.finestra->mnuOpen->trigger();
    }
    return 0;
}
