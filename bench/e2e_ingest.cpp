// Ingest: the decoder emulator streams passings as fast as a 256000-baud
// line carries them (25,600 bytes/s; the pseudo-terminal is not paced, the
// emulator paces itself) while the window thread is blocked for 15 s now and
// then by a DTR pulse train (Comando 23: 5 pulses, 3000 ms apart).  Every byte
// written must reach BufferRx, in order: the emulator's count and running
// checksum of its line against those of the chunks the tick read, and
// BufferRx checked to be the unworked tail of that stream.  Every whole frame
// is cut on the tick it arrives (a block of the window leaves one larger
// chunk, worked off within a few ticks); the size of BufferRx is shown.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_ingest [--minutes N]

#include "banco.h"
#include "programma_banco.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kByteAlSecondo = 25600;
constexpr int kPrimoBloccoMs = 20 * 1000;
constexpr int kOgniBloccoMs = 60 * 1000;

const QStringList kEmulatore{QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("1000"),
                             QStringLiteral("--pace-bytes-per-second"), QString::number(kByteAlSecondo),
                             QStringLiteral("--seed"), QStringLiteral("1")};

// Whole frames waiting in BufferRx: the stream holds passing records only,
// each of the length of its id; a frame whose first piece (up to a CR LF
// inside it) already went to MsgRx goes on at the front of BufferRx.
qint64 FrameInCoda(const QByteArray &BufferRx, const QByteArray &MsgRx)
{
    const auto lunghezza = [](int id) {
        switch (id) {
        case 20: case 30: return 32;
        case 21: return 27;
        case 23: return 13;
        default: return 0;
        }
    };
    qsizetype p = 0;
    if (MsgRx.size() >= 2)
        p = std::max<qsizetype>(0, lunghezza(static_cast<quint8>(MsgRx[1])) - MsgRx.size());
    qint64 frame = 0;
    while (p + 1 < BufferRx.size()) {
        const int L = lunghezza(static_cast<quint8>(BufferRx[p + 1]));
        if (L == 0 || BufferRx[p] != '\0')
            return -1;  // not at a frame's start: no count
        if (p + L > BufferRx.size())
            break;
        ++frame;
        p += L;
    }
    return frame;
}

}  // namespace

