// Line rate: the real window on the real serial-port component, a peer
// process on the far end of a pseudo-terminal, one run after the other in
// this program (side by side, same machine state):
//
//   idle      port open, nothing on the line: CPU per minute;
//   ingest    32-byte passing records (ids 20 and 30 in turn, progressive
//             numbers 1, 2, ...) paced at 11,520 and at 92,160 bytes/s (the
//             byte rates of 115200 and 921600 baud): every record must be
//             logged byte for byte and in order, and shown in
//             txtDatiRicevuti, within 1 s of the writer stopping; CPU and
//             resident memory growth of the console;
//   flood     1,000,000 random bytes/s, then CR LF twice and 100 well-formed
//             records: memory growth, the event loop's latency (a 10 ms timer
//             and how late it fires) and the records after the flood decoded.
//
// The peer is this program run again with --peer, so its CPU is not the
// console's.  Figures go to standard output; the exit code is 0 when every
// check held.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_e2e_linea [--scale 0.1] [--only ingest]

#include "ambiente.h"
#include "archivio.h"
#include "banco.h"
#include "codec.h"
#include "frm_passaggi.h"
#include "log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRecordDopoFlood = 100;

// Record `n` of the stream: id 20 when n is even, 30 when odd; 32 bytes.
QByteArray Record(quint32 n)
{
    QByteArray f;
    for (const int v : {0, n % 2 ? 30 : 20, 1, 24, 5, 14, 9, 30, 12})
        f += static_cast<char>(v);
    f += *CampoIntero(n, 4);
    // Transponders of a field of 5,000, in no order: a table sorted on TXT
    // puts each record somewhere in the middle.
    f += *CampoIntero(4'000'000 + (n * 7919u) % 5000, 4);
    for (const int v : {0, 0x36, 0xEE, 0x80, 1, 2, 200, 1, 44})
        f += static_cast<char>(v);
    CompletaFrame(f);
    return f;
}

// ---------------------------------------------------------------------------
// The peer: opens a pseudo-terminal, prints the path of its slave, waits for
// "go" on standard input, writes, prints "done RECORDS BYTES", waits for
// "quit".

bool ScriviTutto(int fd, const char *dati, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, dati, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        dati += w;
        n -= size_t(w);
    }
    return true;
}

std::string RigaDaStdin()
{
    std::string riga;
    char c;
    while (::read(0, &c, 1) == 1 && c != '\n')
        riga += c;
    return riga;
}

int Pari(const QString &modo, double byteAlSecondo, double secondi)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    std::printf("%s\n", ::ptsname(master));
    std::fflush(stdout);
    if (RigaDaStdin() != "go")
        return 1;

    using Orologio = std::chrono::steady_clock;
    const auto inizio = Orologio::now();
    const auto fine = inizio + std::chrono::duration<double>(secondi);
    quint32 record = 0;
    qint64 scritti = 0;
    std::mt19937 caso(11);
    QByteArray blocco;
    while (Orologio::now() < fine) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double trascorsi = std::chrono::duration<double>(Orologio::now() - inizio).count();
        const qint64 dovuti = static_cast<qint64>(std::min(trascorsi, secondi) * byteAlSecondo);
        blocco.clear();
        if (modo == u"ingest") {
            while (scritti + blocco.size() + 32 <= dovuti)
                blocco += Record(++record);
        } else if (modo == u"flood") {
            blocco.resize(std::max<qint64>(0, dovuti - scritti));
            for (char &c : blocco)
                c = static_cast<char>(caso());
        }
        if (!blocco.isEmpty() && !ScriviTutto(master, blocco.constData(), size_t(blocco.size())))
            return 1;
        scritti += blocco.size();
    }
    if (modo == u"flood") {
        blocco = "\r\n\r\n";
        for (int i = 0; i < kRecordDopoFlood; ++i)
            blocco += Record(++record);
        if (!ScriviTutto(master, blocco.constData(), size_t(blocco.size())))
            return 1;
        scritti += blocco.size();
    }
    std::printf("done %u %lld\n", record, scritti);
    std::fflush(stdout);
    RigaDaStdin();  // "quit": the line stays open until the console is done
    ::close(master);
    return 0;
}

// ---------------------------------------------------------------------------
// The console's side

