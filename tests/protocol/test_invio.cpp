#include "catalogo.h"
#include "codec.h"
#include "invio.h"

#include "finta_finestra.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
QByteArray Frame(const QByteArray &testaDati)
{
    QByteArray f = testaDati;
    CompletaFrame(f);
    return f;
}

// The parameter lines of a dump: those between "Reader=(" and "CheckSum=(".
QString RigheParametri(const QString &dump)
{
    const qsizetype inizio = dump.indexOf(u"\r\n", dump.indexOf(u"Reader=(")) + 2;
    return dump.mid(inizio, dump.indexOf(u"CheckSum=(") - inizio);
}
}  // namespace

TEST(TestoInviati, Comando01AlDecoder1)
{
    const QByteArray frame = Hex("000101000000020d0a");
    const QString atteso = QString::fromUtf8(
        "\r\n"
        "Tipo Messaggio inviato = 1       Lunghezza messaggio inviato = 9       "
        "(0) (1) (1) (0) (0) (0) (2) (13) (10) \r\n"
        "\r\n"
        "StartMessage=(0) \r\n"
        "Comando=(1) \r\n"
        "Reader=(1) \r\n"
        "CheckSum=(0)  (0)  (0)  (2) \r\n"
        "CheckSum valore assoluto=(2)\r\n"
        "EndMessage=(13)  (10) \r\n"
        "\r\n"
        ":\u2400:\u2401:\u2401:\u2400:\u2400:\u2400:\u2402:\u240d:\u240a\r\n");
    EXPECT_EQ(TestoDatiInviati(1, frame), atteso);
    EXPECT_EQ(ElencoByte(frame), u"(0) (1) (1) (0) (0) (0) (2) (13) (10) ");
    EXPECT_EQ(RigaInvio(u"25/04/10"_s, u"15:30:12"_s, frame),
              u"25/04/10 15:30:12 : Send : (0) (1) (1) (0) (0) (0) (2) (13) (10) \r\n");
}

// Every command of the dump table, with data bytes that tell the fields
// apart; and the frames that lack the data the lines expect.
TEST(TestoInviati, RigheDeiParametri)
{
    struct Caso {
        int comando;
        QByteArray testaDati;
        const char *righe;  // UTF-8
    };
    const Caso casi[] = {
        {3, Hex("0003010a0419000f1e0c"),
         "Anno=(10) \r\nMese=(4) \r\nGiorno=(25) \r\nSettimana=(0) \r\nOre=(15) \r\n"
         "Minuti=(30) \r\nSecondi=(12) \r\n"},
        {4, Hex("00040105dc00c800c8"), "Frequenza=(1500) \r\nDurata=(200) \r\nPausa=(200) \r\n"},
        {6, Hex("00060107"), "Id nuovo=(7) \r\n"},
        {10, Hex("000a0100010002000301"),
         "Progressivo=(65538) \r\nn° transiti=(3) \r\nTipo msg=(1) \r\n"},
        {13, Hex("000d0503"), "Rindondanze=(3) \r\n"},
        {14, Hex("000e0100fa"), "Tempo rilascio=(250) \r\n"},
        {15, Hex("000f010258"), "Larghezza antenna=(600) \r\n"},
        {16, Hex("00100101"), "Memorizza=(1) \r\n"},
        {18, Hex("001201000a00640102"),
         "Tempo interruzione=(10) \r\nTempo attesa=(100) \r\nTipo contatto=(1) \r\n"
         "id fotocellula=(2) \r\n"},
        {19, Hex("0013010001"), "Modalità di lavoro (0=relativa 1=assoluta)=(1) \r\n"},
        {51, Hex("00330163"), "Autostart=(99) \r\n"},
        {99, Hex("00630132"), "Protocollo=(50) \r\n"},
        {98, Hex("00620101020304"), ""},
        {53, Hex("0035010103"), ""},
        // No data: the lines read the checksum, CR and LF, and 0 past the end.
        {13, Hex("000d05"), "Rindondanze=(0) \r\n"},
        {10, Hex("000a01"), "Progressivo=(11) \r\nn° transiti=(3338) \r\nTipo msg=(0) \r\n"},
        {4, Hex("000401"), "Frequenza=(0) \r\nDurata=(5) \r\nPausa=(3338) \r\n"},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.comando);
        const QString dump = DumpCampi(caso.comando, Frame(caso.testaDati));
        EXPECT_EQ(RigheParametri(dump), QString::fromUtf8(caso.righe));
    }
}

