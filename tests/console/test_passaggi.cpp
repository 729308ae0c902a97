// The passings window over a fixture of records: the rows' fields for each
// record id, newest on top, the counters (gaps, repeats, wrong checksums),
// the TXT filter, sorting, the reset, the CSV export and its failures, the
// bound on the rows kept; and how the main window opens it.

#include "finti.h"
#include "frmMain.h"
#include "frmPassaggi.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/resource.h>

namespace {

// A frame with its checksum (off by `scarto`) and CR LF.
QByteArray Frame(QByteArray corpo, int scarto = 0)
{
    quint32 somma = 0;
    for (const char c : corpo)
        somma += static_cast<quint8>(c);
    somma += static_cast<quint32>(scarto);
    for (int shift = 24; shift >= 0; shift -= 8)
        corpo += static_cast<char>((somma >> shift) & 0xFF);
    return corpo + "\r\n";
}

void Metti(QByteArray &b, int pos, int larghezza, quint32 v)
{
    for (int i = 0; i < larghezza; ++i)
        b[pos - 1 + i] = static_cast<char>((v >> (8 * (larghezza - 1 - i))) & 0xFF);
}

// A passing record of `id` with progressive `prg` and transponder `txt`; its
// date 13/05/24 and time 11:00:SS, the other fields fixed.
QByteArray Record(int id, quint32 prg, quint32 txt, int secondi = 1, int scarto = 0)
{
    const int L = id == 21 ? 27 : id == 23 ? 13 : 32;
    QByteArray b(L - 6, '\0');
    b[1] = static_cast<char>(id);
    b[2] = 1;
    if (id == 23) {
        Metti(b, 4, 4, txt);
        return Frame(b, scarto);
    }
    for (const auto [pos, v] : {std::pair{4, 24}, {5, 5}, {6, 13}, {7, 11}, {8, 0}, {9, secondi}})
        b[pos - 1] = static_cast<char>(v);
    Metti(b, 10, 4, prg);
    if (id == 21) {
        Metti(b, 18, 1, 77);  // battery
        return Frame(b, scarto);
    }
    Metti(b, 14, 4, txt);
    Metti(b, 18, 4, 532);   // time
    Metti(b, 22, 2, 36);    // Rind
    Metti(b, 24, 1, 90);    // battery
    Metti(b, 25, 2, 301);   // speed (shown by record 30 only)
    return Frame(b, scarto);
}

// 2024-05-13 10:00:01.005 in Rome (summer time) and the following records 250 ms apart.
const qint64 kInizio = QDateTime(QDate(2024, 5, 13), QTime(8, 0, 1, 5), QTimeZone::utc()).toMSecsSinceEpoch();

class FinestraPassaggi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arrival times in the exported files are local times.
        vecchioTz_ = qgetenv("TZ");
        qputenv("TZ", "Europe/Rome");
        tzset();
        f = std::make_unique<frmPassaggi>(operatore);
    }
    void TearDown() override
    {
        f.reset();
        if (vecchioTz_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", vecchioTz_);
        tzset();
    }

    // The records arrive 250 ms apart, as the tick hands them over.
    void Ricevi(const QList<QByteArray> &frame)
    {
        for (const QByteArray &b : frame)
            f->Modello->Ricevi(b, kInizio + 250 * arrivati_++);
        f->Modello->Scarica();
    }

    QStringList RigaMostrata(int riga) const
    {
        QStringList celle;
        for (int c = 0; c < f->Filtro->columnCount(); ++c)
            celle << f->Filtro->index(riga, c).data().toString();
        return celle;
    }
    QList<quint32> ProgressiviMostrati() const
    {
        QList<quint32> p;
        for (int r = 0; r < f->Filtro->rowCount(); ++r)
            p << f->Filtro->Riga(r).progressivo;
        return p;
    }

    OperatoreFinto operatore;
    std::unique_ptr<frmPassaggi> f;

private:
    QByteArray vecchioTz_;
    int arrivati_ = 0;
};

