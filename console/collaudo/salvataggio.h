#pragma once
// Writing files that the operator names (reports, result files) so that a
// save can neither hang nor lie:
// - a target that is not a regular file (a FIFO, a device, a folder) is
//   refused before anything is opened, so the save never waits on it;
// - a symbolic link is followed only when the user owns both the link and
//   the regular file it leads to, so nobody can redirect a save into a file
//   of theirs or of another user;
// - each file is written whole to a temporary file beside its target
//   (QSaveFile), and the targets are replaced only once every file of the
//   save is whole: a failed save leaves no partial file and the old files as
//   they were;
// - a failure says why in Italian ("il disco è pieno", "permesso negato").

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

struct FileDaScrivere {
    QString percorso;
    // Writes the content; the device's errors are checked afterwards.
    std::function<void(QIODevice &destinazione)> scrivi;
};

// Empty when `percorso` may be written by the rules above, else why not
// (naming the file).
QString VerificaDestinazione(const QString &percorso);

// Writes every file, or none.  Empty on success, else the reason, naming
// the file that could not be written.
QString ScriviTutti(const QList<FileDaScrivere> &file);

// The system's description of an error (as Qt's file classes give it) in
// Italian for the errors a save meets; other texts are given as they are.
QString MotivoInItaliano(const QString &descrizione);
