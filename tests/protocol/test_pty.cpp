// Requests sent through the real port component on a pseudo-terminal: the
// test reads the far end of the line.

#include "MSComm.h"
#include "archivio.h"
#include "catalogo.h"
#include "codec.h"

#include "finta_finestra.h"

#include <QLocale>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <thread>

namespace {
// The master side of a pseudo-terminal; the port opens its slave.
class Pty {
public:
    Pty()
    {
        // The master is opened non-blocking, so `read` in `leggi` returns at once when nothing has
        // arrived instead of hanging the test.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // If any of the three calls fails, `slave_` stays empty, which the test checks before
        // using the path.
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    ~Pty()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    // Copying is deleted so the master descriptor is closed exactly once, by one destructor.
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    const QString &slave() const { return slave_; }

    // What arrives within `ms` milliseconds, stopping early at `n` bytes.
    QByteArray leggi(qsizetype n, int ms) const
    {
        QByteArray letti;
        const auto fine = Orologio::now() + std::chrono::milliseconds(ms);
        char blocco[256];
        // The loop ends at the deadline or once `n` bytes are in; one read can take up to 256
        // bytes, so the result may be longer than `n`.
        while (letti.size() < n && Orologio::now() < fine) {
            // With no data a non-blocking read returns -1 (or 0), and the loop sleeps 2 ms before
            // polling again.
            const ssize_t r = ::read(master_, blocco, sizeof blocco);
            if (r > 0)
                letti.append(blocco, r);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return letti;
    }

private:
    // -1 marks a master that never opened; the destructor closes only a valid descriptor.
    int master_ = -1;
    QString slave_;
};

QByteArray Frame(const QByteArray &testaDati)
{
    // `CompletaFrame` works on this copy through its reference, and the completed copy is what is
    // returned.
    QByteArray f = testaDati;
    CompletaFrame(f);
    return f;
}
}  // namespace

TEST(SullaLinea, ByteDeiComandi)
{
    // The C locale is set before any request is built and restored at the end of the test.
    QLocale::setDefault(QLocale::c());
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    // The setting for Com7 must name the slave path before the port is opened as number 7.
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com7"), pty.slave());

    MSComm porta;
    ASSERT_TRUE(porta.setCommPort(7));
    ASSERT_TRUE(porta.setSettings(QStringLiteral("9600,n,8,1")));
    ASSERT_TRUE(porta.setPortOpen(true)) << porta.Errore().toStdString();

    FintaFinestra f;
    f.portaVera = &porta;

    struct Caso {
        const char *nome;
        int indice;
        std::vector<const char *> risposte;
        QHash<QString, QString> campi;
        QByteArray atteso;
    };
    // `zeri` keeps the window's starting fields, and every case sets `f.campi` anew from it or
    // from a variant.
    const QHash<QString, QString> zeri = f.campi;
    QHash<QString, QString> assoluto = zeri;
    assoluto[QStringLiteral("SetUpH_4byte")] = QStringLiteral("1500");
    QHash<QString, QString> singoli = zeri;
    singoli[QStringLiteral("SetUpH_1byte_04")] = QStringLiteral("1");
    singoli[QStringLiteral("SetUpH_1byte_03")] = QStringLiteral("2");
    singoli[QStringLiteral("SetUpH_1byte_02")] = QStringLiteral("3");
    singoli[QStringLiteral("SetUpH_1byte_01")] = QStringLiteral("4");
    const Caso casi[] = {
        {"01", 1, {}, zeri, Hex("000101000000020d0a")},
        {"04 predefiniti", 4, {"1500", "200", "200"}, zeri, Hex("00040105dc00c800c8000002760d0a")},
        {"06 a 7", 6, {"7"}, zeri, Hex("000601070000000e0d0a")},
        {"01 al decoder 7", 1, {}, zeri, Hex("000107000000080d0a")},
        {"10", 10, {"5", "2", "1"}, zeri, Frame(Hex("000a0700000005000201"))},
        {"14", 14, {"70000"}, zeri, Frame(Hex("000e071170"))},
        {"53", 53, {"", "3"}, zeri, Frame(Hex("00350703"))},
        {"98 assoluto", 98, {}, assoluto, Frame(Hex("006207000005dc"))},
        {"98 singoli byte", 98, {}, singoli, Frame(Hex("00620701020304"))},
        {"42", 42, {}, zeri, Hex("002a07000000310d0a")},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        // A case's queued answers are added before its click.
        for (const char *r : caso.risposte)
            f.operatore.risposte.push_back(QString::fromUtf8(r));
        f.campi = caso.campi;
        Comando_Click(f, caso.indice);
        // Each case waits up to 3 s for its bytes; stray bytes would spoil the next case's read or
        // the check below.
        EXPECT_EQ(pty.leggi(caso.atteso.size(), 3000), caso.atteso);
    }
    EXPECT_EQ(pty.leggi(1, 200), QByteArray());  // nothing more on the line
    // Across all cases only one message reaches the operator.
    EXPECT_EQ(f.operatore.messaggi.size(), 1u);   // the box of index 42 only
    porta.setPortOpen(false);
    QLocale::setDefault(QLocale::system());
}
