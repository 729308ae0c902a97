#pragma once
// The per-user settings store: text values addressed by section and key
// under the application name "Tavolux Race" (QSettings, native format, user
// scope; on Linux $XDG_CONFIG_HOME/Tavolux Race/Tavolux Race.conf).
//
// A store that cannot be read (a folder or another non-file in its place, a
// file the user may not read, binary or malformed content) reads as empty
// and is never written back on its own: only ScriviImpostazione replaces it,
// which the operator asks for with "OK" in the properties dialog.  A
// symbolic link in the file's place that cannot be followed (one that leads
// back to itself) is such a store too; one that leads nowhere is a store
// not written yet.
//
// The file is read once, and again only when it changed (another
// inode, size or time of change) or after this program wrote it: a look-up
// costs a stat(), not a reading of the whole store.

#include <QString>

inline const QString kNomeApplicazione = QStringLiteral("Tavolux Race");

// The full path of the store's file.
QString PercorsoArchivio();

// The warning for the operator when the store exists but cannot be read,
// naming the file and the problem; empty when it can be read or does not
// exist yet.
QString AvvisoArchivioIlleggibile();

// The stored text, or `predefinito` when the key is missing or the store
// cannot be read.  A value that the file format hands back as a list (an
// unquoted 9600,n,8,1 typed by hand) is joined back with commas.
QString LeggiImpostazione(const QString &sezione, const QString &chiave,
                          const QString &predefinito = QString());

// Writes one value and saves the file at once.  Gives the warning for the
// operator, naming the file and the problem, when it could not be saved;
// empty when it was.  A store whose content cannot be read starts afresh.
QString ScriviImpostazione(const QString &sezione, const QString &chiave, const QString &valore);

// Whether the key is stored, and its removal; failures are not reported.
bool EsisteImpostazione(const QString &sezione, const QString &chiave);
void CancellaImpostazione(const QString &sezione, const QString &chiave);