TEST(TestoInviati, ChecksumERigaGrezza)
{
    const QString dump = DumpCampi(14, Hex("000e0100fa000001090d0a"));
    EXPECT_TRUE(dump.endsWith(u"CheckSum=(0)  (0)  (1)  (9) \r\n"
                              u"CheckSum valore assoluto=(265)\r\n"
                              u"EndMessage=(13)  (10) "))
        << dump.toStdString();

    EXPECT_EQ(RigaGrezza(Hex("00011f207e7f80e9ff410d0a")),
              QString::fromUtf8(":␀:␁:␟: :~:␡:\u0080:é:ÿ:A:␍:␊"));
    EXPECT_EQ(RigaGrezza(QByteArray()), QString());
}

class Invio : public ::testing::Test {
protected:
    FintaFinestra f;
};

TEST_F(Invio, ScriveIlFrameELaRigaDiInvioPoiIlDump)
{
    const QByteArray frame = Hex("000101000000020d0a");
    const QTime prima = QTime::currentTime();
    const QDate data = QDate::currentDate();
    ASSERT_TRUE(InviaMessaggio(f, 1, frame));
    const QTime dopo = QTime::currentTime();

    ASSERT_EQ(f.porta.scritture.size(), 1u);
    EXPECT_EQ(f.porta.scritture[0].dati, frame);
    EXPECT_EQ(f.inviati, TestoDatiInviati(1, frame));
    EXPECT_TRUE(f.operatore.messaggi.empty());

    // "<short date> <time with seconds> : Send : <byte list>" CR LF.
    const QString coda = u" : Send : (0) (1) (1) (0) (0) (0) (2) (13) (10) \r\n"_s;
    const QString testa = DataSistema(data) + u' ';
    ASSERT_TRUE(f.ricevuti.startsWith(testa) && f.ricevuti.endsWith(coda)) << f.ricevuti.toStdString();
    const QString ora = f.ricevuti.mid(testa.size(), f.ricevuti.size() - testa.size() - coda.size());
    bool trovata = false;
    for (QTime t = prima.addSecs(-1); t <= dopo.addSecs(1) && !trovata; t = t.addSecs(1))
        trovata = ora == OraSistema(t);
    EXPECT_TRUE(trovata) << ora.toStdString();
}

TEST_F(Invio, OraConISecondiESenzaFusoOrario)
{
    const QString ora = OraSistema(QTime(15, 30, 12));
    EXPECT_TRUE(ora.contains(u"30") && ora.contains(u"12")) << ora.toStdString();
    EXPECT_FALSE(ora.contains(QDateTime::currentDateTime().timeZoneAbbreviation()))
        << ora.toStdString();
    // The system's long format, less its trailing zone.
    const QString lungo = QLocale::system().toString(QTime(15, 30, 12), QLocale::LongFormat);
    EXPECT_TRUE(lungo.startsWith(ora)) << lungo.toStdString() << " / " << ora.toStdString();
    EXPECT_LT(ora.size(), lungo.size());
    EXPECT_EQ(DataSistema(QDate(2010, 4, 25)),
              QLocale::system().toString(QDate(2010, 4, 25), QLocale::ShortFormat));
}

TEST_F(Invio, DueInviiDiSeguito)
{
    const QByteArray primo = Hex("000101000000020d0a");
    const QByteArray secondo = Hex("000e0100fa000001090d0a");
    InviaMessaggio(f, 1, primo);
    InviaMessaggio(f, 14, secondo);

    EXPECT_EQ(f.inviati, TestoDatiInviati(14, secondo));
    const QStringList righe = f.ricevuti.split(u"\r\n"_s);
    ASSERT_EQ(righe.size(), 3);  // two lines and the empty rest after the last CR LF
    EXPECT_TRUE(righe[0].endsWith(u"Send : "_s + ElencoByte(secondo)));
    EXPECT_TRUE(righe[1].endsWith(u"Send : "_s + ElencoByte(primo)));
    EXPECT_TRUE(righe[2].isEmpty());
}

// The dump waits for the port to drain; meanwhile events run, a send is
// marked as under way, and a second press is refused.
TEST_F(Invio, AttesaDelloSvuotamento)
{
    f.porta.conteggiInUscita = 3;
    const QByteArray frame = Hex("000101000000020d0a");
    f.MsgInUscita = frame;
    std::vector<bool> inCorso;
    f.allEvento = [&] {
        inCorso.push_back(f.InvioInCorso);
        EXPECT_TRUE(f.inviati.isEmpty());   // no dump before the port has drained
        EXPECT_FALSE(f.ricevuti.isEmpty());  // the send line is already there
        Comando_Click(f, 4);
    };
    InviaMessaggio(f, 1, f.MsgInUscita);

    EXPECT_EQ(inCorso, std::vector<bool>(3, true));
    EXPECT_FALSE(f.InvioInCorso);
    EXPECT_TRUE(f.operatore.richieste.empty());  // the press asked nothing
    EXPECT_EQ(f.MsgInUscita, frame);
    ASSERT_EQ(f.porta.scritture.size(), 1u);
    EXPECT_EQ(f.inviati, TestoDatiInviati(1, frame));
}

