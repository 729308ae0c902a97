// The send-side tests run with a settings store of their own in a fresh
// XDG_CONFIG_HOME (set before the first use of QSettings), in which ports 1
// to 16 lead to paths that do not exist: no test reaches a real device.

#include "archivio.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    std::string modello = QDir::tempPath().toStdString() + "/tavolux-protocol-XXXXXX";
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
