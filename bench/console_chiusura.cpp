// Destroying a table whose cells a screen reader has read: cell by cell the
// cost grows with the square of the cells read; emptied first
// (SvuotaPerChiusura, as the main window does when it closes) it stays flat.
// Rows of 200 columns, as the lap grid has; range(1) = 1 empties it first.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console --benchmark_filter=Chiusura
#include "accessibilita.h"

#include <QAccessible>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void ChiusuraDopoLettura(benchmark::State &stato)
{
    const int righe = int(stato.range(0));
    const bool svuota = stato.range(1) != 0;
    QAccessible::setActive(true);
    for (auto _ : stato) {
        stato.PauseTiming();
        auto tabella = std::make_unique<QTableWidget>(righe, 200);
        for (int c = 0; c < 200; ++c)
            tabella->setItem(0, c, new QTableWidgetItem(QStringLiteral("giro %1").arg(c)));
        tabella->show();
        QAccessibleInterface *interfaccia = QAccessible::queryAccessibleInterface(tabella.get());
        for (int i = 0; i < interfaccia->childCount(); ++i)
            benchmark::DoNotOptimize(interfaccia->child(i)->text(QAccessible::Name));
        stato.ResumeTiming();
        if (svuota)
            SvuotaPerChiusura(tabella.get());
        tabella.reset();
    }
    QAccessible::setActive(false);
    stato.counters["celle"] = double((righe + 1) * 201);
}

}  // namespace

BENCHMARK(ChiusuraDopoLettura)
    ->ArgsProduct({{4, 8, 16}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