int main(int argc, char **argv)
{
    const ProgrammaBanco programma(argc, argv, {OpzioneMinuti()});
    const double minuti = programma.Positivo(QStringLiteral("minutes"));
    if (minuti <= 0)
        return 2;

    // The console set to the line's speed, as the operator would; a line
    // that refuses the speed is taken at its own.
    auto banco = std::make_unique<Banco>(kEmulatore, QStringLiteral("256000,n,8,1"));
    if (banco->Pronto() && !banco->operatore.scatole.empty()) {
        std::printf("256000,n,8,1 refused (%s): the console keeps its default settings\n",
                    qPrintable(banco->operatore.TestiScatole().join(QStringLiteral("; "))));
        banco = std::make_unique<Banco>(kEmulatore);
    }
    if (!banco->Pronto() || !banco->Apri()) {
        std::fprintf(stderr, "bench not ready: %s\n", qPrintable(banco->porta.Errore()));
        return 1;
    }
    frmMain &f = *banco->finestra;
    PortaContata &contata = banco->contata;
    contata.conserva = true;
    std::printf("console settings %s; %.1f minutes at %d bytes/s, window blocked 15 s at %d s and every %d s\n",
                qPrintable(banco->porta.Settings()), minuti, kByteAlSecondo, kPrimoBloccoMs / 1000,
                kOgniBloccoMs / 1000);
    std::fflush(stdout);

    QElapsedTimer orologio;
    orologio.start();

    // After every tick (this slot is connected after the window's own):
    // BufferRx must be the tail of what was read.
    qint64 tick = 0, lettiPrima = 0, bloccoMassimo = 0, codaMassima = 0, fuoriPosto = 0;
    const auto controlla = [&] {
        const QByteArray &coda = f.RicezioneRx.BufferRx;
        codaMassima = std::max<qint64>(codaMassima, coda.size());
        if (!contata.flusso.endsWith(coda))
            ++fuoriPosto;
    };
    QObject::connect(f.Timer1, &QTimer::timeout, qApp, [&] {
        ++tick;
        bloccoMassimo = std::max(bloccoMassimo, contata.letti - lettiPrima);
        lettiPrima = contata.letti;
        if (tick % 10 == 0)
            controlla();
    });

    // The window thread blocked by a pulse train of 5 × 3000 ms.
    QList<qint64> blocchi;
    QTimer blocco;
    QObject::connect(&blocco, &QTimer::timeout, qApp, [&] {
        blocco.start(kOgniBloccoMs);
        const double inizio = orologio.elapsed() / 1000.0;
        QElapsedTimer durata;
        durata.start();
        banco->Premi(23, {QStringLiteral("5"), QStringLiteral("3000"), QStringLiteral("10")});
        blocchi << durata.elapsed();
        std::printf("  window blocked %lld ms from %.0f s\n", blocchi.last(), inizio);
        std::fflush(stdout);
    });
    blocco.setSingleShot(true);
    blocco.start(kPrimoBloccoMs);

    std::printf("%6s %12s %10s %14s %14s %10s %10s\n", "minute", "bytes read", "bytes/s", "BufferRx bytes",
                "BufferRx frames", "decoded", "RSS kB");
    qint64 lettiMinuto = 0;
    int minuto = 0;
    QTimer rapporto;
    QObject::connect(&rapporto, &QTimer::timeout, qApp, [&] {
        ++minuto;
        const QByteArray &coda = f.RicezioneRx.BufferRx;
        std::printf("%6d %12lld %10.0f %14lld %14lld %10lld %10ld\n", minuto, contata.letti,
                    (contata.letti - lettiMinuto) / 60.0, static_cast<long long>(coda.size()),
                    FrameInCoda(coda, f.RicezioneRx.MsgRx), static_cast<long long>(banco->Record().size()),
                    RssKb());
        std::fflush(stdout);
        lettiMinuto = contata.letti;
    });
    rapporto.start(60 * 1000);
    QTimer::singleShot(static_cast<int>(minuti * 60 * 1000), qApp, &QCoreApplication::quit);
    QApplication::exec();
    blocco.stop();
    rapporto.stop();
    const double secondi = orologio.elapsed() / 1000.0;

    // What the emulator wrote so far, and whether exactly those bytes came in.
    const std::optional<TotaliLinea> totali = banco->emulatore->Totali();
    if (!totali) {
        std::fprintf(stderr, "the emulator gave no totals\n");
        return 1;
    }
    Finche([&] { return contata.letti >= totali->scritti; }, 20000);
    controlla();
    const bool stessiByte = contata.letti >= totali->scritti &&
                            Impronta(contata.flusso.first(totali->scritti)) == totali->impronta;
    const QByteArray &coda = f.RicezioneRx.BufferRx;
    const qint64 decodificati = banco->Record().size();

    std::printf("\nrun %.0f s; emulator wrote %lld bytes (%.0f bytes/s), checksum %016llx\n", secondi,
                totali->scritti, totali->scritti / secondi, static_cast<unsigned long long>(totali->impronta));
    std::printf("tick read %lld bytes by then; the first %lld bytes %s the emulator's checksum\n", contata.letti,
                totali->scritti, stessiByte ? "match" : "DO NOT match");
    std::printf("BufferRx was not the tail of the stream read: %lld times (checked every 10 ticks)\n", fuoriPosto);
    std::printf("largest chunk read in one tick: %lld bytes; window blocks: %lld\n", bloccoMassimo,
                static_cast<long long>(blocchi.size()));
    std::printf("ticks %lld, frames decoded %lld (%.2f per s)\n", tick, decodificati, decodificati / secondi);
    std::printf("BufferRx now %lld bytes: %lld whole frames, %lld CR LF pairs; largest seen %lld "
                "bytes; MsgRx %lld bytes\n",
                static_cast<long long>(coda.size()), FrameInCoda(coda, f.RicezioneRx.MsgRx),
                static_cast<long long>(coda.count("\r\n")), codaMassima,
                static_cast<long long>(f.RicezioneRx.MsgRx.size()));
    std::printf("RSS %ld kB; message boxes %lld\n", RssKb(), static_cast<long long>(banco->operatore.scatole.size()));
    return stessiByte && fuoriPosto == 0 && banco->operatore.scatole.empty() ? 0 : 1;
}
