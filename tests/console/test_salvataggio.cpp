// Saving the acceptance report cannot hang or lie: a FIFO or a link into
// another user's file is refused before anything is opened, a full file
// system or a folder the user may not write leaves no file behind and says
// why in Italian, and a save that works writes both files whole.  Each save
// runs in a process of its own (aiuto/prova_salvataggio.cpp): a save that
// hangs then fails its test instead of the whole program, and the process
// can run on a small file system mounted for it alone (unshare) or as
// another user (setpriv).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kAltroUtente = 65534;  // nobody

enum class Destinazione {
    Nuova,
    Esistente,                // older reports under the same names
    Fifo,                     // the HTML's name is a FIFO
    FifoPdf,                  // the PDF's name is a FIFO
    CollegamentoAltroUtente,  // the HTML's name is a link to another user's file
    CollegamentoProprio,      // a link of ours to a file of ours elsewhere
    DiscoPieno,               // a file system of 48 kB
    DiscoPienoPiccolo,        // a file system of one page, the HTML fits
    CartellaNonScrivibile,
};

struct CasoSalvataggio {
    const char *nome;
    Destinazione destinazione;
    int kb;              // size of the report's HTML
    const char *esito;   // "OK", or a part of the reason given
    QStringList cartella;  // the folder's entries afterwards, "name kind"
};

void PrintTo(const CasoSalvataggio &c, std::ostream *os) { *os << c.nome; }

const QString kHtml = QStringLiteral("r.html file");
const QString kPdf = QStringLiteral("r.pdf file");

const CasoSalvataggio kCasi[] = {
    {"NuoviFile", Destinazione::Nuova, 2, "OK", {kHtml, kPdf}},
    {"SostituisceIVecchi", Destinazione::Esistente, 2, "OK", {kHtml, kPdf}},
    {"Fifo", Destinazione::Fifo, 2, "r.html non è un file regolare: è una FIFO (pipe con nome)", {"r.html fifo"}},
    {"FifoAlPostoDelPdf", Destinazione::FifoPdf, 2, "r.pdf non è un file regolare: è una FIFO", {"r.pdf fifo"}},
    {"CollegamentoAlFileDiUnAltro", Destinazione::CollegamentoAltroUtente, 2,
     "r.html è un collegamento simbolico al file di un altro utente", {"r.html link"}},
    {"CollegamentoProprioSeguito", Destinazione::CollegamentoProprio, 2, "OK", {"r.html link", kPdf}},
    {"DiscoPieno", Destinazione::DiscoPieno, 40, "r.pdf: il disco è pieno", {}},
    {"DiscoPienoReportPiccolo", Destinazione::DiscoPienoPiccolo, 1, "r.pdf: il disco è pieno", {}},
    {"CartellaNonScrivibile", Destinazione::CartellaNonScrivibile, 2, "permesso negato", {}},
};