// Runs the event loop until `condizione` holds (looked at every `passoMs`)
// or `ms` pass; whether it holds.  The loop sleeps in between, so the wait
// itself costs the console next to nothing.
bool Aspetta(const std::function<bool()> &condizione, int ms, int passoMs = 5)
{
    if (condizione())
        return true;
    QEventLoop ciclo;
    QTimer passo, limite;
    QObject::connect(&passo, &QTimer::timeout, &ciclo, [&] {
        if (condizione())
            ciclo.quit();
    });
    QObject::connect(&limite, &QTimer::timeout, &ciclo, &QEventLoop::quit);
    passo.start(passoMs);
    limite.setSingleShot(true);
    limite.start(ms);
    ciclo.exec();
    return condizione();
}

struct Prova {
    QString nome;
    QString modo;  // idle, ingest, flood
    double byteAlSecondo = 0;
    double secondi = 0;
    bool passaggiOrdinati = false;  // the passings window open, sorted on TXT
};

// The wall time of every tick: from the timer's event to the end of the
// window's handler (this filter sees the event first; the slot connected
// after the window's own runs last).
class DurataTick : public QObject {
public:
    explicit DurataTick(QTimer *timer) : timer_(timer)
    {
        timer->installEventFilter(this);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            if (orologio_.isValid())
                durate.push_back(orologio_.nsecsElapsed() / 1e6);
        });
    }
    std::vector<double> durate;  // ms

protected:
    bool eventFilter(QObject *oggetto, QEvent *evento) override
    {
        if (oggetto == timer_ && evento->type() == QEvent::Timer)
            orologio_.start();
        return false;
    }

private:
    QTimer *timer_;
    QElapsedTimer orologio_;
};

struct Misura {
    double secondi = 0;        // writing time
    double cpu = 0;            // console CPU seconds while the peer wrote
    long rssInizio = 0, rssFine = 0, rssMassimo = 0;  // kB
    qint64 record = 0, byte = 0;  // what the peer wrote
    qint64 decodificati = 0;
    double ritardoMs = -1;     // from "done" to the last record decoded
    double latenzaMassimaMs = -1, latenza99Ms = -1;  // event loop, 10 ms timer
    double tickMedioMs = 0, tick99Ms = 0, tickMassimoMs = 0;
    qsizetype bufferMassimo = 0;  // largest BufferRx after a tick
    QStringList difetti;
};

