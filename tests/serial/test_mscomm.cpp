#include "MSComm.h"
#include "ambiente.h"
#include "archivio.h"
#include "pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace {

void Mappa(int numero, const QString &dispositivo)
{
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(numero), dispositivo);
}

QByteArray Sequenza(int n)
{
    QByteArray dati(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        dati[i] = char((i * 7 + i / 256) & 0xFF);
    return dati;
}

double SecondiCpu()
{
    timespec t;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// --- Writes judged without a device ---------------------------------------

TEST(MSCommStato, PrimaDiOgniImpostazione)
{
    MSComm porta;
    EXPECT_EQ(porta.CommPort(), 1);
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_EQ(porta.Settings(), u"115200,n,8,1");
    EXPECT_EQ(porta.Handshaking(), 0);
    EXPECT_EQ(porta.InBufferCount(), 0);
    EXPECT_TRUE(porta.Input().isEmpty());
    EXPECT_EQ(porta.OutBufferCount(), 0);
}

TEST(MSCommStato, StringaDiImpostazioni)
{
    struct Caso {
        const char *scritta;
        const char *riletta;  // nullptr: refused
    };
    const Caso casi[] = {
        {"9600,n,8,1", "9600,n,8,1"},
        {"9600,N,8,1", "9600,n,8,1"},
        {"110,e,7,2", "110,e,7,2"},
        {"256000,o,8,1", "256000,o,8,1"},
        {"14400,M,5,1", "14400,m,5,1"},
        {"600,S,6,2", "600,s,6,2"},
        {"9600,n,8,1\n", "9600,n,8,1"},  // a pasted string's line end
        {"9600,n,8,1\n\n", nullptr},
        {"9600,n,8,1\r\n", nullptr},
        {"9600,x,8,1", nullptr},
        {"96,n,8,1", nullptr},
        {"1234567,n,8,1", nullptr},
        {"000,n,8,1", nullptr},
        {"9600,n,4,1", nullptr},
        {"9600,n,9,1", nullptr},
        {"9600,n,8,1.5", nullptr},  // not on this system
        {"9600,N,8,1,5", nullptr},
        {"9600,n,8,3", nullptr},
        {"9600;n;8;1", nullptr},
        {" 9600,n,8,1", nullptr},
        {"9600,n,8,1,", nullptr},
        {"garbage", nullptr},
        {"", nullptr},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.scritta);
        MSComm porta;
        ASSERT_TRUE(porta.setSettings(QStringLiteral("19200,e,7,2")));
        const QString scritta = QString::fromUtf8(caso.scritta);
        if (caso.riletta) {
            EXPECT_TRUE(porta.setSettings(scritta));
            EXPECT_EQ(porta.Settings(), QString::fromUtf8(caso.riletta));
            EXPECT_TRUE(porta.Errore().isEmpty());
        } else {
            EXPECT_FALSE(porta.setSettings(scritta));
            EXPECT_EQ(porta.Settings(), u"19200,e,7,2");
            EXPECT_TRUE(porta.Errore().contains(u"/nonexistent/tavolux-com1")) << porta.Errore().toStdString();
            EXPECT_TRUE(porta.Errore().contains(u'"' + scritta + u'"')) << porta.Errore().toStdString();
        }
    }
}

TEST(MSCommStato, HandshakingEPorta)
{
    MSComm porta;
    for (int codice : {3, 0, 1, 2}) {
        EXPECT_TRUE(porta.setHandshaking(codice));
        EXPECT_EQ(porta.Handshaking(), codice);
    }
    for (int codice : {4, -1}) {
        SCOPED_TRACE(codice);
        EXPECT_FALSE(porta.setHandshaking(codice));
        EXPECT_EQ(porta.Handshaking(), 2);
        EXPECT_FALSE(porta.Errore().isEmpty());
    }

    EXPECT_TRUE(porta.setCommPort(5));
    for (int numero : {0, -3}) {
        SCOPED_TRACE(numero);
        EXPECT_FALSE(porta.setCommPort(numero));
        EXPECT_EQ(porta.CommPort(), 5);
        EXPECT_TRUE(porta.Errore().contains(QString::number(numero)));
    }
}

TEST(MSCommStato, ScritturaSuPortaChiusaRifiutata)
{
    MSComm porta;
    EXPECT_FALSE(porta.setOutput("abc"));
    EXPECT_TRUE(porta.Errore().contains(u"/nonexistent/tavolux-com1"));
    EXPECT_EQ(porta.OutBufferCount(), 0);
}

TEST(MSCommStato, DispositivoDellaPorta)
{
    Mappa(12, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(DispositivoPorta(12), u"/dev/ttyUSB0");
    Mappa(12, QStringLiteral("/dev/ttyACM1"));  // read again at every call
    EXPECT_EQ(DispositivoPorta(12), u"/dev/ttyACM1");
    EXPECT_EQ(DispositivoPorta(40), u"/dev/ttyS39");
    EXPECT_EQ(DispositivoPorta(41), u"/dev/ttyS40");
}

// --- Against a pseudo-terminal --------------------------------------------

class MSCommPty : public ::testing::Test {
protected:
    static constexpr int kNumero = 3;
    Pty pty;
    MSComm porta;

    void SetUp() override
    {
        ASSERT_GE(pty.master, 0);
        ASSERT_FALSE(pty.slave.isEmpty());
        Mappa(kNumero, pty.slave);
        ASSERT_TRUE(porta.setCommPort(kNumero));
    }

    void apri()
    {
        ASSERT_TRUE(porta.setPortOpen(true)) << porta.Errore().toStdString();
        ASSERT_TRUE(porta.PortOpen());
    }

    termios linea() const
    {
        termios tio{};
        EXPECT_EQ(::tcgetattr(pty.master, &tio), 0);  // the slave's settings
        return tio;
    }
};

TEST_F(MSCommPty, ApreEChiude)
{
    apri();
    EXPECT_FALSE(porta.setCommPort(4));  // not while open
    EXPECT_EQ(porta.CommPort(), kNumero);
    EXPECT_TRUE(porta.setPortOpen(true));  // already open: nothing to do
    EXPECT_TRUE(porta.setPortOpen(false));
    EXPECT_FALSE(porta.PortOpen());
    apri();  // and again
}

TEST_F(MSCommPty, DispositivoInesistente)
{
    ASSERT_TRUE(porta.setCommPort(4));  // mapped to /nonexistent/tavolux-com4
    for (int tentativo = 0; tentativo < 2; ++tentativo) {
        EXPECT_FALSE(porta.setPortOpen(true));
        EXPECT_FALSE(porta.PortOpen());
        const QString errore = porta.Errore();
        EXPECT_TRUE(errore.contains(u"/nonexistent/tavolux-com4")) << errore.toStdString();
        EXPECT_TRUE(errore.contains(qt_error_string(ENOENT))) << errore.toStdString();
    }
}

TEST_F(MSCommPty, DispositivoGiaInUso)
{
    apri();
    MSComm altra;
    ASSERT_TRUE(altra.setCommPort(kNumero));
    EXPECT_FALSE(altra.setPortOpen(true));
    EXPECT_FALSE(altra.PortOpen());
    EXPECT_TRUE(altra.Errore().contains(pty.slave)) << altra.Errore().toStdString();
    EXPECT_TRUE(porta.PortOpen());
}

TEST_F(MSCommPty, ImpostazioniApplicateAllaLinea)
{
    ASSERT_TRUE(porta.setSettings(QStringLiteral("4800,n,8,2")));
    ASSERT_TRUE(porta.setHandshaking(3));
    apri();

    struct Caso {
        const char *impostazioni;
        int handshaking;
        speed_t velocita;
        bool dueStop, rtsCts, xonXoff;
    };
    const Caso casi[] = {
        {nullptr, 3, B4800, true, true, true},  // as opened
        {"19200,n,8,1", 2, B19200, false, true, false},
        {"9600,n,8,2", 1, B9600, true, false, true},
        {"115200,n,8,1", 3, B115200, false, true, true},
        {"2400,n,8,1", 0, B2400, false, false, false},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.impostazioni ? caso.impostazioni : "apertura");
        if (caso.impostazioni)
            ASSERT_TRUE(porta.setSettings(QString::fromUtf8(caso.impostazioni)));
        ASSERT_TRUE(porta.setHandshaking(caso.handshaking));
        const termios tio = linea();
        EXPECT_EQ(::cfgetospeed(&tio), caso.velocita);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, caso.dueStop);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, caso.rtsCts);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, caso.xonXoff);
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, caso.xonXoff);
    }
    EXPECT_TRUE(porta.PortOpen());
}

