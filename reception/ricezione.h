#pragma once
// Receive assembly and the decoding step: pure functions over byte strings.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <limits>

// The moment a line is written, as the system writes it: short date, time of
// day with seconds, and the millisecond digits of xmillesimi().
struct Istante {
    QString data;
    QString ora;
    int millesimi = 0;
};

// Window-wide receive state.
struct Ricezione {
    QByteArray BufferRx;  // bytes read and not yet cut
    QByteArray MsgRx;     // the frame waiting for the decoding step
    // No CR LF begins in the first `esplorati` bytes of BufferRx: the search
    // for the next cut goes on from there instead of rescanning bytes that
    // wait for their CR LF.  Code that empties BufferRx may leave it (a value
    // past the end of BufferRx counts as 0); code that rewrites BufferRx
    // otherwise sets it to 0.
    qsizetype esplorati = 0;
};

// What one receive step produced for the panes.
struct EsitoRicezione {
    QString rigaChunk;         // chunk dump line with its CR LF, empty when nothing was read
    QString rigaDecodificata;  // decoded line without line break, empty when none
    QByteArray frame;          // the frame that was decoded (for the log)
    bool decodificato = false;
};

// One cut and one decoding: appends `chunk` (possibly empty) to BufferRx,
// cuts at most one piece at the first CR LF into MsgRx and runs the decoding
// step on MsgRx when it is not empty.  At most one decoded line per call.
EsitoRicezione PassoRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso);

// The decoding step alone, on MsgRx (what PassoRicezione runs after its cut).
//
// It reads the message id in byte 2 of MsgRx and either decodes the frame
// (MsgRx emptied, the line and the frame returned), drops it (an id with no
// layout: MsgRx emptied, no line) or keeps it (MsgRx not of the length its
// layout requires).  MsgRx is a run of cut pieces, each ending at its first
// CR LF.  A kept frame that a later piece has made longer than its required
// length can never be decoded: its pieces go one at a time, oldest first,
// each time the rest is tried again, until what is left is decoded, kept or
// empty; so the frames after it are still decoded.  A single piece longer
// than its layout is kept until the next piece joins it.
EsitoRicezione PassoDecodifica(QByteArray &MsgRx, const Istante &adesso);

// One frame that the decoding step turned into a decoded line.
struct RigaRicevuta {
    QString riga;      // the decoded line, without line break
    QByteArray frame;  // the frame as received, CR LF included
    // How many bytes came after the frame's last byte up to the end of
    // BufferRx as the tick left it (the end of the last chunk appended): the
    // port finds the frame's arrival time by it (PortaSeriale::IstanteArrivo).
    qsizetype dopo = 0;
};

// How much one tick's receive step may do: at most `pezzi` pieces cut, and
// no further piece once `scadenza` has passed (the first piece is always
// cut, so every tick moves on).
struct LimiteTick {
    int pezzi = std::numeric_limits<int>::max();
    QDeadlineTimer scadenza{QDeadlineTimer::Forever};
};

// What one tick's receive step decoded.
struct EsitoTick {
    QList<RigaRicevuta> righe;  // in the order decoded
    bool arretrato = false;     // the limit stopped it with a whole piece still in BufferRx
};

// The receive step of the tick: appends `chunk` (possibly empty) to BufferRx,
// then cuts every piece that BufferRx holds and runs the decoding step after
// each cut, as many calls of PassoRicezione as there are pieces would do,
// until no CR LF is left or `limite` is reached; what is left waits for the
// next tick.  With no cut at all, a frame kept in MsgRx is tried again.
// BufferRx keeps only the bytes after the last cut.
EsitoTick TickRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso,
                        const LimiteTick &limite = {});

// BufferRx that holds `limite` bytes or more without a CR LF can be no frame
// (a frame is far shorter): its bytes are dropped but for the last (which
// may be the CR of the next cut).  Gives how many were dropped.
qsizetype ScartaSenzaFine(Ricezione &stato, qsizetype limite);

// The chunk dump line for `chunk`, CR LF included; with `massimo` >= 0, only
// its first `massimo` characters (what a pane cut at that length keeps).
QString RigaChunk(const QByteArray &chunk, const Istante &adesso, qsizetype massimo = -1);
// The length of the whole chunk dump line, without building it.
qsizetype LunghezzaRigaChunk(const QByteArray &chunk, const Istante &adesso);
