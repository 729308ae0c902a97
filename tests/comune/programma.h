#pragma once
// A program of the project run as a child process with no display at all.

#include <QProcess>
#include <QString>
#include <QStringList>

struct Esecuzione {
    bool finita = false;   // ended within the time given (else killed)
    bool normale = false;  // ended by itself, not by a signal
    int codice = -1;       // its exit code; -1 unless it ended normally
    QString uscita;        // standard output
    QString errore;        // standard error
};

// Gives `processo`, before it starts, an environment with DISPLAY and
// WAYLAND_DISPLAY unset and the X11 platform asked for, which would end any
// program that opened a window.
void SenzaDisplay(QProcess &processo);

// Runs `programma` with `argomenti` and no display (SenzaDisplay); waits
// at most `ms` milliseconds.
Esecuzione EseguiSenzaDisplay(const QString &programma, const QStringList &argomenti, int ms);
