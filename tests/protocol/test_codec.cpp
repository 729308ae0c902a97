/*
 * Checks the protocol codec against tables of worked values: whole frames built by CompletaFrame,
 * the mode-based number/byte conversion of ConvNumByte, the fixed-width field encoders, byte sums,
 * rounding, slices read from a frame, received checksums and request frames. Each table row runs
 * its own call under a SCOPED_TRACE naming it, so one failing row does not hide the others. The
 * locale test changes the process-wide default QLocale and puts it back before returning.
 */
#include "codec.h"

#include "finta_finestra.h"

#include <QLocale>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// Appends the trailer to a header plus data. For "000101" the four checksum bytes are 00 00 00 02,
// because 0x00+0x01+0x01 = 2, followed by CR LF.
QByteArray Frame(const QByteArray &testaDati)
{
    QByteArray f = testaDati;
    CompletaFrame(f);
    return f;
}

// An empty optional becomes an invalid QVariant, which the table reads as a refused value.
QVariant V(const std::optional<QByteArray> &b) { return b ? QVariant(*b) : QVariant(); }

constexpr double k2alla32 = 4294967296.0;
// Seven bytes hold at most 2^56-1, so 2^56 is the first whole value mode 0 refuses. Both constants
// are exact in a double.
constexpr double k2alla56 = 72057594037927936.0;

// The call is kept as a lambda so it runs inside the loop, under the trace of its own name.
struct CasoCodec {
    const char *nome;
    std::function<QVariant()> calcola;
    // A QByteArray is compared byte for byte, and any other valid value as a double.
    QVariant atteso;  // invalid: the value is refused
};
}  // namespace

