// The automatic test against the decoder emulator: two cycles of the four
// queries, every reply decoded and logged in the order of the requests.
#include "banco.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// Checks that a run of two cycles sends the four queries in order, and that each reply is logged
// with a good checksum. It also checks that the emulator saw exactly the eight requests and that
// no message box appeared.
TEST(TestAutomatico, DueCicliOttoRisposteDecodificate)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("0")});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmMain &f = *banco.finestra;
    // Two cycles at 100 ms pause give 2 × 4 = 8 requests.
    f.Cicli->setText(QStringLiteral("2"));
    f.Pausa->setText(QStringLiteral("100"));
    // All four queries are checked from the start, so no box is ticked here.
    for (QCheckBox *casella : {f.CheckVF, f.CheckMD, f.CheckPM, f.CheckDO})
        ASSERT_TRUE(casella->isChecked());

    f.Command1->click();  // returns when the run is over
    EXPECT_TRUE(f.txt_TA_Inviati->Text().endsWith(QStringLiteral("\r\nprogr. 00000002 - msg 05 consulta data ora"
                                                                  "\r\nprogr. 00000002 - msg 01 versione firmware"
                                                                  "\r\nprogr. 00000002 - msg 02 memoria disponibile"
                                                                  "\r\nprogr. 00000002 - msg 09 interroga transiti"
                                                                  "\r\n\r\nFINE")))
        << f.txt_TA_Inviati->Text().toStdString();

    // Replies still waiting are worked off by the tick after the run.
    EXPECT_TRUE(Finche([&] { return banco.Record().size() >= 8; }, 3000));
    // After eight records the test waits again, so that any surplus record would make the size
    // check below fail.
    Lascia(300);
    const QList<RecordLog> record = banco.Record();
    ASSERT_EQ(record.size(), 8);
    // Reply ids are the command plus 128, in the order sent: 5 gives 133, then 129, 130 and 137. k
    // % 4 repeats this for the second cycle.
    const int ordine[] = {133, 129, 130, 137};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ASSERT_GE(record[k].frame.size(), 2);
        EXPECT_EQ(static_cast<quint8>(record[k].frame[1]), ordine[k % 4]);
        EXPECT_TRUE(record[k].riga.contains(QStringLiteral("Cmd=(%1) ").arg(ordine[k % 4])));
        EXPECT_TRUE(record[k].riga.contains(QStringLiteral("CS=Ok "))) << record[k].riga.toStdString();
    }
    const TrafficoEmulatore traffico = LeggiTraffico(banco.emulatore->Log());
    EXPECT_EQ(traffico.richieste, 8);
    EXPECT_EQ(Confronta(traffico, record).decodificati, 8);
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();
    // Exactly one request to the operator is expected over the whole run.
    EXPECT_TRUE(banco.operatore.richieste.size() == 1) << "only the decoder id at start-up is asked";
}
