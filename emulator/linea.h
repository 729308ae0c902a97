#pragma once
// The emulator's end of the serial line: a pseudo-terminal or a serial device.

#include <QString>
#include <optional>

struct Linea {
    int fd = -1;              // read and written by the emulator
    int slaveTenuto = -1;     // pty only: the slave kept open so the master never hangs up
    QString percorso;         // device path the console opens
    QString collegamento;     // symbolic link made to it, empty when none
};

// A new pseudo-terminal whose slave is in raw mode.  nullopt and `errore` on failure.
std::optional<Linea> ApriPty(QString &errore);

// The serial device at `percorso`, raw, 8N1, at `baud`.
std::optional<Linea> ApriDispositivo(const QString &percorso, int baud, QString &errore);

// Makes `collegamento` a symbolic link to the line's path; an old symbolic
// link there is replaced, any other file is an error.
bool CreaCollegamento(Linea &linea, const QString &collegamento, QString &errore);

// Closes the descriptors and removes the link if it still points to the line.
void ChiudiLinea(Linea &linea);