// A pseudo-terminal holds no parity: the open port refuses it, and the
// speed changed on the way is put back.
TEST_F(MSCommPty, ImpostazioniRifiutateDallaPortaAperta)
{
    ASSERT_TRUE(porta.setSettings(QStringLiteral("19200,n,8,1")));
    apri();
    EXPECT_FALSE(porta.setSettings(QStringLiteral("9600,E,7,2")));
    EXPECT_TRUE(porta.Errore().contains(pty.slave)) << porta.Errore().toStdString();
    EXPECT_TRUE(porta.Errore().contains(u"\"9600,E,7,2\"")) << porta.Errore().toStdString();
    EXPECT_EQ(porta.Settings(), u"19200,n,8,1");
    const termios tio = linea();
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    EXPECT_TRUE(porta.PortOpen());

    // The same values cannot open it either.
    ASSERT_TRUE(porta.setPortOpen(false));
    ASSERT_TRUE(porta.setSettings(QStringLiteral("9600,e,8,1")));
    EXPECT_FALSE(porta.setPortOpen(true));
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_TRUE(porta.Errore().contains(pty.slave)) << porta.Errore().toStdString();
}

// The far end writes 64 KB while the window thread sleeps without an event
// loop; a pseudo-terminal holds only a few KB unread, so this passes only
// if the line is read off the calling thread.
TEST_F(MSCommPty, NessunBytePersoMentreIlChiamanteDorme)
{
    apri();
    const QByteArray atteso = Sequenza(65536);
    std::atomic<bool> riuscito{true};
    std::thread capo([&] {
        for (qsizetype da = 0; da < atteso.size(); da += 1024) {
            qsizetype scritti = 0;
            const auto limite = std::chrono::steady_clock::now() + 1500ms;
            while (scritti < 1024) {
                const ssize_t r = ::write(pty.master, atteso.constData() + da + scritti,
                                          size_t(1024 - scritti));
                if (r > 0)
                    scritti += r;
                else if (std::chrono::steady_clock::now() > limite) {
                    riuscito = false;
                    return;
                } else
                    std::this_thread::sleep_for(1ms);
            }
        }
    });
    std::this_thread::sleep_for(2s);
    capo.join();
    EXPECT_TRUE(riuscito);
    EXPECT_EQ(porta.InBufferCount(), 65536);
    EXPECT_EQ(porta.Input(), atteso);
    EXPECT_EQ(porta.InBufferCount(), 0);
}

