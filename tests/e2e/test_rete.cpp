// The console on a decoder behind the network: ser2net serving the
// emulator's pseudo-terminal as RFC 2217, and the emulator's own raw TCP port
// (--listen).  The line settings and DTR reach the line over RFC 2217 and
// stay with the component on a raw stream; byte 255 crosses both ways; no
// byte is lost while the window thread is busy; failures read like those of
// a local device, with host, port and reason, while the window answers.
#include "banco.h"

#include "archivio.h"
#include "frm_properties.h"
#include "rete.h"

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTcpServer>
#include <QtEndian>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::string NomeTrasporto(const ::testing::TestParamInfo<Trasporto> &info)
{
    switch (info.param) {
    case Trasporto::Tcp: return "Tcp";
    case Trasporto::Rfc2217: return "Rfc2217";
    default: return "Pty";
    }
}

// The output speed of the pseudo-terminal as its termios holds it.
speed_t VelocitaPty(const QString &percorso)
{
    const int fd = ::open(QFile::encodeName(percorso).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return B0;
    termios t{};
    const speed_t velocita = ::tcgetattr(fd, &t) == 0 ? cfgetospeed(&t) : B0;
    ::close(fd);
    return velocita;
}

// The DTR changes (SET-CONTROL 8 on, 9 off) in what the clients sent to
// ser2net, in order: "1" for on, "0" for off.
QString ComandiDtr(const QByteArray &traccia)
{
    static const QByteArray testa("\xff\xfa\x2c\x05", 4);
    QString dtr;
    for (qsizetype i = traccia.indexOf(testa); i >= 0; i = traccia.indexOf(testa, i + 1)) {
        const QByteArray coda = traccia.mid(i + 4, 3);
        if (coda == QByteArray("\x08\xff\xf0", 3))
            dtr += u'1';
        else if (coda == QByteArray("\x09\xff\xf0", 3))
            dtr += u'0';
    }
    return dtr;
}

// The bytes of the first request the emulator logged as received with
// message id `id`.
QByteArray RicevutoDalDecoder(const QString &log, int id)
{
    for (const QString &riga : log.split(u'\n')) {
        const qsizetype rx = riga.indexOf(QStringLiteral(" RX "));
        if (rx < 0)
            continue;
        const QByteArray byte = QByteArray::fromHex(riga.mid(rx + 4, riga.indexOf(QStringLiteral(" |")) - rx - 4).toLatin1());
        if (byte.size() > 1 && quint8(byte[1]) == id)
            return byte;
    }
    return {};
}

QString Errore(const Banco &banco)
{
    return banco.porta.Errore() + (banco.ser2net ? u'\n' + banco.ser2net->Uscita() : QString());
}

}  // namespace

// --- RFC 2217 through ser2net ----------------------------------------------

TEST(Rfc2217, LaVelocitaSceltaNelleProprietaArrivaAllaPseudoTerminale)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")}, QStringLiteral("115200,n,8,1"), Trasporto::Rfc2217);
    ASSERT_TRUE(banco.Pronto()) << Errore(banco).toStdString();
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();
    const QString pty = banco.emulatore->Percorso();
    EXPECT_EQ(VelocitaPty(pty), speed_t(B115200));

    const struct {
        const char *velocita;
        speed_t attesa;
    } casi[] = {{"9600", B9600}, {"57600", B57600}, {"1200", B1200}};
    for (const auto &c : casi) {
        SCOPED_TRACE(c.velocita);
        bool spunta = true;
        frmProperties dialogo(banco.contata, banco.operatore, [&](bool v) { spunta = v; }, banco.finestra.get());
        dialogo.cboSpeed->setCurrentText(QString::fromLatin1(c.velocita));
        dialogo.cmdOK->click();
        EXPECT_TRUE(banco.operatore.scatole.isEmpty()) << banco.operatore.scatole.join(u'\n').toStdString();
        EXPECT_EQ(banco.porta.Settings(), QStringLiteral("%1,n,8,1").arg(QLatin1String(c.velocita)));
        EXPECT_EQ(VelocitaPty(pty), c.attesa);
        EXPECT_TRUE(banco.porta.PortOpen());
        EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("Settings")),
                  QStringLiteral("%1,n,8,1").arg(QLatin1String(c.velocita)));
    }
    // The line still carries frames at the new speed.
    banco.Premi(1);
    EXPECT_TRUE(Finche([&] { return banco.Record().size() == 1; }, 3000));
}

