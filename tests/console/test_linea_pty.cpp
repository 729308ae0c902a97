// The window on the real serial-port component, with a pseudo-terminal as
// the line: opening and closing, a reply received and decoded, a command
// sent, and a device that does not exist.
#include "MSComm.h"
#include "archivio.h"
#include "finestra_di_prova.h"
#include "linea_pty.h"
#include "frm_main.h"
#include "log.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kRisposta("\x00\x81\x01\x41\x42\x00\x00\x01\x05\x0d\x0a", 11);

class LineaPty : public ConLineaPty<> {};

TEST_F(LineaPty, OpenReceiveSendAndClose)
{
    MSComm porta;
    frmMain f(porta, operatore);

    f.mnuOpen->trigger();
    ASSERT_TRUE(porta.PortOpen()) << porta.Errore().toStdString();
    EXPECT_TRUE(f.mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(f), 27);
    EXPECT_TRUE(operatore.scatole.empty());
    f.Tick();
    EXPECT_TRUE(f.TestoPannello(QStringLiteral("Settings")).endsWith(QStringLiteral(" porta aperta=True")));

    // A reply from the far end, read and decoded by the next tick.
    ASSERT_TRUE(pty.scrivi(kRisposta));
    ASSERT_TRUE(Attendi([&] { return porta.InBufferCount() >= kRisposta.size(); }));
    f.Tick();
    EXPECT_TRUE(f.txtComodo->Text().contains(QStringLiteral(" 0 129 1 65 66 0 0 1 5 13 10   lunghezza msg=11\r\n")));
    EXPECT_TRUE(f.txtDatiRicevuti->Text().contains(QStringLiteral("Cmd=(129) ")));
    EXPECT_TRUE(QFile::exists(cartella.filePath(QStringLiteral("Tavolux_Log.txt"))));

    // "01 Versione firmware" to decoder 1 reaches the far end.
    f.Comando.value(1)->click();
    EXPECT_EQ(pty.leggi(9), QByteArray("\x00\x01\x01\x00\x00\x00\x02\x0d\x0a", 9));

    f.mnuOpen->trigger();
    EXPECT_FALSE(porta.PortOpen());
    EXPECT_FALSE(f.mnuOpen->isChecked());
    EXPECT_EQ(PulsantiVisibili(f), 0);
    EXPECT_TRUE(operatore.scatole.empty());
    f.Tick();
    EXPECT_TRUE(f.TestoPannello(QStringLiteral("Settings")).endsWith(QStringLiteral(" porta aperta=False")));
}

TEST_F(LineaPty, ADeviceThatDoesNotExistGivesOneBoxPerAttempt)
{
    const QString assente = cartella.filePath(QStringLiteral("nessuna-porta"));
    ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), assente);
    MSComm porta;
    frmMain f(porta, operatore);

    for (size_t tentativo = 1; tentativo <= 2; ++tentativo) {
        f.mnuOpen->trigger();
        ASSERT_EQ(operatore.scatole.size(), tentativo);
        EXPECT_EQ(operatore.scatole.back().testo, porta.Errore());
        EXPECT_FALSE(operatore.scatole.back().testo.isEmpty());
        EXPECT_EQ(operatore.scatole.back().icona, Icona::Avviso);
        EXPECT_FALSE(porta.PortOpen());
        EXPECT_FALSE(f.mnuOpen->isChecked());
        EXPECT_EQ(PulsantiVisibili(f), 0);
    }
    EXPECT_EQ(operatore.scatole[0].testo, operatore.scatole[1].testo);
}

}  // namespace
