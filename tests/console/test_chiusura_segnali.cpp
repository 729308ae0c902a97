// SIGTERM sent to the console while frames wait between two ticks, on the
// real serial-port component with a pseudo-terminal as the line: the window
// closes as the operator closes it, every whole frame that had arrived is
// decoded and logged (a frame cut short is not), and once the program's
// objects are gone, as at the end of main, the port's lock file is gone.
#include "../serial/pty.h"
#include "MSComm.h"
#include "archivio.h"
#include "chiusura_segnali.h"
#include "finti.h"
#include "frm_main.h"
#include "log.h"
#include "riga_comando.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Reply 129 (firmware version) carrying two letters, with its checksum.
QByteArray Risposta(int n)
{
    QByteArray frame("\x00\x81\x01", 3);
    frame += char('A' + n % 26);
    frame += char('a' + n / 26 % 26);
    quint32 somma = 0;
    for (const char c : frame)
        somma += static_cast<unsigned char>(c);
    for (int spostamento = 24; spostamento >= 0; spostamento -= 8)
        frame += char(somma >> spostamento & 0xFF);
    return frame + "\r\n";
}

// The log's second line of a frame's record: its byte values and length.
QByteArray RigaByte(const QByteArray &frame)
{
    QByteArray riga;
    for (const char c : frame)
        riga += QByteArray::number(static_cast<unsigned char>(c)) + ' ';
    return riga + " - ll=" + QByteArray::number(frame.size());
}

// The lock files that the serial-port component may have made for `dispositivo`
// (the folders it tries, the device's name after /dev/ with '_' for '/').
QStringList FileDiBlocco(const QString &dispositivo)
{
    QString nome = dispositivo;
    if (nome.startsWith(QStringLiteral("/dev/")))
        nome.remove(0, 5);
    nome = QStringLiteral("LCK..") + nome.replace(u'/', u'_');
    QStringList trovati;
    for (const char *cartella : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                                 "/var/lock/lockdev", "/run/lock"}) {
        const QString percorso = QDir(QString::fromLatin1(cartella)).filePath(nome);
        if (QFile::exists(percorso))
            trovati << QFileInfo(percorso).canonicalFilePath();
    }
    trovati.removeDuplicates();  // /var/lock is /run/lock on Debian
    return trovati;
}

struct CasoSegnale {
    const char *nome;
    int segnale;
    bool conScatola;  // the about box open when the signal comes
};

void PrintTo(const CasoSegnale &c, std::ostream *os) { *os << c.nome; }

const CasoSegnale kCasi[] = {
    {"SigtermTraDueTick", SIGTERM, false},
    {"SigtermConScatolaAperta", SIGTERM, true},
    {"SigintTraDueTick", SIGINT, false},
    {"SighupTraDueTick", SIGHUP, false},
};

class ChiusuraSegnali : public ::testing::TestWithParam<CasoSegnale> {
protected:
    void SetUp() override
    {
        auto archivio = ArchivioDiProva();
        archivio.clear();
        archivio.sync();
        ASSERT_FALSE(pty.slave.isEmpty());
        ASSERT_TRUE(cartella.isValid());
        // Port 1 is the pseudo-terminal, never a real device.
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), pty.slave);
        ImpostaCartellaLog(cartella.path());
        operatore.risposte = {QStringLiteral("1")};
    }
    void TearDown() override { ImpostaCartellaLog(QString()); }

    Pty pty;
    QTemporaryDir cartella;
    OperatoreFinto operatore;
};

TEST_P(ChiusuraSegnali, FrameInteriRegistratiENessunBlocco)
{
    const CasoSegnale &caso = GetParam();
    constexpr int kFrame = 60;
    QByteArray arrivati;
    for (int n = 0; n < kFrame; ++n)
        arrivati += Risposta(n);
    const QByteArray troncato = Risposta(kFrame).left(6);
    {
        // As main builds the program.
        auto porta = std::make_unique<MSComm>();
        Console console = AvviaConsole(*porta, operatore, OpzioniAvvio{});
        frmMain *finestra = console.finestra.get();
        ChiusuraSuSegnale chiusura(*finestra);
        ASSERT_TRUE(chiusura.Attiva());
        finestra->show();
        // No tick between the frames' arrival and the signal.
        finestra->Timer1->stop();

        finestra->mnuOpen->trigger();
        ASSERT_TRUE(porta->PortOpen()) << porta->Errore().toStdString();
        ASSERT_EQ(FileDiBlocco(pty.slave).size(), 1) << "no lock file while the port is open";
        ASSERT_TRUE(pty.scrivi(arrivati + troncato));
        ASSERT_TRUE(Attendi([&] { return porta->InBufferCount() >= arrivati.size() + troncato.size(); }));

        if (caso.conScatola) {
            // The box's own event loop takes the signal.
            QTimer::singleShot(0, [&] { ::kill(::getpid(), caso.segnale); });
            finestra->mnuAbout->trigger();
        } else {
            ::kill(::getpid(), caso.segnale);
        }
        ASSERT_TRUE(Attendi([&] {
            QApplication::processEvents();
            return !finestra->isVisible();
        })) << "the window did not close";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(operatore.scatole.empty());
    }
    EXPECT_EQ(FileDiBlocco(pty.slave), QStringList());

    QFile log(cartella.filePath(QStringLiteral("Tavolux_Log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> righe = log.readAll().split('\n');
    ASSERT_EQ(righe.size(), 3 * kFrame + 1);  // the last line break ends the file
    for (int n = 0; n < kFrame; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(righe[3 * n].contains("Cmd=(129)")) << righe[3 * n].toStdString();
        EXPECT_EQ(righe[3 * n + 1], RigaByte(Risposta(n)) + '\r');
        EXPECT_EQ(righe[3 * n + 2], " \r");
    }
}

INSTANTIATE_TEST_SUITE_P(Segnali, ChiusuraSegnali, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
