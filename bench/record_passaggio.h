#pragma once
// A passing record for the benchmarks, framed by the codec.

#include "codec.h"

#include <QByteArray>

// Record `id` (20 or 30: the same 32-byte layout) of decoder 1 with
// progressive number `progressivo` and transponder `txt`; date, time and
// the other fields fixed, its checksum right.
inline QByteArray RecordPassaggio(quint8 id, quint32 progressivo, quint32 txt)
{
    QByteArray b = QByteArray::fromHex("000001180d05" "0b0001" "00000000" "00000000" "00000214" "0024" "5a" "012d");
    b[1] = char(id);
    b.replace(9, 4, *CampoIntero(progressivo, 4));
    b.replace(13, 4, *CampoIntero(txt, 4));
    CompletaFrame(b);
    return b;
}
