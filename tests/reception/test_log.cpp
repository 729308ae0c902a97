// The message log "Tavolux_Log.txt", written in a temporary folder through
// the same calls as the tick: PassoRicezione, then ScriviLogMessaggio with
// the decoded line and the frame.

#include "aiuti.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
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

// Where the log goes without a folder set: beside the program in a build
// tree (its folder holds the mark), else in the data folder of whoever runs
// it, root included, made when missing.  The program folders are made by
// the test, with or without the mark.
struct CasoCartella {
    const char *nome;
    bool segno;        // the build tree's mark beside the program
    bool nelProgramma; // the log goes beside the program
};

void PrintTo(const CasoCartella &c, std::ostream *os) { *os << c.nome; }

const CasoCartella kCartelle[] = {
    {"AlberoDiBuild", true, true},
    {"Installato", false, false},
};

class CartellaDelLog : public ::testing::TestWithParam<CasoCartella> {};

TEST_P(CartellaDelLog, ProgrammaSoloNellAlberoDiBuild)
{
    const CasoCartella &caso = GetParam();
    QTemporaryDir programma, dati;
    ::setenv("XDG_DATA_HOME", QFile::encodeName(dati.path()).constData(), 1);
    const auto ripristina = qScopeGuard([] { ::unsetenv("XDG_DATA_HOME"); });
    if (caso.segno) {
        QFile segno(QDir(programma.path()).filePath(QString::fromLatin1(kSegnoAlberoDiBuild)));
        ASSERT_TRUE(segno.open(QIODevice::WriteOnly));
    }
    const QString atteso = caso.nelProgramma ? programma.path() : dati.filePath(QStringLiteral("Tavolux Race"));
    EXPECT_EQ(CartellaLogDelProgramma(programma.path()), atteso);
}

INSTANTIATE_TEST_SUITE_P(Cartelle, CartellaDelLog, ::testing::ValuesIn(kCartelle),
                         [](const auto &info) { return std::string(info.param.nome); });

// This test program, like an installed console, has no mark beside it: its
// records go into the data folder, made by the first one.
TEST(CartellaDelLogPredefinita, ProgrammaSenzaSegnoScriveNeiDatiDellUtente)
{
    QTemporaryDir dati;
    ::setenv("XDG_DATA_HOME", QFile::encodeName(dati.path()).constData(), 1);
    const auto ripristina = qScopeGuard([] { ::unsetenv("XDG_DATA_HOME"); });
    int argc = 1;
    char nome[] = "test_reception";
    char *argv[] = {nome, nullptr};
    QCoreApplication app(argc, argv);
    const QString atteso = dati.filePath(QStringLiteral("Tavolux Race"));
    EXPECT_EQ(CartellaLog(), atteso);
    EXPECT_EQ(PercorsoLog(), atteso + QStringLiteral("/Tavolux_Log.txt"));
    ScriviLogMessaggio(QStringLiteral("riga"), Byte({0, 134, 1, 0, 0, 0, 135, 13, 10}));
    QFile file(PercorsoLog());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "riga\r\n0 134 1 0 0 0 135 13 10  - ll=9\r\n \r\n");
    EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Tavolux_Log.txt")));
}

}  // namespace
