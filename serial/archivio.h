#pragma once
// The per-user settings store: text values addressed by section and key
// under the application name "Tavolux Race" (QSettings, native format, user
// scope; on Linux $XDG_CONFIG_HOME/Tavolux Race/Tavolux Race.conf).

#include <QString>

inline const QString kNomeApplicazione = QStringLiteral("Tavolux Race");

// The stored text, or `predefinito` when the key is missing.  A value that
// the file format hands back as a list (an unquoted 9600,n,8,1 typed by
// hand) is joined back with commas.
QString LeggiImpostazione(const QString &sezione, const QString &chiave,
                          const QString &predefinito = QString());

// Writes one value; failures are not reported.
void ScriviImpostazione(const QString &sezione, const QString &chiave, const QString &valore);

// Whether the key is stored, and its removal; failures are not reported.
bool EsisteImpostazione(const QString &sezione, const QString &chiave);
void CancellaImpostazione(const QString &sezione, const QString &chiave);
