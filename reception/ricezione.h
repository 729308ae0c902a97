#pragma once
// Receive assembly and the decoding step: pure functions over byte strings.

#include <QByteArray>
#include <QString>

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
};

// What one receive step produced for the panes.
struct EsitoRicezione {
    QString rigaChunk;         // chunk dump line with its CR LF, empty when nothing was read
    QString rigaDecodificata;  // decoded line without line break, empty when none
    QByteArray frame;          // the frame that was decoded (for the log)
    bool decodificato = false;
};

// One receive step of the tick: appends `chunk` (possibly empty) to
// BufferRx, cuts at most one piece at the first CR LF into MsgRx and runs the
// decoding step on MsgRx when it is not empty.
//
// The decoding step reads the message id in byte 2 of MsgRx and either
// decodes the frame (MsgRx emptied, the line and the frame returned), drops
// it (an id with no layout: MsgRx emptied, no line) or keeps it (MsgRx not of
// the length its layout requires).  A kept frame that a later piece has made
// longer than its required length loses its oldest piece, up to and including
// its first CR LF, and the step runs again on the rest, so the frames after
// it are still decoded.  At most one decoded line per call.
EsitoRicezione PassoRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso);

// The decoding step alone, on MsgRx (what PassoRicezione runs after its cut).
EsitoRicezione PassoDecodifica(QByteArray &MsgRx, const Istante &adesso);

// The chunk dump line for `chunk`, CR LF included.
QString RigaChunk(const QByteArray &chunk, const Istante &adesso);