TEST(Rfc2217, GliImpulsiDtrArrivanoAlServer)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")}, QString(), Trasporto::Rfc2217);
    ASSERT_TRUE(banco.Pronto()) << Errore(banco).toStdString();
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();
    frmMain &f = *banco.finestra;
    // The opening sets DTR as it stands (raised) and the toggle drops it.
    ASSERT_TRUE(Finche([&] { return ComandiDtr(banco.ser2net->Traccia()) == u"10"; }, 3000))
        << ComandiDtr(banco.ser2net->Traccia()).toStdString();

    // Three pulses, 10, 15 and 20 ms apart: three times on and off, in
    // order, and no frame on the line.
    banco.Premi(23, {QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("5")});
    EXPECT_EQ(f.windowTitle(), QStringLiteral("1 - 3"));
    EXPECT_TRUE(Finche([&] { return ComandiDtr(banco.ser2net->Traccia()) == u"10101010"; }, 3000))
        << ComandiDtr(banco.ser2net->Traccia()).toStdString();
    EXPECT_EQ(LeggiTraffico(banco.emulatore->Log()).richieste, 0);
    EXPECT_TRUE(banco.operatore.scatole.isEmpty()) << banco.operatore.scatole.join(u'\n').toStdString();
    EXPECT_TRUE(banco.porta.PortOpen());
}

// --- Raw TCP: the emulator's own port -------------------------------------

TEST(Tcp, ImpostazioniEDtrRestanoAlComponente)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")}, QString(), Trasporto::Tcp);
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();

    // Settings that a pseudo-terminal would refuse are kept and read back.
    frmProperties dialogo(banco.contata, banco.operatore, [](bool) {}, banco.finestra.get());
    dialogo.cboSpeed->setCurrentText(QStringLiteral("19200"));
    dialogo.cboParity->setCurrentText(QStringLiteral("Even"));
    dialogo.cboDataBits->setCurrentText(QStringLiteral("7"));
    dialogo.cboStopBits->setCurrentText(QStringLiteral("2"));
    dialogo.optFlow[3]->setChecked(true);
    dialogo.cmdOK->click();
    EXPECT_TRUE(banco.operatore.scatole.isEmpty()) << banco.operatore.scatole.join(u'\n').toStdString();
    EXPECT_EQ(banco.porta.Settings(), QStringLiteral("19200,e,7,2"));
    EXPECT_EQ(banco.porta.Handshaking(), 3);

    // DTR pulses put nothing on the stream.
    banco.Premi(23, {QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("5")});
    Lascia(300);
    EXPECT_EQ(banco.emulatore->Log().count(QStringLiteral(" RX ")), 0);
    EXPECT_TRUE(banco.operatore.scatole.isEmpty()) << banco.operatore.scatole.join(u'\n').toStdString();

    // The bytes go on as they are.
    banco.Premi(1);
    EXPECT_TRUE(Finche([&] { return banco.Record().size() == 1; }, 3000));
}

// --- Both network lines ----------------------------------------------------

class SuRete : public ::testing::TestWithParam<Trasporto> {};

// Command 14 answered 65535 puts FF FF in the request; the emulator finds
// it out of range and answers with the error reply, message id 255.
TEST_P(SuRete, IlByte255AttraversaLaLineaNeiDueSensi)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")}, QString(), GetParam());
    ASSERT_TRUE(banco.Pronto()) << Errore(banco).toStdString();
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();

    banco.Premi(14, {QStringLiteral("65535")});
    ASSERT_TRUE(Finche([&] { return banco.Record().size() == 1; }, 3000));
    const QByteArray richiesta = RicevutoDalDecoder(banco.emulatore->Log(), 14);
    ASSERT_GE(richiesta.size(), 5);
    EXPECT_EQ(richiesta.mid(3, 2), QByteArray("\xff\xff", 2));
    EXPECT_EQ(richiesta.size(), 11);  // nothing doubled, nothing lost

    const RecordLog risposta = banco.Record().first();
    const TrafficoEmulatore traffico = LeggiTraffico(banco.emulatore->Log());
    ASSERT_EQ(traffico.frame.size(), 1);
    EXPECT_EQ(risposta.frame, traffico.frame.first().byte);
    ASSERT_GE(risposta.frame.size(), 2);
    EXPECT_EQ(quint8(risposta.frame[1]), 255);
    EXPECT_TRUE(risposta.riga.contains(QStringLiteral("CS=Ok "))) << risposta.riga.toStdString();
}

