#include "ambiente.h"

#include "archivio.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

ArchivioTemporaneo::ArchivioTemporaneo()
{
    qputenv("XDG_CONFIG_HOME", cartella_.path().toLocal8Bit());
    // QTemporaryDir makes its folder with mode 0700, as Qt wants it.
    qputenv("XDG_RUNTIME_DIR", esecuzione_.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int EseguiTest(int argc, char **argv, Applicazione tipo, bool senzaPorteVere)
{
    ArchivioTemporaneo archivio;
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
