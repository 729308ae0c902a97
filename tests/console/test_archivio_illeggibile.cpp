// A settings store that cannot be read or written, as start-up and the
// properties dialog meet it: one warning naming the file and the problem,
// the defaults, and a file left as it was unless "OK" replaces it.
#include "archivio.h"
#include "finti.h"
#include "frm_main.h"
#include "frm_properties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kCartella = QString::fromUtf8("al posto del file c'è una cartella");
const QString kBinario = QString::fromUtf8("il contenuto non è testo (dati binari)");
const QString kFormato = QString::fromUtf8("il contenuto non è nel formato di un file di impostazioni");
const QString kPermesso = QStringLiteral("permesso negato");
const QString kCiclo = QString::fromUtf8("è un collegamento simbolico che rimanda a se stesso");

QString AvvisoLettura(const QString &problema)
{
    return QString::fromUtf8("Impossibile leggere le impostazioni dal file \"%1\": %2.\n"
                             "La console parte con le impostazioni predefinite e lascia il file com'è.")
        .arg(PercorsoArchivio(), problema);
}

QString AvvisoScrittura(const QString &problema)
{
    return QStringLiteral("Impossibile salvare le impostazioni nel file \"%1\": %2.")
        .arg(PercorsoArchivio(), problema);
}

// Stored values that start-up would apply if it could read them.
const QByteArray kValori = "[Properties]\nSettings=1200,n,8,1\nCommPort=3\nHandshaking=2\n";

struct Caso {
    const char *nome;
    std::function<void(const QString &percorso)> prepara;
    QString problema;
};

void ScriviFile(const QString &percorso, const QByteArray &contenuto)
{
    QFile file(percorso);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contenuto);
}

const Caso kCasi[] = {
    {"cartella", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }, kCartella},
    {"dati binari",
     [](const QString &p) { ScriviFile(p, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) + kValori + "\xff\xfe\x01"); },
     kBinario},
    {"formato", [](const QString &p) { ScriviFile(p, "[Properties\nSettings=1200,n,8,1\nHandshaking=2\n"); },
     kFormato},
    {"collegamento circolare", [](const QString &p) { ASSERT_TRUE(QFile::link(p, p)); }, kCiclo},
};

// What stands at the store's path: the bytes of a file, or "<cartella>".
QByteArray Impronta(const QString &percorso)
{
    if (QFileInfo(percorso).isDir())
        return "<cartella>";
    QFile file(percorso);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<illeggibile>");
}

class ArchivioIlleggibile : public ::testing::TestWithParam<Caso> {
protected:
    void SetUp() override
    {
        Rimuovi();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(PercorsoArchivio()).absolutePath()));
        GetParam().prepara(PercorsoArchivio());
        prima = Impronta(PercorsoArchivio());
    }
    void TearDown() override { Rimuovi(); }

    static void Rimuovi()
    {
        const QString percorso = PercorsoArchivio();
        if (QFileInfo(percorso).isDir())
            QDir(percorso).removeRecursively();
        else
            QFile::remove(percorso);
    }

    PortaFinta porta;
    OperatoreFinto operatore;
    QByteArray prima;
};

// Start-up: one warning, then the decoder-id prompt with the port as it
// was; the file is the same once the window has closed.
TEST_P(ArchivioIlleggibile, AvvioAvvisaEProsegueConIPredefiniti)
{
    operatore.risposte = {QStringLiteral("1")};
    auto finestra = std::make_unique<frmMain>(porta, operatore);
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, AvvisoLettura(GetParam().problema));
    EXPECT_EQ(operatore.scatole[0].titolo, QString());
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_EQ(operatore.richieste.size(), 1u);  // the decoder id: start-up went on
    EXPECT_EQ(finestra->IdDecoder, QByteArray(1, '\x01'));
    EXPECT_EQ(porta.chiamate, QStringList{QStringLiteral("setInputLen(0)")});

    finestra.reset();
    EXPECT_EQ(Impronta(PercorsoArchivio()), prima);
}

// "OK" in the properties dialog: a folder or a link loop in the file's place
// cannot be written, the dialog says so and stays open; a file whose content
// could not be read is replaced by one that holds the chosen values.
TEST_P(ArchivioIlleggibile, OkScriveOAvvisaERestaAperto)
{
    frmProperties dialogo(porta, operatore, [](bool) {});
    dialogo.show();
    dialogo.cmdOK_Click();
    if (GetParam().problema == kCartella || GetParam().problema == kCiclo) {
        ASSERT_EQ(operatore.scatole.size(), 1u);
        EXPECT_EQ(operatore.scatole[0].testo, AvvisoScrittura(GetParam().problema));
        EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
        EXPECT_TRUE(dialogo.isVisible());
        EXPECT_EQ(Impronta(PercorsoArchivio()), prima);
        return;
    }
    EXPECT_TRUE(operatore.scatole.empty());
    EXPECT_FALSE(dialogo.isVisible());
    EXPECT_EQ(AvvisoArchivioIlleggibile(), QString());
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("Settings")), porta.impostazioni);
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), QStringLiteral("Handshaking")), u"0");
}

INSTANTIATE_TEST_SUITE_P(Casi, ArchivioIlleggibile, ::testing::ValuesIn(kCasi),
                         [](const auto &info) {
                             QString nome = QString::fromLatin1(info.param.nome);
                             return nome.replace(u' ', u'_').toStdString();
                         });

// A store file that the user may not read (mode 000).  Root reads anything,
// so as root the test runs again in a copy of this program as "nobody".
TEST(ArchivioSenzaPermessi, AvvioEOkAvvisano)
{
    if (::geteuid() == 0) {
        const pid_t figlio = ::fork();
        if (figlio == 0) {
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
                ::execl("/proc/self/exe", "test_console", "--gtest_filter=ArchivioSenzaPermessi.*",
                        static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(figlio, 0);
        int stato = 0;
        ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
        ASSERT_TRUE(WIFEXITED(stato));
        EXPECT_EQ(WEXITSTATUS(stato), 0);
        return;
    }

    const QString percorso = PercorsoArchivio();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(percorso).absolutePath()));
    ScriviFile(percorso, kValori);
    ASSERT_EQ(::chmod(QFile::encodeName(percorso).constData(), 0), 0);

    PortaFinta porta;
    OperatoreFinto operatore;
    operatore.risposte = {QStringLiteral("1")};
    auto finestra = std::make_unique<frmMain>(porta, operatore);
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo, AvvisoLettura(kPermesso));
    EXPECT_EQ(porta.chiamate, QStringList{QStringLiteral("setInputLen(0)")});

    frmProperties dialogo(porta, operatore, [](bool) {});
    dialogo.show();
    dialogo.cmdOK_Click();
    ASSERT_EQ(operatore.scatole.size(), 2u);
    EXPECT_EQ(operatore.scatole[1].testo, AvvisoScrittura(kPermesso));
    EXPECT_TRUE(dialogo.isVisible());

    finestra.reset();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(percorso).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0u);
    EXPECT_EQ(info.st_size, kValori.size());
    ::chmod(QFile::encodeName(percorso).constData(), 0600);
    QFile::remove(percorso);
}

}  // namespace