TEST_F(FinestraPassaggi, EachRecordIdShowsItsOwnFieldsNewestOnTop)
{
    Ricevi({Record(20, 5, 4471235), Record(21, 6, 0), Record(23, 0, 1203376), Record(30, 7, 8012566),
            Record(20, 8, 4471235, 2, 1)});
    f->Modello->Ricevi(Frame(QByteArray("\x00\x83\x01\x01", 4)), kInizio);  // a reply: no row
    f->Modello->Scarica();

    const QStringList testate{"Arrivo",   "Id",      "Data",     "Ora",       "Progressivo", "TXT",
                              "Tempo",    "Rind",    "Batteria", QString::fromUtf8("Velocità"), "Checksum"};
    QStringList mostrate;
    for (int c = 0; c < f->Filtro->columnCount(); ++c)
        mostrate << f->Filtro->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(mostrate, testate);

    // Cells from the Id column on; empty where the record has no such field.
    const QList<QStringList> righe = {
        {"20", "13/05/24", "11:00:02", "8", "4471235", "532", "36", "90", "", "Ko"},
        {"30", "13/05/24", "11:00:01", "7", "8012566", "532", "36", "90", "301", "Ok"},
        {"23", "", "", "", "1203376", "", "", "", "", "Ok"},
        {"21", "13/05/24", "11:00:01", "6", "", "", "", "77", "", "Ok"},
        {"20", "13/05/24", "11:00:01", "5", "4471235", "532", "36", "90", "", "Ok"},
    };
    ASSERT_EQ(f->Filtro->rowCount(), righe.size());
    for (int r = 0; r < righe.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(RigaMostrata(r).mid(1), righe[r]);
    }
    // The arrival with its milliseconds; a wrong checksum stands out.
    EXPECT_TRUE(RigaMostrata(4)[0].endsWith(QStringLiteral(" 10:00:01.005"))) << RigaMostrata(4)[0].toStdString();
    EXPECT_TRUE(RigaMostrata(0)[0].endsWith(QStringLiteral(" 10:00:02.005"))) << RigaMostrata(0)[0].toStdString();
    EXPECT_TRUE(f->Filtro->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(f->Filtro->index(1, 0).data(Qt::ForegroundRole).isValid());
}

TEST_F(FinestraPassaggi, CountersListTheGapsAndCountRepeatsAndWrongChecksums)
{
    Ricevi({Record(20, 5, 1), Record(20, 6, 1), Record(30, 1, 2), Record(20, 9, 1), Record(20, 9, 1),
            Record(30, 2, 2, 1, 3), Record(30, 4, 2), Record(20, 3, 1), Record(23, 0, 5)});
    f->show();
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("Record: 9"));
    EXPECT_EQ(f->lblChecksumErrati->text(), QStringLiteral("Checksum errati: 1"));
    // Per record id: 20 went 5 6 9 9 3, 30 went 1 4 (2 had a wrong checksum).
    EXPECT_EQ(f->lblBuchi->text(),
              QStringLiteral("Progressivi record 20 - mancanti: 2 (7-8) - ripetuti: 2\n"
                             "Progressivi record 30 - mancanti: 2 (2-3) - ripetuti: 0"));

    // One sequence for all: 5 6 1 9 9 4 3.
    f->chkNumerazioneUnica->setChecked(true);
    EXPECT_EQ(f->lblBuchi->text(), QStringLiteral("Progressivi - mancanti: 2 (7-8) - ripetuti: 4"));

    // Further records update the counters shown.
    Ricevi({Record(20, 12, 1)});
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("Record: 10"));
    EXPECT_EQ(f->lblBuchi->text(), QStringLiteral("Progressivi - mancanti: 4 (7-8, 10-11) - ripetuti: 4"));
}

