// The decoding step: dispatch on the id, length test, the decoded line of
// every layout, the checksum verdict, the error reply and reply 129.

#include "aiuti.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct CasoTracciato {
    const char *nome;
    QByteArray corpo;  // the frame without checksum and CR LF
    QString riga;      // decoded line after the prefix, right checksum
    QString negativo = QStringLiteral("CS=Ko ");
};

void PrintTo(const CasoTracciato &c, std::ostream *os)
{
    *os << c.nome;
}

const CasoTracciato kTracciati[] = {
    {"Passaggio20",
     Byte({0, 20, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86, 0xA0, 0, 0x36, 0xEE, 0x80, 1,
           2, 200, 7, 8}),
     QStringLiteral("Recv : SM=(0) Cmd=(20) AA=(10) MM=(4) GG=(25) HH=(15) MM=(30) SS=(12) "
                    "Time=(3600000) Prg=(256) TXT=(100000) Rind=(258) Bat=(200) CS(1051) CS=Ok 1051"),
     QStringLiteral("         CS=  KO ")},
    {"Passaggio21",
     Byte({0, 21, 1, 10, 4, 25, 15, 30, 12, 0, 0, 0x30, 0x39, 3, 55, 1, 5, 90, 0, 21, 2}),
     QString::fromUtf8("Recv : SM=(0) Cmd=(21) Decod=(1) AA=(10) MM=(4) GG=(25) Ora=(15) Min=(30) "
                       "Sec=(12) Progr=(12345) Dist=(3) Umidità=(55) Segno=(1) Temp=(5) Bat=(90) "
                       "Segno=(0) Temp int=(21) Seg ant=(2) CS(400) CR=(13) LF=(10) CS=Ok 400")},
    {"Passaggio23", Byte({0, 23, 1, 0, 0x0F, 0x42, 0x40}),
     QStringLiteral("Recv : SM=(0) Cmd=(23) Decod=(1) TXT=(1000000) CS(169) CR=(13) LF=(10) CS=Ok 169")},
    {"Passaggio30",
     Byte({0, 30, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86, 0xA0, 0, 0x36, 0xEE, 0x80, 1,
           2, 200, 1, 44}),
     QStringLiteral("Recv : SM=(0) Cmd=(30) Decod=(1) AA=(10) MM=(4) GG=(25) Ora=(15) Minuti=(30) "
                    "Secondi=(12) Progr=(256) TXT=(100000) tempo=(3600000) Rind=(258) Bat=(200) "
                    "Vel=(300) CS(1091) CR=(13) LF=(10) CS=Ok 1091")},
    // The last data byte of a version reply is summed but not shown.
    {"Versione129", Byte({0, 129, 1, 'V', '1', '.', '2', '1', 0}),
     QStringLiteral("Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(V1.21) CS(410) CR=(13) LF=(10) CS=Ok 410")},
    {"Memoria130", Byte({0, 130, 1, 1, 2, 3, 4, 255, 255, 255, 255}),
     QStringLiteral("Recv : SM=(0) Cmd=(130) Decod=(1) Byte totali(16909060) Byte liberi(4294967295) "
                    "CS(1161) CR=(13) LF=(10) CS=Ok 1161")},
    {"DataOra131", Byte({0, 131, 1, 1}),
     QStringLiteral("Recv : SM=(0) Cmd=(131) Decod=(1) eseguito=(1) CS(133) CR=(13) LF=(10) CS=Ok 133")},
    {"Beep132", Byte({0, 132, 1, 0}),
     QStringLiteral("Recv : SM=(0) Cmd=(132) Decod=(1) Eseguito=(0) CS(133) CR=(13) LF=(10) CS=Ok 133")},
    {"DataOra133", Byte({0, 133, 1, 10, 4, 25, 0, 15, 30, 12, 0, 0x36, 0xEE, 0x80}),
     QStringLiteral("Recv : SM=(0) Cmd=(133) Decod=(1) Anno=(10) Mese=(4) Giorno=(25) Settimana=(0) "
                    "Ora=(15) Minuti=(30) Secondi=(12) Timer(3600000) CS(650) CR=(13) LF=(10) CS=Ok 650")},
    {"IdDecoder134", Byte({0, 134, 1}),
     QStringLiteral("Recv : SM=(0) Cmd=(134) Decod=(1) CS(135) CR=(13) LF=(10) CS=Ok 135")},
    // Start byte and decoder id are shown, never checked.
    {"StartEDecoderEstranei", Byte({7, 134, 250}),
     QStringLiteral("Recv : SM=(7) Cmd=(134) Decod=(250) CS(391) CR=(13) LF=(10) CS=Ok 391")},
    {"Transiti137", Byte({0, 137, 1, 0x01, 0x2C, 0, 0, 0, 1, 0, 0, 1, 0x2C}),
     QStringLiteral("Recv : SM=(0) Cmd=(137) Decod=(1) Num(300) Progr da(1) Progr  a(300) CS(229) "
                    "CR=(13) LF=(10) CS=Ok 229")},
    {"Sensibilita182", Byte({0, 182, 1, 1, 7}),
     QString::fromUtf8("Recv : SM=(0) Cmd=(182) Decod=(1) SwitchSensibilità=(1) "
                       "LivelloSensibilità=(7) CS(191) CR=(13) LF=(10) CS=Ok 191")},
    {"Errore255", Byte({0, 255, 1, 9, 3, 2}),
     QStringLiteral("Recv : SM=(0) Cmd=(255) Decod=(1) MSG orig=(9) Errore=(3)   LL messaggio "
                    "errataParametro=(2) CS(270) CR=(13) LF=(10) CS=Ok 270")},
};

