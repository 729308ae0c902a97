#pragma once
// Which device each port number opens.  Port N is the device named for this
// run (ImpostaDispositivoSessione), else the one stored under section
// "Ports", key "Com<N>" of the settings store, else /dev/ttyS<N-1> (COM<N>
// on Windows).  The serial-port component (MSComm.h) opens it; the windows
// and the acceptance run only show it.

#include <QString>

// The device that port `numero` (counted from 1) opens.
QString DispositivoPorta(int numero);

// A device for port `numero` for this run only, ahead of the settings store
// and never written to it; an empty `dispositivo` takes it back.
void ImpostaDispositivoSessione(int numero, const QString &dispositivo);