TEST(Codec, FrameEsempiEValoriLimite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked sums: 00+0e+01+00+fa = 265 = 0x109, and 00+04+01+05+dc+00+c8+00+c8 = 630 = 0x276. The
    // 2- and 4-byte encoders keep the value modulo 2^16 or 2^32, so 70000-65536 = 4464 = 0x1170.
    // Fractions are dropped, not rounded, so 1500.9 gives 05dc. NumeroInFrame counts positions
    // from 1 and reads only the bytes that exist. Position 4 of "000a010d0a" with length 4 reads
    // 0d 0a = 3338, and position 4 of a three-byte frame reads 0.
    const CasoCodec casi[] = {
        // The four worked frames.
        {"01 al decoder 1", [] { return QVariant(Frame(Hex("000101"))); }, Hex("000101000000020d0a")},
        {"13 al decoder 5", [] { return QVariant(Frame(Hex("000d0503"))); }, Hex("000d0503000000150d0a")},
        {"14 al decoder 1", [] { return QVariant(Frame(Hex("000e01") + *Campo2Byte(250))); },
         Hex("000e0100fa000001090d0a")},
        {"04 al decoder 1",
         [] { return QVariant(Frame(Hex("000401") + *Campo2Byte(1500) + *Campo2Byte(200) + *Campo2Byte(200))); },
         Hex("00040105dc00c800c8000002760d0a")},
        {"frame senza id", [] { return QVariant(Frame(Hex("0001"))); }, Hex("0001000000010d0a")},
        // Mode 0: seven bytes, most significant first.
        {"0", [] { return ConvNumByte(0, 0); }, Hex("00000000000000")},
        {"1500", [] { return ConvNumByte(0, 1500); }, Hex("000000000005dc")},
        {"1500.9 senza frazione", [] { return ConvNumByte(0, 1500.9); }, Hex("000000000005dc")},
        {"testo 1500.9", [] { return ConvNumByte(0, QStringLiteral("1500.9")); }, Hex("000000000005dc")},
        {"testo con spazi", [] { return ConvNumByte(0, QStringLiteral(" 265 ")); }, Hex("00000000000109")},
        {"2^32", [] { return ConvNumByte(0, k2alla32); }, Hex("00000100000000")},
        {"2^53", [] { return ConvNumByte(0, 9007199254740992.0); }, Hex("20000000000000")},
        {"sotto 2^56", [] { return ConvNumByte(0, std::nextafter(k2alla56, 0.0)); }, Hex("fffffffffffff8")},
        {"2^56 rifiutato", [] { return ConvNumByte(0, k2alla56); }, QVariant()},
        {"negativo rifiutato", [] { return ConvNumByte(0, -1); }, QVariant()},
        {"-0.5 rifiutato", [] { return ConvNumByte(0, -0.5); }, QVariant()},
        {"NaN rifiutato", [nan] { return ConvNumByte(0, nan); }, QVariant()},
        {"infinito rifiutato", [inf] { return ConvNumByte(0, inf); }, QVariant()},
        {"lettere rifiutate", [] { return ConvNumByte(0, QStringLiteral("12abc")); }, QVariant()},
        {"testo vuoto rifiutato", [] { return ConvNumByte(0, QString()); }, QVariant()},
        {"testo nan rifiutato", [] { return ConvNumByte(0, QStringLiteral("nan")); }, QVariant()},
        {"testo inf rifiutato", [] { return ConvNumByte(0, QStringLiteral("inf")); }, QVariant()},
        // Mode 1 and the other modes.
        {"modo 1 vuoto", [] { return ConvNumByte(1, QByteArray()); }, 0.0},
        {"modo 1 un byte", [] { return ConvNumByte(1, Hex("ff")); }, 255.0},
        {"modo 1 05 DC", [] { return ConvNumByte(1, Hex("05dc")); }, 1500.0},
        {"modo 1 00 00 01 09", [] { return ConvNumByte(1, Hex("00000109")); }, 265.0},
        {"modo 1 ff ff ff ff", [] { return ConvNumByte(1, Hex("ffffffff")); }, 4294967295.0},
        {"modo 2", [] { return ConvNumByte(2, 1500); }, 0.0},
        {"modo -1", [] { return ConvNumByte(-1, Hex("05dc")); }, 0.0},
        // Field encoders.
        {"2 byte di 0", [] { return V(Campo2Byte(0)); }, Hex("0000")},
        {"4 byte di 0", [] { return V(Campo4Byte(0)); }, Hex("00000000")},
        {"2 byte di 65536", [] { return V(Campo2Byte(65536)); }, Hex("0000")},
        {"2 byte di 65536+1500", [] { return V(Campo2Byte(65536 + 1500)); }, Hex("05dc")},
        {"2 byte di 1500.9", [] { return V(Campo2Byte(1500.9)); }, Hex("05dc")},
        {"2 byte di 70000", [] { return V(Campo2Byte(70000)); }, Hex("1170")},
        {"4 byte di 2^32", [] { return V(Campo4Byte(k2alla32)); }, Hex("00000000")},
        {"4 byte di 2^32+5", [] { return V(Campo4Byte(k2alla32 + 5)); }, Hex("00000005")},
        {"2 byte di -0.5 rifiutato", [] { return V(Campo2Byte(-0.5)); }, QVariant()},
        {"4 byte di 2^56 rifiutato", [] { return V(Campo4Byte(k2alla56)); }, QVariant()},
        {"4 byte di NaN rifiutato", [nan] { return V(Campo4Byte(nan)); }, QVariant()},
        {"1 byte di 255", [] { return V(Campo1Byte(255)); }, Hex("ff")},
        {"1 byte di 256 rifiutato", [] { return V(Campo1Byte(256)); }, QVariant()},
        {"1 byte di -1 rifiutato", [] { return V(Campo1Byte(-1)); }, QVariant()},
        {"1 byte di 2.5 rifiutato", [] { return V(Campo1Byte(2.5)); }, QVariant()},
        // Byte sum and rounding.
        {"somma vuota", [] { return QVariant(SommaByte(QByteArray())); }, 0.0},
        {"somma dello 0x00", [] { return QVariant(SommaByte(Hex("00"))); }, 0.0},
        {"somma ff ff", [] { return QVariant(SommaByte(Hex("ffff"))); }, 510.0},
        {"0.5 al pari", [] { return QVariant(ArrotondaPari(0.5)); }, 0.0},
        {"1.5 al pari", [] { return QVariant(ArrotondaPari(1.5)); }, 2.0},
        {"2.5 al pari", [] { return QVariant(ArrotondaPari(2.5)); }, 2.0},
        {"2.6", [] { return QVariant(ArrotondaPari(2.6)); }, 3.0},
        // A slice read from a frame: bytes past its end are not there.
        {"fetta oltre la fine", [] { return QVariant(NumeroInFrame(Hex("000a01"), 4, 1)); }, 0.0},
        {"fetta a cavallo della fine", [] { return QVariant(NumeroInFrame(Hex("000a010d0a"), 4, 4)); }, 3338.0},
    };
    for (const CasoCodec &caso : casi) {
        SCOPED_TRACE(caso.nome);
        const QVariant risultato = caso.calcola();
        // A refusal must match exactly. A valid result where an invalid one is expected fails here
        // even though neither branch below runs.
        EXPECT_EQ(risultato.isValid(), caso.atteso.isValid());
        if (caso.atteso.typeId() == QMetaType::QByteArray) {
            EXPECT_EQ(risultato.toByteArray(), caso.atteso.toByteArray());
        } else if (caso.atteso.isValid()) {
            // Doubles are compared exactly, which is safe only because every expected value is a
            // whole number.
            EXPECT_EQ(risultato.toDouble(), caso.atteso.toDouble());
        }
    }
}