TEST_F(MSCommPty, InputLenLimitaOgniLettura)
{
    apri();
    ASSERT_TRUE(pty.scrivi("0123456789"));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() == 10; }));
    porta.setInputLen(4);
    EXPECT_EQ(porta.Input(), "0123");
    EXPECT_EQ(porta.Input(), "4567");
    EXPECT_EQ(porta.InBufferCount(), 2);
    EXPECT_EQ(porta.Input(), "89");
    EXPECT_TRUE(porta.Input().isEmpty());
    ASSERT_TRUE(pty.scrivi("abcdef"));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() == 6; }));
    porta.setInputLen(0);
    EXPECT_EQ(porta.Input(), "abcdef");
}

TEST_F(MSCommPty, ChiusuraSvuotaIlBufferDiIngresso)
{
    apri();
    ASSERT_TRUE(pty.scrivi("xyz"));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() == 3; }));
    ASSERT_TRUE(porta.setPortOpen(false));
    EXPECT_EQ(porta.InBufferCount(), 0);
    EXPECT_TRUE(porta.Input().isEmpty());
}

TEST_F(MSCommPty, UscitaArrivaIntegra)
{
    apri();
    const QByteArray dati = Sequenza(6000);
    ASSERT_TRUE(porta.setOutput(dati.first(2500)));
    ASSERT_TRUE(porta.setOutput(dati.sliced(2500)));
    EXPECT_EQ(pty.leggi(dati.size()), dati);
    EXPECT_TRUE(Attendi([&] { return porta.OutBufferCount() == 0; }));
}

