#pragma once
// The frame envelope and its byte codec.
//
// A frame: 0x00, message id, decoder id, data, 4-byte big-endian checksum of
// every byte before it, CR, LF.  Byte strings hold one element per byte.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Mode 0: the whole part of a number (or of a text read as a number in the
// user's locale) as 7 bytes in base 256, most significant first.  Mode 1: a
// byte string read as one unsigned big-endian integer.  Any other mode: 0.
// A mode-0 value that the seven bytes cannot hold (negative, 2^56 or more,
// not a number) gives an invalid QVariant.
QVariant ConvNumByte(int modo, const QVariant &valore);

// A text read as a number: the whole text (blanks around it aside) in the
// user's locale, or else in the C locale form; nullopt when it is neither,
// the empty text, "inf" and "nan" included.
std::optional<double> TestoInNumero(const QString &testo);

// Mode 0 on a number: nullopt when the value cannot be encoded.
std::optional<QByteArray> NumeroInByte(double valore);
// Mode 1.
double ByteInNumero(const QByteArray &byte);
// Mode 1 on the w bytes of `frame` from position `pos` (counted from 1):
// the one reader of numbers in a frame.  Bytes before position 1 or past the
// end are simply not there, so a slice wholly outside the frame gives 0.
double NumeroInFrame(const QByteArray &frame, qsizetype pos, qsizetype w);
// The byte at position `pos` (counted from 1); 0 where the frame has none.
inline int ByteInFrame(const QByteArray &frame, qsizetype pos)
{
    return static_cast<int>(NumeroInFrame(frame, pos, 1));
}

// Sum of the byte values; 0 for an empty string.
double SommaByte(const QByteArray &testo);

// Field encoders.  nullopt when the value cannot be encoded: a 1-byte field
// takes a whole number 0 to 255; the 2- and 4-byte fields take 0 <= v < 2^56,
// drop the fraction and keep v modulo 65536 or 4294967296.
std::optional<QByteArray> Campo1Byte(double v);
std::optional<QByteArray> Campo2Byte(double v);
std::optional<QByteArray> Campo4Byte(double v);

// The whole part of a text that TestoInNumero reads as a number of 0 or
// more, taken exactly from its digits: a double holds whole numbers exactly
// only up to 2^53, and would read 2^56 - 1 as 2^56.  nullopt when the text is
// not plain digits (group separators allowed) with an optional fraction.
std::optional<quint64> ParteInteraEsatta(const QString &testo);
// The 2- or 4-byte field (`larghezza`) of a whole number: v modulo 65536 or
// 4294967296; nullopt from 2^56 on, as for the fields of a double.
std::optional<QByteArray> CampoIntero(quint64 v, int larghezza);

// The shortest whole frame: start byte, message id, decoder id, checksum,
// CR LF.
inline constexpr int kLunghezzaMinimaFrame = 9;

// Appends the 4-byte checksum of `messaggio` (low 32 bits of its byte sum),
// then CR LF.
void CompletaFrame(QByteArray &messaggio);

// The header of a request: the start byte, the command number's byte and
// the decoder id (one byte, empty until it is known).
QByteArray TestaRichiesta(int comando, const QByteArray &idDecoder);
// The whole request: header, data, checksum, CR LF.
QByteArray FrameRichiesta(int comando, const QByteArray &idDecoder, const QByteArray &dati);

// The checksum of a received frame of L bytes, CR LF included: the four
// bytes L-5 .. L-2 (counted from 1) against the sum of the bytes ahead of
// them, 1 .. L-6.  The one verdict on a frame's checksum.
struct ChecksumRicevuto {
    // The four bytes; none when the frame is too short to hold them (L < 6),
    // and they then count as 0.
    std::optional<quint32> nelFrame;
    quint64 calcolato = 0;  // the sum; 0 when no byte comes before them

    bool Giusto() const { return calcolato == nelFrame.value_or(0); }
};
ChecksumRicevuto LeggiChecksum(const QByteArray &frame);

// Rounds to the nearest whole number, a value exactly halfway going to the
// even neighbour.
double ArrotondaPari(double v);

// A text read as a number: blanks around it ignored, the user's locale
// first, else with a decimal point; nullopt when it is no finite number.
std::optional<double> NumeroTesto(const QString &testo);
