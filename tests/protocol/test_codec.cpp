#include "codec.h"

#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char *testo) { return QByteArray::fromHex(testo); }

QByteArray Frame(const QByteArray &testaDati)
{
    QByteArray f = testaDati;
    CompletaFrame(f);
    return f;
}
}  // namespace

TEST(Frame, EsempiDelProtocollo)
{
    EXPECT_EQ(Frame(Hex("000101")), Hex("000101000000020d0a"));
    EXPECT_EQ(Frame(Hex("000d0503")), Hex("000d050300000015 0d0a"));
    EXPECT_EQ(Frame(Hex("000e01") + *Campo2Byte(250)), Hex("000e0100fa000001090d0a"));
    EXPECT_EQ(Frame(Hex("000401") + *Campo2Byte(1500) + *Campo2Byte(200) + *Campo2Byte(200)),
              Hex("00040105dc00c800c8000002760d0a"));
}
