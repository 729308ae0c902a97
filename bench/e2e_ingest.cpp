// Ingest: the decoder emulator streams passings as fast as a 256000-baud
// line carries them (25,600 bytes/s; the pseudo-terminal is not paced, the
// emulator paces itself) while the window thread is blocked for 15 s now and
// then by a DTR pulse train (Comando 23: 5 pulses, 3000 ms apart).  Every byte
// written must reach BufferRx, in order: the emulator's count and running
// checksum of its line against those of the chunks the tick read, and
// BufferRx checked to be the unworked tail of that stream.  One frame is cut
// per tick, so the backlog in BufferRx grows all the time; its size is shown.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_ingest [--minutes N]

#include "banco.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kByteAlSecondo = 25600;
constexpr int kPrimoBloccoMs = 20 * 1000;
constexpr int kOgniBloccoMs = 60 * 1000;

const QStringList kEmulatore{QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("1000"),
                             QStringLiteral("--pace-bytes-per-second"), QString::number(kByteAlSecondo),
                             QStringLiteral("--seed"), QStringLiteral("1")};

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configurazione;
    qputenv("XDG_CONFIG_HOME", configurazione.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of the run (default 10)."), QStringLiteral("N"),
                      QStringLiteral("10")});
    parser.process(app);
    const double minuti = parser.value(QStringLiteral("minutes")).toDouble();
    if (minuti <= 0) {
        std::fprintf(stderr, "--minutes takes a positive number\n");
        return 2;
    }

    // The console set to the line's speed, as the operator would; a line
    // that refuses the speed is taken at its own.
    auto banco = std::make_unique<Banco>(kEmulatore, QStringLiteral("256000,n,8,1"));
    if (banco->Pronto() && !banco->operatore.scatole.isEmpty()) {
        std::printf("256000,n,8,1 refused (%s): the console keeps its default settings\n",
                    qPrintable(banco->operatore.scatole.join(QStringLiteral("; "))));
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
    QObject::connect(f.Timer1, &QTimer::timeout, &app, [&] {
        ++tick;
        bloccoMassimo = std::max(bloccoMassimo, contata.letti - lettiPrima);
        lettiPrima = contata.letti;
        if (tick % 10 == 0)
            controlla();
    });

    // The window thread blocked by a pulse train of 5 × 3000 ms.
    QList<qint64> blocchi;
    QTimer blocco;
    QObject::connect(&blocco, &QTimer::timeout, &app, [&] {
        blocco.start(kOgniBloccoMs);
        QElapsedTimer durata;
        durata.start();
        banco->Premi(23, {QStringLiteral("5"), QStringLiteral("3000"), QStringLiteral("10")});
        blocchi << durata.elapsed();
        std::printf("  window blocked %lld ms at %.0f s\n", blocchi.last(), orologio.elapsed() / 1000.0);
        std::fflush(stdout);
    });
    blocco.setSingleShot(true);
    blocco.start(kPrimoBloccoMs);

    std::printf("%6s %12s %10s %14s %12s %10s %10s\n", "minute", "bytes read", "bytes/s", "BufferRx bytes",
                "BufferRx CRLF", "decoded", "RSS kB");
    qint64 lettiMinuto = 0;
    int minuto = 0;
    QTimer rapporto;
    QObject::connect(&rapporto, &QTimer::timeout, &app, [&] {
        ++minuto;
        const QByteArray &coda = f.RicezioneRx.BufferRx;
        std::printf("%6d %12lld %10.0f %14lld %12lld %10lld %10ld\n", minuto, contata.letti,
                    (contata.letti - lettiMinuto) / 60.0, static_cast<long long>(coda.size()),
                    static_cast<long long>(coda.count("\r\n")), static_cast<long long>(banco->Record().size()),
                    RssKb());
        std::fflush(stdout);
        lettiMinuto = contata.letti;
    });
    rapporto.start(60 * 1000);
    QTimer::singleShot(static_cast<int>(minuti * 60 * 1000), &app, &QCoreApplication::quit);
    app.exec();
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
    std::printf("BufferRx now %lld bytes holding %lld CR LF (largest seen %lld bytes); MsgRx %lld bytes\n",
                static_cast<long long>(coda.size()), static_cast<long long>(coda.count("\r\n")), codaMassima,
                static_cast<long long>(f.RicezioneRx.MsgRx.size()));
    std::printf("RSS %ld kB; message boxes %lld\n", RssKb(), static_cast<long long>(banco->operatore.scatole.size()));
    return stessiByte && fuoriPosto == 0 && banco->operatore.scatole.isEmpty() ? 0 : 1;
}
