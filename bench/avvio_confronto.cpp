// Start-up of the console to its first window, side by side with a general
// Qt serial terminal (CuteCom, when installed) and a bare Qt 6 window: each
// program is started in turn, interleaved, on the X display of DISPLAY (an
// Xvfb of its own is best, with no window manager), and timed from just
// before its exec to the moment its first top-level window is mapped; its
// resident memory is read at that moment.  Prints each program's median,
// fastest and slowest time and median memory, and the console's ratios to
// the other two.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" /work/shared/tools/safe-run build/bench/bench_avvio [runs]
//
// The console starts with --id 1 (no decoder-id prompt) and a settings
// store of its own in a temporary XDG_CONFIG_HOME whose ports lead nowhere;
// the port stays closed.  CuteCom also gets a fresh settings store, so it
// opens no device either.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <csignal>
#include <poll.h>

namespace {

struct Programma {
    std::string nome;
    std::vector<std::string> argomenti;  // the program first
    std::vector<double> ms;
    std::vector<double> rssMb;
};

double Adesso()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double RssMb(pid_t pid)
{
    QFile stato(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stato.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &riga : stato.readAll().split('\n'))
        if (riga.startsWith("VmRSS:"))
            return riga.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

double Mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Starts the program and waits for its first top-level window to be mapped
// (at most 20 s); false when none came.
bool Misura(xcb_connection_t *x, Programma &p, const QString &configurazione)
{
    // Events left over from the run before.
    while (xcb_generic_event_t *e = xcb_poll_for_event(x))
        free(e);
    const double inizio = Adesso();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", configurazione.toLocal8Bit().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char *> argv;
        for (std::string &a : p.argomenti)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    bool mappata = false;
    double rss = 0;
    const int fd = xcb_get_file_descriptor(x);
    while (!mappata && Adesso() - inizio < 20000) {
        pollfd attesa{fd, POLLIN, 0};
        poll(&attesa, 1, 50);
        while (xcb_generic_event_t *e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !mappata) {
                const auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (!m->override_redirect) {
                    p.ms.push_back(Adesso() - inizio);
                    mappata = true;
                    rss = RssMb(pid);
                }
            }
            free(e);
        }
        int stato = 0;
        if (!mappata && waitpid(pid, &stato, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before showing a window\n", p.nome.c_str());
            return false;
        }
    }
    if (mappata)
        p.rssMb.push_back(rss);
    kill(pid, SIGTERM);
    int stato = 0;
    for (int i = 0; i < 100 && waitpid(pid, &stato, WNOHANG) == 0; ++i)
        usleep(20000);
    if (waitpid(pid, &stato, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &stato, 0);
    }
    return mappata;
}

}  // namespace

int main(int argc, char **argv)
{
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (!x || xcb_connection_has_error(x)) {
        std::fprintf(stderr, "No X display: run under xvfb-run (see the header of this program).\n");
        return 1;
    }
    xcb_screen_t *schermo = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, schermo->root, XCB_CW_EVENT_MASK, &maschera);
    xcb_flush(x);

    // A settings store whose ports lead nowhere, for every run.
    QTemporaryDir configurazione;
    QDir(configurazione.path()).mkpath(QStringLiteral("Tavolux Race"));
    QFile archivio(configurazione.filePath(QStringLiteral("Tavolux Race/Tavolux Race.conf")));
    if (archivio.open(QIODevice::WriteOnly)) {
        archivio.write("[Ports]\n");
        for (int n = 1; n <= 16; ++n)
            archivio.write(QStringLiteral("Com%1=%2/nessuna-porta-%1\n").arg(n).arg(configurazione.path()).toUtf8());
        archivio.close();
    }

    std::vector<Programma> programmi{
        {"tavolux-race", {TAVOLUX_ESEGUIBILE_CONSOLE, "--id", "1"}, {}, {}},
        {"finestra Qt 6 nuda", {TAVOLUX_FINESTRA_NUDA}, {}, {}},
    };
    if (access("/usr/bin/cutecom", X_OK) == 0)
        programmi.push_back({"cutecom", {"/usr/bin/cutecom"}, {}, {}});
    else
        std::printf("CuteCom is not installed (/usr/bin/cutecom): compared with the bare window only.\n");

    // One run of each before counting: the files are in the page cache.
    for (Programma &p : programmi) {
        Misura(x, p, configurazione.path());
        p.ms.clear();
        p.rssMb.clear();
    }
    for (int giro = 0; giro < giri; ++giro)
        for (std::size_t i = 0; i < programmi.size(); ++i)
            Misura(x, programmi[(i + std::size_t(giro)) % programmi.size()], configurazione.path());

    std::printf("%d interleaved runs, exec to first mapped window:\n", giri);
    std::printf("%-20s %10s %10s %10s %12s\n", "program", "median ms", "min ms", "max ms", "RSS MB");
    for (const Programma &p : programmi) {
        if (p.ms.empty())
            continue;
        std::printf("%-20s %10.1f %10.1f %10.1f %12.1f\n", p.nome.c_str(), Mediana(p.ms),
                    *std::min_element(p.ms.begin(), p.ms.end()), *std::max_element(p.ms.begin(), p.ms.end()),
                    Mediana(p.rssMb));
    }
    const double console = Mediana(programmi[0].ms);
    const double nuda = Mediana(programmi[1].ms);
    std::printf("tavolux-race / finestra Qt 6 nuda: %.2fx (at most 2x)\n", console / nuda);
    if (programmi.size() > 2 && !programmi[2].ms.empty())
        std::printf("tavolux-race / cutecom: %.2fx (at most 0.5x)\n", console / Mediana(programmi[2].ms));
    xcb_disconnect(x);
    return 0;
}
