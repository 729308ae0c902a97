// Putting one line on top of a pane must cost the same whatever the pane
// already holds: compare 10 KB against 10 MB of history.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console
#include "pannello.h"

#include <QApplication>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

QString Riga(int i)
{
    // 118 characters and CR LF: one 120-character line.
    QString riga = QStringLiteral("%1 - 12:00:00.123 Risp. Versione firmware: Decod=(1) ").arg(i, 8, 10, QLatin1Char('0'));
    riga += QString(118 - riga.size(), u'x');
    return riga + QStringLiteral("\r\n");
}

void Premetti(benchmark::State &stato)
{
    const qsizetype storia = stato.range(0);
    Pannello pannello;
    pannello.resize(1100, 560);
    pannello.show();
    QString testo;
    testo.reserve(storia + 120);
    for (int i = 0; testo.size() < storia; ++i)
        testo += Riga(i);
    pannello.SetText(testo.left(storia));
    QCoreApplication::processEvents();

    const QString riga = Riga(0);
    qint64 aggiunte = 0;
    for (auto _ : stato) {
        pannello.Premetti(riga);
        ++aggiunte;
        // Every tenth line the window gets its turn, as the tick gives it.
        if (aggiunte % 10 == 0)
            QCoreApplication::processEvents();
    }
    stato.SetItemsProcessed(aggiunte);
    stato.counters["caratteri"] = double(pannello.Len());
}

// A fixed count, so the 10 KB pane is still small when the run ends.
BENCHMARK(Premetti)->Arg(10 * 1000)->Arg(10 * 1000 * 1000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Heap bytes in use (glibc).
double HeapKb()
{
    return double(mallinfo2().uordblks) / 1024;
}

// Memory that a line costs in a pane on screen (range 1) and in one on a tab
// that is not shown (range 0), as txtDatiRicevuti is most of the time: both
// should cost about the text itself, well under 2 KB for a 120-character line.
void MemoriaPerRiga(benchmark::State &stato)
{
    QTabWidget schede;
    auto *pannello = new Pannello;
    schede.addTab(new QWidget, QStringLiteral("altro"));
    schede.addTab(pannello, QStringLiteral("pannello"));
    schede.setCurrentIndex(int(stato.range(0)));
    schede.resize(1100, 560);
    schede.show();
    QCoreApplication::processEvents();

    constexpr int kRighe = 20000;
    const double prima = HeapKb();
    for (auto _ : stato) {
        for (int i = 0; i < kRighe; ++i) {
            pannello->Premetti(Riga(i));
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    stato.counters["KB_per_riga"] = (HeapKb() - prima) / kRighe;
}
BENCHMARK(MemoriaPerRiga)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
