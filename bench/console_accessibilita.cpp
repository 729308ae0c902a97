// What a screen reader costs the passings table holding a million rows: the
// table's accessible interface walked whole (every child read, as a screen
// reader walks a window it reads), then a tick of 80 new records with the
// accessibility layer active.  Side by side: the table as the console gives
// it (the rows in view) and Qt's own table interface on a second view of the
// same rows, whose walk is stopped at the console's count of children
// times 20 (the whole of it would be 11 million cells).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console --benchmark_filter=Accessibile
#include "frm_passaggi.h"
#include "operatore_finto.h"
#include "record_passaggio.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

// Record 20 with progressive number `prg` and one of 20 transponders.
QByteArray Record20(quint32 prg)
{
    return RecordPassaggio(20, prg, 4471235 + prg % 20);
}

// Reads up to `quanti` children of the table's interface; how many it read.
int Percorri(QAccessibleInterface *tabella, int quanti)
{
    const int figli = std::min(tabella->childCount(), quanti);
    int letti = 0;
    for (int i = 0; i < figli; ++i)
        if (QAccessibleInterface *figlio = tabella->child(i)) {
            benchmark::DoNotOptimize(figlio->text(QAccessible::Name));
            ++letti;
        }
    return letti;
}

void TabellaAccessibile(benchmark::State &stato)
{
    constexpr int kRighe = 1'000'000;
    OperatoreFinto operatore;
    frmPassaggi finestra(operatore);
    finestra.resize(1000, 700);
    finestra.show();
    const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
    quint32 prg = 0;
    for (; prg < kRighe; ++prg)
        finestra.Modello->Ricevi(Record20(prg + 1), adesso);
    finestra.Modello->Scarica();
    // Qt's own interface, on a second view of the same rows.
    QTableView qt;
    qt.setModel(finestra.Modello);
    qt.resize(1000, 500);
    qt.show();
    QApplication::processEvents();
    QAccessible::setActive(true);

    QAccessibleInterface *console = QAccessible::queryAccessibleInterface(finestra.tblPassaggi);
    QAccessibleInterface *propria = QAccessible::queryAccessibleInterface(&qt);
    double percorsoConsole = 0, percorsoQt = 0, tickConsole = 0, tickQt = 0;
    int lettiConsole = 0, lettiQt = 0;
    QElapsedTimer orologio;
    for (auto _ : stato) {
        orologio.start();
        lettiConsole = Percorri(console, INT_MAX);
        percorsoConsole = double(orologio.nsecsElapsed()) / 1e6;
        orologio.start();
        lettiQt = Percorri(propria, lettiConsole * 20);
        percorsoQt = double(orologio.nsecsElapsed()) / 1e6;

        // A tick of records with both tables' cells read: each view gets the
        // model's change.
        orologio.start();
        for (int i = 0; i < 80; ++i)
            finestra.Modello->Ricevi(Record20(++prg), adesso);
        finestra.Modello->Scarica();
        QApplication::processEvents();
        const double tick = double(orologio.nsecsElapsed()) / 1e6;
        // The tick's cost is shared: measure again with only the console's
        // table read, Qt's left unread.
        tickQt = tick;
        Percorri(console, INT_MAX);
        orologio.start();
        for (int i = 0; i < 80; ++i)
            finestra.Modello->Ricevi(Record20(++prg), adesso);
        finestra.Modello->Scarica();
        QApplication::processEvents();
        tickConsole = double(orologio.nsecsElapsed()) / 1e6;
    }
    QAccessible::setActive(false);
    stato.counters["righe"] = double(finestra.Modello->rowCount());
    stato.counters["figli_console"] = lettiConsole;
    stato.counters["ms_percorso_console"] = percorsoConsole;
    stato.counters["figli_qt"] = lettiQt;
    stato.counters["ms_percorso_qt"] = percorsoQt;
    stato.counters["ms_tick_con_celle_qt_lette"] = tickQt;
    stato.counters["ms_tick_console_sola"] = tickConsole;
}
BENCHMARK(TabellaAccessibile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