// The component's thread reads the line while the window thread sleeps:
// every byte the emulator wrote is read by the tick, in order.
TEST_P(SuRete, NessunByteSiPerdeMentreLaFinestraEOccupata)
{
    Banco banco({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("200"),
                 QStringLiteral("--virtual-clock"), QStringLiteral("--burst"), QStringLiteral("0.2")},
                QString(), GetParam());
    ASSERT_TRUE(banco.Pronto()) << Errore(banco).toStdString();
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();
    Lascia(300);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the window thread is busy
    EXPECT_GT(banco.porta.InBufferCount(), 1000);
    const std::optional<TotaliLinea> totali = banco.FermaCronometraggio();
    ASSERT_TRUE(totali);
    EXPECT_TRUE(Finche([&] { return banco.contata.letti >= totali->scritti; }, 5000));
    EXPECT_EQ(banco.contata.letti, totali->scritti);
    EXPECT_EQ(banco.contata.impronta, totali->impronta);
    EXPECT_GT(totali->scritti, 20000);
}

// A connection that drops while open, with automatic reconnection off,
// closes the port as a device that goes away: one box at the next tick,
// with host and port; a later send finds the port closed.
TEST_P(SuRete, UnaConnessioneCadutaChiudeLaPorta)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")}, QString(), GetParam());
    ASSERT_TRUE(banco.Pronto()) << Errore(banco).toStdString();
    banco.porta.setRiconnessione(false);
    ASSERT_TRUE(banco.Apri()) << Errore(banco).toStdString();
    const QString porta = banco.dispositivo.section(u':', -1);
    if (banco.ser2net)
        banco.ser2net->Ferma();
    else
        banco.emulatore->Ferma();
    ASSERT_TRUE(Finche([&] { return !banco.operatore.scatole.isEmpty(); }, 5000));
    const QString atteso = QStringLiteral("La porta COM1 (%1) non è più disponibile: il server "
                                          "127.0.0.1 sulla porta TCP %2 ha chiuso la connessione.")
                               .arg(banco.dispositivo, porta);
    EXPECT_EQ(banco.operatore.scatole, QStringList{atteso}) << banco.operatore.scatole.join(u'\n').toStdString();
    EXPECT_FALSE(banco.porta.PortOpen());
    EXPECT_FALSE(banco.finestra->mnuOpen->isChecked());
    EXPECT_FALSE(banco.finestra->Comando.value(1)->isVisibleTo(banco.finestra.get()));
    banco.Premi(1);
    EXPECT_EQ(banco.operatore.scatole,
              (QStringList{atteso, QStringLiteral("Porta chiusa: impossibile inviare il messaggio.")}));
}

INSTANTIATE_TEST_SUITE_P(Linee, SuRete, ::testing::Values(Trasporto::Tcp, Trasporto::Rfc2217), NomeTrasporto);

// --- Failures --------------------------------------------------------------

namespace {

// A loopback port that never completes a connection: its only backlog place
// is taken and nobody accepts.
class PortaPiena {
public:
    PortaPiena()
    {
        ascolto_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in indirizzo{};
        indirizzo.sin_family = AF_INET;
        indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t lunghezza = sizeof indirizzo;
        ::bind(ascolto_, reinterpret_cast<sockaddr *>(&indirizzo), sizeof indirizzo);
        ::listen(ascolto_, 0);
        ::getsockname(ascolto_, reinterpret_cast<sockaddr *>(&indirizzo), &lunghezza);
        porta_ = ntohs(indirizzo.sin_port);
        riempitivo_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(riempitivo_, reinterpret_cast<sockaddr *>(&indirizzo), sizeof indirizzo);
    }
    ~PortaPiena()
    {
        ::close(riempitivo_);
        ::close(ascolto_);
    }
    quint16 Porta() const { return porta_; }

private:
    int ascolto_ = -1, riempitivo_ = -1;
    quint16 porta_ = 0;
};

// A telnet server that agrees to every option and answers no COM port
// command.
class TelnetMuto : public QTcpServer {
public:
    TelnetMuto()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray dati = s->readAll();
                    QByteArray risposta;
                    for (qsizetype i = 0; i + 2 < dati.size(); ++i) {
                        if (quint8(dati[i]) != 0xFF)
                            continue;
                        const auto comando = quint8(dati[i + 1]);
                        if (comando == 0xFB || comando == 0xFD)  // WILL, DO: agreed
                            risposta += QByteArray("\xff") + char(comando == 0xFB ? 0xFD : 0xFB) + dati[i + 2];
                    }
                    s->write(risposta);
                });
        });
    }
};