TEST_F(FinestraPassaggi, FilterKeepsTheRowsOfOneTxtAndNewRowsFollowIt)
{
    Ricevi({Record(20, 1, 4471235), Record(30, 2, 1203376), Record(23, 0, 4471235), Record(21, 3, 0),
            Record(20, 4, 1203376)});
    f->txtFiltroTxt->setText(QStringLiteral("4471235"));
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{0, 1}));
    Ricevi({Record(30, 5, 4471235), Record(20, 6, 1)});
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{5, 0, 1}));

    // A number no record has, and one that no TXT can hold, keep nothing.
    f->txtFiltroTxt->setText(QStringLiteral("7"));
    EXPECT_EQ(f->Filtro->rowCount(), 0);
    f->txtFiltroTxt->setText(QStringLiteral("4294967296"));
    EXPECT_EQ(f->Filtro->rowCount(), 0);
    // The counters count every record, whatever is shown.
    EXPECT_EQ(f->Modello->Conteggio().record, 7);

    f->txtFiltroTxt->clear();
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{6, 5, 4, 3, 0, 2, 1}));
}

TEST_F(FinestraPassaggi, ColumnsSortOnTheirValuesAndNewRowsTakeTheirPlace)
{
    Ricevi({Record(20, 10, 300), Record(20, 9, 20), Record(30, 100, 1000), Record(23, 0, 5), Record(20, 11, 20)});
    f->tblPassaggi->sortByColumn(ModelloPassaggi::ColProgressivo, Qt::AscendingOrder);
    // The record without a progressive number first, then by value, not by text.
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{0, 9, 10, 11, 100}));
    Ricevi({Record(20, 50, 7)});
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{0, 9, 10, 11, 50, 100}));

    // Equal TXT values keep their arrival order.
    f->tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::AscendingOrder);
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{0, 50, 9, 11, 10, 100}));
    f->tblPassaggi->sortByColumn(ModelloPassaggi::ColArrivo, Qt::DescendingOrder);
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{50, 11, 0, 100, 9, 10}));
}

TEST_F(FinestraPassaggi, AzzeraEmptiesTableCountersAndChart)
{
    Ricevi({Record(20, 5, 1), Record(20, 9, 1, 1, 2), Record(20, 7, 1)});
    f->show();
    f->cmdAzzera->click();
    EXPECT_EQ(f->Filtro->rowCount(), 0);
    EXPECT_EQ(f->Modello->Conteggio().record, 0);
    EXPECT_TRUE(f->Modello->Conteggio().perId.empty());
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("Record: 0"));
    EXPECT_EQ(f->lblChecksumErrati->text(), QStringLiteral("Checksum errati: 0"));
    for (const auto &s : f->Modello->Storico().Ultimi(kInizio + 1000))
        EXPECT_EQ(s.giusti + s.errati, 0u);

    // Counting starts again: 8 follows 7 no more.
    Ricevi({Record(20, 8, 1), Record(20, 10, 1)});
    EXPECT_EQ(f->Modello->Conteggio().perId.at(20).buchi, (std::vector<Buco>{{9, 9}}));
    EXPECT_EQ(f->Filtro->rowCount(), 2);
}

