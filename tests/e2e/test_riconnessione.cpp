// A port whose device goes away and comes back: the console reopens it by
// itself, says so without a box to dismiss, logs the loss and the return as
// lines of their own, and decodes the passings that follow; with automatic
// reconnection turned off in the properties dialog the port stays closed.
#include "archivio.h"
#include "banco.h"
#include "frm_properties.h"
#include "impostazioni_salvate.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Which peer goes away and comes back: the emulator on a pseudo-terminal
// reached through a link that its new run re-creates (--link); the
// emulator serving raw TCP, restarted on the same port (--listen); ser2net
// serving the emulator's line as RFC 2217, restarted on the same port.
struct CasoRitorno {
    const char *nome;
    Trasporto trasporto;
};

class Ritorno {
public:
    explicit Ritorno(Trasporto trasporto) : trasporto_(trasporto)
    {
        argomenti_ = {QStringLiteral("--rate"), QStringLiteral("20"), QStringLiteral("--start-timing")};
        if (trasporto == Trasporto::Pty)
            argomenti_ << QStringLiteral("--link") << cartella_.filePath(QStringLiteral("linea"));
        if (trasporto == Trasporto::Tcp)
            argomenti_ << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(PortaLibera());
        banco_ = std::make_unique<Banco>(argomenti_, QString(),
                                         trasporto == Trasporto::Rfc2217 ? Trasporto::Rfc2217 : Trasporto::Pty);
        if (trasporto == Trasporto::Pty && banco_->Pronto())
            ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com1"), cartella_.filePath(QStringLiteral("linea")));
    }

    Banco &banco() { return *banco_; }

    void Ferma()
    {
        if (trasporto_ == Trasporto::Rfc2217)
            banco_->ser2net->Ferma();
        else
            banco_->emulatore->Ferma();
    }

    // The same device again: a new emulator run, or a new ser2net.
    QString Riavvia()
    {
        if (trasporto_ == Trasporto::Rfc2217) {
            const quint16 porta = quint16(banco_->dispositivo.section(u':', -1).toUInt());
            banco_->ser2net.reset();
            banco_->ser2net = std::make_unique<Ser2net>(banco_->emulatore->Percorso(), porta);
            return banco_->ser2net->Errore();
        }
        banco_->emulatore = std::make_unique<EmulatoreProcesso>(argomenti_);
        return banco_->emulatore->Percorso().isEmpty() ? QStringLiteral("the emulator did not start again") : QString();
    }

private:
    Trasporto trasporto_;
    QTemporaryDir cartella_;
    QStringList argomenti_;
    std::unique_ptr<Banco> banco_;
};

QString LogComeTesto(const Banco &banco)
{
    QFile file(banco.FileLogConsole());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

void PrintTo(const CasoRitorno &caso, std::ostream *uscita) { *uscita << caso.nome; }

class Riconnessione : public ::testing::TestWithParam<CasoRitorno> {};

}  // namespace

