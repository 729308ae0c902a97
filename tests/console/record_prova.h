#pragma once
// A passing record for the window tests, framed by the codec.

#include "codec.h"

#include <QByteArray>

// Passing record 20 of decoder 1 with progressive number `progressivo`
// (32 bytes, other fields zero), its checksum right.
inline QByteArray Passaggio20(quint32 progressivo)
{
    QByteArray b(26, '\0');
    b[1] = 20;
    b[2] = 1;
    b.replace(9, 4, *CampoIntero(progressivo, 4));
    CompletaFrame(b);
    return b;
}