// Held back by XOFF from the far end, the bytes stay counted until XON
// lets them out.
// The port's own clock: the time from the write to the last byte of the
// answer, whatever the window does meanwhile.  The far end answers 150 ms
// after it read the request, in two pieces 100 ms apart, which one Input()
// takes together: the first piece keeps the time of its own last byte (as a
// reply followed by passings does).
TEST_F(MSCommPty, IstantiDiScritturaEUltimoByte)
{
    EXPECT_EQ(porta.IstanteUltimaScrittura(), -1);
    EXPECT_EQ(porta.IstanteUltimoByte(), -1);
    apri();
    ASSERT_TRUE(porta.setOutput(QByteArray("\x00\x01\x01\x00\x00\x00\x02\r\n", 9)));
    ASSERT_EQ(pty.leggi(9).size(), 9);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(pty.scrivi("primo"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(pty.scrivi("secondo"));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() == 12; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the window is late to read
    EXPECT_EQ(porta.Input(), QByteArray("primosecondo"));

    const qint64 scrittura = porta.IstanteUltimaScrittura();
    ASSERT_GE(scrittura, 0);
    const double ms = double(porta.IstanteUltimoByte() - scrittura) / 1000.0;
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 500);  // not when Input() took the bytes
    EXPECT_EQ(porta.IstanteArrivo(0), porta.IstanteUltimoByte());
    // "primo" ends 7 bytes ("secondo") before the end of what Input() took.
    const double primo = double(porta.IstanteArrivo(7) - scrittura) / 1000.0;
    EXPECT_GE(primo, 150);
    EXPECT_LT(primo, ms - 50);
    EXPECT_EQ(porta.IstanteArrivo(2), porta.IstanteArrivo(0));  // within "secondo"
    EXPECT_EQ(porta.IstanteArrivo(12), -1);  // before the first byte read
}

TEST_F(MSCommPty, OutBufferCountContaIByteTrattenuti)
{
    ASSERT_TRUE(porta.setHandshaking(1));
    apri();
    ASSERT_TRUE(pty.scrivi("\x13"));  // XOFF
    std::this_thread::sleep_for(200ms);
    const QByteArray dati = Sequenza(2000);
    ASSERT_TRUE(porta.setOutput(dati));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(porta.OutBufferCount(), 2000);
    EXPECT_TRUE(pty.leggi(1, 50).isEmpty());

    ASSERT_TRUE(pty.scrivi("\x11"));  // XON
    EXPECT_EQ(pty.leggi(dati.size()), dati);
    EXPECT_TRUE(Attendi([&] { return porta.OutBufferCount() == 0; }));
    EXPECT_EQ(porta.InBufferCount(), 0);  // the flow bytes are not data
}

TEST_F(MSCommPty, DTRSenzaLineeDiControllo)
{
    EXPECT_TRUE(porta.setDTREnable(true));  // closed: kept for the opening
    apri();
    for (bool attivo : {false, true, false}) {
        EXPECT_TRUE(porta.setDTREnable(attivo));
        EXPECT_TRUE(porta.Errore().isEmpty()) << porta.Errore().toStdString();
    }
    EXPECT_TRUE(porta.PortOpen());
}

// The far end goes away (an adapter pulled): the port reads back closed,
// keeps what it had received, and nothing spins.
TEST_F(MSCommPty, DispositivoCheSparisce)
{
    apri();
    ASSERT_TRUE(pty.scrivi("ultimi"));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() == 6; }));

    pty.chiudi();
    const double prima = SecondiCpu();
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(SecondiCpu() - prima, 0.25);

    // The port's thread saw the hang-up by itself, and says it in plain words, once.
    EXPECT_EQ(porta.Perdita(),
              QStringLiteral("La porta COM3 (%1) non è più disponibile: il dispositivo è stato scollegato.")
                  .arg(pty.slave));
    EXPECT_TRUE(porta.Perdita().isEmpty());
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_TRUE(porta.Errore().contains(pty.slave)) << porta.Errore().toStdString();
    EXPECT_EQ(porta.Input(), "ultimi");
    EXPECT_FALSE(porta.setOutput("x"));
    EXPECT_EQ(porta.OutBufferCount(), 0);
    EXPECT_TRUE(porta.setPortOpen(false));
}

// A failure describes the state it happened in: another port number, an
// opening or a closing forgets it.
TEST_F(MSCommPty, UnGuastoNonSopravviveAlCambioDiStato)
{
    struct Caso {
        const char *nome;
        std::function<bool(MSComm &)> cambio;
    };
    const Caso casi[] = {
        {"altro numero", [](MSComm &p) { return p.setCommPort(kNumero); }},
        {"apertura", [](MSComm &p) { return p.setCommPort(kNumero) && p.setPortOpen(true); }},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        MSComm altra;
        ASSERT_TRUE(altra.setCommPort(4));  // mapped to /nonexistent/tavolux-com4
        ASSERT_FALSE(altra.setPortOpen(true));
        ASSERT_FALSE(altra.Errore().isEmpty());
        ASSERT_TRUE(caso.cambio(altra)) << altra.Errore().toStdString();
        EXPECT_TRUE(altra.Errore().isEmpty()) << altra.Errore().toStdString();
    }

    // A loss not yet told is dropped by the next attempt to open or close:
    // that attempt's outcome is what the caller tells.
    apri();
    pty.chiudi();
    ASSERT_TRUE(Attendi([&] { return !porta.PortOpen(); }));
    EXPECT_FALSE(porta.setPortOpen(true));
    EXPECT_TRUE(porta.Perdita().isEmpty());
    EXPECT_TRUE(porta.Errore().startsWith(u"Impossibile aprire la porta COM3 ")) << porta.Errore().toStdString();
}