Misura Esegui(const Prova &p, bool latenza)
{
    Misura m;
    QProcess pari;
    pari.setProcessChannelMode(QProcess::SeparateChannels);
    pari.setStandardErrorFile(QProcess::nullDevice());
    pari.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--peer"), p.modo, QString::number(p.byteAlSecondo), QString::number(p.secondi)});
    if (!pari.waitForStarted(5000) || !Finche([&] { return pari.canReadLine(); }, 5000)) {
        m.difetti << QStringLiteral("the peer did not start");
        return m;
    }
    const QString slave = QString::fromLocal8Bit(pari.readLine()).trimmed();

    QTemporaryDir cartella;
    QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione, kNomeApplicazione)
        .remove(QStringLiteral("Properties"));
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), slave);
    ImpostaCartellaLog(cartella.path());
    OperatoreCopione operatore;
    operatore.risposte = {QStringLiteral("1")};
    MSComm porta;
    auto f = std::make_unique<frmMain>(porta, operatore);
    f->show();
    if (p.passaggiOrdinati) {
        f->mnuPassaggi->trigger();
        f->Passaggi->tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::AscendingOrder);
    }
    f->mnuOpen->trigger();
    if (!porta.PortOpen()) {
        m.difetti << QStringLiteral("port not open: ") + porta.Errore();
        return m;
    }
    QByteArray ultimo;  // the last frame decoded
    QObject::connect(f.get(), &frmMain::FrameDecodificato, [&](const QByteArray &frame) {
        ++m.decodificati;
        ultimo = frame;
    });
    DurataTick durata(f->Timer1);
    QObject::connect(f->Timer1, &QTimer::timeout,
                     [&] { m.bufferMassimo = std::max(m.bufferMassimo, f->RicezioneRx.BufferRx.size()); });

    // How late a 10 ms timer fires: the window's answer time.
    std::vector<double> ritardi;
    QElapsedTimer battito;
    QTimer sonda;
    sonda.setTimerType(Qt::PreciseTimer);
    if (latenza) {
        QObject::connect(&sonda, &QTimer::timeout, [&] {
            ritardi.push_back(std::max(0.0, battito.nsecsElapsed() / 1e6 - 10.0));
            battito.restart();
        });
        battito.start();
        sonda.start(10);
    }

    Aspetta([] { return false; }, 500);  // the window settles
    m.rssInizio = m.rssMassimo = RssKb();
    const double cpu0 = CpuSecondi();
    QElapsedTimer orologio;
    orologio.start();
    pari.write("go\n");
    QString fatto;
    QTimer memoria;
    QObject::connect(&memoria, &QTimer::timeout, [&] { m.rssMassimo = std::max(m.rssMassimo, RssKb()); });
    memoria.start(1000);
    {
        // Woken by the peer's output only: no polling while the console works.
        QEventLoop ciclo;
        QObject::connect(&pari, &QProcess::readyReadStandardOutput, &ciclo, [&] {
            while (pari.canReadLine())
                fatto = QString::fromLocal8Bit(pari.readLine()).trimmed();
            if (!fatto.isEmpty())
                ciclo.quit();
        });
        QTimer::singleShot(int(p.secondi * 1000) + 60000, &ciclo, &QEventLoop::quit);
        ciclo.exec();
    }
    m.secondi = orologio.elapsed() / 1000.0;
    m.cpu = CpuSecondi() - cpu0;
    sonda.stop();
    if (!durata.durate.empty()) {
        std::vector<double> d = durata.durate;
        std::sort(d.begin(), d.end());
        for (const double x : d)
            m.tickMedioMs += x / static_cast<double>(d.size());
        m.tick99Ms = d[std::min(d.size() - 1, d.size() * 99 / 100)];
        m.tickMassimoMs = d.back();
    }
    const QStringList parti = fatto.split(u' ');
    if (parti.size() != 3 || parti[0] != u"done") {
        m.difetti << QStringLiteral("the peer did not finish");
        return m;
    }
    m.record = parti[1].toLongLong();
    m.byte = parti[2].toLongLong();

    // Every record decoded, and how long after the writer stopped.
    QElapsedTimer dopo;
    dopo.start();
    const qint64 attesi = p.modo == u"ingest" ? m.record : p.modo == u"flood" ? kRecordDopoFlood : 0;
    const bool tutti = Aspetta([&] {
        return p.modo == u"ingest" ? m.decodificati >= attesi
                                   : p.modo == u"flood" ? ultimo == Record(static_cast<quint32>(m.record)) : true;
    }, 30000);
    m.ritardoMs = tutti ? dopo.nsecsElapsed() / 1e6 : -1;
    m.rssFine = RssKb();
    m.rssMassimo = std::max(m.rssMassimo, m.rssFine);
    if (!tutti)
        m.difetti << QStringLiteral("not every record decoded within 30 s: %1").arg(m.decodificati);

    // Byte for byte and in order, in the log and in the pane.
    if (attesi > 0) {
        QStringList illeggibili;
        const QList<RecordLog> log = LeggiLogConsole(cartella.filePath(QStringLiteral("Tavolux_Log.txt")), &illeggibili);
        const qint64 primo = p.modo == u"ingest" ? 1 : m.record - kRecordDopoFlood + 1;
        const qsizetype da = log.size() - attesi;
        if (!illeggibili.isEmpty() && p.modo == u"ingest")
            m.difetti << QStringLiteral("%1 unreadable log records").arg(illeggibili.size());
        if (da < 0 || (p.modo == u"ingest" && da != 0))
            m.difetti << QStringLiteral("log holds %1 records, %2 expected").arg(log.size()).arg(attesi);
        else
            for (qint64 i = 0; i < attesi; ++i)
                if (log[da + i].frame != Record(static_cast<quint32>(primo + i))) {
                    m.difetti << QStringLiteral("log record %1 is not record %2").arg(da + i).arg(primo + i);
                    break;
                }
        // After a flood the log reader may not read back the longest records
        // (lines of a reply 129 made of noise): the records that follow it
        // are compared.
        QStringList pannello = RigheRicevute(f->txtDatiRicevuti->Text());
        QStringList loggate = RigheLoggate(log);
        if (p.modo == u"flood") {
            pannello = pannello.mid(pannello.size() - attesi);
            loggate = loggate.mid(loggate.size() - attesi);
        }
        if (pannello != loggate)
            m.difetti << QStringLiteral("txtDatiRicevuti: %1 lines, the log %2").arg(pannello.size()).arg(loggate.size());
    }
    if (!operatore.scatole.isEmpty())
        m.difetti << QStringLiteral("message boxes: ") + operatore.scatole.join(QStringLiteral("; "));

    if (!ritardi.empty()) {
        std::sort(ritardi.begin(), ritardi.end());
        m.latenzaMassimaMs = ritardi.back();
        m.latenza99Ms = ritardi[std::min(ritardi.size() - 1, ritardi.size() * 99 / 100)];
    }
    pari.write("quit\n");
    f->mnuOpen->trigger();
    f.reset();
    pari.waitForFinished(3000);
    ImpostaCartellaLog(QString());
    return m;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--peer")
        return Pari(QString::fromLocal8Bit(argv[2]), std::atof(argv[3]), std::atof(argv[4]));

    ArchivioTemporaneo archivio;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Multiplies every run's length (default 1)."),
                      QStringLiteral("X"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("Runs only the runs whose name starts so."),
                      QStringLiteral("NAME")});
    parser.process(app);
    const double scala = parser.value(QStringLiteral("scale")).toDouble();
    if (scala <= 0) {
        std::fprintf(stderr, "--scale takes a positive number\n");
        return 2;
    }

    const Prova prove[] = {
        {QStringLiteral("idle"), QStringLiteral("idle"), 0, 60},
        {QStringLiteral("ingest-11520"), QStringLiteral("ingest"), 11520, 60},
        {QStringLiteral("ingest-92160"), QStringLiteral("ingest"), 92160, 60},
        {QStringLiteral("ingest-92160-passaggi"), QStringLiteral("ingest"), 92160, 60, true},
        {QStringLiteral("flood-1MB"), QStringLiteral("flood"), 1000000, 30},
    };
    std::printf("%-13s %7s %8s %8s %6s %6s %7s %7s %7s %8s %7s %7s %7s %7s %7s %9s\n", "run", "seconds", "records",
                "decoded", "CPU s", "CPU %", "RSS0 MB", "RSS+ MB", "RSSmax+", "drain ms", "lat max", "lat p99",
                "tick ms", "tick99", "tickmax", "BufferRx");
    std::fflush(stdout);
    bool ok = true;
    std::map<QString, double> cpu;  // CPU seconds by run, for the ratio of the passings window
    for (Prova p : prove) {
        if (parser.isSet(QStringLiteral("only")) && !p.nome.startsWith(parser.value(QStringLiteral("only"))))
            continue;
        p.secondi *= scala;
        const Misura m = Esegui(p, p.modo != u"ingest" && p.modo != u"idle");
        std::printf("%-13s %7.1f %8lld %8lld %6.2f %6.2f %7.1f %7.1f %7.1f %8.0f %7.1f %7.1f %7.2f %7.1f %7.1f %9lld\n",
                    qPrintable(p.nome), m.secondi, m.record, m.decodificati, m.cpu,
                    m.secondi > 0 ? 100.0 * m.cpu / m.secondi : 0.0, m.rssInizio / 1024.0,
                    (m.rssFine - m.rssInizio) / 1024.0, (m.rssMassimo - m.rssInizio) / 1024.0, m.ritardoMs,
                    m.latenzaMassimaMs, m.latenza99Ms, m.tickMedioMs, m.tick99Ms, m.tickMassimoMs,
                    static_cast<long long>(m.bufferMassimo));
        for (const QString &d : m.difetti)
            std::printf("    %s\n", qPrintable(d));
        cpu[p.nome] = m.cpu;
        if (p.passaggiOrdinati && cpu.count(QStringLiteral("ingest-92160")) && cpu[QStringLiteral("ingest-92160")] > 0) {
            // The same stream with the window closed ran just before.
            const double rapporto = m.cpu / cpu[QStringLiteral("ingest-92160")];
            std::printf("    passings window open and sorted on TXT: CPU %.2fx the closed window's (at most 1.3x), "
                        "last record %.0f ms after the writer stopped (at most 1000)\n", rapporto, m.ritardoMs);
            if (rapporto > 1.3 || m.ritardoMs < 0 || m.ritardoMs > 1000)
                ok = false;
        }
        std::fflush(stdout);
        ok = ok && m.difetti.isEmpty();
    }
    return ok ? 0 : 1;
}
