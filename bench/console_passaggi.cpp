// The passings window at line rate: what one passing record costs it (read
// as values, counted, put into the table at its row of the view, the view
// repainted once per tick) with a thousand rows and with a million, unsorted
// and sorted on TXT, hidden and shown; beside it, what the decoding step
// costs for the same frame, the window's cost against the console's own.  At
// 256000 baud a tick brings about 80 records of 32 bytes.  Also the memory a
// record takes in the table, and a million-row export in the background
// against the window's answer time.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console --benchmark_filter=Passaggi
#include "frm_passaggi.h"
#include "operatore_finto.h"
#include "record_passaggio.h"
#include "ricezione.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// Record 30 with progressive number `prg`.
QByteArray Record30(quint32 prg)
{
    // Transponders of a field of 5,000 in no order: sorted on TXT, each new
    // record goes somewhere in the middle of the table.
    return RecordPassaggio(30, prg, 4000000 + (prg * 7919u) % 5000);
}

constexpr int kLotto = 80;  // records of one tick

void Riempi(frmPassaggi &f, int righe)
{
    const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < righe; ++i)
        f.Modello->Ricevi(Record30(quint32(i + 1)), adesso);
    f.Modello->Scarica();
}

// range(0): rows already in the table; range(1): 1 when sorted on TXT;
// range(2): 1 when the window is shown (else it counts unseen, as it does
// until the operator opens it).
void PassaggiPerRecord(benchmark::State &stato)
{
    OperatoreFinto operatore;
    frmPassaggi f(operatore);
    if (stato.range(2))
        f.show();
    if (stato.range(1))
        f.tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::AscendingOrder);
    Riempi(f, int(stato.range(0)));
    QCoreApplication::processEvents();

    QList<QByteArray> lotto;
    for (int i = 0; i < kLotto; ++i)
        lotto << Record30(quint32(stato.range(0) + 1 + i));
    qint64 record = 0;
    for (auto _ : stato) {
        const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
        for (const QByteArray &frame : std::as_const(lotto))
            f.Ricevi(frame, adesso);
        benchmark::DoNotOptimize(adesso);
        // The event loop's turn after the tick: the insertion and the repaint.
        QCoreApplication::processEvents();
        record += kLotto;
    }
    stato.SetItemsProcessed(record);
    stato.counters["righe"] = double(f.Modello->rowCount());
}
// A tick's records with a thousand rows and with a million, side by side:
// unsorted and sorted on TXT, hidden and shown.
BENCHMARK(PassaggiPerRecord)
    ->Args({1'000, 0, 0})
    ->Args({1'000'000, 0, 0})
    ->Args({1'000, 1, 0})
    ->Args({1'000'000, 1, 0})
    ->Args({1'000, 0, 1})
    ->Args({1'000'000, 0, 1})
    ->Args({1'000, 1, 1})
    ->Args({1'000'000, 1, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A million-row export in the background: how long it takes, and how the
// window answers meanwhile: the worst lateness of a 10 ms timer, and the
// time a menu takes to open (asked every 200 ms).
void PassaggiEsportazioneMilioneDiRighe(benchmark::State &stato)
{
    OperatoreFinto operatore;
    frmPassaggi f(operatore);
    f.show();
    f.tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::AscendingOrder);
    Riempi(f, 1'000'000);
    QCoreApplication::processEvents();
    QTemporaryDir cartella;
    QMenu menu;
    for (int i = 0; i < 12; ++i)
        menu.addAction(QStringLiteral("Voce %1").arg(i));
    for (auto _ : stato) {
        double ritardoMassimo = 0, menuMassimo = 0;
        QElapsedTimer durata;
        durata.start();
        f.Esporta->Avvia(cartella.filePath(QStringLiteral("passaggi.csv")), FormatoCsv::Virgola,
                         f.Modello->Fotografa());
        const double avvio = durata.nsecsElapsed() / 1e6;  // the copy of the rows, on the window thread
        QElapsedTimer battito, prossimoMenu;
        battito.start();
        prossimoMenu.start();
        while (f.Esporta->InCorso()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
            ritardoMassimo = std::max(ritardoMassimo, battito.nsecsElapsed() / 1e6 - 10.0);
            battito.restart();
            if (prossimoMenu.elapsed() >= 200) {
                QElapsedTimer apertura;
                apertura.start();
                menu.popup(f.mapToGlobal(QPoint(20, 20)));
                while (!menu.isVisible())
                    QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                menuMassimo = std::max(menuMassimo, apertura.nsecsElapsed() / 1e6);
                menu.hide();
                prossimoMenu.restart();
            }
        }
        stato.counters["secondi"] = durata.nsecsElapsed() / 1e9;
        stato.counters["avvio_ms"] = avvio;
        stato.counters["ritardo_max_ms"] = ritardoMassimo;
        stato.counters["menu_max_ms"] = menuMassimo;
        stato.counters["byte"] = double(QFileInfo(cartella.filePath(QStringLiteral("passaggi.csv"))).size());
    }
}
BENCHMARK(PassaggiEsportazioneMilioneDiRighe)->Iterations(1)->Unit(benchmark::kMillisecond);

// The console's decoding step for the same record: the reference.
void PassaggiDecodificaDelloStessoRecord(benchmark::State &stato)
{
    const Istante adesso{QStringLiteral("13/05/24"), QStringLiteral("11:00:01"), 7};
    const QByteArray frame = Record30(1);
    QByteArray MsgRx;
    for (auto _ : stato) {
        for (int i = 0; i < kLotto; ++i) {
            MsgRx = frame;
            EsitoRicezione e = PassoDecodifica(MsgRx, adesso);
            benchmark::DoNotOptimize(e);
        }
    }
    stato.SetItemsProcessed(stato.iterations() * kLotto);
}
BENCHMARK(PassaggiDecodificaDelloStessoRecord)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Heap bytes per record with a million records in the table, sorted on TXT.
void PassaggiMemoriaPerRecord(benchmark::State &stato)
{
    OperatoreFinto operatore;
    for (auto _ : stato) {
        frmPassaggi f(operatore);
        f.show();
        QCoreApplication::processEvents();
        f.tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::AscendingOrder);
        const double prima = double(mallinfo2().uordblks);
        Riempi(f, 1'000'000);
        QCoreApplication::processEvents();
        stato.counters["byte_per_record"] = (double(mallinfo2().uordblks) - prima) / 1e6;
    }
}
BENCHMARK(PassaggiMemoriaPerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