TEST_F(MSCommPty, DispositivoCheSparisceConUscitaInSospeso)
{
    ASSERT_TRUE(porta.setHandshaking(1));
    apri();
    ASSERT_TRUE(pty.scrivi("\x13"));  // XOFF: the bytes stay queued
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(porta.setOutput(Sequenza(1000)));
    pty.chiudi();
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_EQ(porta.OutBufferCount(), 0);  // a send routine waiting on it ends
}

TEST_F(MSCommPty, DistruzioneConPortaApertaEDatiInArrivo)
{
    auto altra = std::make_unique<MSComm>();
    ASSERT_TRUE(altra->setCommPort(kNumero));
    ASSERT_TRUE(altra->setPortOpen(true)) << altra->Errore().toStdString();
    ASSERT_TRUE(pty.scrivi(Sequenza(3000)));
    ASSERT_TRUE(altra->setOutput(Sequenza(3000)));
    altra.reset();  // must come back
    apri();         // and the device is free again
}

// --- Permission ------------------------------------------------------------

namespace {

const char *const kVariabileFiglio = "TAVOLUX_PERMESSI_DISPOSITIVO";

// Opens the device named by the variable as the current user and checks
// the description; as a child process it ends with 0 when it holds.
bool ControllaPermesso(const QString &dispositivo, const QString &gruppo, QString &errore)
{
    Mappa(9, dispositivo);
    MSComm porta;
    porta.setCommPort(9);
    if (porta.setPortOpen(true)) {
        errore = QStringLiteral("opened");
        return false;
    }
    errore = porta.Errore();
    return errore.contains(dispositivo) && errore.contains(qt_error_string(EACCES))
        && errore.contains(QStringLiteral("gruppo %1").arg(gruppo));
}

} // namespace

// The copy of this program that MSCommPermessi.SpiegaComeOttenerli starts
// under another user: it runs the check alone, outside the tests, and ends
// with 0 when it holds.
int ControllaPermessoDaFiglio(int argc, char **argv)
{
    const char *dispositivo = ::getenv(kVariabileFiglio);
    if (!dispositivo)
        return -1;
    ArchivioTemporaneo archivio;
    QCoreApplication app(argc, argv);
    QString errore;
    if (ControllaPermesso(QString::fromLocal8Bit(dispositivo),
                          QString::fromLocal8Bit(::getenv("TAVOLUX_PERMESSI_GRUPPO")), errore))
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(errore));
    return 1;
}

TEST(MSCommPermessi, SpiegaComeOttenerli)
{
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    ::chmod(QFile::encodeName(cartella.path()).constData(), 0755);
    const QString dispositivo = cartella.filePath(QStringLiteral("ttyFinto"));
    const QByteArray percorso = QFile::encodeName(dispositivo);
    {
        QFile file(dispositivo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    if (::geteuid() != 0) {
        // As an ordinary user: a device file that we may not touch.
        ASSERT_EQ(::chmod(percorso.constData(), 0), 0);
        const group *g = ::getgrgid(::getegid());
        ASSERT_NE(g, nullptr);
        QString errore;
        EXPECT_TRUE(ControllaPermesso(dispositivo, QString::fromLocal8Bit(g->gr_name), errore))
            << errore.toStdString();
        return;
    }

    // As root, which may open anything: the check runs in a copy of this
    // program under the user "nobody", on a device of group dialout.
    const group *dialout = ::getgrnam("dialout");
    const gid_t gid = dialout ? dialout->gr_gid : 20;
    const QByteArray nomeGruppo = dialout ? QByteArray(dialout->gr_name) : QByteArray::number(20);
    ASSERT_EQ(::chown(percorso.constData(), 0, gid), 0);
    ASSERT_EQ(::chmod(percorso.constData(), 0660), 0);

    ::setenv(kVariabileFiglio, percorso.constData(), 1);
    ::setenv("TAVOLUX_PERMESSI_GRUPPO", nomeGruppo.constData(), 1);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            ::execl("/proc/self/exe", "test_serial", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::unsetenv(kVariabileFiglio);
    ::unsetenv("TAVOLUX_PERMESSI_GRUPPO");
    ASSERT_GT(figlio, 0);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 0);
}