class Tracciati : public ::testing::TestWithParam<CasoTracciato> {};

TEST_P(Tracciati, ChecksumGiusto)
{
    const CasoTracciato &c = GetParam();
    Ricezione stato;
    const EsitoRicezione e = PassoRicezione(stato, Frame(c.corpo), kAdesso);
    ASSERT_TRUE(e.decodificato);
    EXPECT_EQ(e.rigaDecodificata, kPrefisso + c.riga);
    EXPECT_EQ(e.frame, Frame(c.corpo));
    EXPECT_TRUE(stato.MsgRx.isEmpty());
    EXPECT_TRUE(stato.BufferRx.isEmpty());
}

// The received checksum is one more than the sum: "CS(" shows the received
// value, the verdict is the layout's negative text and the computed sum.
TEST_P(Tracciati, ChecksumSbagliato)
{
    const CasoTracciato &c = GetParam();
    const QString riga = c.riga;
    const qsizetype inizioCs = riga.lastIndexOf(u"CS(");
    const qsizetype fineCs = riga.indexOf(u')', inizioCs);
    const qsizetype esito = riga.lastIndexOf(u"CS=Ok ");
    const qulonglong ricevuto = riga.mid(inizioCs + 3, fineCs - inizioCs - 3).toULongLong();
    const QString somma = riga.mid(esito + 6);
    const QString attesa = riga.left(inizioCs) + QStringLiteral("CS(") + QString::number(ricevuto + 1) +
                           riga.mid(fineCs, esito - fineCs) + c.negativo + somma;

    const EsitoRicezione e = Decodifica(Frame(c.corpo, 1));
    ASSERT_TRUE(e.decodificato);
    EXPECT_EQ(e.rigaDecodificata, kPrefisso + attesa);
}

