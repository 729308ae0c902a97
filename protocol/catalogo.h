#pragma once
// The command catalogue: the Click of the `Comando` buttons, asking and
// sending what the command table (comandi.h) says of each command.

#include "finestra.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Builds the request of command `indice` in f.MsgInUscita (asking the
// operator for its parameters), completes it and sends it; command 23 pulses
// DTR instead.  Ignored while another send is still in its drain wait.
void Comando_Click(Finestra &f, int indice);
// The same, with `adesso` standing for the computer's clock (command 03).
void Comando_Click(Finestra &f, int indice, const QDateTime &adesso);

// The number an answer begins with: blanks (space, tab, LF) ignored wherever
// they stand, an optional sign, "." as the decimal point, an optional
// exponent; 0 when the text does not begin with a number.
double NumeroIniziale(const QString &testo);

// The check of a hardware setup field when the focus leaves it: the text
// reads as a number (user's locale) from 0 to `massimo`, both included.
bool CampoSetupValido(const QString &testo, double massimo);

// The data of command 98 from the texts of the five hardware setup fields:
// the four bytes to send and which input they come from (true: the absolute
// field, lbl4byte; false: the single bytes, lblSingolibyte).  nullopt when a
// text does not read as a value its field can hold.
struct DatiSetup {
    QByteArray byte;
    bool quattroByte = true;
};
std::optional<DatiSetup> DatiSetupHardware(const QString &valore4byte, const QString &byte04,
                                           const QString &byte03, const QString &byte02,
                                           const QString &byte01);