class SalvataggioReport : public ::testing::TestWithParam<CasoSalvataggio> {
protected:
    QTemporaryDir radice;
    QString cartella = radice.filePath(QStringLiteral("report"));
    QString altrove = radice.filePath(QStringLiteral("altrove"));
    QString html = QDir(cartella).filePath(QStringLiteral("r.html"));
    QString pdf = QDir(cartella).filePath(QStringLiteral("r.pdf"));

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(cartella));
        ASSERT_TRUE(QDir().mkpath(altrove));
    }

    static void Scrivi(const QString &percorso, const QByteArray &dati)
    {
        QFile file(percorso);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dati);
    }

    static QByteArray Leggi(const QString &percorso)
    {
        QFile file(percorso);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_P(SalvataggioReport, SalvaTuttoONienteEDiceDoveOPerche)
{
    const CasoSalvataggio &c = GetParam();
    const bool root = ::geteuid() == 0;
    const QString aiuto = QStringLiteral(TAVOLUX_PROVA_SALVATAGGIO);
    QString programma = aiuto;
    QStringList argomenti{html, QString::number(c.kb)};
    const auto suFileSystemDi = [&](const char *dimensione) {
        // A file system of its own, mounted in a mount namespace of the
        // helper alone (a user namespace too, when not root).
        programma = QStringLiteral("unshare");
        // Mounts made here must not reach the rest of the machine: the
        // mounts above the folder become private first.  In a changed root
        // "/" is no mount of its own and cannot be made private; its /tmp,
        // a mount of its own, can.
        argomenti = QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("unchanged")} +
                    (root ? QStringList() : QStringList{QStringLiteral("--map-root-user")}) +
                    QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("{ mount --make-rprivate / 2>/dev/null || mount --make-rprivate /tmp; } && "
                                               "mount -t tmpfs -o size=%1 prova \"$0\" && exec \"$@\"")
                                    .arg(QString::fromLatin1(dimensione)),
                                cartella, aiuto, html, QString::number(c.kb)};
    };

    switch (c.destinazione) {
    case Destinazione::Nuova:
        break;
    case Destinazione::Esistente:
        Scrivi(html, "vecchio");
        Scrivi(pdf, "vecchio");
        break;
    case Destinazione::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(html).constData(), 0644), 0);
        break;
    case Destinazione::FifoPdf:
        ASSERT_EQ(::mkfifo(QFile::encodeName(pdf).constData(), 0644), 0);
        break;
    case Destinazione::CollegamentoAltroUtente: {
        if (!root)
            GTEST_SKIP() << "only root can make a file of another user";
        const QString altrui = QDir(altrove).filePath(QStringLiteral("altrui.html"));
        Scrivi(altrui, "di un altro");
        ASSERT_EQ(::chown(QFile::encodeName(altrui).constData(), kAltroUtente, kAltroUtente), 0);
        ASSERT_TRUE(QFile::link(altrui, html));
        break;
    }
    case Destinazione::CollegamentoProprio:
        Scrivi(QDir(altrove).filePath(QStringLiteral("mio.html")), "vecchio");
        ASSERT_TRUE(QFile::link(QDir(altrove).filePath(QStringLiteral("mio.html")), html));
        break;
    case Destinazione::DiscoPieno:
        suFileSystemDi("48k");
        break;
    case Destinazione::DiscoPienoPiccolo:
        suFileSystemDi("4k");
        break;
    case Destinazione::CartellaNonScrivibile:
        if (root) {
            // The folder is root's; the save runs as nobody, who may look
            // into it but not write there.
            ASSERT_TRUE(QFile::setPermissions(radice.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                                  QFileDevice::ExeOther));
            programma = QStringLiteral("setpriv");
            argomenti = QStringList{QStringLiteral("--reuid=%1").arg(kAltroUtente),
                                    QStringLiteral("--regid=%1").arg(kAltroUtente), QStringLiteral("--clear-groups"),
                                    aiuto} + argomenti;
        } else {
            ASSERT_TRUE(QFile::setPermissions(cartella, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        break;
    }

    QProcess processo;
    processo.start(programma, argomenti);
    ASSERT_TRUE(processo.waitForStarted(10000)) << programma.toStdString();
    // A save that waited on a FIFO would stay here.
    ASSERT_TRUE(processo.waitForFinished(60000)) << "the save hangs";
    const QStringList righe =
        QString::fromUtf8(processo.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (programma == u"unshare" && righe.isEmpty() && !root)
        GTEST_SKIP() << "no file system of its own here: " << processo.readAllStandardError().toStdString();
    ASSERT_FALSE(righe.isEmpty()) << processo.readAllStandardError().toStdString();
    const QString esito = QString::fromUtf8(c.esito);
    if (esito == u"OK") {
        EXPECT_EQ(righe[0], QStringLiteral("OK"));
        EXPECT_EQ(processo.exitCode(), 0);
    } else {
        EXPECT_TRUE(righe[0].startsWith(QStringLiteral("ERRORE: Impossibile salvare il report: "))) << righe[0].toStdString();
        EXPECT_TRUE(righe[0].contains(esito)) << righe[0].toStdString();
        EXPECT_EQ(processo.exitCode(), 1);
    }
    // Only the files named, never a partial or temporary one.
    QStringList voci;
    for (const QString &r : righe.mid(1))
        voci << r.section(QLatin1Char(' '), 0, 1);
    EXPECT_EQ(voci, c.cartella);

    switch (c.destinazione) {
    case Destinazione::Nuova:
    case Destinazione::Esistente:
        EXPECT_TRUE(Leggi(html).startsWith("<html>"));
        EXPECT_TRUE(Leggi(pdf).startsWith("%PDF-"));
        EXPECT_TRUE(Leggi(pdf).trimmed().endsWith("%%EOF"));
        break;
    case Destinazione::CollegamentoAltroUtente:
        EXPECT_EQ(Leggi(QDir(altrove).filePath(QStringLiteral("altrui.html"))), "di un altro");
        EXPECT_FALSE(QFileInfo::exists(pdf));
        break;
    case Destinazione::CollegamentoProprio:
        EXPECT_TRUE(Leggi(QDir(altrove).filePath(QStringLiteral("mio.html"))).startsWith("<html>"));
        break;
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Collaudo, SalvataggioReport, ::testing::ValuesIn(kCasi),
                         [](const auto &info) { return std::string(info.param.nome); });

}  // namespace
