// The message log "Tavolux_Log.txt", written in a temporary folder through
// the same calls as the tick: PassoRicezione, then ScriviLogMessaggio with
// the decoded line and the frame.

#include "aiuti.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LogMessaggi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cartella.isValid());
        ImpostaCartellaLog(cartella.path());
    }
    void TearDown() override { ImpostaCartellaLog({}); }

    // One tick as the console runs it.
    EsitoRicezione Tick(const QByteArray &chunk)
    {
        const EsitoRicezione e = PassoRicezione(stato, chunk, kAdesso);
        if (e.decodificato)
            ScriviLogMessaggio(e.rigaDecodificata, e.frame);
        return e;
    }

    QString PercorsoLog() const { return cartella.filePath(QStringLiteral("Tavolux_Log.txt")); }
    QByteArray Contenuto() const
    {
        QFile f(PercorsoLog());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir cartella;
    Ricezione stato;
};

const QByteArray kRecord131 =
    "25/04/2010 15:30:12.7 : Recv : SM=(0) Cmd=(131) Decod=(1) eseguito=(1) CS(133) CR=(13) "
    "LF=(10) CS=Ok 133\r\n"
    "0 131 1 1 0 0 0 133 13 10  - ll=10\r\n"
    " \r\n";

TEST_F(LogMessaggi, RecordDiTreRighe)
{
    ASSERT_TRUE(Tick(Byte({0, 131, 1, 1, 0, 0, 0, 133, 13, 10})).decodificato);
    EXPECT_EQ(Contenuto(), kRecord131);

    // The next record is appended after the first.
    ASSERT_TRUE(Tick(Frame({0, 134, 1})).decodificato);
    EXPECT_EQ(Contenuto(), kRecord131 +
                               "25/04/2010 15:30:12.7 : Recv : SM=(0) Cmd=(134) Decod=(1) CS(135) "
                               "CR=(13) LF=(10) CS=Ok 135\r\n"
                               "0 134 1 0 0 0 135 13 10  - ll=9\r\n"
                               " \r\n");
}

TEST_F(LogMessaggi, UnBytePerCarattere)
{
    // "Umidità" and "Sensibilità": the à is the one byte 0xE0.
    ASSERT_TRUE(Tick(Frame({0, 182, 1, 1, 7})).decodificato);
    const QByteArray log = Contenuto();
    EXPECT_TRUE(log.contains("SwitchSensibilit\xE0=(1) LivelloSensibilit\xE0=(7) "));
    EXPECT_FALSE(log.contains("\xC3\xA0"));

    // A version text with bytes >= 128 comes back as the same bytes.
    ASSERT_TRUE(Tick(Frame({0, 129, 1, 0xC8, 0xE9, 0xFF, 0x80, 0xA0, 0})).decodificato);
    EXPECT_TRUE(Contenuto().contains("Dati=(\xC8\xE9\xFF\x80\xA0) CS("));
}

// Dropped pieces (no layout, 13 10 alone) and kept ones (wrong length) add
// nothing; the first decoded frame creates the file with one record.
TEST_F(LogMessaggi, SoloFrameDecodificati)
{
    EXPECT_FALSE(Tick(Frame({0, 180, 1, 0})).decodificato);
    EXPECT_FALSE(Tick(Byte({13, 10})).decodificato);
    EXPECT_FALSE(Tick(Frame({0, 131, 1, 1, 0})).decodificato);
    EXPECT_FALSE(Tick({}).decodificato);
    EXPECT_FALSE(QFile::exists(PercorsoLog()));

    // A negative verdict is logged like any other line.
    const QByteArray sbagliato = Frame({0, 135, 1, 2}, 1);
    ASSERT_TRUE(Tick(sbagliato).decodificato);
    EXPECT_EQ(Contenuto(), "25/04/2010 15:30:12.7 : Recv : SM=(0) Cmd=(135) Decod=(1) Stato=(2) "
                           "CS(139) CR=(13) LF=(10) CS=Ko 138\r\n"
                           "0 135 1 2 0 0 0 139 13 10  - ll=10\r\n"
                           " \r\n");
}