enum class Server { Nessuno, Chiuso, Pieno, Silenzioso, Muto };

struct Guasto {
    const char *nome;
    QString dispositivo;  // %1: the port of the server
    Server server;
    QString testo;        // the message box; %1: the device, %2: the port
    bool appeso = false;  // the attempt lasts until its deadline
    int flusso = 0;
};

const QString kApertura = QStringLiteral("Impossibile aprire la porta COM1 (%1): ");
const QString kServer = QStringLiteral("il server 127.0.0.1 sulla porta TCP %2 ");

const Guasto kGuasti[] = {
    {"NomeSenzaPorta", QStringLiteral("tcp://127.0.0.1"), Server::Nessuno,
     kApertura + QStringLiteral("un dispositivo di rete si scrive tcp://HOST:PORTA oppure rfc2217://HOST:PORTA, "
                                "con la porta TCP da 1 a 65535")},
    {"HostSconosciuto", QStringLiteral("tcp://nessun-decoder.invalid:4001"), Server::Nessuno,
     kApertura + QStringLiteral("il nome host nessun-decoder.invalid non è stato trovato")},
    {"ConnessioneRifiutata", QStringLiteral("rfc2217://127.0.0.1:%1"), Server::Chiuso,
     kApertura + kServer + QStringLiteral("ha rifiutato la connessione")},
    {"ConnessioneSenzaRisposta", QStringLiteral("tcp://127.0.0.1:%1"), Server::Pieno,
     kApertura + kServer + QStringLiteral("non ha risposto entro 5 secondi"), true},
    {"NegoziazioneMuta", QStringLiteral("rfc2217://127.0.0.1:%1"), Server::Silenzioso,
     kApertura + kServer + QStringLiteral("non ha completato la negoziazione RFC 2217 entro 5 secondi"), true},
    {"ImpostazioniNonConfermate", QStringLiteral("rfc2217://127.0.0.1:%1"), Server::Muto,
     kApertura + kServer + QStringLiteral("non ha confermato la velocità 115200, 8 bit di dati, la parità nessuna, "
                                          "1 bit di stop, il controllo di flusso nessuno entro 5 secondi"),
     true},
    {"FlussoXonRts", QStringLiteral("rfc2217://127.0.0.1:%1"), Server::Muto,
     kApertura + QStringLiteral("il controllo di flusso Xon/Xoff e RTS/CTS insieme non si può chiedere a un "
                                "server RFC 2217: scegliere uno dei due"),
     false, 3},
};

// Failure lines name the case, not its bytes.
void PrintTo(const Guasto &g, std::ostream *uscita) { *uscita << g.nome; }

}  // namespace

class Guasti : public ::testing::TestWithParam<Guasto> {};

