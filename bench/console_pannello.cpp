// Putting lines on top of a pane must cost the same whatever the pane
// already holds, and a line must cost about its text in memory.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_console
#include "pannello.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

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

// Heap bytes in use (glibc).
double HeapKb()
{
    return double(mallinfo2().uordblks) / 1024;
}

// Resident memory of the process, in bytes.
double RssByte()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campi = statm.readAll().split(' ');
    return campi.size() > 1 ? campi.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// CPU time of this thread, in microseconds.
double CpuUs()
{
    timespec adesso{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &adesso);
    return double(adesso.tv_sec) * 1e6 + double(adesso.tv_nsec) / 1e3;
}

// One tick's lines at line rate: 921600 baud brings about 290 records a tick.
constexpr int kRigheTick = 300;

QString Tick(int primo)
{
    QString testo;
    testo.reserve(kRigheTick * 120);
    for (int i = 0; i < kRigheTick; ++i)
        testo += Riga(primo + i);
    return testo;
}

void Riempi(Pannello &pannello, int righe)
{
    for (int i = 0; i < righe; i += kRigheTick)
        pannello.Premetti(Tick(i));
}

// Room for a million of this file's lines, beyond a pane's default bound.
constexpr qint64 kMilioneDiRighe = qint64(1'000'000) * 130;

// A million 120-character lines put on top a tick at a time into a pane on
// screen: resident and heap memory per line, against the 120 characters of
// its text.  Runs first, on a process that has not yet grown.
void RssPerRiga(benchmark::State &stato)
{
    constexpr int kRighe = 1'000'000;
    for (auto _ : stato) {
        malloc_trim(0);
        const double rssPrima = RssByte();
        const double heapPrima = HeapKb();
        {
            Pannello pannello;
            pannello.ImpostaLimiteCaratteri(kMilioneDiRighe);
            pannello.resize(1100, 560);
            pannello.show();
            for (int i = 0; i < kRighe; i += kRigheTick) {
                pannello.Premetti(Tick(i));
                QCoreApplication::processEvents();
            }
            const double perRiga = (RssByte() - rssPrima) / kRighe;
            stato.counters["RSS_byte_per_riga"] = perRiga;
            stato.counters["heap_byte_per_riga"] = (HeapKb() - heapPrima) * 1024 / kRighe;
            stato.counters["RSS_su_testo"] = perRiga / 120;
            stato.counters["righe"] = double(pannello.Conta() - 1);
        }
    }
}
BENCHMARK(RssPerRiga)->Iterations(1)->Unit(benchmark::kMillisecond);

// One tick's insertion (kRigheTick lines in one call) into a pane holding
// 10 thousand lines and into one holding a million, both at their bound so
// that every tick also drops as many from the bottom; the two are timed in
// turns, side by side, alone and with the paint that follows (medians of
// this thread's CPU time).
void InserimentoTick(benchmark::State &stato)
{
    Pannello piccolo;
    Pannello grande;
    piccolo.ImpostaLimite(10'000);
    grande.ImpostaLimiteCaratteri(kMilioneDiRighe);
    for (Pannello *pannello : {&piccolo, &grande}) {
        pannello->resize(1100, 560);
        pannello->show();
    }
    Riempi(piccolo, 10'000);
    Riempi(grande, 1'000'000);
    QCoreApplication::processEvents();

    // Per pane: the insertion alone, and with the paint that follows it, in
    // CPU time of this thread (the machine is shared).
    std::vector<double> solo[2];
    std::vector<double> dipinto[2];
    int primo = 0;
    auto inserisci = [&](Pannello &pannello, int quale) {
        const QString tick = Tick(primo);
        const double inizio = CpuUs();
        pannello.Premetti(tick);
        const double inserito = CpuUs();
        QCoreApplication::processEvents();
        const double fine = CpuUs();
        solo[quale].push_back(inserito - inizio);
        dipinto[quale].push_back(fine - inizio);
    };
    for (auto _ : stato) {
        primo += kRigheTick;
        if (primo % 2) {
            inserisci(piccolo, 0);
            inserisci(grande, 1);
        } else {
            inserisci(grande, 1);
            inserisci(piccolo, 0);
        }
    }
    auto mediana = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    stato.counters["us_10k"] = mediana(solo[0]);
    stato.counters["us_1M"] = mediana(solo[1]);
    stato.counters["rapporto_1M_10k"] = mediana(solo[1]) / mediana(solo[0]);
    stato.counters["us_10k_dipinto"] = mediana(dipinto[0]);
    stato.counters["us_1M_dipinto"] = mediana(dipinto[1]);
    stato.counters["rapporto_1M_10k_dipinto"] = mediana(dipinto[1]) / mediana(dipinto[0]);
    stato.counters["righe_grande"] = double(grande.Conta() - 1);
}
BENCHMARK(InserimentoTick)->Iterations(400)->Unit(benchmark::kMicrosecond);

// A pane that wraps, resized back and forth between two widths that wrap its
// 120-character lines differently, holding a thousand lines and holding a
// million: the resize with the paint that follows, side by side (medians of
// this thread's CPU time).  Only the rows on screen are wrapped, so the two
// should cost about the same.
void RidimensionaACapo(benchmark::State &stato)
{
    Pannello piccolo;
    Pannello grande;
    for (Pannello *pannello : {&piccolo, &grande}) {
        pannello->ImpostaACapo(true);
        pannello->resize(1100, 560);
        pannello->show();
    }
    grande.ImpostaLimiteCaratteri(kMilioneDiRighe);
    Riempi(piccolo, 1'000);
    Riempi(grande, 1'000'000);
    grande.verticalScrollBar()->setValue(grande.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();

    std::vector<double> tempi[2];
    int volta = 0;
    auto ridimensiona = [&](Pannello &pannello, int quale) {
        const double inizio = CpuUs();
        pannello.resize(volta % 2 ? 1100 : 700, 560);
        QCoreApplication::processEvents();
        tempi[quale].push_back(CpuUs() - inizio);
    };
    for (auto _ : stato) {
        ++volta;
        ridimensiona(piccolo, 0);
        ridimensiona(grande, 1);
    }
    auto mediana = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    stato.counters["us_1k"] = mediana(tempi[0]);
    stato.counters["us_1M"] = mediana(tempi[1]);
    stato.counters["rapporto_1M_1k"] = mediana(tempi[1]) / mediana(tempi[0]);
    stato.counters["righe_grande"] = double(grande.Conta() - 1);
}
BENCHMARK(RidimensionaACapo)->Iterations(60)->Unit(benchmark::kMicrosecond);

// A fixed count, so the 10 KB pane is still small when the run ends.
BENCHMARK(Premetti)->Arg(10 * 1000)->Arg(10 * 1000 * 1000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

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
