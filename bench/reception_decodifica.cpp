// Frames per second through the decoding step, line building included, on
// one core: a 10-byte status reply and a 32-byte passing record.  Also the
// whole receive step (chunk dump line, cut and decoding) on the same frames;
// the tick's receive step on a chunk of N records (per record: the same for
// 1 and for 30,000, or the backlog costs more than its frames); a tick on a
// BufferRx that holds 1 KB or 10 MB with no CR LF (the same: the search goes
// on where it stopped), beside one full search of those 10 MB; and the chunk
// dump line of 100 KB whole and as far as txtComodo keeps it.

#include "ricezione.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray Frame(std::initializer_list<int> corpo)
{
    QByteArray f;
    unsigned somma = 0;
    for (const int v : corpo) {
        f += static_cast<char>(v);
        somma += static_cast<unsigned>(v);
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        f += static_cast<char>((somma >> shift) & 0xFF);
    f += "\r\n";
    return f;
}

const Istante kAdesso{QStringLiteral("25/04/2010"), QStringLiteral("15:30:12"), 7};

const QByteArray kRisposta = Frame({0, 135, 1, 4});
const QByteArray kPassaggio = Frame({0, 30, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86,
                                     0xA0, 0, 0x36, 0xEE, 0x80, 1, 2, 200, 1, 44});

void Decodifica(benchmark::State &state, const QByteArray &frame)
{
    QByteArray MsgRx;
    for (auto _ : state) {
        MsgRx = frame;
        EsitoRicezione e = PassoDecodifica(MsgRx, kAdesso);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
}

void PassoCompleto(benchmark::State &state, const QByteArray &frame)
{
    Ricezione stato;
    for (auto _ : state) {
        EsitoRicezione e = PassoRicezione(stato, frame, kAdesso);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
}

// The tick's receive step on one chunk of N records, all whole.
void TickSuRecord(benchmark::State &state)
{
    QByteArray chunk;
    for (int64_t i = 0; i < state.range(0); ++i)
        chunk += kPassaggio;
    for (auto _ : state) {
        Ricezione stato;
        EsitoTick e = TickRicezione(stato, chunk, kAdesso);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A tick that adds 16 bytes, no CR LF, to a BufferRx of N bytes with none.
void TickSenzaCrLf(benchmark::State &state)
{
    Ricezione stato;
    TickRicezione(stato, QByteArray(state.range(0), 'A'), kAdesso);
    const QByteArray chunk(16, 'A');
    for (auto _ : state) {
        EsitoTick e = TickRicezione(stato, chunk, kAdesso);
        benchmark::DoNotOptimize(e);
    }
}

// What every tick cost when the search began at the start of BufferRx.
void RicercaDaCapo(benchmark::State &state)
{
    const QByteArray BufferRx(state.range(0), 'A');
    for (auto _ : state)
        benchmark::DoNotOptimize(BufferRx.indexOf("\r\n"));
}

void RigaChunkDi(benchmark::State &state, qsizetype massimo)
{
    QByteArray chunk(state.range(0), Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(RigaChunk(chunk, kAdesso, massimo));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(TickSuRecord)->Arg(1)->Arg(288)->Arg(4000)->Arg(30000);
BENCHMARK(TickSenzaCrLf)->Arg(1 << 10)->Arg(10 << 20)->Iterations(20000);
BENCHMARK(RicercaDaCapo)->Arg(10 << 20);
BENCHMARK_CAPTURE(RigaChunkDi, Intera, -1)->Arg(100 << 10);
BENCHMARK_CAPTURE(RigaChunkDi, QuantaNeTieneIlPannello, 60000)->Arg(100 << 10);
BENCHMARK_CAPTURE(Decodifica, Risposta10Byte, kRisposta);
BENCHMARK_CAPTURE(Decodifica, Passaggio32Byte, kPassaggio);
BENCHMARK_CAPTURE(PassoCompleto, Risposta10Byte, kRisposta);
BENCHMARK_CAPTURE(PassoCompleto, Passaggio32Byte, kPassaggio);

}  // namespace
