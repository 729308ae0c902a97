// decoder-emulator: a race-timing decoder at the other end of a serial line.

#include "emulatore.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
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
    if (opzioni->log.isEmpty()) {
        log.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        log.setFileName(opzioni->log);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "decoder-emulator: %s: %s\n", qPrintable(opzioni->log), qPrintable(log.errorString()));
            return 1;
        }
    }

    std::optional<Linea> linea = opzioni->dispositivo.isEmpty()
                                     ? ApriPty(errore)
                                     : ApriDispositivo(opzioni->dispositivo, opzioni->baud, errore);
    if (!linea) {
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        return 1;
    }
    if (!opzioni->collegamento.isEmpty() && !CreaCollegamento(*linea, opzioni->collegamento, errore)) {
        std::fprintf(stderr, "decoder-emulator: %s\n", qPrintable(errore));
        ChiudiLinea(*linea);
        return 1;
    }
    if (!InstallaSegnali()) {
        std::fprintf(stderr, "decoder-emulator: cannot watch signals\n");
        ChiudiLinea(*linea);
        return 1;
    }

    // The first line of standard output: where the console connects.
    std::printf("%s\n", qPrintable(linea->percorso));
    std::fflush(stdout);

    Emulatore emulatore(*opzioni, *linea, &log);
    emulatore.Annota(QStringLiteral("decoder %1 on %2%3, %4 passings/s, seed %5%6")
                         .arg(opzioni->id)
                         .arg(linea->percorso,
                              linea->collegamento.isEmpty() ? QString() : QStringLiteral(" (link %1)").arg(linea->collegamento))
                         .arg(opzioni->frequenza)
                         .arg(opzioni->seme)
                         .arg(opzioni->avviaCronometraggio ? QStringLiteral(", timing started") : QString()));

    QSocketNotifier segnali(tuboSegnali[0], QSocketNotifier::Read);
    QObject::connect(&segnali, &QSocketNotifier::activated, &app, [&] {
        char numero = 0;
        while (::read(tuboSegnali[0], &numero, 1) == 1)
            emulatore.Annota(QStringLiteral("signal %1, stopping").arg(static_cast<int>(numero)));
        QCoreApplication::quit();
    });

    // The controlling process may ask it to stop with a line "quit" on
    // standard input, or for the totals of the line with a line "totals";
    // the end of standard input is not a request to stop.
    // A terminal is not read (a background job reading it would be stopped):
    // there Ctrl-C does it.
    QSocketNotifier ingresso(STDIN_FILENO, QSocketNotifier::Read);
    ingresso.setEnabled(!::isatty(STDIN_FILENO));
    QByteArray righe;
    QObject::connect(&ingresso, &QSocketNotifier::activated, &app, [&] {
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

    const int esito = app.exec();
    emulatore.Totali();
    ChiudiLinea(*linea);
    return esito;
}
