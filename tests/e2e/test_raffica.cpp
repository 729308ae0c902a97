// A burst of passings on the line: the real window on the real serial-port
// component, a pseudo-terminal whose far end writes 2,000 records at once.
// Every record is logged, byte for byte and in order, within a second of the
// last byte, and shown in txtDatiRicevuti.
#include "banco.h"
#include "codec.h"
#include "linea_pty.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <thread>

namespace {

// Record 30 with progressive number `progr`, its checksum right.
QByteArray Record30(quint32 progr)
{
    QByteArray f;
    for (const int v : {0, 30, 1, 24, 5, 14, 9, 30, 12})
        f += static_cast<char>(v);
    f += *CampoIntero(progr, 4);
    for (const int v : {0, 1, 0x86, 0xA0, 0, 0x36, 0xEE, 0x80, 1, 2, 200, 1, 44})
        f += static_cast<char>(v);
    CompletaFrame(f);
    return f;
}

}  // namespace

class Raffica : public ConLineaPty<> {};

TEST_F(Raffica, DuemilaRecordNelLogEntroUnSecondo)
{
    MSComm porta;
    {
        frmMain f(porta, operatore);
        f.mnuOpen->trigger();
        ASSERT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();

        QByteArray raffica;
        QList<QByteArray> record;
        for (quint32 i = 1; i <= 2000; ++i) {
            record << Record30(i);
            raffica += record.last();
        }

        // The far end writes as fast as the line takes the bytes.
        std::atomic<bool> finito = false;
        QElapsedTimer dallUltimoByte;
        std::thread scrittore([&] {
            qsizetype scritti = 0;
            while (scritti < raffica.size()) {
                const ssize_t n = ::write(pty.master, raffica.constData() + scritti, size_t(raffica.size() - scritti));
                if (n > 0)
                    scritti += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            dallUltimoByte.start();
            finito = true;
        });

        const QString fileLog = cartella.filePath(QStringLiteral("Tavolux_Log.txt"));
        const auto loggati = [&] {
            QFile file(fileLog);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count(" - ll=") : 0;
        };
        const bool arrivati = Finche([&] { return finito && loggati() >= 2000; }, 20000);
        const qint64 ms = finito ? dallUltimoByte.elapsed() : -1;
        scrittore.join();
        ASSERT_TRUE(arrivati);
        EXPECT_LE(ms, 1000) << "the last record was logged " << ms << " ms after the last byte";
        std::printf("[          ] the last record was logged %lld ms after the last byte\n", ms);

        QStringList illeggibili;
        const QList<RecordLog> log = LeggiLogConsole(fileLog, &illeggibili);
        EXPECT_TRUE(illeggibili.isEmpty());
        ASSERT_EQ(log.size(), 2000);
        for (qsizetype i = 0; i < log.size(); ++i) {
            ASSERT_EQ(log[i].frame, record[i]) << "record " << i;
            ASSERT_TRUE(log[i].riga.contains(QStringLiteral(" Progr=(%1) ").arg(i + 1))) << i;
        }
        EXPECT_EQ(RigheRicevute(f.txtDatiRicevuti->Text()), RigheLoggate(log));
        EXPECT_TRUE(operatore.scatole.empty()) << operatore.Elenco();
        f.mnuOpen->trigger();
    }
}
