#pragma once
// Clock readings as the console shows them.

#include <QDate>
#include <QString>
#include <QTime>
#include <QtGlobal>

// The last three decimal digits of the system's millisecond counter
// (milliseconds since the system started), the counter read as a signed
// 32-bit number: 0 to 999.  Not the millisecond part of the wall clock.
int xmillesimi();

// The same digits for a given counter value; only its low 32 bits count, as
// with a 32-bit counter that wraps, and a negative reading gives the digits of
// its absolute value.
int MillesimiDaContatore(quint64 contatore);

// Milliseconds since the system started (suspended time included).
quint64 ContatoreMillisecondi();