TEST_F(FinestraPassaggi, ExportWritesTheRowsShownAsCsv)
{
    Ricevi({Record(20, 5, 4471235), Record(30, 6, 1203376), Record(23, 0, 4471235), Record(21, 7, 0),
            Record(30, 8, 4471235, 3, 1)});
    f->txtFiltroTxt->setText(QStringLiteral("4471235"));
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    operatore.fileScelti = {file};
    f->cmdEsporta->click();

    ASSERT_EQ(operatore.salvataggi.size(), 1u);
    EXPECT_EQ(operatore.salvataggi[0].testo, QStringLiteral("File CSV (*.csv)"));
    EXPECT_TRUE(operatore.scatole.empty());
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    // UTF-8, CR LF, ISO 8601 arrival times with the local offset, plain numbers.
    EXPECT_EQ(letto.readAll(),
              QByteArray("Arrivo,Id,Data,Ora,Progressivo,TXT,Tempo,Rind,Batteria,Velocit\xc3\xa0,Checksum\r\n"
                         "2024-05-13T10:00:02.005+02:00,30,13/05/24,11:00:03,8,4471235,532,36,90,301,Ko\r\n"
                         "2024-05-13T10:00:01.505+02:00,23,,,,4471235,,,,,Ok\r\n"
                         "2024-05-13T10:00:01.005+02:00,20,13/05/24,11:00:01,5,4471235,532,36,90,,Ok\r\n"));
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files), QStringList{QStringLiteral("passaggi.csv")});

    // Cancelling the dialog writes nothing.
    f->txtFiltroTxt->clear();
    f->cmdEsporta->click();
    EXPECT_EQ(operatore.salvataggi.size(), 2u);
    EXPECT_EQ(QFileInfo(file).size(), letto.size());
}

TEST_F(FinestraPassaggi, AFileThatCannotBeWrittenGivesAWarningAndLeavesNothingHalfWritten)
{
    for (int i = 0; i < 3000; ++i)
        f->Modello->Ricevi(Record(20, quint32(i + 1), 4471235), kInizio + i);
    f->Modello->Scarica();
    QTemporaryDir cartella;

    // A folder that does not exist.
    const QString altrove = cartella.filePath(QStringLiteral("manca/passaggi.csv"));
    operatore.fileScelti = {altrove};
    f->cmdEsporta->click();
    ASSERT_EQ(operatore.scatole.size(), 1u);
    EXPECT_TRUE(operatore.scatole[0].testo.startsWith(QStringLiteral("Impossibile scrivere il file ") + altrove))
        << operatore.scatole[0].testo.toStdString();
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_FALSE(QFile::exists(altrove));

    // A write that fails half way (the file size limit of the process): the
    // earlier file stays as it was and no temporary file is left.
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    {
        QFile vecchio(file);
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("vecchio\r\n");
    }
    rlimit prima{};
    getrlimit(RLIMIT_FSIZE, &prima);
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = prima;
    limite.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    operatore.fileScelti = {file};
    f->cmdEsporta->click();
    setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);

    ASSERT_EQ(operatore.scatole.size(), 2u);
    EXPECT_TRUE(operatore.scatole[1].testo.startsWith(QStringLiteral("Impossibile scrivere il file ") + file));
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    EXPECT_EQ(letto.readAll(), QByteArray("vecchio\r\n"));
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files), QStringList{QStringLiteral("passaggi.csv")});
}

