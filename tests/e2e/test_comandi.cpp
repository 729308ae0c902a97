// Every command of the catalogue pressed on its button, against the decoder
// emulator over a pseudo-terminal, over the emulator's raw TCP port and over
// ser2net as RFC 2217: the request reaches the decoder, its reply comes back,
// is decoded into txtDatiRicevuti with a right checksum and is logged;
// replies without a layout are dropped without a line.
#include "banco.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Atteso {
    int id;              // message id of a decoded record
    QString frammento;   // text its line must hold
};

struct Caso {
    int comando;
    QStringList risposte;
    QList<Atteso> decodificati;  // records it adds to the log, in order
    QList<int> scartati;         // reply ids that arrive and are dropped
};

QString S(const char16_t *testo) { return QString::fromUtf16(testo); }


// A frame as the chunk dump of txtComodo writes its bytes: " 0 226 7 ...".
QString InDecimale(const QByteArray &frame)
{
    QString testo;
    for (const char c : frame)
        testo += u' ' + QString::number(static_cast<quint8>(c));
    return testo;
}

// The last frame the emulator wrote with message id `id`.
QByteArray UltimoInviato(const EmulatoreProcesso &e, int id)
{
    const TrafficoEmulatore t = LeggiTraffico(e.Log());
    for (qsizetype k = t.frame.size() - 1; k >= 0; --k)
        if (t.frame[k].byte.size() > 1 && static_cast<quint8>(t.frame[k].byte[1]) == id)
            return t.frame[k].byte;
    return {};
}

}  // namespace

class ComandiSuLinea : public ::testing::TestWithParam<Trasporto> {};

