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
EsitoRicezione PassoRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso);
