// Frames per second through the decoding step, line building included, on
// one core: a 10-byte status reply and a 32-byte passing record.  Also the
// whole receive step (chunk dump line, cut and decoding) on the same frames.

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

BENCHMARK_CAPTURE(Decodifica, Risposta10Byte, kRisposta);
BENCHMARK_CAPTURE(Decodifica, Passaggio32Byte, kPassaggio);
BENCHMARK_CAPTURE(PassoCompleto, Risposta10Byte, kRisposta);
BENCHMARK_CAPTURE(PassoCompleto, Passaggio32Byte, kPassaggio);

}  // namespace
