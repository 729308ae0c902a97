#pragma once
// What the tick does with the bytes it receives: the chunk dump on top of
// txtComodo, the decoded lines on top of txtDatiRicevuti, and how much one
// tick may cut and decode.

#include "pannello.h"
#include "ricezione.h"

#include <QList>
#include <QString>

// The panes' trimming: a text longer than kLimitePannello characters is cut
// to its first kTaglioPannello.
inline constexpr qsizetype kLimitePannello = 65000;
inline constexpr qsizetype kTaglioPannello = 60000;

// One tick cuts at most this many pieces, and starts no further piece once
// it has cut for this long: a flood is worked off over the next ticks while
// the window keeps answering.  (About 2 µs of CPU a 32-byte record: 4000
// records take some 8 ms.)
inline constexpr int kPezziPerTick = 4000;
inline constexpr int kTempoTickMs = 20;

// The tick takes no more from the port while BufferRx holds this much: the
// bytes wait in the port, which holds back the line once full.  BufferRx
// that holds as much and no CR LF can be no frame: it is dropped but for
// its last byte (ScartaSenzaFine).
inline constexpr qsizetype kLimiteBufferRx = 256 * 1024;

// Closing the window first decodes what is already whole: shown and logged
// for up to kChiusuraMostrataMs, then only logged up to kChiusuraMs in all;
// what is still in BufferRx after that is lost.
inline constexpr int kChiusuraMostrataMs = 1000;
inline constexpr int kChiusuraMs = 2000;

// Puts the dump line of `chunk` on top of `pannello` and makes the cut that
// the trimming would make (a text longer than `limite` is cut to its first
// `taglio` characters), building only the part of the line that the cut
// leaves: the pane holds the same text as the whole line and the trimming
// would give.
void PremettiRigaChunk(Pannello &pannello, const QByteArray &chunk, const Istante &adesso,
                       qsizetype limite = kLimitePannello, qsizetype taglio = kTaglioPannello);

// The receive part of one tick, `adesso` being its moment: the dump line of
// `blocco` (the chunk read, possibly empty) on top of `txtComodo`, every
// piece cut and decoded within `limite` and for no longer than kTempoTickMs
// (TickRicezione), the decoded lines
// put on top of `txtDatiRicevuti` in one insertion and logged in one append.
// Null panes are not written (the log still is).
EsitoTick RiceviEMostra(Ricezione &stato, const QByteArray &blocco, const Istante &adesso, const LimiteTick &limite,
                        Pannello *txtComodo, Pannello *txtDatiRicevuti);

// The decoded lines as one text for the top of txtDatiRicevuti: newest first,
// each followed by CR LF, as putting them on top one by one would leave them.
QString RigheInCima(const QList<RigaRicevuta> &righe);

// Whether a decoded line belongs to the exchange view: a reply (message id
// above 128, the command number plus 128) or the error reply 255.  Passing
// records and every other frame stay out.
bool RigaDelloScambio(const RigaRicevuta &riga);