TEST_P(Riconnessione, LaPortaTornaDaSolaEIPassaggiDopoSonoDecodificati)
{
    Ritorno ritorno(GetParam().trasporto);
    Banco &banco = ritorno.banco();
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.operatore.Elenco();
    ASSERT_TRUE(Finche([&] { return banco.Record().size() >= 3; }, 5000));

    ritorno.Ferma();
    ASSERT_TRUE(Finche([&] { return banco.porta.InRiconnessione(); }, 5000));
    // Lost: said without a box, the check mark on, the buttons hidden.
    ASSERT_TRUE(Finche([&] { return banco.operatore.avvisi.size() == 1; }, 2000));
    EXPECT_TRUE(banco.operatore.avvisi[0].startsWith(QStringLiteral("La porta COM1 (%1) non è più disponibile: ")
                                                         .arg(DispositivoPorta(1))))
        << banco.operatore.avvisi[0].toStdString();
    EXPECT_TRUE(banco.finestra->mnuOpen->isChecked());
    EXPECT_TRUE(banco.finestra->Comando.value(1)->isHidden());
    EXPECT_TRUE(banco.finestra->TestoPannello(QStringLiteral("Status")).contains(QStringLiteral("porta persa alle ")));
    // Some attempts fail while the device is away.
    Lascia(2500);
    EXPECT_TRUE(banco.porta.InRiconnessione());

    ASSERT_EQ(ritorno.Riavvia(), QString());
    ASSERT_TRUE(Finche([&] { return banco.porta.PortOpen() && banco.operatore.avvisi.size() == 2; }, 15000))
        << banco.operatore.avvisi.join(u'\n').toStdString();
    EXPECT_EQ(banco.operatore.avvisi[1],
              QStringLiteral("La porta COM1 (%1) è di nuovo disponibile: la ricezione riprende.").arg(DispositivoPorta(1)));
    EXPECT_TRUE(banco.finestra->mnuOpen->isChecked());
    EXPECT_FALSE(banco.finestra->Comando.value(1)->isHidden());
    EXPECT_TRUE(banco.finestra->TestoPannello(QStringLiteral("Status")).contains(QStringLiteral("porta ritrovata alle ")));
    EXPECT_TRUE(banco.finestra->txtScambio->Text().contains(QStringLiteral("di nuovo disponibile")));

    // Passings after the return are decoded and logged after its line.
    ASSERT_TRUE(Finche([&] { return LogComeTesto(banco).section(QStringLiteral("porta ritrovata"), 1).count(QStringLiteral(" - ll=")) >= 5; }, 10000));
    QStringList illeggibili, eventi;
    banco.Record(&illeggibili, &eventi);
    EXPECT_TRUE(illeggibili.isEmpty()) << illeggibili.join(u'\n').toStdString();
    ASSERT_EQ(eventi.size(), 2) << eventi.join(u'\n').toStdString();
    EXPECT_TRUE(eventi[0].contains(QStringLiteral(" porta persa: La porta COM1 "))) << eventi[0].toStdString();
    EXPECT_TRUE(eventi[1].contains(QStringLiteral(" porta ritrovata: La porta COM1 "))) << eventi[1].toStdString();
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();

    // Closing by hand stops it for good: no more attempts once it goes again.
    banco.finestra->mnuOpen->trigger();
    EXPECT_FALSE(banco.porta.PortOpen());
    EXPECT_FALSE(banco.porta.InRiconnessione());
    EXPECT_FALSE(banco.finestra->mnuOpen->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Dispositivi, Riconnessione,
                         ::testing::Values(CasoRitorno{"PseudoTerminaleConLink", Trasporto::Pty},
                                           CasoRitorno{"EmulatoreInAscoltoTcp", Trasporto::Tcp},
                                           CasoRitorno{"Ser2netRfc2217", Trasporto::Rfc2217}),
                         [](const ::testing::TestParamInfo<CasoRitorno> &info) { return std::string(info.param.nome); });

// "Riconnessione automatica" turned off in the properties dialog: kept in
// the store, and a port whose device goes away stays closed when it comes
// back, with the loss told in a box as before.
TEST(Riconnessione, SpentaNelleProprietaLasciaLaPortaChiusa)
{
    Ritorno ritorno(Trasporto::Pty);
    Banco &banco = ritorno.banco();
    ASSERT_TRUE(banco.Pronto());
    EXPECT_TRUE(banco.porta.Riconnessione());  // on by default

    QTimer::singleShot(0, [] {
        auto *dialogo = qobject_cast<frmProperties *>(QApplication::activeModalWidget());
        ASSERT_NE(dialogo, nullptr);
        auto *casella = dialogo->findChild<QCheckBox *>(QStringLiteral("chkRiconnessione"));
        ASSERT_NE(casella, nullptr);
        EXPECT_TRUE(casella->isChecked());
        casella->setChecked(false);
        dialogo->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    });
    banco.finestra->mnuProperties->trigger();
    EXPECT_FALSE(banco.porta.Riconnessione());
    EXPECT_EQ(LeggiImpostazione(QStringLiteral("Properties"), kChiaveRiconnessione), QStringLiteral("False"));

    ASSERT_TRUE(banco.Apri());
    ritorno.Ferma();
    ASSERT_TRUE(Finche([&] { return banco.operatore.scatole.size() == 1u; }, 5000));
    EXPECT_TRUE(banco.operatore.scatole[0].testo.contains(QStringLiteral("non è più disponibile")));
    ASSERT_EQ(ritorno.Riavvia(), QString());
    Lascia(3000);
    EXPECT_FALSE(banco.porta.PortOpen());
    EXPECT_FALSE(banco.porta.InRiconnessione());
    EXPECT_FALSE(banco.finestra->mnuOpen->isChecked());
    QStringList eventi;
    banco.Record(nullptr, &eventi);
    ASSERT_EQ(eventi.size(), 1) << eventi.join(u'\n').toStdString();
    EXPECT_TRUE(eventi[0].contains(QStringLiteral(" porta persa: ")));
}