INSTANTIATE_TEST_SUITE_P(Ricezione, Tracciati, ::testing::ValuesIn(kTracciati),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST(Verdetto, DatoCambiatoDopoIlChecksum)
{
    QByteArray f = Frame({0, 131, 1, 1});
    f[3] = 2;
    EXPECT_EQ(Decodifica(f).rigaDecodificata,
              kPrefisso + "Recv : SM=(0) Cmd=(131) Decod=(1) eseguito=(2) CS(133) CR=(13) LF=(10) CS=Ko 134");

    // Record 20: bytes 25 and 26 are summed but never shown.
    QByteArray p = Frame({0, 20, 1, 10, 4, 25, 15, 30, 12, 0, 0, 1, 0, 0, 1, 0x86, 0xA0, 0, 0x36,
                          0xEE, 0x80, 1, 2, 200, 7, 8});
    p[25] = 9;
    EXPECT_EQ(Decodifica(p).rigaDecodificata,
              kPrefisso + "Recv : SM=(0) Cmd=(20) AA=(10) MM=(4) GG=(25) HH=(15) MM=(30) SS=(12) "
                          "Time=(3600000) Prg=(256) TXT=(100000) Rind=(258) Bat=(200) CS(1051)"
                          "          CS=  KO 1052");
}

TEST(Verdetto, RispostaDiStato)
{
    const int ids[] = {135, 136, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 178, 179, 181, 227};
    for (const int id : ids) {
        SCOPED_TRACE(id);
        const QString somma = QString::number(id + 5);
        EXPECT_EQ(Decodifica(Frame({0, id, 2, 3})).rigaDecodificata,
                  kPrefisso + QStringLiteral("Recv : SM=(0) Cmd=(%1) Decod=(2) Stato=(3) CS(%2) "
                                             "CR=(13) LF=(10) CS=Ok %2")
                                  .arg(id)
                                  .arg(somma));
    }
}

TEST(ErroreRisposta, TestoPerCodice)
{
    const struct {
        int codice;
        const char *testo;
    } casi[] = {
        {1, "  CheckSum errato"},          {2, "  id mess. sconosciuto"},
        {3, "  LL messaggio errata"},      {4, "  parametro obb mancante"},
        {5, "  valore param fuori range"}, {7, ""},
        {0, ""},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.codice);
        const QString somma = QString::number(0 + 255 + 1 + 9 + c.codice + 2);
        EXPECT_EQ(Decodifica(Frame({0, 255, 1, 9, c.codice, 2})).rigaDecodificata,
                  kPrefisso + QStringLiteral("Recv : SM=(0) Cmd=(255) Decod=(1) MSG orig=(9) "
                                             "Errore=(%1) %2Parametro=(2) CS(%3) CR=(13) LF=(10) "
                                             "CS=Ok %3")
                                  .arg(c.codice)
                                  .arg(QString::fromLatin1(c.testo), somma));
    }
}

