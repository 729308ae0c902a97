#pragma once
// The command catalogue: the Click of the `Comando` buttons.

#include "finestra.h"

// Builds the request of command `indice` in f.MsgInUscita (asking the
// operator for its parameters), completes it and sends it; command 23 pulses
// DTR instead.  Ignored while another send is still in its drain wait.
void Comando_Click(Finestra &f, int indice);

#include <QString>

// The number an answer begins with: blanks skipped, an optional sign, "." as
// the decimal point; 0 when the text does not begin with a number.
double NumeroIniziale(const QString &testo);

// The check of a hardware setup field when the focus leaves it: the text
// reads as a number (user's locale) from 0 to `massimo`, both included.
bool CampoSetupValido(const QString &testo, double massimo);
