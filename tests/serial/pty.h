#pragma once
// A pseudo-terminal as the serial line: the component opens the slave
// side, the test plays the far end on the master side.

#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

struct Pty {
    int master = -1;
    QString slave;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Pty() { chiudi(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    void chiudi()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // Reads from the master until `n` bytes came or `ms` passed.
    QByteArray leggi(qsizetype n, int ms = 3000) const
    {
        QByteArray letti;
        const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char blocco[4096];
        while (letti.size() < n && std::chrono::steady_clock::now() < fine) {
            const ssize_t r = ::read(master, blocco, sizeof blocco);
            if (r > 0)
                letti.append(blocco, r);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return letti;
    }

    bool scrivi(const QByteArray &dati) const
    {
        return ::write(master, dati.constData(), size_t(dati.size())) == dati.size();
    }
};

// Polls `condizione` every few milliseconds for up to `ms`.
inline bool Attendi(const std::function<bool()> &condizione, int ms = 3000)
{
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condizione()) {
        if (std::chrono::steady_clock::now() >= fine)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
