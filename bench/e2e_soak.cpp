// Soak: the decoder emulator sends 8 passings per second with every kind of
// line fault for N minutes.  Every well-formed frame must be decoded and
// logged exactly once and in order, but for those that noise went ahead of
// (the cut by CR LF makes the noise the front of their piece; they are
// counted).  The console's resident memory and CPU time are printed every
// minute.  txtDatiRicevuti keeps every decoded line (it is never trimmed);
// with --clear-panes its "Clear" button is pressed every minute, which tells
// the pane's growth from the rest.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_soak [--minutes N] [--clear-panes]

#include "banco.h"
#include "programma_banco.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {


// Sums user and system CPU seconds of this process's children. RUSAGE_CHILDREN counts only
// children that have ended and been waited for, which is why it is read after the emulator's
// Ferma() at the end of main.
double CpuFigli()
{
    // Zero-initialised, so if getrusage fails the result is 0 s rather than garbage.
    rusage uso{};
    getrusage(RUSAGE_CHILDREN, &uso);
    // Seconds and microseconds are added separately; a microsecond sum above 1e6 still comes out
    // right. For example, 2 s 700000 µs user plus 1 s 500000 µs system gives 3 + 1.2 = 4.2 s.
    return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
           static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    const ProgrammaBanco programma(
        argc, argv,
        {OpzioneMinuti(),
         {QStringLiteral("seed"), QStringLiteral("Seed of the emulator (default 3)."), QStringLiteral("N"),
          QStringLiteral("3")},
         {QStringLiteral("clear-panes"), QStringLiteral("Press the Clear button of txtDatiRicevuti every minute.")}});
    const bool pulisci = programma.Dato(QStringLiteral("clear-panes"));
    const double minuti = programma.Positivo(QStringLiteral("minutes"));
    // A length that is not positive ends the program with exit code 2 before the emulator is
    // started.
    if (minuti <= 0)
        return 2;

    // Eight passings per second on a virtual clock from a fixed start, with the seed taken from
    // --seed. The fault rates here are repeated literally in the heading printed below, so the two
    // must be changed together.
    const QStringList emulatore{
        QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("8"),
        QStringLiteral("--virtual-clock"), QStringLiteral("--clock"), QStringLiteral("2024-05-14T09:30:00"),
        QStringLiteral("--seed"), programma.Valore(QStringLiteral("seed")),
        QStringLiteral("--noise"), QStringLiteral("0.02"), QStringLiteral("--split"), QStringLiteral("0.05"),
        QStringLiteral("--crlf-inside"), QStringLiteral("0.03"), QStringLiteral("--bad-checksum"), QStringLiteral("0.03"),
        QStringLiteral("--burst"), QStringLiteral("0.003")};
    Banco banco(emulatore);
    if (!banco.Pronto() || !banco.Apri()) {
        std::fprintf(stderr, "bench not ready: %s\n", qPrintable(banco.porta.Errore()));
        return 1;
    }
    frmMain &f = *banco.finestra;
    std::printf("%.1f minutes, 8 passings/s, faults: noise 0.02 split 0.05 crlf-inside 0.03 bad-checksum 0.03 "
                "burst 0.003, seed %s%s\n",
                minuti, qPrintable(programma.Valore(QStringLiteral("seed"))),
                pulisci ? ", txtDatiRicevuti cleared every minute" : "");
    std::printf("%6s %10s %10s %8s %10s %10s %14s %10s\n", "minute", "RSS kB", "CPU s", "CPU %", "log kB",
                "BufferRx", "txtDatiRic.", "txtComodo");
    std::fflush(stdout);

    QElapsedTimer orologio;
    orologio.start();
    const double cpuInizio = CpuSecondi();
    QList<long> rss;
    // This holds the CPU total at the previous report, which gives each row's share of one core.
    // For example, 3 s used in a minute gives (3 × 100) / 60 = 5.0 %.
    double cpuMinuto = cpuInizio;
    QTimer rapporto;
    QObject::connect(&rapporto, &QTimer::timeout, qApp, [&] {
        const double cpu = CpuSecondi();
        // One sample per report, so the list's size is the minute number printed in the first
        // column.
        rss << RssKb();
        // Nothing here that allocates much: the figures are the console's.
        std::printf("%6lld %10ld %10.2f %8.1f %10lld %10lld %14lld %10lld\n", static_cast<long long>(rss.size()),
                    rss.last(), cpu - cpuInizio, (cpu - cpuMinuto) * 100.0 / 60.0,
                    static_cast<long long>(QFileInfo(banco.FileLogConsole()).size() / 1024),
                    static_cast<long long>(f.RicezioneRx.BufferRx.size()),
                    static_cast<long long>(f.txtDatiRicevuti->Len()), static_cast<long long>(f.txtComodo->Len()));
        std::fflush(stdout);
        cpuMinuto = cpu;
        // The Clear button is pressed after the row is printed, so each row shows the pane's
        // length before it is cleared.
        if (pulisci)
            f.Cleartxt1->click();
    });
    rapporto.start(60 * 1000);
    // The run's length in ms; for example, --minutes 0.5 quits after 30000 ms.
    QTimer::singleShot(static_cast<int>(minuti * 60 * 1000), qApp, &QCoreApplication::quit);
    QApplication::exec();
    // Stopped before the backlog is worked off, so no row is printed and no pane is cleared after
    // the run proper.
    rapporto.stop();
    const double secondi = orologio.elapsed() / 1000.0;
    const double cpu = CpuSecondi() - cpuInizio;

    // "17 Stop cronometraggio", then the backlog is worked off.
    banco.Premi(17);
    // This waits up to 5 s for reply 145 to appear in the emulator's log. The result is not
    // checked; the waits that follow decide the outcome.
    Finche([&] { return banco.emulatore->Log().contains(QStringLiteral("reply 145")); }, 5000);
    std::optional<TotaliLinea> totali;
    // This asks for the totals until the emulator reports nothing queued, for up to 5 s. totali
    // keeps the last answer, which may be empty.
    Finche([&] {
        totali = banco.emulatore->Totali();
        return totali && totali->inCoda == 0;
    }, 5000);
    QElapsedTimer calma;
    calma.start();
    // The backlog counts as worked off after 500 ms with no CR LF left in BufferRx and nothing
    // waiting in the port. Each sighting of either restarts the 500 ms, for up to 120 s in all.
    const bool smaltito = Finche([&] {
        if (f.RicezioneRx.BufferRx.contains("\r\n") || banco.porta.InBufferCount() > 0)
            calma.restart();
        return calma.elapsed() > 500;
    }, 120000);

    const TrafficoEmulatore traffico = LeggiTraffico(banco.emulatore->Log());
    QStringList illeggibili;
    const QList<RecordLog> record = banco.Record(&illeggibili);
    const Confronto c = Confronta(traffico, record);
    // The pane shows the log's lines, newest first (what is left of them
    // after the last clear).
    const QStringList ricevute = RigheRicevute(f.txtDatiRicevuti->Text());
    QStringList loggate = RigheLoggate(record);
    if (pulisci)
        loggate = loggate.mid(std::max<qsizetype>(0, loggate.size() - ricevute.size()));
    // Both the byte count and the running checksum must equal the emulator's. With no totals this
    // is false.
    const bool stessiByte = totali && banco.contata.letti == totali->scritti &&
                            banco.contata.impronta == totali->impronta;

    std::printf("\nrun %.0f s, backlog worked off: %s\n", secondi, smaltito ? "yes" : "NO");
    std::printf("emulator wrote %lld bytes; the tick read %lld, checksum %s\n", totali ? totali->scritti : -1LL,
                banco.contata.letti, stessiByte ? "equal" : "DIFFERENT");
    std::printf("frames sent %d: %d merged with the noise ahead of them, %d without a layout; expected %d, "
                "decoded once and in order %d; lines of noise and frame %d; noise writes %d\n",
                c.inviati, c.fusiConRumore, c.senzaTracciato, c.attesi, c.decodificati, c.spuri,
                traffico.bloccoRumore);
    // Each fault kind is counted from the marker text the emulator put in each frame's meaning,
    // except bad checksums, which have their own flag.
    std::printf("faults in the stream: split %lld, 13 10 inside %lld, bad checksum %lld, in bursts %lld\n",
                static_cast<long long>(std::count_if(traffico.frame.begin(), traffico.frame.end(), [](const FrameInviato &x) { return x.significato.contains(QStringLiteral("[split in")); })),
                static_cast<long long>(std::count_if(traffico.frame.begin(), traffico.frame.end(), [](const FrameInviato &x) { return x.significato.contains(QStringLiteral("[13 10 inside]")); })),
                static_cast<long long>(std::count_if(traffico.frame.begin(), traffico.frame.end(), [](const FrameInviato &x) { return x.checksumErrato; })),
                static_cast<long long>(std::count_if(traffico.frame.begin(), traffico.frame.end(), [](const FrameInviato &x) { return x.significato.contains(QStringLiteral("[burst]")); })));
    std::printf("pane lines equal to log records: %s; unreadable log text: %lld; lost on the line: %lld\n",
                ricevute == loggate ? "yes" : "NO", static_cast<long long>(illeggibili.size()),
                static_cast<long long>(traffico.perdite.size()));
    // At most 10 defects are listed; the total is given below.
    for (qsizetype k = 0; k < std::min<qsizetype>(c.difetti.size(), 10); ++k)
        std::printf("  defect: %s\n", qPrintable(c.difetti[k]));
    if (c.difetti.size() > 10)
        std::printf("  ... %lld defects in all\n", static_cast<long long>(c.difetti.size()));
    // The growth is spread over rss.size() − 1 minutes. For example, 10 samples from 50000 to
    // 50900 kB give +100 kB per minute.
    if (rss.size() >= 2)
        std::printf("RSS after minute 1: %ld kB, at the end: %ld kB (%+ld kB, %+.1f kB per minute)\n", rss.first(),
                    rss.last(), rss.last() - rss.first(),
                    static_cast<double>(rss.last() - rss.first()) / static_cast<double>(rss.size() - 1));
    std::printf("console CPU %.2f s in %.0f s (%.1f %% of one core); txtDatiRicevuti %lld characters\n", cpu,
                secondi, cpu * 100.0 / secondi, static_cast<long long>(f.txtDatiRicevuti->Len()));
    banco.emulatore->Ferma();
    std::printf("emulator CPU %.2f s\n", CpuFigli());

    // Exit code 0 only when every check held and no message box was raised.
    const bool bene = smaltito && stessiByte && c.difetti.isEmpty() && c.decodificati == c.attesi &&
                      ricevute == loggate && illeggibili.isEmpty() && traffico.perdite.isEmpty() &&
                      banco.operatore.scatole.empty();
    return bene ? 0 : 1;
}
