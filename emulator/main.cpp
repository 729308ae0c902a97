// decoder-emulator: a race-timing decoder at the other end of a serial line.

#include "ascolto.h"
#include "emulatore.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

int tuboSegnali[2] = {-1, -1};

void SuSegnale(int numero)
{
    const char byte = static_cast<char>(numero);
    [[maybe_unused]] const ssize_t scritti = ::write(tuboSegnali[1], &byte, 1);
}

bool InstallaSegnali()
{
    if (::pipe2(tuboSegnali, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction azione {};
    azione.sa_handler = SuSegnale;
    sigemptyset(&azione.sa_mask);
    azione.sa_flags = SA_RESTART;
    for (const int numero : {SIGTERM, SIGINT, SIGHUP})
        sigaction(numero, &azione, nullptr);
    return true;
}

// Opens the log: standard error, or the file of --log for appending.
bool ApriLog(const Opzioni &opzioni, QFile &log)
{
    if (opzioni.log.isEmpty()) {
        log.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    log.setFileName(opzioni.log);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "decoder-emulator: %s: %s\n", qPrintable(opzioni.log), qPrintable(log.errorString()));
        return false;
    }
    return true;
}

// Opens the line (a new pseudo-terminal or --device), makes the --link to it
// and starts watching the stop signals; on a failure says why on standard
// error and leaves no line open.
std::optional<Linea> PreparaLinea(const Opzioni &opzioni)
{
    QString errore;
    std::optional<Linea> linea = opzioni.dispositivo.isEmpty()
                                     ? ApriPty(errore)
                                     : ApriDispositivo(opzioni.dispositivo, opzioni.baud, errore);
    if (!linea) {
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        return std::nullopt;
    }
    if (!opzioni.collegamento.isEmpty() && !CreaCollegamento(*linea, opzioni.collegamento, errore)) {
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        ChiudiLinea(*linea);
        return std::nullopt;
    }
    if (!InstallaSegnali()) {
        std::fprintf(stderr, "decoder-emulator: cannot watch signals\n");
        ChiudiLinea(*linea);
        return std::nullopt;
    }
    return linea;
}

// With --listen the console connects to a TCP port instead of the line:
// serves the line there.  False, with the reason on standard error, when the
// port cannot be taken.
bool ServiSuTcp(const Opzioni &opzioni, Linea &linea, Emulatore &emulatore, std::unique_ptr<Ascolto> &ascolto)
{
    QString errore;
    QHostAddress indirizzo;
    quint16 porta = 0;
    ascolto = std::make_unique<Ascolto>(linea, [&emulatore](const QString &testo) { emulatore.Annota(testo); });
    LeggiAscolto(opzioni.ascolto, indirizzo, porta, errore);  // checked with the options
    if (!ascolto->Ascolta(indirizzo, porta, errore)) {
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        ascolto.reset();
        return false;
    }
    return true;
}

// The first line of standard output: where the console connects (`dove`);
// then the log says what plays there.
void AnnunciaLinea(const Opzioni &opzioni, const Linea &linea, const QString &dove, Emulatore &emulatore)
{
    std::printf("%s\n", qPrintable(dove));
    std::fflush(stdout);
    emulatore.Annota(QStringLiteral("decoder %1 on %2%3, %4 passings/s, seed %5%6")
                         .arg(opzioni.id)
                         .arg(dove,
                              linea.collegamento.isEmpty() ? QString() : QStringLiteral(" (link %1)").arg(linea.collegamento))
                         .arg(opzioni.frequenza)
                         .arg(opzioni.seme)
                         .arg(opzioni.avviaCronometraggio ? QStringLiteral(", timing started") : QString()));
}

// A stop signal, caught into the pipe, is logged and ends the event loop.
void SeguiSegnali(QSocketNotifier &segnali, Emulatore &emulatore)
{
    QObject::connect(&segnali, &QSocketNotifier::activated, QCoreApplication::instance(), [&emulatore] {
        char numero = 0;
        while (::read(tuboSegnali[0], &numero, 1) == 1)
            emulatore.Annota(QStringLiteral("signal %1, stopping").arg(static_cast<int>(numero)));
        QCoreApplication::quit();
    });
}

// The controlling process may ask it to stop with a line "quit" on
// standard input, or for the totals of the line with a line "totals";
// the end of standard input is not a request to stop.
// A terminal is not read (a background job reading it would be stopped):
// there Ctrl-C does it.
void SeguiIngresso(QSocketNotifier &ingresso, Emulatore &emulatore)
{
    ingresso.setEnabled(!::isatty(STDIN_FILENO));
    QObject::connect(&ingresso, &QSocketNotifier::activated, QCoreApplication::instance(),
                     [&ingresso, &emulatore, righe = QByteArray()]() mutable {
        char blocco[256];
        const ssize_t letti = ::read(STDIN_FILENO, blocco, sizeof blocco);
        if (letti <= 0) {
            ingresso.setEnabled(false);
            return;
        }
        righe.append(blocco, static_cast<int>(letti));
        for (int fine; (fine = righe.indexOf('\n')) >= 0; righe.remove(0, fine + 1)) {
            const QByteArray riga = righe.left(fine).trimmed();
            if (riga == "quit") {
                emulatore.Annota(QStringLiteral("asked to stop"));
                QCoreApplication::quit();
            } else if (riga == "totals") {
                emulatore.Totali();
            }
        }
    });
}

}  // namespace

int main(int argc, char *argv[])
{
    // A closed standard error or output (a reader that went away) fails the
    // write instead of killing the program before it can exit with its code.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("decoder-emulator"));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersioneFirmware));

    QString errore;
    const std::optional<Opzioni> opzioni = LeggiOpzioni(QCoreApplication::arguments(), errore);
    if (!opzioni) {
        if (errore.isEmpty())
            return 0;
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        return 2;
    }

    QFile log;
    if (!ApriLog(*opzioni, log))
        return 1;
    std::optional<Linea> linea = PreparaLinea(*opzioni);
    if (!linea)
        return 1;

    Emulatore emulatore(*opzioni, *linea, &log);

    std::unique_ptr<Ascolto> ascolto;
    QString dove = linea->percorso;
    if (!opzioni->ascolto.isEmpty()) {
        if (!ServiSuTcp(*opzioni, *linea, emulatore, ascolto)) {
            ChiudiLinea(*linea);
            return 1;
        }
        dove = ascolto->Indirizzo();
    }
    AnnunciaLinea(*opzioni, *linea, dove, emulatore);

    QSocketNotifier segnali(tuboSegnali[0], QSocketNotifier::Read);
    SeguiSegnali(segnali, emulatore);
    QSocketNotifier ingresso(STDIN_FILENO, QSocketNotifier::Read);
    SeguiIngresso(ingresso, emulatore);

    const int esito = app.exec();
    ascolto.reset();
    emulatore.Totali();
    ChiudiLinea(*linea);
    return esito;
}
