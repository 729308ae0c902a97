/*
 * Checks the settings store that QSettings keeps in the user's native format under
 * kNomeApplicazione. The tests cover where its file lies, a named pipe in that place giving a
 * warning, defaults and a write error instead of a wait, values that are written and read back,
 * and a value typed by hand into the file. The fixture removes the two sections the tests write,
 * so each test starts without them. FileArchivio gives the path QSettings itself would use, which
 * is compared with PercorsoArchivio and opened directly to read or append.
 */
#include "archivio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString FileArchivio()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                     kNomeApplicazione)
        .fileName();
}

// Starts from a store without the sections that the tests write.
class Archivio : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings archivio(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                           kNomeApplicazione);
        archivio.remove(QStringLiteral("ProvaScrive"));
        archivio.remove(QStringLiteral("AMano"));
    }
};

} // namespace

TEST_F(Archivio, NelFileDellUtente)
{
    // The expected path is built from XDG_CONFIG_HOME, the folder QSettings uses for user files
    // here.
    const QString atteso = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                               .filePath(QStringLiteral("Tavolux Race/Tavolux Race.conf"));
    EXPECT_EQ(FileArchivio(), atteso);
    EXPECT_EQ(PercorsoArchivio(), atteso);
}

// A named pipe in the file's place is not opened (reading it would wait for
// a writer for ever): the store reads as empty and cannot be written.
TEST_F(Archivio, TuboAlPostoDelFile)
{
    const QString percorso = PercorsoArchivio();
    const QString salvato = percorso + QStringLiteral(".salvato");
    QFile::remove(salvato);
    // The real file must exist to be moved aside. The guard puts it back even when an assertion
    // ends the test early.
    ASSERT_TRUE(QFile::rename(percorso, salvato));
    ASSERT_EQ(::mkfifo(QFile::encodeName(percorso).constData(), 0600), 0);
    const auto ripristina = qScopeGuard([&] {
        QFile::remove(percorso);
        QFile::rename(salvato, percorso);
    });

    // The same reason appears in both the read warning and the write error.
    const QString problema = QString::fromUtf8("non è un file normale");
    EXPECT_EQ(AvvisoArchivioIlleggibile(),
              QString::fromUtf8("Impossibile leggere le impostazioni dal file \"%1\": %2.\n"
                                "La console parte con le impostazioni predefinite e lascia il file com'è.")
                  .arg(percorso, problema));
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), QStringLiteral("x")), u"x");
    EXPECT_FALSE(EsisteImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1")));
    EXPECT_EQ(ScriviImpostazione(QStringLiteral("Properties"), QStringLiteral("Echo"), QStringLiteral("True")),
              QStringLiteral("Impossibile salvare le impostazioni nel file \"%1\": %2.").arg(percorso, problema));
    // The pipe is still in place; the failed write did not replace it with a regular file.
    EXPECT_FALSE(QFileInfo(percorso).isFile());
}

TEST_F(Archivio, ScriveERilegge)
{
    const QString sezione = QStringLiteral("ProvaScrive");
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("Settings"), QStringLiteral("x")), u"x");
    // With no default given, an absent key reads as a null string, not an empty one.
    EXPECT_TRUE(LeggiImpostazione(sezione, QStringLiteral("CommPort")).isNull());

    ScriviImpostazione(sezione, QStringLiteral("Settings"), QStringLiteral("9600,n,8,1"));
    ScriviImpostazione(sezione, QStringLiteral("CommPort"), QStringLiteral("3"));
    ScriviImpostazione(sezione, QStringLiteral("Vuota"), QString());
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("Settings"), QStringLiteral("x")),
              u"9600,n,8,1");
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("CommPort")), u"3");
    // An empty value is stored and reads back as empty, not as the default.
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("Vuota"), QStringLiteral("x")), u"");
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("Assente"), QStringLiteral("x")), u"x");

    ScriviImpostazione(sezione, QStringLiteral("CommPort"), QStringLiteral("12"));
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("CommPort")), u"12");

    // An empty value is stored all the same; a removed one is gone.
    EXPECT_TRUE(EsisteImpostazione(sezione, QStringLiteral("Vuota")));
    CancellaImpostazione(sezione, QStringLiteral("Vuota"));
    EXPECT_FALSE(EsisteImpostazione(sezione, QStringLiteral("Vuota")));
    EXPECT_EQ(LeggiImpostazione(sezione, QStringLiteral("Vuota"), QStringLiteral("x")), u"x");

    QFile file(FileArchivio());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The section header shows that the writes are already in the file.
    EXPECT_TRUE(file.readAll().contains("[ProvaScrive]"));
}

// A value typed by hand without quotes comes back as a list from the file
// format; it reads back joined with commas.
TEST_F(Archivio, ValoreScrittoAMano)
{
    ScriviImpostazione(QStringLiteral("Properties"), QStringLiteral("Echo"), QStringLiteral("false"));
    QFile file(FileArchivio());
    ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Text));
    file.write("\n[AMano]\nSettings=9600,n,8,1\nHandshaking=2\n");
    file.close();

    EXPECT_EQ(LeggiImpostazione(QStringLiteral("AMano"), QStringLiteral("Settings")), u"9600,n,8,1");
    // A value without commas comes back as it was typed.
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("AMano"), QStringLiteral("Handshaking")), u"2");
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("Echo")), u"false");
}
