/*
 * Turns numbers into the fixed-width big-endian byte fields of a frame and back, and builds and
 * checks the envelope that closes each frame. The text parsers turn operator answers into numbers.
 * NumeroInByte gives a seven-byte base-256 form that Campo2Byte and Campo4Byte cut down to their
 * low bytes, and CampoIntero does the same from an exact integer. NumeroInFrame reads the fields
 * of received frames, and CompletaFrame and LeggiChecksum write and verify the closing checksum.
 */
#include "codec.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
// The first value that seven base-256 bytes cannot hold; every encoder that goes through
// NumeroInByte refuses it and anything above.
constexpr double kLimite7Byte = 72057594037927936.0;  // 2^56

std::optional<double> ComeNumero(const QVariant &valore)
{
    if (valore.typeId() == QMetaType::QString || valore.typeId() == QMetaType::QByteArray)
        return TestoInNumero(valore.toString());
    bool ok = false;
    const double d = valore.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}
}  // namespace

std::optional<double> TestoInNumero(const QString &testo)
{
    const QString pulito = testo.trimmed();
    bool ok = false;
    double d = QLocale().toDouble(pulito, &ok);
    if (!ok)
        d = QLocale::c().toDouble(pulito, &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QByteArray> NumeroInByte(double valore)
{
    if (!std::isfinite(valore) || valore < 0 || valore >= kLimite7Byte)
        return std::nullopt;
    // Below 2^56 the floored double is an exact integer and each weight is a power of two, so
    // every division and subtraction below is exact; 258 gives 00 00 00 00 00 01 02.
    double d = std::floor(valore);
    QByteArray risultato(7, '\0');
    for (int i = 6; i >= 0; --i) {
        const double peso = std::ldexp(1.0, 8 * i);
        const double cifra = std::floor(d / peso);
        d -= cifra * peso;
        risultato[6 - i] = static_cast<char>(static_cast<unsigned char>(cifra));
    }
    return risultato;
}

double ByteInNumero(const QByteArray &byte)
{
    double acc = 0;
    for (const char c : byte)
        acc = acc * 256 + static_cast<unsigned char>(c);
    return acc;
}

double NumeroInFrame(const QByteArray &frame, qsizetype pos, qsizetype w)
{
    if (w <= 0 || pos > frame.size())
        return 0;
    // Missing leading bytes add nothing and missing trailing bytes are dropped, so a 4-byte read
    // at position 4 of a 5-byte frame returns bytes 4 and 5 as a 2-byte number.
    const qsizetype inizio = std::max<qsizetype>(pos, 1);
    const qsizetype fine = std::min(pos + w - 1, frame.size());
    // Read in place: the passings read several fields of every record.
    double acc = 0;
    for (qsizetype i = inizio; i <= fine; ++i)
        acc = acc * 256 + static_cast<unsigned char>(frame[i - 1]);
    return acc;
}

QVariant ConvNumByte(int modo, const QVariant &valore)
{
    if (modo == 0) {
        const auto numero = ComeNumero(valore);
        if (!numero)
            return {};
        const auto byte = NumeroInByte(*numero);
        if (!byte)
            return {};
        return *byte;
    }
    if (modo == 1)
        return ByteInNumero(valore.toByteArray());
    return 0.0;
}

double SommaByte(const QByteArray &testo)
{
    double somma = 0;
    for (const char c : testo)
        somma += static_cast<unsigned char>(c);
    return somma;
}

std::optional<QByteArray> Campo1Byte(double v)
{
    if (!std::isfinite(v) || v < 0 || v > 255 || v != std::floor(v))
        return std::nullopt;
    return QByteArray(1, static_cast<char>(static_cast<unsigned char>(v)));
}

std::optional<QByteArray> Campo2Byte(double v)
{
    const auto byte = NumeroInByte(v);
    if (!byte)
        return std::nullopt;
    // Bytes 6 and 7 of the seven hold floor(v) modulo 65536: 70000 (01 11 70) gives 11 70, which
    // is 4464.
    return byte->mid(5, 2);
}

std::optional<QByteArray> Campo4Byte(double v)
{
    const auto byte = NumeroInByte(v);
    if (!byte)
        return std::nullopt;
    return byte->mid(3, 4);
}

std::optional<quint64> ParteInteraEsatta(const QString &testo)
{
    const auto numero = TestoInNumero(testo);
    if (!numero || *numero < 0)
        return std::nullopt;
    const QString pulito = testo.trimmed();
    // The user's locale is tried first, as in TestoInNumero. A locale is skipped when the text
    // after its decimal point holds a non-digit, and an empty fraction as in "12." passes.
    for (const QLocale &locale : {QLocale(), QLocale::c()}) {
        QString intera = pulito;
        const qsizetype punto = pulito.indexOf(locale.decimalPoint());
        if (punto >= 0) {
            const QString frazione = pulito.mid(punto + locale.decimalPoint().size());
            if (!std::all_of(frazione.begin(), frazione.end(), [](QChar c) { return c.isDigit(); }))
                continue;
            intera = pulito.left(punto);
        }
        bool ok = false;
        const qulonglong v = locale.toULongLong(intera, &ok);
        // The digits must say what the double says, give or take its
        // rounding: a text that one locale groups and the other reads with a
        // decimal point is left to the double.
        if (ok && std::fabs(static_cast<double>(v) - std::floor(*numero)) <= std::max(1.0, *numero * 0x1p-50))
            return v;
    }
    return std::nullopt;
}

std::optional<QByteArray> CampoIntero(quint64 v, int larghezza)
{
    if (v >= (quint64{1} << 56))
        return std::nullopt;
    QByteArray campo(larghezza, '\0');
    for (int i = larghezza - 1; i >= 0; --i, v >>= 8)
        campo[i] = static_cast<char>(v & 0xFF);
    return campo;
}

void CompletaFrame(QByteArray &messaggio)
{
    // Reducing the sum modulo 2^32 keeps it below 2^56, so Campo4Byte cannot return nullopt here
    // and the dereference holds; bytes 00 04 05 gain 00 00 00 09 0D 0A.
    const double somma = std::fmod(SommaByte(messaggio), 4294967296.0);
    messaggio += *Campo4Byte(somma);
    messaggio += "\r\n";
}

QByteArray TestaRichiesta(int comando, const QByteArray &idDecoder)
{
    return QByteArray(1, '\0') + static_cast<char>(comando) + idDecoder;
}

QByteArray FrameRichiesta(int comando, const QByteArray &idDecoder, const QByteArray &dati)
{
    QByteArray frame = TestaRichiesta(comando, idDecoder) + dati;
    CompletaFrame(frame);
    return frame;
}

ChecksumRicevuto LeggiChecksum(const QByteArray &frame)
{
    const qsizetype L = frame.size();
    ChecksumRicevuto checksum;
    // In the 9-byte frame 00 81 05 00 00 00 86 0D 0A the checksum is read from positions 4..7
    // (134), and the loop sums indices 0..2: 0x81 + 5 = 134. Below six bytes the loop bound is
    // negative and nothing is summed.
    if (L >= 6)
        checksum.nelFrame = static_cast<quint32>(NumeroInFrame(frame, L - 5, 4));
    for (qsizetype i = 0; i < L - 6; ++i)
        checksum.calcolato += static_cast<unsigned char>(frame[i]);
    return checksum;
}

double ArrotondaPari(double v)
{
    return std::nearbyint(v);  // default rounding mode: to nearest, ties to even
}

std::optional<double> NumeroTesto(const QString &testo)
{
    const QString pulito = testo.trimmed();
    bool ok = false;
    double valore = QLocale::system().toDouble(pulito, &ok);
    if (!ok)
        valore = QLocale::c().toDouble(pulito, &ok);
    if (!ok || !std::isfinite(valore))
        return std::nullopt;
    return valore;
}
