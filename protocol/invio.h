#pragma once
// The send routine: the one place where a request leaves the console.

#include "finestra.h"

#include <QByteArray>

// Writes `frame` to the port, puts the send line on top of txtDatiRicevuti,
// waits for the port to drain while letting window events run, and rewrites
// txtDatiInviati with the dump of the frame.  `comando` is the one byte of
// the command number.  Gives false (after one warning box, with nothing
// written to the panes) when the port is closed or refuses the bytes.
bool InviaMessaggio(Finestra &f, char comando, const QByteArray &frame);

// Blocks the calling thread for `ms` milliseconds (rounded; negative waits
// 0).  No window event runs meanwhile.
void Attendi(double ms);