TEST_P(Guasti, AperturaRifiutataConHostPortaEMotivoEFinestraAttiva)
{
    const Guasto &g = GetParam();
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    frmMain &f = *banco.finestra;
    PortaPiena piena;
    TelnetMuto muto;
    QTcpServer silenzioso;  // the system completes the connections; nobody speaks
    silenzioso.listen(QHostAddress::LocalHost, 0);
    quint16 porta = 0;
    switch (g.server) {
    case Server::Nessuno: break;
    case Server::Chiuso: porta = PortaLibera(); break;
    case Server::Pieno: porta = piena.Porta(); break;
    case Server::Silenzioso: porta = silenzioso.serverPort(); break;
    case Server::Muto: porta = muto.serverPort(); break;
    }
    const QString dispositivo = g.dispositivo.contains(u'%') ? g.dispositivo.arg(porta) : g.dispositivo;
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), dispositivo);
    ASSERT_TRUE(banco.porta.setHandshaking(g.flusso));

    // While the attempt runs the window's tick keeps the clock going and a
    // menu opens and closes (the timers go with `sonda`, at the end of the case).
    QMenu *menu = nullptr;
    for (QMenu *m : f.findChildren<QMenu *>())
        if (m->actions().contains(f.mnuOpen))
            menu = m;
    ASSERT_NE(menu, nullptr);
    QSet<QString> orologio;
    bool menuAperto = false, sondaDopo = false;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] { orologio.insert(f.TestoPannello(QStringLiteral("Tempo"))); });
    sonda.start(100);
    QTimer::singleShot(300, &sonda, [&] {
        menu->popup(QPoint(10, 10));
        menuAperto = menu->isVisible();
    });
    QTimer::singleShot(700, &sonda, [&] {
        sondaDopo = true;
        menu->hide();
    });

    QElapsedTimer cronometro;
    cronometro.start();
    f.mnuOpen->trigger();
    const qint64 durata = cronometro.elapsed();
    sonda.stop();
    menu->hide();

    const QString testo = QString(g.testo).replace(u"%1"_s, dispositivo).replace(u"%2"_s, QString::number(porta));
    EXPECT_EQ(banco.operatore.scatole, QStringList{testo}) << banco.operatore.scatole.join(u'\n').toStdString();
    EXPECT_FALSE(banco.porta.PortOpen());
    EXPECT_FALSE(f.mnuOpen->isChecked());
    EXPECT_FALSE(f.Comando.value(1)->isVisibleTo(&f));
    EXPECT_LT(durata, kAttesaAperturaReteMs + 1500);
    if (g.appeso) {
        EXPECT_GE(durata, kAttesaAperturaReteMs - 100);
        EXPECT_TRUE(menuAperto);
        EXPECT_TRUE(sondaDopo);
        EXPECT_GE(orologio.size(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Rete, Guasti, ::testing::ValuesIn(kGuasti),
                         [](const ::testing::TestParamInfo<Guasto> &info) { return std::string(info.param.nome); });

// --- Changes refused on an open RFC 2217 line -----------------------------

namespace {

// An RFC 2217 server of the test: agrees to every option and answers each
// COM port command with the value asked, but for a speed it answers 4800
// instead, and for everything once it is told to fall silent; or answers
// `ritardoMs` late.  It keeps the speeds asked of it.
class Rfc2217Finto : public QTcpServer {
public:
    bool risponde = true;
    quint32 velocitaRifiutata = 0;
    int ritardoMs = 0;
    QList<quint32> velocitaChieste;

    Rfc2217Finto()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { Leggi(*s); });
        });
    }

private:
    enum class Stato { Dati, Iac, Opzione, Sb, SbIac } stato_ = Stato::Dati;
    quint8 negoziazione_ = 0;
    QByteArray sb_;

    void Leggi(QTcpSocket &s)
    {
        for (const char c : s.readAll()) {
            const auto b = quint8(c);
            switch (stato_) {
            case Stato::Dati: stato_ = b == 0xFF ? Stato::Iac : Stato::Dati; break;
            case Stato::Iac:
                if (b >= 0xFB && b <= 0xFE) {
                    negoziazione_ = b;
                    stato_ = Stato::Opzione;
                } else {
                    stato_ = b == 0xFA ? Stato::Sb : Stato::Dati;
                    sb_.clear();
                }
                break;
            case Stato::Opzione:
                if (negoziazione_ == 0xFB || negoziazione_ == 0xFD)  // WILL, DO: agreed
                    s.write(QByteArray("\xff") + char(negoziazione_ == 0xFB ? 0xFD : 0xFB) + char(b));
                stato_ = Stato::Dati;
                break;
            case Stato::Sb:
                if (b == 0xFF)
                    stato_ = Stato::SbIac;
                else
                    sb_ += char(b);
                break;
            case Stato::SbIac:
                if (b == 0xFF) {
                    sb_ += char(b);
                    stato_ = Stato::Sb;
                } else {
                    Rispondi(s);
                    stato_ = Stato::Dati;
                }
                break;
            }
        }
    }

    void Rispondi(QTcpSocket &s)
    {
        if (sb_.size() == 6 && quint8(sb_[0]) == 44 && quint8(sb_[1]) == 1)
            velocitaChieste << qFromBigEndian<quint32>(sb_.constData() + 2);
        if (!risponde || sb_.size() < 2 || quint8(sb_[0]) != 44)
            return;
        QByteArray valore = sb_.mid(2);
        if (quint8(sb_[1]) == 1 && valore == QByteArray::fromHex(QByteArray::number(velocitaRifiutata, 16).rightJustified(8, '0')))
            valore = QByteArray::fromHex("000012c0");  // 4800
        QByteArray risposta("\xff\xfa\x2c", 3);
        risposta += char(quint8(sb_[1]) + 100);
        risposta += valore.replace("\xff", QByteArray("\xff\xff", 2));
        risposta += "\xff\xf0";
        if (ritardoMs > 0)
            QTimer::singleShot(ritardoMs, &s, [&s, risposta] { s.write(risposta); });
        else
            s.write(risposta);
    }
};

