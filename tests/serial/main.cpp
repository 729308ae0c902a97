// Every run gets a settings store of its own in a fresh XDG_CONFIG_HOME,
// set before the first use of QSettings; ports 1 to 16 are pointed at a
// path that does not exist, so that no test can reach a real serial device.

#include "archivio.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    std::string modello = QDir::tempPath().toStdString() + "/tavolux-serial-XXXXXX";
    const char *cartella = ::mkdtemp(modello.data());
    if (!cartella)
        return 2;
    ::setenv("XDG_CONFIG_HOME", cartella, 1);

    QCoreApplication app(argc, argv);
    for (int n = 1; n <= 16; ++n)
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(n),
                           QStringLiteral("/nonexistent/tavolux-com%1").arg(n));

    ::testing::InitGoogleTest(&argc, argv);
    const int esito = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(cartella)).removeRecursively();
    return esito;
}