// A log that cannot be written: nothing thrown, nothing written, and the
// frames after it still decode.
TEST_F(LogMessaggi, CartellaNonScrivibile)
{
    // A folder under a regular file cannot exist.
    QFile file(cartella.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString impossibile = cartella.filePath(QStringLiteral("file/sotto"));
    ImpostaCartellaLog(impossibile);
    EXPECT_NO_THROW(EXPECT_TRUE(Tick(Frame({0, 131, 1, 1})).decodificato));
    EXPECT_FALSE(QFile::exists(impossibile + QStringLiteral("/Tavolux_Log.txt")));

    // A folder named like the log file takes its place.
    ImpostaCartellaLog(cartella.path());
    ASSERT_TRUE(QDir(cartella.path()).mkdir(QStringLiteral("Tavolux_Log.txt")));
    EXPECT_NO_THROW(EXPECT_TRUE(Tick(Frame({0, 132, 1, 0})).decodificato));
    EXPECT_TRUE(QFileInfo(PercorsoLog()).isDir());
    EXPECT_TRUE(QDir(PercorsoLog()).isEmpty());
    EXPECT_TRUE(Tick(Frame({0, 134, 1})).decodificato);
}

// A symbolic link in the log's place is followed only when the user running
// the console owns it and it leads to a file: a link of somebody else's is
// not followed, and no file is created through a link that leads nowhere.
// Decoding goes on, without a word, in every case.
TEST_F(LogMessaggi, CollegamentoSeguitoSoloSeDellUtente)
{
    struct Caso {
        const char *nome;
        bool proprio;
        bool bersaglioEsiste;
        bool scritto;
    };
    const Caso casi[] = {
        {"proprio", true, true, true},
        {"altrui", false, true, false},
        {"proprio pendente", true, false, false},
        {"altrui pendente", false, false, false},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        if (!caso.proprio && ::geteuid() != 0)
            continue;  // only root can give a link to another user
        QTemporaryDir altrove;  // where the link leads, as /etc would be
        const QString bersaglio = altrove.filePath(QStringLiteral("bersaglio"));
        if (caso.bersaglioEsiste) {
            QFile file(bersaglio);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("originale\n");
        }
        QFile::remove(PercorsoLog());
        const QByteArray collegamento = QFile::encodeName(PercorsoLog());
        ASSERT_EQ(::symlink(QFile::encodeName(bersaglio).constData(), collegamento.constData()), 0);
        if (!caso.proprio)
            ASSERT_EQ(::lchown(collegamento.constData(), 65534, 65534), 0);

        EXPECT_TRUE(Tick(Byte({0, 131, 1, 1, 0, 0, 0, 133, 13, 10})).decodificato);
        if (caso.scritto)
            EXPECT_EQ(Contenuto(), "originale\n" + kRecord131);
        QFile file(bersaglio);
        if (!caso.scritto && caso.bersaglioEsiste)
            EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == "originale\n");
        if (!caso.bersaglioEsiste)
            EXPECT_FALSE(QFileInfo::exists(bersaglio));
        EXPECT_TRUE(QFileInfo(PercorsoLog()).isSymLink());
    }
}

// A log file that is also another file's name (a hard link) is left alone.
TEST_F(LogMessaggi, FileConUnAltroNomeNonScritto)
{
    const QString altro = cartella.filePath(QStringLiteral("altro"));
    {
        QFile file(altro);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("originale\n");
    }
    ASSERT_EQ(::link(QFile::encodeName(altro).constData(), QFile::encodeName(PercorsoLog()).constData()), 0);
    EXPECT_TRUE(Tick(Byte({0, 131, 1, 1, 0, 0, 0, 133, 13, 10})).decodificato);
    EXPECT_EQ(Contenuto(), "originale\n");
}

// Where the log goes without a folder set: the program's own folder when the
// user may write there (root may write the build tree), else the per-user
// data folder, made when missing.  An ordinary user may not write the build
// tree, which is root's: as root the test runs again in a copy of this
// program as "nobody".
TEST(CartellaDelLog, ProgrammaOppureCartellaDellUtente)
{
    const char *const kFiglio = "TAVOLUX_LOG_FIGLIO";
    int argc = 1;
    char nome[] = "test_reception";
    char *argv[] = {nome, nullptr};
    if (::geteuid() == 0) {
        {
            QCoreApplication app(argc, argv);
            EXPECT_EQ(CartellaLog(), QCoreApplication::applicationDirPath());
            EXPECT_EQ(PercorsoLog(), QCoreApplication::applicationDirPath() + QStringLiteral("/Tavolux_Log.txt"));
        }
        QTemporaryDir dati;
        ASSERT_EQ(::chmod(QFile::encodeName(dati.path()).constData(), 0777), 0);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(dati.path()).constData(), 1);
        ::setenv(kFiglio, "1", 1);
        const pid_t figlio = ::fork();
        if (figlio == 0) {
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
                ::execl("/proc/self/exe", "test_reception",
                        "--gtest_filter=CartellaDelLog.ProgrammaOppureCartellaDellUtente",
                        static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::unsetenv(kFiglio);
        ::unsetenv("XDG_DATA_HOME");
        ASSERT_GT(figlio, 0);
        int stato = 0;
        ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
        ASSERT_TRUE(WIFEXITED(stato));
        EXPECT_EQ(WEXITSTATUS(stato), 0);
        EXPECT_TRUE(QFileInfo::exists(dati.filePath(QStringLiteral("Tavolux Race/Tavolux_Log.txt"))));
        return;
    }

    QTemporaryDir propria;  // a data folder of the test's own when run by hand
    if (!::getenv(kFiglio))
        ::setenv("XDG_DATA_HOME", QFile::encodeName(propria.path()).constData(), 1);
    QCoreApplication app(argc, argv);
    if (::access(QFile::encodeName(QCoreApplication::applicationDirPath()).constData(), W_OK) == 0)
        GTEST_SKIP() << "this user may write the program's folder";
    const QString atteso = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavolux Race");
    EXPECT_EQ(CartellaLog(), atteso);
    EXPECT_EQ(PercorsoLog(), atteso + QStringLiteral("/Tavolux_Log.txt"));
    ScriviLogMessaggio(QStringLiteral("riga"), Byte({0, 134, 1, 0, 0, 0, 135, 13, 10}));
    QFile file(PercorsoLog());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "riga\r\n0 134 1 0 0 0 135 13 10  - ll=9\r\n \r\n");
}

}  // namespace
