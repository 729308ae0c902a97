#pragma once
// The acceptance run without a window, for a production line or a repair
// bench: `tavolux-race --collaudo`.  The same engine (collaudo.h) and the
// same report (rapporto_collaudo.h) as the "Collaudo decoder" window, on the
// port of --port with each --device in turn (the decoders one after
// another) and the decoder id of --id.  It prints one line per step as the
// step ends, then the summary; writes each decoder's HTML and PDF report
// into the --report folder and every decoder's steps into the --junit file.
// It needs no display: the application object runs on Qt's offscreen
// platform (the PDF lays its text out with fonts, which need a
// QGuiApplication).  The message log is not written.  Ctrl+C or SIGTERM
// ends the run under way as "Stop" does (the decoder is put back as it was
// found) and tests no further decoder; a second one ends the program at once.

#include "riga_comando.h"

class QTextStream;

// Exit codes: every decoder passed; a step failed (or a run was cut short by
// a lost port); the run could not be done as asked (a port that did not
// open, settings the port refused, a report or JUnit file that could not be
// written, a run stopped by a signal).  A usage error of the command line
// also ends with 2.
inline constexpr int kCollaudoSuperato = 0;
inline constexpr int kCollaudoFallito = 1;
inline constexpr int kCollaudoNonEseguito = 2;

// Runs every decoder's acceptance run; needs a QGuiApplication.  Gives the
// exit code.
int EseguiCollaudi(const OpzioniAvvio &opzioni, QTextStream &uscita, QTextStream &errori);

// The program of --collaudo: the application object on the offscreen
// platform, then EseguiCollaudi on standard output and standard error.
int ProgrammaCollaudo(int argc, char **argv, const OpzioniAvvio &opzioni);