struct Modifica {
    const char *nome;
    bool muto;  // the server falls silent once the line is open
    QString testo;
};

void PrintTo(const Modifica &m, std::ostream *uscita) { *uscita << m.nome; }

const Modifica kModifiche[] = {
    {"VelocitaNonAccettata", false,
     QStringLiteral("La porta COM1 (%1) non accetta le impostazioni \"9600,N,8,1\": il server 127.0.0.1 sulla "
                    "porta TCP %2 non ha accettato la velocità 9600 (ha risposto 4800)")},
    {"ServerMuto", true,
     QStringLiteral("La porta COM1 (%1) non accetta le impostazioni \"9600,N,8,1\": il server 127.0.0.1 sulla "
                    "porta TCP %2 non ha confermato la velocità 9600, 8 bit di dati, la parità nessuna, 1 bit di "
                    "stop entro 2 secondi")},
};

}  // namespace

class ModificheRifiutate : public ::testing::TestWithParam<Modifica> {};

TEST_P(ModificheRifiutate, ComeDaUnaPortaLocale)
{
    const Modifica &m = GetParam();
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    frmMain &f = *banco.finestra;
    Rfc2217Finto server;
    server.velocitaRifiutata = 9600;
    const QString dispositivo = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort());
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), dispositivo);
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    server.risponde = !m.muto;
    ASSERT_TRUE(banco.porta.PortOpen()) << banco.porta.Errore().toStdString();

    QSet<QString> orologio;
    QTimer sonda;
    QObject::connect(&sonda, &QTimer::timeout, [&] { orologio.insert(f.TestoPannello(QStringLiteral("Tempo"))); });
    sonda.start(100);
    frmProperties dialogo(banco.contata, banco.operatore, [](bool) {}, &f);
    dialogo.cboSpeed->setCurrentText(QStringLiteral("9600"));
    dialogo.cmdOK->click();
    sonda.stop();

    const QString testo = QString(m.testo).replace(u"%1"_s, dispositivo).replace(u"%2"_s, QString::number(server.serverPort()));
    EXPECT_EQ(banco.operatore.scatole, QStringList{testo})
        << banco.operatore.scatole.join(u'\n').toStdString();
    EXPECT_EQ(banco.porta.Settings(), QStringLiteral("115200,n,8,1"));
    EXPECT_TRUE(banco.porta.PortOpen());
    EXPECT_TRUE(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("Settings")).isEmpty());
    if (m.muto)  // the tick ran while the component waited
        EXPECT_GE(orologio.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Rete, ModificheRifiutate, ::testing::ValuesIn(kModifiche),
                         [](const ::testing::TestParamInfo<Modifica> &info) { return std::string(info.param.nome); });

// A server that confirms a change after the console gave up waiting has
// made it all the same: the console puts back the settings it keeps.
TEST(ConfermaTardiva, RimetteLeImpostazioniCheLaConsoleTiene)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    Rfc2217Finto server;
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"),
                       QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.serverPort()));
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    server.ritardoMs = 2500;
    EXPECT_FALSE(banco.porta.setSettings(QStringLiteral("9600,n,8,1")));
    EXPECT_EQ(banco.porta.Settings(), QStringLiteral("115200,n,8,1"));
    ASSERT_TRUE(Finche([&] { return server.velocitaChieste.size() >= 3; }, 5000));
    EXPECT_EQ(server.velocitaChieste, (QList<quint32>{115200, 9600, 115200}));
    Lascia(3000);  // the answer to that is the value kept: nothing more
    EXPECT_EQ(server.velocitaChieste.size(), 3);
    EXPECT_TRUE(banco.porta.PortOpen());
}
