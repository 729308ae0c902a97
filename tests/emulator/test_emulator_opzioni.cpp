// decoder-emulator's options: what it refuses and how, its TCP listening
// and the symbolic link of its line.

#include "emulatore_prova.h"

// Each of these must stop the emulator before it prints its line on standard output, the line the
// Emulatore constructor reads as the path.
TEST(Emulatore, OpzioniSbagliateFermanoLAvvio)
{
    for (const QStringList &argomenti : {QStringList{QStringLiteral("--id"), QStringLiteral("0")},
                                         QStringList{QStringLiteral("--mix"), QStringLiteral("20:1,22:1")},
                                         QStringList{QStringLiteral("--noise"), QStringLiteral("1.5")},
                                         QStringList{QStringLiteral("--gaps"), QStringLiteral("-0.1")},
                                         QStringList{QStringLiteral("--fault"), QStringLiteral("2:nonsense")},
                                         QStringList{QStringLiteral("--fault"), QStringLiteral("42:missing")},
                                         QStringList{QStringLiteral("--fault"), QStringLiteral("passings:missing")},
                                         QStringList{QStringLiteral("--fault"), QStringLiteral("10:slow=abc")},
                                         QStringList{QStringLiteral("--device"), QStringLiteral("/nonexistent/tty")}}) {
        SCOPED_TRACE(argomenti.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(EMULATORE_BINARIO), argomenti);
        // The emulator must exit by itself within 3 seconds; it is never asked to quit here.
        ASSERT_TRUE(p.waitForFinished(3000));
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

namespace {

// A TCP connection to the emulator's tcp://127.0.0.1:PORT; -1 on failure.
int Connetti(const QString &indirizzo)
{
    const int porta = indirizzo.section(QLatin1Char(':'), -1).toInt();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<quint16>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed here, so the caller only has to check for -1.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives on `fd` within `ms`, up to its end or to a CR LF that ends
// what came; `chiusa` tells the end.
QByteArray LeggiTcp(int fd, int ms, bool *chiusa = nullptr)
{
    QByteArray dati;
    const auto fine = Orologio::now() + std::chrono::milliseconds(ms);
    while (Orologio::now() < fine) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 20 ms slices so the deadline is checked between them.
        if (::poll(&p, 1, 20) != 1)
            continue;
        char blocco[512];
        const ssize_t letti = ::read(fd, blocco, sizeof blocco);
        // A read of 0 or an error means the peer closed; reading stops there.
        if (letti <= 0) {
            if (chiusa)
                *chiusa = true;
            break;
        }
        dati.append(blocco, static_cast<int>(letti));
        // Stops as soon as the data so far ends with CR LF, so one reply is usually read at a
        // time.
        if (dati.endsWith("\r\n"))
            break;
    }
    return dati;
}

}  // namespace

// --listen: the line on a TCP port, one connection at a time, raw bytes.
TEST(Emulatore, AscoltaSuTcpUnaConnessioneAllaVolta)
{
    Emulatore e({QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(e.Percorso().startsWith(QStringLiteral("tcp://127.0.0.1:"))) << e.Percorso().toStdString();

    const int primo = Connetti(e.Percorso());
    ASSERT_GE(primo, 0);
    const QByteArray versione = Richiesta(1, 1);
    ASSERT_EQ(::write(primo, versione.constData(), versione.size()), versione.size());
    QByteArray risposta = LeggiTcp(primo, 1000);
    ASSERT_GE(risposta.size(), 2);
    EXPECT_EQ(U8(risposta[1]), 129);

    // A second client is turned away while the first stays.
    const int secondo = Connetti(e.Percorso());
    ASSERT_GE(secondo, 0);
    bool chiusa = false;
    // The connection is accepted at first, then closed with no bytes sent: empty data with chiusa
    // set.
    EXPECT_TRUE(LeggiTcp(secondo, 2000, &chiusa).isEmpty());
    EXPECT_TRUE(chiusa);
    ::close(secondo);
    const QByteArray memoria = Richiesta(2, 1);
    ASSERT_EQ(::write(primo, memoria.constData(), memoria.size()), memoria.size());
    risposta = LeggiTcp(primo, 1000);
    ASSERT_GE(risposta.size(), 2);
    EXPECT_EQ(U8(risposta[1]), 130);

    // Once the first has gone, the next one is served.
    ::close(primo);
    // Gives the emulator time to notice the close before the third client connects.
    QThread::msleep(200);
    const int terzo = Connetti(e.Percorso());
    ASSERT_GE(terzo, 0);
    ASSERT_EQ(::write(terzo, versione.constData(), versione.size()), versione.size());
    risposta = LeggiTcp(terzo, 1000);
    ::close(terzo);
    ASSERT_GE(risposta.size(), 2);
    EXPECT_EQ(U8(risposta[1]), 129);

    QFile log(e.FileLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only the second client was refused, so the message must appear exactly once.
    EXPECT_EQ(log.readAll().count("refused: the line is in use"), 1);
}

// Every refused option: exit code 2, nothing on standard output, and a
// message that names the option and what it takes.
TEST(Emulatore, OpzioniRifiutateConIlLoroMessaggio)
{
    // 1e-9 is below the 0.001 minimum, so it fails like nan, inf, -1 and 1001.
    const QString rate = QStringLiteral("--rate takes 0 or a number of passings per second from 0.001 to 1000");
    const QString probabilita = QStringLiteral("takes a probability from 0 to 1");
    const QString ascolto =
        QStringLiteral("--listen takes HOST:PORT with a numeric address and a port from 0 to 65535");
    struct Caso {
        const char *nome;
        QStringList argomenti;
        QString messaggio;
    };
    const Caso casi[] = {
        {"rate minuscola", {QStringLiteral("--rate"), QStringLiteral("1e-9")}, rate},
        {"rate nan", {QStringLiteral("--rate"), QStringLiteral("nan")}, rate},
        {"rate inf", {QStringLiteral("--rate"), QStringLiteral("inf")}, rate},
        {"rate negativa", {QStringLiteral("--rate"), QStringLiteral("-1")}, rate},
        {"rate troppo alta", {QStringLiteral("--rate"), QStringLiteral("1001")}, rate},
        {"noise nan", {QStringLiteral("--noise"), QStringLiteral("nan")}, QStringLiteral("--noise ") + probabilita},
        {"split -nan", {QStringLiteral("--split"), QStringLiteral("-nan")}, QStringLiteral("--split ") + probabilita},
        {"burst inf", {QStringLiteral("--burst"), QStringLiteral("inf")}, QStringLiteral("--burst ") + probabilita},
        {"id 0", {QStringLiteral("--id"), QStringLiteral("0")}, QStringLiteral("--id takes a decoder id from 1 to 250")},
        {"listen per nome", {QStringLiteral("--listen"), QStringLiteral("decoder:4001")}, ascolto},
        {"listen porta 70000", {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")}, ascolto},
        {"listen con device",
         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--device"), QStringLiteral("/dev/null")},
         QStringLiteral("--listen serves the emulator's own pseudo-terminal: it does not go with --device")},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        QProcess p;
        p.start(QStringLiteral(EMULATORE_BINARIO), caso.argomenti);
        ASSERT_TRUE(p.waitForFinished(3000));
        // A normal exit with code 2, not a crash.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        // The message must be exactly the program name prefix, the text and one newline.
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
                  QStringLiteral("decoder-emulator: ") + caso.messaggio + u'\n');
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

// With standard error on a pipe that nobody reads, a refused option still
// ends with exit code 2 rather than with SIGPIPE.
TEST(Emulatore, OpzioneRifiutataConLErroreSuUnTuboChiuso)
{
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    ::close(tubo[0]);
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        ::dup2(tubo[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::execl(EMULATORE_BINARIO, "decoder-emulator", "--id", "0", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(tubo[1]);
    ASSERT_GT(figlio, 0);
    int stato = 0;
    ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
    // WTERMSIG names the signal when the child was killed by one.
    EXPECT_FALSE(WIFSIGNALED(stato)) << "signal " << WTERMSIG(stato);
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 2);
}

// --link replaces a link that an earlier run left (one to a pseudo-terminal)
// and refuses any other, which stays as it was.
TEST(Emulatore, CollegamentoSostituitoSoloSeDellEmulatore)
{
    QTemporaryDir dir;
    const QString collegamento = dir.filePath(QStringLiteral("decoder"));
    // A link to an ordinary file is one the emulator did not make.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), collegamento));
    QProcess p;
    p.start(QStringLiteral(EMULATORE_BINARIO), {QStringLiteral("--link"), collegamento,
                                                QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForFinished(3000));
    // Exit code 1 here, not the 2 of a bad option, and the message names both the link and its
    // target.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()),
              QStringLiteral("decoder-emulator: %1 is a symbolic link to /etc/hostname, which the emulator "
                             "did not make; remove it or choose another --link path\n")
                  .arg(collegamento));
    EXPECT_EQ(QFileInfo(collegamento).symLinkTarget(), QStringLiteral("/etc/hostname"));

    ASSERT_TRUE(QFile::remove(collegamento));
    // A path under /dev/pts is taken as one an earlier run left, even though nothing exists there.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/999"), collegamento));
    Emulatore e({QStringLiteral("--link"), collegamento, QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(e.Pronto());
    // The link now points to the new run's own pseudo-terminal.
    EXPECT_EQ(QFileInfo(collegamento).symLinkTarget(), e.Percorso());
}

int main(int argc, char **argv)
{
    // Created first and kept for every test; InitGoogleTest then removes its own flags from argc
    // and argv.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
