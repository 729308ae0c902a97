#pragma once
// The message log "Tavolux_Log.txt": one three-line record per decoded frame.

#include "ricezione.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Appends the record of one decoded frame: the decoded line, the frame's
// byte values with " - ll=" and its length, and a line holding one blank,
// each ending in CR LF, one byte per character (Latin-1).  Opens, appends
// and closes the file on every call; every failure is silent.
void ScriviLogMessaggio(const QString &riga, const QByteArray &frame);
// The records of several decoded frames, in order, in one append: the file
// holds the same bytes as one ScriviLogMessaggio per frame would leave.
void ScriviLogMessaggi(const QList<RigaRicevuta> &righe);

// The folder of the log file: the program's own folder unless set (nothing
// is written while neither is known); an empty folder restores the default.
QString CartellaLog();
void ImpostaCartellaLog(const QString &cartella);