TEST_F(Invio, PortaChiusaOScritturaRifiutata)
{
    struct Caso {
        const char *nome;
        bool aperta;
        bool rifiuta;
        const char *errore;
        const char *messaggio;
    };
    const Caso casi[] = {
        {"chiusa", false, false, "", "Porta chiusa: impossibile inviare il messaggio."},
        // An older failure that the port still keeps (an opening that failed)
        // is not the reason now.
        {"chiusa con errore", false, false, "Impossibile aprire la porta COM4 (/dev/ttyS3): No such file or directory",
         "Porta chiusa: impossibile inviare il messaggio."},
        {"scrittura rifiutata", true, true, "COM3: errore di scrittura", "COM3: errore di scrittura"},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        FintaFinestra g;
        g.porta.aperta = caso.aperta;
        g.porta.rifiutaScrittura = caso.rifiuta;
        g.porta.errore = QString::fromUtf8(caso.errore);
        g.ricevuti = u"prima"_s;
        g.inviati = u"dump precedente"_s;

        EXPECT_FALSE(InviaMessaggio(g, 1, Hex("000101000000020d0a")));

        ASSERT_EQ(g.operatore.messaggi.size(), 1u);
        EXPECT_EQ(g.operatore.messaggi[0].testo, QString::fromUtf8(caso.messaggio));
        EXPECT_EQ(g.operatore.messaggi[0].titolo, QString());
        EXPECT_EQ(g.operatore.messaggi[0].icona, Icona::Avviso);
        EXPECT_TRUE(g.porta.scritture.empty());
        EXPECT_EQ(g.scrittureRiquadri, 0);
        EXPECT_EQ(g.ricevuti, u"prima");
        EXPECT_EQ(g.inviati, u"dump precedente");
        EXPECT_FALSE(g.InvioInCorso);
    }
}

// The acceptance run's send: the same frame, send line and dump, with no
// wait, no drain and no box; the caller's hook runs right after the window
// is told of the write, before the panes are written.
TEST_F(Invio, ConsegnaImmediata)
{
    f.porta.conteggiInUscita = 3;  // a drain wait would run events
    const QByteArray frame = Hex("000101000000020d0a");
    int riquadriAlGancio = -1;
    std::size_t inviatiAlGancio = 0;
    const auto inizio = Orologio::now();
    ASSERT_TRUE(InviaMessaggio(f, 1, frame, Consegna::Immediata, [&] {
        riquadriAlGancio = f.scrittureRiquadri;
        inviatiAlGancio = f.frameInviati.size();
    }));
    EXPECT_LT(Orologio::now() - inizio, std::chrono::milliseconds(50));

    ASSERT_EQ(f.porta.scritture.size(), 1u);
    EXPECT_EQ(f.porta.scritture[0].dati, frame);
    EXPECT_EQ(f.frameInviati, std::vector<QByteArray>{frame});
    EXPECT_EQ(inviatiAlGancio, 1u);
    EXPECT_EQ(riquadriAlGancio, 0);
    EXPECT_EQ(f.scrittureRiquadri, 2);  // the send line, then the dump
    EXPECT_TRUE(f.ricevuti.endsWith(u" : Send : "_s + ElencoByte(frame) + u"\r\n"_s));
    EXPECT_EQ(f.inviati, TestoDatiInviati(1, frame));
    EXPECT_EQ(f.eventi, 0);
    EXPECT_TRUE(f.operatore.messaggi.empty());

    // A refused write: false, and the caller reads the port; no box.
    for (const bool aperta : {true, false}) {
        SCOPED_TRACE(aperta);
        FintaFinestra g;
        g.porta.aperta = aperta;
        g.porta.rifiutaScrittura = true;
        bool gancio = false;
        EXPECT_FALSE(InviaMessaggio(g, 1, frame, Consegna::Immediata, [&] { gancio = true; }));
        EXPECT_FALSE(gancio);
        EXPECT_TRUE(g.operatore.messaggi.empty());
        EXPECT_EQ(g.scrittureRiquadri, 0);
        EXPECT_TRUE(g.frameInviati.empty());
    }
}

TEST(Attendi, AttesaArrotondataENegativaNulla)
{
    Attendi(-1e12);  // returns at once
    Attendi(std::numeric_limits<double>::quiet_NaN());
    const auto inizio = Orologio::now();
    Attendi(29.6);
    EXPECT_GE(Orologio::now() - inizio, std::chrono::milliseconds(30));
}
