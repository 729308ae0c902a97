#pragma once
// Frames and helpers shared by the reception tests.

#include "ricezione.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    for (const char c : b)
        *os << static_cast<int>(static_cast<unsigned char>(c)) << ' ';
}

// Raw bytes.
inline QByteArray Byte(std::initializer_list<int> valori)
{
    QByteArray b;
    for (const int v : valori)
        b += static_cast<char>(static_cast<unsigned char>(v));
    return b;
}

// The bytes of `corpo` (start byte, id, decoder id, data) followed by the
// 4-byte big-endian sum of their values plus `scarto`, then CR LF.
inline QByteArray Frame(const QByteArray &corpo, int scarto = 0)
{
    unsigned somma = 0;
    for (const char c : corpo)
        somma += static_cast<unsigned char>(c);
    somma += static_cast<unsigned>(scarto);
    QByteArray f = corpo;
    for (int shift = 24; shift >= 0; shift -= 8)
        f += static_cast<char>((somma >> shift) & 0xFF);
    f += "\r\n";
    return f;
}
inline QByteArray Frame(std::initializer_list<int> corpo, int scarto = 0)
{
    return Frame(Byte(corpo), scarto);
}

inline const Istante kAdesso{QStringLiteral("25/04/2010"), QStringLiteral("15:30:12"), 7};
inline const QString kPrefisso = QStringLiteral("25/04/2010 15:30:12.7 : ");

// Decodes `frame` as the only thing received, on one tick.
inline EsitoRicezione Decodifica(const QByteArray &frame)
{
    Ricezione stato;
    return PassoRicezione(stato, frame, kAdesso);
}
