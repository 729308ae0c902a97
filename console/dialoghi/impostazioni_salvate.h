#pragma once
// The port's settings kept in the store, section "Properties", and how the
// console puts them on the port as it starts.

#include <QString>

#include <functional>
#include <optional>

class PortaSeriale;

// The store's section of the port's settings, and its keys.
inline const QString kSezioneProprieta = QStringLiteral("Properties");
inline const QString kChiaveSettings = QStringLiteral("Settings");
inline const QString kChiaveCommPort = QStringLiteral("CommPort");
inline const QString kChiaveHandshaking = QStringLiteral("Handshaking");
// The stored choice of automatic reconnection; missing means on.
inline const QString kChiaveRiconnessione = QStringLiteral("Riconnessione");

// Puts the stored line settings, port number, flow control and choice of
// automatic reconnection on `porta`, in that order.  A value the port
// refuses records the port's description of it in `errore`, a stored
// number that does not read records its own; `mostra` shows a recorded
// failure and says whether there was one.  It is called after the line
// settings and after the flow control (when either is stored): a failure
// shown there stops the reading, and false is returned.
bool ApplicaImpostazioniSalvate(PortaSeriale &porta, std::optional<QString> &errore,
                                const std::function<bool()> &mostra);
