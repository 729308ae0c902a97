#pragma once
// The command catalogue: the Click of the `Comando` buttons.

#include "finestra.h"

// Builds the request of command `indice` in f.MsgInUscita (asking the
// operator for its parameters), completes it and sends it; command 23 pulses
// DTR instead.  Ignored while another send is still in its drain wait.
void Comando_Click(Finestra &f, int indice);