TEST_F(FinestraPassaggi, KeepsAtLeastTheNewestMillionRows)
{
    ModelloPassaggi &m = *f->Modello;
    const QByteArray campione = Record(20, 1, 1);
    const auto ricevi = [&](quint32 da, quint32 quanti) {
        for (quint32 i = 0; i < quanti; ++i) {
            QByteArray corpo = campione.left(26);
            Metti(corpo, 10, 4, da + i);
            m.Ricevi(Frame(corpo), kInizio);
        }
        m.Scarica();
    };
    const quint32 limite = ModelloPassaggi::kTenuti + ModelloPassaggi::kBlocco;
    for (quint32 da = 1; da <= limite; da += 50'000)
        ricevi(da, std::min<quint32>(50'000, limite - da + 1));
    EXPECT_EQ(m.rowCount(), int(limite));
    ricevi(limite + 1, 10);
    // The oldest went; the newest million stayed, newest on top.
    EXPECT_GE(m.rowCount(), int(ModelloPassaggi::kTenuti));
    EXPECT_LE(m.rowCount(), int(limite));
    EXPECT_EQ(m.Riga(0).progressivo, limite + 10);
    EXPECT_EQ(m.Riga(m.rowCount() - 1).progressivo, limite + 10 - quint32(m.rowCount()) + 1);
    EXPECT_EQ(m.Conteggio().record, qint64(limite) + 10);
}

TEST_F(FinestraPassaggi, ChartShowsTheLastSecondsRecordsWrongChecksumsInRed)
{
    f->show();
    // Records arriving now: three right, one wrong.
    for (const QByteArray &b : {Record(20, 1, 1), Record(20, 2, 1), Record(20, 3, 1), Record(20, 4, 1, 1, 1)})
        f->Ricevi(b);
    f->Modello->Scarica();
    const QImage immagine = f->grfPassaggi->grab().toImage();
    // The newest second is the rightmost bar: blue below, red on top.
    int blu = 0, rossi = 0, rossiSopra = -1, bluSotto = -1;
    for (int x = immagine.width() * 9 / 10; x < immagine.width(); ++x)
        for (int y = 0; y < immagine.height(); ++y) {
            const QColor c = immagine.pixelColor(x, y);
            if (c == QColor(31, 78, 154) && y > f->grfPassaggi->fontMetrics().height() + 4) {
                ++blu;
                bluSotto = std::max(bluSotto, y);
            } else if (c == QColor(210, 0, 0) && y > f->grfPassaggi->fontMetrics().height() + 4) {
                ++rossi;
                rossiSopra = rossiSopra < 0 ? y : std::min(rossiSopra, y);
            }
        }
    EXPECT_GT(blu, 0);
    EXPECT_GT(rossi, 0);
    EXPECT_LT(rossiSopra, bluSotto);
    // Three to one, give or take a pixel row.
    EXPECT_NEAR(double(blu) / rossi, 3.0, 0.5);

    // Nothing for the seconds of the reset.
    f->cmdAzzera->click();
    const QImage vuota = f->grfPassaggi->grab().toImage();
    for (int x = vuota.width() * 9 / 10; x < vuota.width(); ++x)
        for (int y = f->grfPassaggi->fontMetrics().height() + 5; y < vuota.height(); ++y)
            ASSERT_NE(vuota.pixelColor(x, y), QColor(210, 0, 0));
}

// --- From the main window --------------------------------------------------

TEST(MenuPassaggi, VisualizzaPassaggiOpensTheWindowNotModalAndItCountsMeanwhile)
{
    PortaFinta porta;
    OperatoreFinto operatore;
    operatore.risposte = {QStringLiteral("1")};
    frmMain f(porta, operatore);

    QStringList voci;
    for (QAction *a : f.menuBar()->actions())
        voci << a->text();
    EXPECT_EQ(voci, (QStringList{"&Communication port", "C&ollaudo", "&Visualizza", "&?"}));
    EXPECT_EQ(f.mnuPassaggi->text(), QStringLiteral("&Passaggi"));
    EXPECT_EQ(f.mnuPassaggi->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // Records decoded while the window is closed are counted all the same.
    porta.aperta = true;
    porta.ingresso = Record(20, 5, 1) + Record(30, 6, 2);
    f.Timer1_Timer();
    f.Timer1_Timer();
    QCoreApplication::processEvents();
    ASSERT_NE(f.Passaggi, nullptr);
    EXPECT_FALSE(f.Passaggi->isVisible());
    EXPECT_EQ(f.Passaggi->Filtro->rowCount(), 2);

    f.show();
    f.mnuPassaggi->trigger();
    EXPECT_TRUE(f.Passaggi->isVisible());
    EXPECT_FALSE(f.Passaggi->isModal());
    EXPECT_TRUE(f.Passaggi->isWindow());
    EXPECT_EQ(f.Passaggi->lblRecord->text(), QStringLiteral("Record: 2"));
    // The main window goes on working: its tick still decodes.
    porta.ingresso = Record(21, 7, 0);
    f.Timer1_Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Passaggi->lblRecord->text(), QStringLiteral("Record: 3"));
}

}  // namespace
