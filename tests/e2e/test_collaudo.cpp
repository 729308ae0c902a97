// The decoder acceptance run against the decoder emulator: a clean run
// passes every step and saves a report with every step; each fault that the
// emulator can put on purpose fails the step it concerns, with its reason,
// and no other; the run sends only its own set of commands; a reply is
// timed to its own last byte while passings stream; the verdict counts
// what passed, failed and was skipped, and a run ended by the operator is
// "Interrotto".
#include "banco.h"
#include "frm_collaudo.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList kEmulatore{QStringLiteral("--rate"), QStringLiteral("4"), QStringLiteral("--seed"),
                             QStringLiteral("3")};

// Opens "Collaudo decoder..." on the bench's window, runs the whole
// sequence and gives the window, or nullptr when the run did not end.
frmCollaudo *Esegui(Banco &banco)
{
    banco.finestra->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    auto *w = banco.finestra->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
    if (!w || !w->isVisible())
        return nullptr;
    w->collaudo.parametri.rilevazioneMs = 1500;
    w->spnAscolto->setValue(3);
    w->cmdAvvia->click();
    if (!w->collaudo.InCorso() || !Finche([&] { return !w->collaudo.InCorso(); }, 90000))
        return nullptr;
    return w;
}

// The command numbers of the requests the emulator received, in order.
QList<int> ComandiRicevuti(const QString &log)
{
    static const QRegularExpression rx(QStringLiteral("^\\S+ RX 00 ([0-9A-F]{2}) "),
                                       QRegularExpression::MultilineOption);
    QList<int> comandi;
    for (auto m = rx.globalMatch(log); m.hasNext();)
        comandi << m.next().captured(1).toInt(nullptr, 16);
    return comandi;
}

QString Elenco(const QList<PassoCollaudo> &passi)
{
    QString testo;
    for (const PassoCollaudo &p : passi)
        testo += QStringLiteral("%1: %2 %3 | %4\n").arg(p.nome, TestoEsito(p.esito), p.motivo, p.riga);
    return testo;
}

}  // namespace

