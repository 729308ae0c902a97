#include "ambiente.h"

#include "archivio.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

ArchivioTemporaneo::ArchivioTemporaneo()
{
    qputenv("XDG_CONFIG_HOME", cartella_.path().toLocal8Bit());
    // A message log that no test puts elsewhere goes here, not into the
    // data folder of whoever runs the tests.
    qputenv("XDG_DATA_HOME", dati_.path().toLocal8Bit());
    // QTemporaryDir makes its folder with mode 0700, as Qt wants it.
    qputenv("XDG_RUNTIME_DIR", esecuzione_.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QSettings ArchivioDiProva()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione, kNomeApplicazione);
}

void SvuotaArchivio()
{
    QSettings archivio = ArchivioDiProva();
    archivio.clear();
    archivio.sync();
}

namespace {

// The offscreen platform reads its screens from a file named in its options.
void SchermoFuoriSchermo(const QTemporaryDir &cartella, QSize schermo)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !cartella.isValid())
        return;
    const QString percorso = cartella.filePath(QStringLiteral("schermo.json"));
    QFile file(percorso);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"prova\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                   .arg(schermo.width())
                   .arg(schermo.height())
                   .toUtf8());
    file.close();
    // Readable by all: a test may run this program again as another user,
    // which inherits the platform's options.
    const auto lettura = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(percorso, lettura);
    QFile::setPermissions(cartella.path(), lettura | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(percorso));
}

}  // namespace

int EseguiTest(int argc, char **argv, Applicazione tipo, bool senzaPorteVere, QSize schermo)
{
    ArchivioTemporaneo archivio;
    QTemporaryDir configurazione;
    if (tipo == Applicazione::Finestre)
        SchermoFuoriSchermo(configurazione, schermo);
    std::unique_ptr<QCoreApplication> app;
    if (tipo == Applicazione::Finestre)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (senzaPorteVere)
        for (int n = 1; n <= 16; ++n)
            ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(n),
                               QStringLiteral("/nonexistent/tavolux-com%1").arg(n));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
