#pragma once
// The message log "Tavolux_Log.txt": one three-line record per decoded frame.

#include "ricezione.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;

// Appends the record of one decoded frame: the decoded line, the frame's
// byte values with " - ll=" and its length, and a line holding one blank,
// each ending in CR LF, one byte per character (Latin-1).  Opens, appends
// and closes the file on every call.
//
// A record is never written in part: an append that fails (disk full, no
// permission, folder gone) is taken back, and its records wait in memory,
// up to kLimiteLogInAttesa bytes, to go ahead of the next ones once the
// file takes them again (RiprovaLog).  Records past that limit are counted
// and the count is logged when the file works again.  AvvisoLog tells the
// failure once for each episode.
void ScriviLogMessaggio(const QString &riga, const QByteArray &frame);
// The records of several decoded frames, in order, in one append: the file
// holds the same bytes as one ScriviLogMessaggio per frame would leave.
void ScriviLogMessaggi(const QList<RigaRicevuta> &righe);
// A line of its own kind among the records, "--- " followed by `testo`,
// then the blank line, for what happened to the line (the port lost and
// found again); a reader of the log tells it from a record by its dashes.
void ScriviLogEvento(const QString &testo);

inline constexpr qsizetype kLimiteLogInAttesa = 16 * 1024 * 1024;
// Bytes of records waiting for the file.
qsizetype LogInAttesa();
// Tries again to write the records waiting, if any.
void RiprovaLog();
// The failure to write the file, with the path and the reason, in plain
// words: given once for each episode (from a failed append until every
// waiting record is written), empty otherwise.
QString AvvisoLog();

// The folder of the log file: the one set, else the program's own folder in
// a build tree, else the per-user data folder of whoever runs it
// ($XDG_DATA_HOME/Tavolux Race, ~/.local/share/Tavolux Race).  Empty while
// no application object tells the program's folder (nothing is written
// then).  An empty folder restores the default.
QString CartellaLog();
void ImpostaCartellaLog(const QString &cartella);

// A build tree has this file beside the programs it builds; an install does
// not.  The log goes into the program's folder `cartellaProgramma` when the
// file is there and the user may write the folder, else into the per-user
// data folder.
extern const char kSegnoAlberoDiBuild[];
QString CartellaLogDelProgramma(const QString &cartellaProgramma);

// The log file's full path; empty while no folder is known.
QString PercorsoLog();

// Opens the log file for appending, creating it when missing (and the
// per-user folder with it), and hands the open descriptor to `file`, which
// closes it.  False, with nothing created, when it cannot or must not be
// written: the log cannot be redirected by someone else, so a symbolic link
// in its place is followed only when the user owns it and it leads to a
// regular file, a file is never created through a link, and a file with
// other hard links, or anything but a regular file, is left alone.
bool ApriLogInAggiunta(QFile &file);
