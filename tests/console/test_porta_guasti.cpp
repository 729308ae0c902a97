// The window when the port fails under it: a device that goes away while
// open, and a send after a reopening that failed.
#include "MSComm.h"
#include "archivio.h"
#include "finestra_di_prova.h"
#include "linea_pty.h"
#include "frm_main.h"
#include "frm_properties.h"
#include "log.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Lets the window's own timer tick for `ms` milliseconds.
void Lascia(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Port 1 is the pseudo-terminal; port 4 a device that does not exist.
class PortaGuasta : public ConLineaPty<> {
protected:
    void SetUp() override
    {
        ConLineaPty::SetUp();
        Mappa(4, cartella.filePath(QStringLiteral("nessuna-porta")));
    }
};

// The far end of the line closes while the port is open, with automatic
// reconnection off: the window shows the port closed at once and says so
// once in a box; "&Open COMM" then opens again, and works when the device
// is back.
TEST_F(PortaGuasta, DispositivoScollegatoMentreLaPortaEAperta)
{
    // The line goes by a name of the test's own, which goes away with the
    // device as a USB adapter's does: the pseudo-terminal's own name may be
    // taken at once by a new pseudo-terminal of another program.
    const QString dispositivo = cartella.filePath(QStringLiteral("linea"));
    ASSERT_TRUE(QFile::link(pty.slave, dispositivo));
    Mappa(1, dispositivo);
    MSComm porta;
    frmMain f(porta, operatore);
    porta.setRiconnessione(false);
    f.mnuOpen->trigger();
    ASSERT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();
    ASSERT_EQ(PulsantiVisibili(f), 27);

    pty.chiudi();
    ASSERT_TRUE(QFile::remove(dispositivo));
    f.Tick();
    EXPECT_FALSE(f.mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(f), 0);
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_EQ(operatore.scatole[0].testo,
              QStringLiteral("La porta COM1 (%1) non è più disponibile: il dispositivo è stato scollegato.")
                  .arg(dispositivo));
    EXPECT_EQ(operatore.scatole[0].titolo, QString());
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_TRUE(f.TestoPannello(QStringLiteral("Settings")).endsWith(QStringLiteral(" porta aperta=False")));

    // One box per loss, however many ticks follow.
    Lascia(400);
    EXPECT_EQ(operatore.scatole.size(), 1u);

    // "&Open COMM" tries to open: the device is gone, so it says that.
    f.mnuOpen->trigger();
    ASSERT_EQ(operatore.scatole.size(), 2u);
    EXPECT_TRUE(operatore.scatole[1].testo.startsWith(QStringLiteral("Impossibile aprire la porta COM1 ")))
        << operatore.scatole[1].testo.toStdString();
    EXPECT_FALSE(f.mnuOpen->isChecked());
    Lascia(300);
    EXPECT_EQ(operatore.scatole.size(), 2u);

    // The device is back (on whatever name it comes back with).
    Pty ritorno;
    ASSERT_FALSE(ritorno.slave.isEmpty());
    Mappa(1, ritorno.slave);
    f.mnuOpen->trigger();
    EXPECT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();
    EXPECT_TRUE(f.mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(f), 27);
    Lascia(300);
    EXPECT_EQ(operatore.scatole.size(), 2u);
    f.Comando.value(1)->click();
    EXPECT_EQ(ritorno.leggi(9), QByteArray("\x00\x01\x01\x00\x00\x00\x02\x0d\x0a", 9));
}

// The same on a port that reports the loss itself, or only turns closed.
TEST(PortaPersa, UnaScatolaPerPerdita)
{
    struct Caso {
        const char *nome;
        const char *descrizione;  // what the port says of the loss
        const char *scatola;
    };
    const Caso casi[] = {
        {"descritta", "La porta COM1 (tcp://banco:4001) non è più disponibile: il server ha chiuso la connessione.",
         "La porta COM1 (tcp://banco:4001) non è più disponibile: il server ha chiuso la connessione."},
        {"muta", "", "La porta COM1 non è più disponibile: è stata chiusa."},
    };
    for (const Caso &caso : casi) {
        SCOPED_TRACE(caso.nome);
        FinestraDiProva prova;
        frmMain &f = *prova.Apri();
        f.Timer1->stop();
        f.ApriOChiudiPorta();
        ASSERT_TRUE(f.mnuOpen->isChecked());

        prova.porta.Perdi(QString::fromUtf8(caso.descrizione));
        f.Tick();
        f.Tick();
        EXPECT_FALSE(f.mnuOpen->isChecked());
        EXPECT_EQ(PulsantiVisibili(f), 0);
        ASSERT_EQ(prova.operatore.scatole.size(), 1u);
        EXPECT_EQ(prova.operatore.scatole[0].testo, QString::fromUtf8(caso.scatola));
        EXPECT_EQ(prova.operatore.scatole[0].icona, Icona::Avviso);

        // The next toggle opens.
        f.ApriOChiudiPorta();
        EXPECT_TRUE(prova.porta.aperta);
        EXPECT_TRUE(f.mnuOpen->isChecked());
        EXPECT_EQ(PulsantiVisibili(f), 27);
        f.Tick();
        EXPECT_EQ(prova.operatore.scatole.size(), 1u);
    }
}

// Properties with a port number that cannot open, then "Annulla": the port
// is closed, the buttons stay as the last toggle left them, and a send says
// the port is closed, not why the other port failed to open.
TEST_F(PortaGuasta, InvioDopoUnaRiaperturaFallita)
{
    MSComm porta;
    frmMain f(porta, operatore);
    f.mnuOpen->trigger();
    ASSERT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();
    {
        frmProperties d(porta, operatore, [&](bool spunta) { f.mnuOpen->setChecked(spunta); }, &f);
        d.show();
        d.cboPort->setCurrentIndex(3);  // Com4
        d.cmdOK->click();
        ASSERT_EQ(operatore.scatole.size(), 1u);
        EXPECT_TRUE(operatore.scatole[0].testo.startsWith(QStringLiteral("Impossibile aprire la porta COM4 ")))
            << operatore.scatole[0].testo.toStdString();
        d.cmdCancel->click();
    }
    ASSERT_FALSE(porta.PortOpen());
    EXPECT_FALSE(f.mnuOpen->isChecked());
    ASSERT_FALSE(f.Comando.value(1)->isHidden());

    for (int volta = 0; volta < 2; ++volta) {
        f.Comando.value(1)->click();
        ASSERT_EQ(operatore.scatole.size(), size_t(2 + volta));
        EXPECT_EQ(operatore.scatole.back().testo, QStringLiteral("Porta chiusa: impossibile inviare il messaggio."));
        EXPECT_EQ(operatore.scatole.back().icona, Icona::Avviso);
    }
    EXPECT_TRUE(pty.leggi(1, 100).isEmpty());
    // No tick takes the closed port for a lost one.
    f.Tick();
    EXPECT_EQ(operatore.scatole.size(), 3u);
}

}  // namespace
