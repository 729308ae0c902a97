#pragma once
// The emulator's end of the serial line: a pseudo-terminal or a serial device.

#include <QString>
#include <optional>

struct Linea {
    int fd = -1;              // read and written by the emulator
    QString percorso;         // device path the console opens
    QString collegamento;     // symbolic link made to it, empty when none
};

// A new pseudo-terminal whose slave is in raw mode (the mode stays while the
// master is open, whoever opens and closes the slave).  nullopt and `errore`
// on failure.
std::optional<Linea> ApriPty(QString &errore);

// The serial device at `percorso`, raw, 8N1, at `baud`.
std::optional<Linea> ApriDispositivo(const QString &percorso, int baud, QString &errore);

// Makes `collegamento` a symbolic link to the line's path.  A symbolic link
// there that leads to a pseudo-terminal (/dev/pts/N) or to this line, as an
// earlier run leaves it, is replaced; any other link or file is an error.
bool CreaCollegamento(Linea &linea, const QString &collegamento, QString &errore);

// Closes the line and removes the link if it still points to it.
void ChiudiLinea(Linea &linea);

// True when nobody has the other end open (a pseudo-terminal whose slave is
// closed); bytes written then would wait for the next one to open it.
bool NessunoInLinea(const Linea &linea);