TEST(Collaudo, CorsaPulitaTuttiSuperatiEReportCompleto)
{
    Banco banco(kEmulatore);
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmCollaudo *w = Esegui(banco);
    ASSERT_NE(w, nullptr);
    const Collaudo &c = w->collaudo;
    const QList<PassoCollaudo> &passi = c.Passi();

    for (const PassoCollaudo &p : passi) {
        SCOPED_TRACE(p.nome.toStdString());
        EXPECT_EQ(p.esito, EsitoPasso::Superato) << p.motivo.toStdString();
        if (p.comando != 0) {
            // Measured on the port's clock, from the write to the last byte.
            EXPECT_GE(p.latenzaMs, 0);
            EXPECT_LT(p.latenzaMs, c.parametri.limiteMs);
            EXPECT_TRUE(p.riga.contains(QStringLiteral("Cmd=(%1) ").arg(p.comando + 128))) << p.riga.toStdString();
        }
    }
    // The port kept its own times of the write and of the last byte read.
    EXPECT_GE(banco.porta.IstanteUltimaScrittura(), 0);
    EXPECT_GE(banco.porta.IstanteUltimoByte(), 0);
    EXPECT_EQ(c.firmware, QStringLiteral("EMU 1.21"));
    EXPECT_EQ(w->tblPassi->rowCount(), passi.size());
    EXPECT_EQ(w->barAvanzamento->value(), w->barAvanzamento->maximum());
    const QString sintesi = QStringLiteral("Superato: %1 passi superati").arg(passi.size());
    EXPECT_EQ(w->lblSintesi->text(), QStringLiteral("Esito: ") + sintesi);
    EXPECT_EQ(w->lblSintesi->palette().color(QPalette::WindowText), QColor(0x1b, 0x7a, 0x1b));
    ASSERT_TRUE(c.passaggi.has_value());
    EXPECT_GT(c.passaggi->record, 4);
    EXPECT_TRUE(c.notaOrologio.contains(QStringLiteral("ora del PC")));

    // Every request left through the line as a manual send does: a send line
    // in txtDatiRicevuti; every reply was decoded into the pane and the log.
    const QList<int> ricevuti = ComandiRicevuti(banco.emulatore->Log());
    int inviati = 0;
    for (const PassoCollaudo &p : passi)
        inviati += p.comando != 0;
    EXPECT_EQ(ricevuti.size(), inviati);
    EXPECT_EQ(int(banco.finestra->txtDatiRicevuti->Text().count(QStringLiteral(" : Send : "))), inviati);
    Lascia(300);
    EXPECT_EQ(RigheRicevute(banco.finestra->txtDatiRicevuti->Text()), RigheLoggate(banco.Record()));
    // The decoder's clock is left on the PC's time, its sensitivity as found
    // and timing stopped as it was.
    EXPECT_TRUE(banco.emulatore->Log().contains(QStringLiteral("reply 145")));

    // The report: HTML with every step, and a PDF beside it.
    QTemporaryDir cartella;
    QString proposto;
    w->ChiediFileReport = [&](const QString &p) {
        proposto = p;
        return cartella.filePath(QStringLiteral("rapporto.html"));
    };
    w->cmdSalva->click();
    EXPECT_TRUE(proposto.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_TRUE(proposto.endsWith(QStringLiteral("_EMU_1.21.html"))) << proposto.toStdString();
    QFile html(cartella.filePath(QStringLiteral("rapporto.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString testo = QString::fromUtf8(html.readAll());
    for (const PassoCollaudo &p : passi)
        EXPECT_TRUE(testo.contains(p.nome.toHtmlEscaped())) << p.nome.toStdString();
    EXPECT_EQ(testo.count(QStringLiteral(">superato<")), passi.size());
    for (const QString &voce : {sintesi, QStringLiteral("EMU 1.21"),
                                QStringLiteral("115200,n,8,1"), QStringLiteral("1000 ms"),
                                QStringLiteral("08 Reset memoria"), QStringLiteral("DTR")})
        EXPECT_TRUE(testo.contains(voce)) << voce.toStdString();
    QFile pdf(cartella.filePath(QStringLiteral("rapporto.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // The one box says where the two files are.
    EXPECT_EQ(banco.operatore.scatole,
              QStringList{QStringLiteral("Report salvato in:\n%1\n%2")
                              .arg(cartella.filePath(QStringLiteral("rapporto.html")),
                                   cartella.filePath(QStringLiteral("rapporto.pdf")))});
}

// Read on the emulator's side: only the run's own commands go out, each
// query at least once; when timing was already running, it is neither
// started nor stopped, and the clock and the sensitivity are left alone.
TEST(Collaudo, SoloComandiAmmessiECronometraggioLasciatoComEra)
{
    Banco banco(kEmulatore + QStringList{QStringLiteral("--start-timing")});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmCollaudo *w = Esegui(banco);
    ASSERT_NE(w, nullptr);

    const QList<int> ricevuti = ComandiRicevuti(banco.emulatore->Log());
    for (const int comando : ricevuti)
        EXPECT_TRUE(ComandiCollaudo().contains(comando)) << comando;
    for (const int query : {1, 2, 5, 9, 54, 10})
        EXPECT_TRUE(ricevuti.contains(query)) << query;
    for (const ComandoEscluso &e : ComandiEsclusi())
        EXPECT_FALSE(ricevuti.contains(e.numero)) << e.numero;
    for (const int cambia : {3, 53, 16, 17})
        EXPECT_FALSE(ricevuti.contains(cambia)) << cambia;

    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    for (const PassoCollaudo &p : passi) {
        SCOPED_TRACE(p.nome.toStdString());
        // The queries, the detection and the listening run; every step that
        // would change something is skipped with its reason.
        const bool cambia = p.comando == 3 || p.comando == 53 || p.comando == 16 || p.comando == 17 ||
                            p.nome.startsWith(QStringLiteral("05 Rilettura")) ||
                            p.nome.startsWith(QStringLiteral("54 Rilettura"));
        EXPECT_EQ(p.esito, cambia ? EsitoPasso::Saltato : EsitoPasso::Superato) << p.motivo.toStdString();
        if (p.comando == 3 && p.nome.contains(QStringLiteral("prova")))
            EXPECT_TRUE(p.motivo.startsWith(QStringLiteral("cronometraggio in corso"))) << p.motivo.toStdString();
    }
    EXPECT_TRUE(w->collaudo.notaCronometraggio.contains(QStringLiteral("già in corso")));
    // Not "all passed": the skipped steps are counted, with why.
    EXPECT_EQ(w->lblSintesi->text(),
              QStringLiteral("Esito: Superato: 8 passi superati, 10 saltati perché il cronometraggio era in corso"));
}

struct Guasto {
    const char *nome;
    const char *opzione;  // value of --fault
    const char *passo;    // the step that must fail
    const char *motivo;   // a part of its reason
};

const Guasto kGuasti[] = {
    {"checksum", "2:checksum", "02 Memoria disponibile", "checksum errato"},
    {"mancante", "9:missing", "09 Interroga transiti", "nessuna risposta entro 1000 ms"},
    {"idErrato", "1:wrong-id", "01 Versione firmware", "risposta con id 139 invece di 129"},
    {"lenta", "10:slow=1150", "10 Rimanda passaggio (l'ultimo memorizzato)", "oltre il limite di 1000 ms"},
    {"errore255", "2:error", "02 Memoria disponibile", "errore (id 255): codice 2, id mess. sconosciuto"},
    {"altroDecoder", "1:other-id", "01 Versione firmware", "risposta dal decoder 2 invece che dal 1"},
    {"buchi", "passings:gaps", "Ascolto dei passaggi", "progressivi mancanti"},
    {"checksumPassaggi", "passings:checksum", "Ascolto dei passaggi", "record con checksum errato"},
};

void PrintTo(const Guasto &g, std::ostream *os) { *os << g.opzione; }

class GuastoEmulatore : public testing::TestWithParam<Guasto> {};

TEST_P(GuastoEmulatore, FallisceSoloIlPassoColpito)
{
    const Guasto &g = GetParam();
    Banco banco(kEmulatore + QStringList{QStringLiteral("--fault"), QString::fromLatin1(g.opzione)});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmCollaudo *w = Esegui(banco);
    ASSERT_NE(w, nullptr);
    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    SCOPED_TRACE(Elenco(passi).toStdString());

    int colpiti = 0;
    for (const PassoCollaudo &p : passi) {
        if (p.nome == QString::fromUtf8(g.passo)) {
            ++colpiti;
            EXPECT_EQ(p.esito, EsitoPasso::Fallito);
            EXPECT_TRUE(p.motivo.contains(QString::fromUtf8(g.motivo))) << p.motivo.toStdString();
        } else {
            EXPECT_EQ(p.esito, EsitoPasso::Superato) << p.nome.toStdString() << ": " << p.motivo.toStdString();
        }
    }
    EXPECT_EQ(colpiti, 1);
    EXPECT_EQ(w->collaudo.Falliti(), 1);
    EXPECT_EQ(w->lblSintesi->text(), QStringLiteral("Esito: Fallito: %1 passi superati, 1 fallito").arg(passi.size() - 1));
    EXPECT_EQ(w->lblSintesi->palette().color(QPalette::WindowText), QColor(0xc0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Collaudo, GuastoEmulatore, testing::ValuesIn(kGuasti),
                         [](const testing::TestParamInfo<Guasto> &info) { return std::string(info.param.nome); });

// On a closed port the run does not start and says so once; a port that
// closes during the run ends it with a fail.
TEST(Collaudo, PortaChiusaPrimaEDurante)
{
    Banco banco(kEmulatore);
    ASSERT_TRUE(banco.Pronto());
    banco.finestra->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    auto *w = banco.finestra->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
    ASSERT_NE(w, nullptr);
    w->cmdAvvia->click();
    EXPECT_FALSE(w->collaudo.InCorso());
    EXPECT_EQ(banco.operatore.scatole, QStringList{QStringLiteral("porta chiusa")});
    EXPECT_TRUE(ComandiRicevuti(banco.emulatore->Log()).isEmpty());

    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    w->collaudo.parametri.rilevazioneMs = 1500;
    w->cmdAvvia->click();
    ASSERT_TRUE(w->collaudo.InCorso());
    ASSERT_TRUE(Finche([&] { return w->collaudo.Passi()[3].esito != EsitoPasso::DaFare; }, 10000));
    banco.finestra->mnuOpen->trigger();  // the operator closes the port
    ASSERT_FALSE(banco.porta.PortOpen());
    ASSERT_TRUE(Finche([&] { return !w->collaudo.InCorso(); }, 10000));
    EXPECT_TRUE(w->collaudo.portaChiusa);
    EXPECT_GE(w->collaudo.Falliti(), 1);
    EXPECT_TRUE(w->lblSintesi->text().startsWith(QStringLiteral("Esito: Interrotto (porta chiusa durante il collaudo): ")))
        << w->lblSintesi->text().toStdString();
    EXPECT_TRUE(w->lblSintesi->text().contains(QStringLiteral("saltati perché la porta è stata chiusa")))
        << w->lblSintesi->text().toStdString();
    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    EXPECT_EQ(passi.back().esito, EsitoPasso::Saltato);
    EXPECT_EQ(passi.back().motivo, QStringLiteral("collaudo interrotto: porta chiusa"));
}

// "Stop" ends the run after the step under way, but what the run changed is
// still put back; a report that cannot be written gives a warning.
TEST(Collaudo, StopRipristinaEReportNonScrivibile)
{
    Banco banco(kEmulatore);
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    banco.finestra->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    auto *w = banco.finestra->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
    ASSERT_NE(w, nullptr);
    w->cmdAvvia->click();
    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    // Stop while the clock holds the test value.
    const auto indice = [&](const QString &nome) {
        for (int i = 0; i < passi.size(); ++i)
            if (passi[i].nome == nome)
                return i;
        return -1;
    };
    const int prova = indice(QStringLiteral("05 Rilettura data e ora di prova"));
    ASSERT_GE(prova, 0);
    ASSERT_TRUE(Finche([&] { return passi[prova].esito == EsitoPasso::InCorso; }, 10000));
    w->cmdFerma->click();
    ASSERT_TRUE(Finche([&] { return !w->collaudo.InCorso(); }, 20000));

    EXPECT_EQ(passi[prova].esito, EsitoPasso::Superato);
    EXPECT_EQ(passi[indice(QStringLiteral("03 Imposta data e ora (orologio del PC)"))].esito, EsitoPasso::Superato);
    EXPECT_EQ(passi[indice(QStringLiteral("05 Rilettura data e ora del PC"))].esito, EsitoPasso::Superato);
    EXPECT_EQ(passi[indice(QStringLiteral("53 Impostazione sensibilità (valore di prova)"))].motivo,
              QStringLiteral("collaudo fermato dall'operatore"));
    EXPECT_EQ(passi[indice(QStringLiteral("53 Ripristino sensibilità"))].esito, EsitoPasso::Saltato);
    EXPECT_EQ(passi[indice(QStringLiteral("16 Start cronometraggio"))].esito, EsitoPasso::Saltato);
    EXPECT_FALSE(ComandiRicevuti(banco.emulatore->Log()).contains(16));
    // Never green, whatever passed.
    EXPECT_TRUE(w->lblSintesi->text().startsWith(
        QStringLiteral("Esito: Interrotto (collaudo fermato dall'operatore): %1 passi superati, ").arg(w->collaudo.Superati())))
        << w->lblSintesi->text().toStdString();
    EXPECT_TRUE(w->lblSintesi->text().contains(QStringLiteral(" perché il collaudo è stato fermato")))
        << w->lblSintesi->text().toStdString();
    EXPECT_EQ(w->lblSintesi->palette().color(QPalette::WindowText), QColor(0xb3, 0x59, 0x00));

    w->ChiediFileReport = [](const QString &) { return QStringLiteral("/proc/nessuna/cartella/rapporto.html"); };
    w->cmdSalva->click();
    EXPECT_EQ(banco.operatore.scatole,
              QStringList{QStringLiteral("Impossibile salvare il report: la cartella /proc/nessuna/cartella non esiste")});
}

// "Stop", or closing the window, during the listening to the passings ends
// it at once; timing, which the run started, is still stopped; the verdict
// says how the run was ended.
struct Interruzione {
    const char *nome;
    bool chiudeFinestra;
    const char *esito;
    const char *causa;
};

void PrintTo(const Interruzione &i, std::ostream *os) { *os << i.nome; }

class InterruzioneAscolto : public testing::TestWithParam<Interruzione> {};

TEST_P(InterruzioneAscolto, FinisceSubitoERipristina)
{
    const Interruzione &caso = GetParam();
    Banco banco(kEmulatore);
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    banco.finestra->findChild<QAction *>(QStringLiteral("mnuCollaudo"))->trigger();
    auto *w = banco.finestra->findChild<frmCollaudo *>(QStringLiteral("frmCollaudo"));
    ASSERT_NE(w, nullptr);
    w->collaudo.parametri.rilevazioneMs = 1500;
    w->spnAscolto->setValue(120);
    w->cmdAvvia->click();
    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    const int ascolto = int(passi.size()) - 2;
    ASSERT_EQ(passi[ascolto].nome, QStringLiteral("Ascolto dei passaggi"));
    ASSERT_TRUE(Finche([&] { return passi[ascolto].esito == EsitoPasso::InCorso; }, 60000));
    Lascia(1500);
    QElapsedTimer fine;
    fine.start();
    if (caso.chiudeFinestra)
        w->close();
    else
        w->cmdFerma->click();
    ASSERT_TRUE(Finche([&] { return !w->collaudo.InCorso(); }, 10000));
    EXPECT_LT(fine.elapsed(), 10000);  // not the 120 s planned

    SCOPED_TRACE(Elenco(passi).toStdString());
    EXPECT_EQ(passi[ascolto].esito, EsitoPasso::Saltato);
    EXPECT_TRUE(passi[ascolto].motivo.contains(QStringLiteral("s di ascolto"))) << passi[ascolto].motivo.toStdString();
    EXPECT_EQ(passi.back().nome, QStringLiteral("17 Stop cronometraggio"));
    EXPECT_EQ(passi.back().esito, EsitoPasso::Superato);
    EXPECT_TRUE(ComandiRicevuti(banco.emulatore->Log()).endsWith(17));
    EXPECT_EQ(w->collaudo.Falliti(), 0);
    EXPECT_EQ(w->lblSintesi->text(), QStringLiteral("Esito: %1: %2 passi superati, 1 saltato perché %3")
                                         .arg(QString::fromUtf8(caso.esito))
                                         .arg(passi.size() - 1)
                                         .arg(QString::fromUtf8(caso.causa)));
    EXPECT_NE(w->lblSintesi->palette().color(QPalette::WindowText), QColor(0x1b, 0x7a, 0x1b));
}

const Interruzione kInterruzioni[] = {
    {"Stop", false, "Interrotto (collaudo fermato dall'operatore)", "il collaudo è stato fermato"},
    {"FinestraChiusa", true, "Interrotto (finestra chiusa durante il collaudo)", "la finestra è stata chiusa"},
};

INSTANTIATE_TEST_SUITE_P(Collaudo, InterruzioneAscolto, testing::ValuesIn(kInterruzioni),
                         [](const testing::TestParamInfo<Interruzione> &info) { return std::string(info.param.nome); });

// The time of a line of the emulator's log ("10:00:00.123 ...") in ms of the day.
int MsDelGiorno(const QString &riga)
{
    return QTime::fromString(riga.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
}

// With passings streaming at 40 a second, a reply held back 960 ms is timed
// to its own last byte, not to the passings read with it in the same tick:
// it passes, and the time measured is the emulator's own delay but for the
// line's travel.
TEST(Collaudo, LatenzaAllUltimoByteDellaRispostaTraIPassaggi)
{
    Banco banco({QStringLiteral("--rate"), QStringLiteral("40"), QStringLiteral("--start-timing"), QStringLiteral("--seed"),
                 QStringLiteral("3"), QStringLiteral("--fault"), QStringLiteral("05:slow=960")});
    ASSERT_TRUE(banco.Pronto());
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    frmCollaudo *w = Esegui(banco);
    ASSERT_NE(w, nullptr);
    const QList<PassoCollaudo> &passi = w->collaudo.Passi();
    SCOPED_TRACE(Elenco(passi).toStdString());

    // The emulator's log: when it read the request 05, when it wrote the reply.
    const QStringList log = banco.emulatore->Log().split(u'\n');
    int richiesta = -1, risposta = -1;
    for (const QString &riga : log) {
        if (riga.contains(QStringLiteral(" RX 00 05 ")))
            richiesta = MsDelGiorno(riga);
        else if (richiesta >= 0 && risposta < 0 && riga.contains(QStringLiteral(" TX 00 85 ")))
            risposta = MsDelGiorno(riga);
    }
    ASSERT_GE(richiesta, 0);
    ASSERT_GE(risposta, 0);
    const int ritardo = risposta - richiesta;
    ASSERT_GE(ritardo, 960);

    const auto passo = std::find_if(passi.begin(), passi.end(),
                                    [](const PassoCollaudo &p) { return p.nome == u"05 Consulta data e ora"; });
    ASSERT_NE(passo, passi.end());
    // From the write to the reply's last byte, on the port's clock: no less
    // than the emulator held it, and not as late as the passings read with
    // it at the next tick (up to 100 ms later).
    EXPECT_GE(passo->latenzaMs, ritardo - 2);
    EXPECT_LT(passo->latenzaMs, ritardo + 40);
    EXPECT_EQ(passo->esito, passo->latenzaMs <= 1000 ? EsitoPasso::Superato : EsitoPasso::Fallito);
    if (ritardo <= 965)  // the emulator itself was on time: the reply passes
        EXPECT_EQ(passo->esito, EsitoPasso::Superato) << passo->motivo.toStdString();
}