TEST_P(ComandiSuLinea, OgniPulsanteHaLaSuaRispostaDecodificataELoggata)
{
    // The decoder's clock stands still at Monday 2024-05-13 10:00:00 and
    // produces no passing of its own.
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--virtual-clock"),
                 QStringLiteral("--clock"), QStringLiteral("2024-05-13T10:00:00")},
                QString(), GetParam());
    ASSERT_TRUE(banco.Pronto()) << (banco.ser2net ? banco.ser2net->Errore().toStdString() : std::string());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString()
                              << (banco.ser2net ? banco.ser2net->Uscita().toStdString() : std::string());
    frmMain &f = *banco.finestra;
    f.SetUpH_4byte->setText(QStringLiteral("1500"));

    const Caso casi[] = {
        {5, {}, {{133, S(u"Decod=(1) Anno=(24) Mese=(5) Giorno=(13) Settimana=(1) Ora=(10) Minuti=(0) Secondi=(0) Timer(0) ")}}, {}},
        {1, {}, {{129, S(u"Dati=(EMU 1.21) ")}}, {}},
        {2, {}, {{130, S(u"Byte totali(1048576) Byte liberi(1048576) ")}}, {}},
        {3, {}, {{131, S(u"eseguito=(1) ")}}, {}},
        {4, {S(u"1500"), S(u"200"), S(u"200")}, {{132, S(u"Eseguito=(1) ")}}, {}},
        {7, {}, {{135, S(u"Stato=(1) ")}}, {}},
        {8, {}, {{136, S(u"Stato=(1) ")}}, {}},
        {9, {}, {{137, S(u"Num(0) Progr da(0) Progr  a(0) ")}}, {}},
        {12, {}, {{140, S(u"Stato=(1) ")}}, {}},
        {11, {}, {{139, S(u"Stato=(1) ")}}, {}},
        {13, {S(u"3")}, {{141, S(u"Stato=(1) ")}}, {}},
        {14, {S(u"250")}, {{142, S(u"Stato=(1) ")}}, {}},
        {15, {S(u"600")}, {{143, S(u"Stato=(1) ")}}, {}},
        {16, {S(u"1")}, {{144, S(u"Stato=(1) ")}}, {}},
        {17, {}, {{145, S(u"Stato=(1) ")}}, {}},
        {18, {S(u"0"), S(u"100"), S(u"0"), S(u"1")}, {{146, S(u"Stato=(1) ")}}, {}},
        {19, {S(u"1")}, {{147, S(u"Stato=(1) ")}}, {}},
        {50, {}, {{178, S(u"Stato=(1) ")}}, {}},
        {51, {S(u"99")}, {{179, S(u"Stato=(1) ")}}, {}},
        // A manual passing: its status reply has no layout, its record has.
        {52, {}, {{20, S(u"Prg=(1) TXT=(0) ")}}, {180}},
        // The manual passing sent again as a record 30.
        {10, {S(u"1"), S(u"1"), S(u"1")}, {{138, S(u"Stato=(1) ")}, {30, S(u"Progr=(1) TXT=(0) ")}}, {}},
        {53, {S(u"1"), S(u"3")}, {{181, S(u"Stato=(1) ")}}, {}},
        {54, {}, {{182, S(u"SwitchSensibilità=(1) LivelloSensibilità=(3) ")}}, {}},
        // Addressed to decoder 1, which answers as decoder 7 from now on.
        {6, {S(u"7")}, {{134, S(u"Decod=(7) CS(")}}, {}},
        {98, {}, {}, {226}},
        {99, {S(u"50")}, {{227, S(u"Decod=(7) Stato=(1) ")}}, {}},
    };

    for (const Caso &c : casi) {
        SCOPED_TRACE(c.comando);
        const qsizetype prima = banco.Record().size();
        banco.Premi(c.comando, c.risposte);
        EXPECT_TRUE(banco.operatore.risposte.isEmpty()) << "prompts not shown";

        const qsizetype attesi = prima + c.decodificati.size();
        EXPECT_TRUE(Finche([&] { return banco.Record().size() >= attesi; }, 3000));
        for (const int id : c.scartati) {
            // Its bytes reach the console (txtComodo shows them) and the tick
            // works them off without a line.
            EXPECT_TRUE(Finche([&] {
                const QByteArray r = UltimoInviato(*banco.emulatore, id);
                return !r.isEmpty() && f.txtComodo->Text().contains(InDecimale(r));
            }, 3000)) << "reply " << id << " did not arrive";
            EXPECT_TRUE(Finche([&] { return f.RicezioneRx.BufferRx.isEmpty() && f.RicezioneRx.MsgRx.isEmpty(); }, 1000));
        }

        const QList<RecordLog> record = banco.Record();
        ASSERT_EQ(record.size(), attesi);
        for (qsizetype k = 0; k < c.decodificati.size(); ++k) {
            const RecordLog &r = record[prima + k];
            const Atteso &a = c.decodificati[k];
            ASSERT_GE(r.frame.size(), 2);
            EXPECT_EQ(static_cast<quint8>(r.frame[1]), a.id);
            EXPECT_TRUE(r.riga.contains(QStringLiteral("Cmd=(%1) ").arg(a.id))) << r.riga.toStdString();
            EXPECT_TRUE(r.riga.contains(a.frammento)) << r.riga.toStdString();
            EXPECT_TRUE(r.riga.contains(QStringLiteral("CS=Ok "))) << r.riga.toStdString();
        }
        if (!c.decodificati.isEmpty())  // the newest decoded line stands on top
            EXPECT_EQ(Righe(f.txtDatiRicevuti->Text()).value(0), record.last().riga);
    }

    // Nothing else came in after the last reply; every line of the pane that
    // is not a send line is a logged record, newest first.
    Lascia(300);
    const QList<RecordLog> record = banco.Record();
    const QStringList ricevute = RigheRicevute(f.txtDatiRicevuti->Text());
    ASSERT_EQ(ricevute.size(), record.size());
    for (qsizetype k = 0; k < record.size(); ++k)
        EXPECT_EQ(ricevute[k], record[k].riga);
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();
    EXPECT_EQ(banco.operatore.fuoriCopione, 0);
    const TrafficoEmulatore traffico = LeggiTraffico(banco.emulatore->Log());
    EXPECT_EQ(traffico.richieste, static_cast<int>(std::size(casi)));
    EXPECT_EQ(traffico.frame.size(), record.size() + 2);  // and the replies 180 and 226
    EXPECT_TRUE(traffico.perdite.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Linee, ComandiSuLinea,
                         ::testing::Values(Trasporto::Pty, Trasporto::Tcp, Trasporto::Rfc2217),
                         [](const ::testing::TestParamInfo<Trasporto> &info) {
                             switch (info.param) {
                             case Trasporto::Tcp: return std::string("Tcp");
                             case Trasporto::Rfc2217: return std::string("Rfc2217");
                             default: return std::string("Pty");
                             }
                         });

TEST(Comandi, ImpulsiDtrSenzaFrame)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmMain &f = *banco.finestra;
    const QString inviati = f.txtDatiInviati->Text();
    const QString ricevuti = f.txtDatiRicevuti->Text();

    // Two pulses, 10 then 15 ms apart.  A pseudo-terminal has no DTR line:
    // the pulses go nowhere and nothing may be written instead.
    banco.Premi(23, {QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("5")});
    EXPECT_TRUE(banco.operatore.risposte.isEmpty());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("1 - 2"));
    EXPECT_EQ(f.MsgInUscita, QByteArray("\x00\x17\x01", 3));
    Lascia(300);
    EXPECT_EQ(LeggiTraffico(banco.emulatore->Log()).richieste, 0);
    EXPECT_TRUE(banco.emulatore->Log().count(QStringLiteral(" RX ")) == 0);
    EXPECT_EQ(f.txtDatiInviati->Text(), inviati);
    EXPECT_EQ(f.txtDatiRicevuti->Text(), ricevuti);
    EXPECT_TRUE(banco.Record().isEmpty());
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();

    // The line still carries frames afterwards.
    banco.Premi(1);
    EXPECT_TRUE(Finche([&] { return banco.Record().size() == 1; }, 3000));
}
