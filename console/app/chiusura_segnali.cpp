#include "chiusura_segnali.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSegnali[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe from the handler to the event loop.
int tubo[2] = {-1, -1};

void SuSegnale(int numero)
{
    const int errnoPrima = errno;
    const char byte = static_cast<char>(numero);
    [[maybe_unused]] const ssize_t scritti = ::write(tubo[1], &byte, 1);
    errno = errnoPrima;
}

void Azione(void (*gestore)(int))
{
    struct sigaction azione {};
    azione.sa_handler = gestore;
    sigemptyset(&azione.sa_mask);
    azione.sa_flags = SA_RESTART;
    for (const int numero : kSegnali)
        ::sigaction(numero, &azione, nullptr);
}

}  // namespace

ChiusuraSuSegnale::ChiusuraSuSegnale(QWidget &finestra) : finestra_(finestra)
{
    if (::pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
        tubo[0] = tubo[1] = -1;
        return;
    }
    notifica_ = new QSocketNotifier(tubo[0], QSocketNotifier::Read, this);
    connect(notifica_, &QSocketNotifier::activated, this, &ChiusuraSuSegnale::Chiudi);
    Azione(SuSegnale);
}

ChiusuraSuSegnale::~ChiusuraSuSegnale()
{
    if (!notifica_)
        return;
    Azione(SIG_DFL);
    delete notifica_;
    ::close(tubo[0]);
    ::close(tubo[1]);
    tubo[0] = tubo[1] = -1;
}

void ChiusuraSuSegnale::Chiudi()
{
    char letti[16];
    while (::read(tubo[0], letti, sizeof letti) > 0) {
    }
    // A prompt, a box or a dialog over the window blocks its closing, as it
    // blocks the operator's: each is cancelled, the innermost first.
    for (QWidget *modale = QApplication::activeModalWidget(); modale;
         modale = QApplication::activeModalWidget()) {
        if (!modale->close())
            break;
    }
    finestra_.close();
}
