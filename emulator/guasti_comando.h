#pragma once
// Faults of the replies to one chosen command, and of the passing stream,
// asked for with --fault TARGET:KIND (repeatable).  TARGET is a command
// number, or "passings" for the records sent while timing runs.

#include "decoder.h"

#include <QList>
#include <QString>
#include <optional>

enum class TipoGuasto {
    Checksum,     // the reply (or every third record) carries a wrong checksum
    Mancante,     // no reply at all
    IdErrato,     // a status reply of another command (id 139, or 140 for 11) instead
    Lenta,        // the reply goes out late, after `ritardoMs`
    Errore,       // an error reply 255 (code 2) instead of the reply
    AltroDecoder, // the reply names decoder id + 1 in its header
    Buchi,        // passings: every third one skips a progressive number
};

struct GuastoComando {
    int comando = 0;  // 0 for the passing stream
    TipoGuasto tipo = TipoGuasto::Checksum;
    int ritardoMs = 2500;  // Lenta
};

inline constexpr int kDelayGuastoLento = 2500;

// Reads one value of --fault: "2:checksum", "9:missing", "1:wrong-id",
// "10:slow", "10:slow=1500", "5:error", "1:other-id", "passings:gaps",
// "passings:checksum".  nullopt with the reason in `errore`.
std::optional<GuastoComando> LeggiGuasto(const QString &testo, QString &errore);

// The fault that applies to the reply to `comando` (the first listed), or
// nullptr.
const GuastoComando *GuastoPer(const QList<GuastoComando> &guasti, int comando);

// The reply `risposta` to the request `comando` as the fault makes it;
// nullopt when the fault drops it (Mancante).  The meaning gets a note for
// the log.  Lenta leaves the bytes as they are: the caller delays them.
std::optional<FrameUscita> ApplicaGuasto(const GuastoComando &guasto, int comando, const FrameUscita &risposta);

// The frame with its checksum changed (still 4 bytes, CR LF kept).
QByteArray ChecksumGuasto(QByteArray frame);