// Reply 129 is decoded at any length.  Its fields, read on a frame of L
// bytes: "Dati=(" is bytes 4 .. L-7 (L-10 bytes: missing when L < 10, since
// a negative count cannot be taken; empty at L = 10); "CS(" is bytes L-5 ..
// L-2 (missing when L < 6, since it would start before byte 1; the received
// checksum then stays 0); "CR=(" and "LF=(" are bytes L-1 and L; the sum
// covers bytes 1 .. L-6 (none when L <= 6, so it stays 0).  The shortest
// piece the cut can give with id 129 is 4 bytes: 0, 129, 13, 10.
TEST(Versione129, FrameCorti)
{
    const struct {
        int L;
        QByteArray frame;
        const char *riga;
    } casi[] = {
        {4, Byte({0, 129, 13, 10}), "Recv : SM=(0) Cmd=(129) Decod=(13) CR=(13) LF=(10) CS=Ok 0"},
        {5, Byte({0, 129, 1, 13, 10}), "Recv : SM=(0) Cmd=(129) Decod=(1) CR=(13) LF=(10) CS=Ok 0"},
        // CS( reads bytes 1-4, the sum covers nothing.
        {6, Byte({0, 129, 1, 2, 13, 10}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) CS(8454402) CR=(13) LF=(10) CS=Ko 0"},
        {7, Byte({0, 129, 1, 0, 0, 13, 10}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) CS(2164326400) CR=(13) LF=(10) CS=Ko 0"},
        {8, Byte({0, 129, 1, 0, 0, 0, 13, 10}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) CS(16777216) CR=(13) LF=(10) CS=Ko 129"},
        // A well-formed reply with no data: still no "Dati=(" field.
        {9, Frame({0, 129, 1}), "Recv : SM=(0) Cmd=(129) Decod=(1) CS(130) CR=(13) LF=(10) CS=Ok 130"},
        {10, Frame({0, 129, 1, 65}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) Dati=() CS(195) CR=(13) LF=(10) CS=Ok 195"},
        {11, Frame({0, 129, 1, 65, 66}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(A) CS(261) CR=(13) LF=(10) CS=Ok 261"},
        {19, Frame({0, 129, 1, 'R', 'a', 'c', 'e', ' ', 'v', '2', '.', '0', 0}),
         "Recv : SM=(0) Cmd=(129) Decod=(1) Dati=(Race v2.0) CS(803) CR=(13) LF=(10) CS=Ok 803"},
    };
    for (const auto &c : casi) {
        SCOPED_TRACE(c.L);
        ASSERT_EQ(c.frame.size(), c.L);
        Ricezione stato;
        const EsitoRicezione e = PassoRicezione(stato, c.frame, kAdesso);
        ASSERT_TRUE(e.decodificato);
        EXPECT_EQ(e.rigaDecodificata, kPrefisso + QString::fromLatin1(c.riga));
        EXPECT_TRUE(stato.MsgRx.isEmpty());
    }
}

// Bytes >= 128 of the version text come out as the Latin-1 characters of
// those bytes.
TEST(Versione129, TestoLatin1)
{
    const EsitoRicezione e = Decodifica(Frame({0, 129, 1, 0xC8, 0xE9, 0xFF, 0x80, 0}));
    EXPECT_TRUE(e.rigaDecodificata.contains(u"Dati=(\u00C8\u00E9\u00FF\u0080) "));
}

// Every id, as a 10-byte frame: decoded when its layout takes 10 bytes or any
// length, kept when its layout takes another length, dropped without a line
// when it has no layout.
TEST(Dispatch, OgniId)
{
    const std::set<int> dieci = {129, 131, 132, 135, 136, 138, 139, 140, 141, 142, 143,
                                 144, 145, 146, 147, 178, 179, 181, 227};
    const std::set<int> altraLunghezza = {20, 21, 23, 30, 130, 133, 134, 137, 182, 255};
    for (int id = 0; id < 256; ++id) {
        SCOPED_TRACE(id);
        Ricezione stato;
        const QByteArray f = Frame({0, id, 1, 5});
        const EsitoRicezione e = PassoRicezione(stato, f, kAdesso);
        if (dieci.count(id)) {
            EXPECT_TRUE(e.decodificato);
            EXPECT_TRUE(stato.MsgRx.isEmpty());
        } else if (altraLunghezza.count(id)) {
            EXPECT_FALSE(e.decodificato);
            EXPECT_EQ(stato.MsgRx, f);
        } else {
            EXPECT_FALSE(e.decodificato);
            EXPECT_TRUE(e.rigaDecodificata.isEmpty());
            EXPECT_TRUE(stato.MsgRx.isEmpty());
        }
    }
}

TEST(Dispatch, LunghezzaDelTracciato)
{
    // Records 21 and 30: 27 bytes suit the first only.
    const QByteArray dati(18, '\1');
    EXPECT_TRUE(Decodifica(Frame(Byte({0, 21, 1}) + dati)).decodificato);
    Ricezione stato;
    const QByteArray trenta = Frame(Byte({0, 30, 1}) + dati);
    EXPECT_FALSE(PassoRicezione(stato, trenta, kAdesso).decodificato);
    EXPECT_EQ(stato.MsgRx, trenta);
}

}  // namespace