// The checksum of a received frame: bytes L-5 .. L-2 against the sum of
// the bytes ahead of them; a frame too short for the four bytes reads 0
// there.  The expected sums are the frames' bytes added by hand.
TEST(Codec, ChecksumRicevuto)
{
    // nelFrame stays empty for frames under six bytes, and such frames count as correct with a sum
    // of 0. In the 8-byte case, bytes 3..6 give 0x01000000 and bytes 1..2 add to 0x81.
    struct Caso {
        const char *nome;
        const char *frame;
        std::optional<quint32> nelFrame;
        quint64 calcolato;
        bool giusto;
    };
    const Caso casi[] = {
        {"4 byte: niente da leggere", "00810d0a", std::nullopt, 0, true},
        {"5 byte", "0081010d0a", std::nullopt, 0, true},
        {"6 byte: i byte 1-4, somma di nulla", "008101020d0a", 0x00810102, 0, false},
        {"8 byte", "0081010000000d0a", 0x01000000, 0x81, false},
        {"8 byte che tornano", "0081000000810d0a", 0x00000081, 0x81, true},
        {"comando 01 al decoder 1", "000101000000020d0a", 2, 2, true},
        {"checksum sbagliato", "000101000000030d0a", 3, 2, false},
        {"somma oltre un byte", "00fafa000001f40d0a", 0x1f4, 0x1f4, true},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        const ChecksumRicevuto c = LeggiChecksum(Hex(caso.frame));
        EXPECT_EQ(c.nelFrame, caso.nelFrame);
        EXPECT_EQ(c.calcolato, caso.calcolato);
        EXPECT_EQ(c.Giusto(), caso.giusto);
    }
}

// A request: start byte, command, decoder id, data, checksum, CR LF; its
// header is what the catalogue keeps while it asks for the data.
TEST(Codec, FrameRichiesta)
{
    // Command 23 is written as 0x17. An empty id leaves only start byte and command.
    EXPECT_EQ(TestaRichiesta(23, Hex("01")), Hex("001701"));
    EXPECT_EQ(TestaRichiesta(1, QByteArray()), Hex("0001"));
    EXPECT_EQ(FrameRichiesta(1, Hex("01"), QByteArray()), Hex("000101000000020d0a"));
    EXPECT_EQ(FrameRichiesta(14, Hex("01"), Hex("00fa")), Hex("000e0100fa000001090d0a"));
    // 300 bytes of 0xff plus 0xff and 0xfa add to 77005, more than 16 bits, so the four checksum
    // bytes must carry the full sum for the frame to read back as correct.
    EXPECT_TRUE(LeggiChecksum(FrameRichiesta(255, Hex("fa"), QByteArray(300, '\xff'))).Giusto());
}

// Every whole value from 0 to 2^32 gives its exact bytes (sampled with a
// prime step, plus the powers of 256 and their neighbours).
TEST(Codec, CampiEsattiDa0A2alla32)
{
    std::vector<double> valori;
    // 65521 is prime, so the samples fall at varied offsets within each 256 block.
    for (double v = 0; v <= k2alla32; v += 65521)
        valori.push_back(v);
    // p takes 1, 256, 65536, 2^24 and 2^32, and each adds the value either side of it.
    for (double p = 1; p <= k2alla32; p *= 256)
        valori.insert(valori.end(), {p - 1, p, p + 1});
    // The stepped loop need not land on 2^32, so it is added by hand.
    valori.push_back(k2alla32);
    for (const double v : valori) {
        const auto intero = static_cast<quint64>(v);
        // Casting to 32 bits keeps the low part, which is what the 4-byte field is expected to
        // hold.
        const quint32 basso = static_cast<quint32>(intero);  // v modulo 2^32
        QByteArray atteso4(4, '\0');
        qToBigEndian(basso, atteso4.data());
        QByteArray atteso2(2, '\0');
        qToBigEndian(static_cast<quint16>(basso), atteso2.data());
        ASSERT_EQ(*Campo4Byte(v), atteso4) << v;
        // The added 0.75 checks that the fraction is dropped before the value wraps to 16 bits.
        ASSERT_EQ(*Campo2Byte(v + 0.75), atteso2) << v;
        // Reading the bytes back gives the low 32 bits, so the encoder and decoder agree over the
        // whole range.
        ASSERT_EQ(ByteInNumero(*Campo4Byte(v)), static_cast<double>(basso)) << v;
    }
}

// A text is read in the user's locale first, and in the C form after.
TEST(Codec, TestoNelFormatoLocale)
{
    // Keeps the current default so the next tests see it again; the EXPECTs below do not abort, so
    // the reset always runs.
    const QLocale prima;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // The Italian decimal comma reads as 1500.9, and the fraction is then dropped.
    EXPECT_EQ(ConvNumByte(0, QStringLiteral("1500,9")).toByteArray(), Hex("000000000005dc"));
    // The dot is an Italian group separator, so this is 1500, not 1.5.
    EXPECT_EQ(ConvNumByte(0, QStringLiteral("1.500")).toByteArray(), Hex("000000000005dc"));
    // The Italian reading fails here, so the C form supplies 1500.9.
    EXPECT_EQ(ConvNumByte(0, QStringLiteral("1500.9")).toByteArray(), Hex("000000000005dc"));
    // Neither the Italian nor the C reading accepts two separators like this, so the text is
    // refused.
    EXPECT_FALSE(ConvNumByte(0, QStringLiteral("1,5,0")).isValid());
    QLocale::setDefault(prima);
}
