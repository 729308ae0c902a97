#pragma once
// The send routine: the one place where a request leaves the console, and
// the text the panes show of it.

#include "finestra.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <functional>

// How a request leaves.
enum class Consegna {
    // A command sent by hand (a tab's button, the automatic test): the
    // routine waits 50 ms before and after writing, then until the port has
    // written the bytes out, letting window events run meanwhile, and says
    // a failure in a warning box.
    ConAttese,
    // The acceptance run: no wait and no box.  The run times the reply from
    // the write, and judges a failure itself by reading the port.
    Immediata,
};

// Writes `frame` to the port, tells the window (LineaDiInvio::Inviato), puts
// the send line on top of txtDatiRicevuti and rewrites txtDatiInviati with
// the dump of the frame.  `comando` is the one byte of the command number;
// `scritto`, when given, runs right after the window is told of the write.
// Gives false, with nothing written to the panes, when the port is closed
// or refuses the bytes.  ConAttese first empties txtDatiInviati and only
// writes the dump after the drain wait; its failure box on a closed port
// always reads "Porta chiusa: impossibile inviare il messaggio.", never an
// older failure that the port still keeps.
bool InviaMessaggio(LineaDiInvio &f, char comando, const QByteArray &frame,
                    Consegna consegna = Consegna::ConAttese, const std::function<void()> &scritto = {});

// Blocks the calling thread for `ms` milliseconds (rounded; negative waits
// 0).  No window event runs meanwhile.
void Attendi(double ms);

// Text of the panes, built from the frame alone.

// "(b) " for every byte of the frame, in order: "(0) (1) (1) (0) ... (10) ".
QString ElencoByte(const QByteArray &frame);

// The send line put on top of txtDatiRicevuti:
// data + " " + ora + " : Send : " + byte list + CR LF.
QString RigaInvio(const QString &data, const QString &ora, const QByteArray &frame);

// ":" before every byte of the frame taken as a character.  Control bytes
// are shown by their Unicode control pictures (0-31 as U+2400 + b, 127 as
// U+2421); 128-255 are their Latin-1 characters.
QString RigaGrezza(const QByteArray &frame);

// The field dump of a frame of command `comando`, from "StartMessage=(" to
// "EndMessage=(...) " (no CR LF at its end).
QString DumpCampi(int comando, const QByteArray &frame);

// The whole text of txtDatiInviati after the send of `frame`: header line,
// field dump and raw line, each set off by CR LF.
QString TestoDatiInviati(int comando, const QByteArray &frame);

// The date and the time of day as the system writes them: its short date,
// and its long time format without the time zone (so with the seconds).
QString DataSistema(const QDate &data = QDate::currentDate());
QString OraSistema(const QTime &ora = QTime::currentTime());
