// The message log on a file system that fills up: the records that cannot
// be written wait, the operator is told once, and once space returns every
// record is in the file, whole and in order.  The file system is a small
// tmpfs mounted in a mount namespace of this process's own (root only).
#include "banco.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

TEST(LogPieno, NessunRecordPersoEOperatoreAvvisatoUnaVolta)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Mounts made here must not reach the rest of the machine: the mounts
    // above the folder become private first.  In a changed root "/" is no
    // mount of its own and cannot be made private; its /tmp, which holds
    // the test's folder, can.
    if (::unshare(CLONE_NEWNS) != 0 || (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
                                        ::mount(nullptr, "/tmp", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
        GTEST_SKIP() << "no mount namespace here";

    Banco banco({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("100"),
                 QStringLiteral("--seed"), QStringLiteral("7")});
    ASSERT_TRUE(banco.Pronto());
    const QByteArray cartella = QFile::encodeName(banco.cartella.path());
    ASSERT_EQ(::mount("tmpfs", cartella.constData(), "tmpfs", 0, "size=256k"), 0);
    const auto smonta = qScopeGuard([&] { ::umount2(cartella.constData(), MNT_DETACH); });
    // Some 20 kB left for the log.
    const QString riempitivo = banco.cartella.filePath(QStringLiteral("riempitivo"));
    {
        QFile file(riempitivo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(236 * 1024, 'r'));
    }

    ASSERT_TRUE(banco.Apri());
    const auto avvisiLog = [&] {
        return std::count_if(banco.operatore.avvisi.cbegin(), banco.operatore.avvisi.cend(),
                             [](const QString &a) { return a.startsWith(QStringLiteral("Impossibile scrivere nel file di log")); });
    };
    ASSERT_TRUE(Finche([&] { return avvisiLog() == 1; }, 15000));
    EXPECT_TRUE(banco.operatore.avvisi.last().contains(QDir::toNativeSeparators(banco.FileLogConsole())))
        << banco.operatore.avvisi.last().toStdString();
    EXPECT_TRUE(banco.operatore.avvisi.last().contains(QStringLiteral("il disco è pieno")));
    // Full for a while: more records wait.
    Lascia(2000);
    EXPECT_GT(LogInAttesa(), 0);

    ASSERT_TRUE(QFile::remove(riempitivo));
    ASSERT_TRUE(banco.FermaCronometraggio(5000));
    ASSERT_TRUE(Finche([&] { return LogInAttesa() == 0; }, 5000));
    Lascia(500);

    QStringList illeggibili;
    const QList<RecordLog> record = banco.Record(&illeggibili);
    EXPECT_TRUE(illeggibili.isEmpty()) << illeggibili.join(u'\n').toStdString();
    const Confronto confronto = Confronta(LeggiTraffico(banco.emulatore->Log()), record);
    EXPECT_GT(confronto.attesi, 200);
    EXPECT_EQ(confronto.decodificati, confronto.attesi);
    EXPECT_TRUE(confronto.difetti.isEmpty()) << confronto.difetti.join(u'\n').toStdString();
    EXPECT_EQ(avvisiLog(), 1);
    banco.finestra->mnuOpen->trigger();
}
