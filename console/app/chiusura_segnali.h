#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop session or systemd ending the
// program, Ctrl-C, a closed terminal) close the console as "close the
// window" does: what has arrived whole is decoded and logged, the window
// closes, and the program ends its event loop and closes the port on the
// way out, so no lock file of the port stays behind.  Killed outright, it
// would leave all of that undone.

#include <QObject>

class QSocketNotifier;
class QWidget;

// While it lives, the three signals close `finestra`: a modal prompt or box
// open over it is cancelled first, as with Esc.  The signal handler only
// writes the signal's number into a pipe; the closing runs in the event
// loop.  One at a time; its end gives the signals their default actions back.
class ChiusuraSuSegnale : public QObject {
public:
    explicit ChiusuraSuSegnale(QWidget &finestra);
    ~ChiusuraSuSegnale() override;
    ChiusuraSuSegnale(const ChiusuraSuSegnale &) = delete;
    ChiusuraSuSegnale &operator=(const ChiusuraSuSegnale &) = delete;

    // Whether the signals are watched (false when no pipe could be made).
    bool Attiva() const { return notifica_ != nullptr; }

private:
    void Chiudi();

    QWidget &finestra_;
    QSocketNotifier *notifica_ = nullptr;
};
