// The passings window over a fixture of records: the rows' fields for each
// record id, newest on top, the counters (gaps, repeats, wrong checksums),
// the TXT filter, sorting, the reset, the CSV export and its failures, the
// bound on the rows kept; and how the main window opens it.

#include "finestra_di_prova.h"
#include "frm_main.h"
#include "frm_passaggi.h"
#include "invio.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ctime>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Lets the event loop run until `condizione` holds, for at most two of the
// table's refresh intervals (it shows a stream of records twice a second).
bool Attendi(const std::function<bool()> &condizione)
{
    QElapsedTimer tempo;
    tempo.start();
    while (!condizione() && tempo.elapsed() < 2 * ScorcioPassaggi::kRinfrescoMs + 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condizione();
}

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
        for (int c = 0; c < f->Modello->columnCount(); ++c)
            celle << f->Modello->index(riga, c).data().toString();
        return celle;
    }
    QList<quint32> ProgressiviMostrati() const
    {
        QList<quint32> p;
        for (int r = 0; r < f->Modello->rowCount(); ++r)
            p << f->Modello->Riga(r).progressivo;
        return p;
    }

    // Until the export under way, if any, has ended and said so.
    void AttendiEsportazione()
    {
        QElapsedTimer tempo;
        tempo.start();
        while (f->Esporta->InCorso() && tempo.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        ASSERT_FALSE(f->Esporta->InCorso());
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
    for (int c = 0; c < f->Modello->columnCount(); ++c)
        mostrate << f->Modello->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(mostrate, testate);

    // Cells from the Id column on; empty where the record has no such field.
    const QList<QStringList> righe = {
        {"20", "13/05/24", "11:00:02", "8", "4471235", "532", "36", "90", "", "Ko"},
        {"30", "13/05/24", "11:00:01", "7", "8012566", "532", "36", "90", "301", "Ok"},
        {"23", "", "", "", "1203376", "", "", "", "", "Ok"},
        {"21", "13/05/24", "11:00:01", "6", "", "", "", "77", "", "Ok"},
        {"20", "13/05/24", "11:00:01", "5", "4471235", "532", "36", "90", "", "Ok"},
    };
    ASSERT_EQ(f->Modello->rowCount(), righe.size());
    for (int r = 0; r < righe.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(RigaMostrata(r).mid(1), righe[r]);
    }
    // The arrival as the decoded line stamps it: date, time, "." and the
    // millisecond digits; a wrong checksum stands out.
    EXPECT_EQ(RigaMostrata(4)[0], DataSistema(QDate(2024, 5, 13)) + u' ' + OraSistema(QTime(10, 0, 1)) + QStringLiteral(".5"));
    EXPECT_EQ(RigaMostrata(0)[0], DataSistema(QDate(2024, 5, 13)) + u' ' + OraSistema(QTime(10, 0, 2)) + QStringLiteral(".5"));
    EXPECT_TRUE(f->Modello->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(f->Modello->index(1, 0).data(Qt::ForegroundRole).isValid());
}

TEST_F(FinestraPassaggi, CountersListTheGapsAndCountRepeatsAndWrongChecksums)
{
    Ricevi({Record(20, 5, 1), Record(20, 6, 1), Record(30, 1, 2), Record(20, 9, 1), Record(20, 9, 1),
            Record(30, 2, 2, 1, 3), Record(30, 4, 2), Record(20, 3, 1), Record(23, 0, 5)});
    f->show();
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("9 record"));
    EXPECT_EQ(f->lblChecksumErrati->text(), QStringLiteral("Checksum errati: 1"));
    // By default one sequence for all: 5 6 1 9 9 4 3 (2 had a wrong checksum).
    EXPECT_TRUE(f->chkNumerazioneUnica->isChecked());
    EXPECT_EQ(f->lblBuchi->text(), QStringLiteral("Progressivi - mancanti: 2 (7-8) - ripetuti: 4"));

    // Per record id, as an option: 20 went 5 6 9 9 3, 30 went 1 2 4 (2 with
    // a wrong checksum, but the next number: no gap of its own).
    f->chkNumerazioneUnica->setChecked(false);
    EXPECT_EQ(f->lblBuchi->text(),
              QStringLiteral("Progressivi record 20 - mancanti: 2 (7-8) - ripetuti: 2\n"
                             "Progressivi record 30 - mancanti: 1 (3) - ripetuti: 0"));
    f->chkNumerazioneUnica->setChecked(true);

    // Further records update the counters shown.
    Ricevi({Record(20, 12, 1)});
    EXPECT_TRUE(Attendi([&] { return f->lblRecord->text() == QStringLiteral("10 record"); }))
        << f->lblRecord->text().toStdString();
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
    EXPECT_EQ(f->Modello->rowCount(), 0);
    f->txtFiltroTxt->setText(QStringLiteral("4294967296"));
    EXPECT_EQ(f->Modello->rowCount(), 0);
    // The counters count every record, whatever is shown, and say how many
    // the filter leaves.
    EXPECT_EQ(f->Modello->Conteggio().record, 7);
    f->show();
    f->txtFiltroTxt->setText(QStringLiteral("1203376"));
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("7 record (2 mostrati dal filtro)"));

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

TEST_F(FinestraPassaggi, AzzeraAsksFirstWithTheExportAtHand)
{
    Ricevi({Record(20, 5, 1), Record(20, 9, 1, 1, 2), Record(20, 7, 1)});
    f->show();
    // Closed without an answer, then "Annulla": nothing goes.
    operatore.sceltePulsanti = {-1, 2};
    f->cmdAzzera->click();
    f->cmdAzzera->click();
    ASSERT_EQ(operatore.domande.size(), 2u);
    EXPECT_EQ(operatore.domande[0].testo,
              QStringLiteral("Azzerare i passaggi? 3 record escono dalla tabella, dai contatori e dal grafico.\n"
                             "Il file di log dei messaggi li conserva comunque."));
    EXPECT_EQ(operatore.domande[0].predefinito, QStringLiteral("Azzera|Esporta CSV...|Annulla"));
    EXPECT_EQ(f->Modello->rowCount(), 3);

    // "Esporta CSV..." opens the save dialog and keeps the rows.
    operatore.sceltePulsanti = {1};
    f->cmdAzzera->click();
    EXPECT_EQ(operatore.salvataggi.size(), 1u);
    EXPECT_EQ(f->Modello->rowCount(), 3);

    operatore.sceltePulsanti = {0};
    f->cmdAzzera->click();
    EXPECT_EQ(f->Modello->rowCount(), 0);
    EXPECT_EQ(f->Modello->Conteggio().record, 0);
    EXPECT_TRUE(f->Modello->Conteggio().perId.empty());
    EXPECT_EQ(f->lblRecord->text(), QStringLiteral("0 record"));
    EXPECT_EQ(f->lblChecksumErrati->text(), QStringLiteral("Checksum errati: 0"));
    for (const auto &s : f->Modello->Storico().Ultimi(kInizio + 1000))
        EXPECT_EQ(s.giusti + s.errati, 0u);

    // Counting starts again: 8 follows 7 no more; an empty table is cleared
    // without a question.
    Ricevi({Record(20, 8, 1), Record(20, 10, 1)});
    EXPECT_EQ(f->Modello->Conteggio().comune.buchi, (std::vector<Buco>{{9, 9}}));
    EXPECT_EQ(f->Modello->rowCount(), 2);
    operatore.sceltePulsanti = {0};
    f->cmdAzzera->click();
    f->cmdAzzera->click();
    EXPECT_EQ(operatore.domande.size(), 5u);
}

struct CasoFormato {
    const char *nome;
    int tipo;  // the file type chosen in the save dialog, by its place
    QByteArray atteso;
};

void PrintTo(const CasoFormato &c, std::ostream *os) { *os << c.nome; }

const CasoFormato kFormati[] = {
    // UTF-8, CR LF, ISO 8601 arrival times with the local offset, plain numbers.
    {"Virgola", 0,
     "Arrivo,Id,Data,Ora,Progressivo,TXT,Tempo,Rind,Batteria,Velocit\xc3\xa0,Checksum\r\n"
     "2024-05-13T10:00:02.005+02:00,30,13/05/24,11:00:03,8,4471235,532,36,90,301,Ko\r\n"
     "2024-05-13T10:00:01.505+02:00,23,,,,4471235,,,,,Ok\r\n"
     "2024-05-13T10:00:01.005+02:00,20,13/05/24,11:00:01,5,4471235,532,36,90,,Ok\r\n"},
    // What an Italian spreadsheet opens directly: the byte-order mark, semicolons.
    {"PuntoEVirgola", 1,
     "\xEF\xBB\xBF"
     "Arrivo;Id;Data;Ora;Progressivo;TXT;Tempo;Rind;Batteria;Velocit\xc3\xa0;Checksum\r\n"
     "2024-05-13T10:00:02.005+02:00;30;13/05/24;11:00:03;8;4471235;532;36;90;301;Ko\r\n"
     "2024-05-13T10:00:01.505+02:00;23;;;;4471235;;;;;Ok\r\n"
     "2024-05-13T10:00:01.005+02:00;20;13/05/24;11:00:01;5;4471235;532;36;90;;Ok\r\n"},
};

class EsportaFormato : public FinestraPassaggi, public ::testing::WithParamInterface<CasoFormato> {};

TEST_P(EsportaFormato, WritesTheRowsShownInTheKindChosen)
{
    Ricevi({Record(20, 5, 4471235), Record(30, 6, 1203376), Record(23, 0, 4471235), Record(21, 7, 0),
            Record(30, 8, 4471235, 3, 1)});
    f->txtFiltroTxt->setText(QStringLiteral("4471235"));
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    operatore.fileScelti = {file};
    operatore.tipiScelti = {FiltriCsv().split(QStringLiteral(";;")).at(GetParam().tipo)};
    f->cmdEsporta->click();
    // The rows as they were at the click, whatever comes after.
    Ricevi({Record(30, 9, 4471235)});
    AttendiEsportazione();

    ASSERT_EQ(operatore.salvataggi.size(), 1u);
    EXPECT_EQ(operatore.salvataggi[0].testo, FiltriCsv());
    EXPECT_EQ(operatore.salvataggi[0].predefinito, QStringLiteral("passaggi.csv"));
    EXPECT_TRUE(operatore.scatole.empty());
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    EXPECT_EQ(letto.readAll(), GetParam().atteso);
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files), QStringList{QStringLiteral("passaggi.csv")});
    EXPECT_FALSE(f->prgEsportazione->isVisible());

    // Cancelling the dialog writes nothing.
    f->cmdEsporta->click();
    AttendiEsportazione();
    EXPECT_EQ(operatore.salvataggi.size(), 2u);
    EXPECT_EQ(QFileInfo(file).size(), letto.size());
}

INSTANTIATE_TEST_SUITE_P(Passaggi, EsportaFormato, ::testing::ValuesIn(kFormati),
                         [](const auto &info) { return std::string(info.param.nome); });

TEST_F(FinestraPassaggi, ExportShowsItsProgressAndCanBeCancelled)
{
    for (int i = 0; i < 200'000; ++i)
        f->Modello->Ricevi(Record(20, quint32(i + 1), 4471235), kInizio + i);
    f->Modello->Scarica();
    f->show();
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    {
        QFile vecchio(file);
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        vecchio.write("vecchio\r\n");
    }
    operatore.fileScelti = {file};
    f->cmdEsporta->click();
    EXPECT_TRUE(f->prgEsportazione->isVisible());
    EXPECT_TRUE(f->cmdAnnullaEsportazione->isVisible());
    EXPECT_FALSE(f->cmdEsporta->isEnabled());
    f->cmdAnnullaEsportazione->click();
    AttendiEsportazione();
    // Cancelled: no message, the earlier file as it was, nothing left behind.
    EXPECT_TRUE(operatore.scatole.empty());
    EXPECT_FALSE(f->prgEsportazione->isVisible());
    EXPECT_TRUE(f->cmdEsporta->isEnabled());
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    EXPECT_EQ(letto.readAll(), QByteArray("vecchio\r\n"));
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files), QStringList{QStringLiteral("passaggi.csv")});
}

// A file system of 64 kB mounted on `cartella`, when this process may (root,
// in a mount namespace of its own, as the tests run under safe-run): never
// in the machine's own namespace.
bool DiscoPiccolo(const QString &cartella)
{
    if (::geteuid() != 0 || QFileInfo(QStringLiteral("/proc/self/ns/mnt")).symLinkTarget() ==
                                QFileInfo(QStringLiteral("/proc/1/ns/mnt")).symLinkTarget())
        return false;
    return ::mount("tmpfs", QFile::encodeName(cartella).constData(), "tmpfs", 0, "size=64k") == 0;
}

TEST_F(FinestraPassaggi, AFileThatCannotBeWrittenSaysWhyAndLeavesTheEarlierOne)
{
    for (int i = 0; i < 3000; ++i)
        f->Modello->Ricevi(Record(20, quint32(i + 1), 4471235), kInizio + i);
    f->Modello->Scarica();
    QTemporaryDir cartella;
    const auto esporta = [&](const QString &file) {
        operatore.scatole.clear();
        operatore.fileScelti = {file};
        f->cmdEsporta->click();
        AttendiEsportazione();
        return operatore.scatole.size() == 1 ? operatore.scatole[0].testo : QString();
    };
    const auto vecchio = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write("vecchio\r\n") == 9;
    };
    const auto letto = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString coda = QStringLiteral(". Un file già presente con questo nome è rimasto com'era.");

    // A folder that does not exist.
    const QString altrove = cartella.filePath(QStringLiteral("manca/passaggi.csv"));
    EXPECT_EQ(esporta(altrove), QStringLiteral("Impossibile scrivere il file %1: la cartella %2 non esiste")
                                    .arg(altrove, cartella.filePath(QStringLiteral("manca"))) + coda);
    EXPECT_EQ(operatore.scatole[0].icona, Icona::Avviso);
    EXPECT_FALSE(QFile::exists(altrove));

    // A name that is a link to another user's file: never written through.
    const QString altrui = cartella.filePath(QStringLiteral("altrui.csv"));
    const QString collegamento = cartella.filePath(QStringLiteral("collegamento.csv"));
    ASSERT_TRUE(vecchio(altrui));
    ASSERT_TRUE(QFile::link(altrui, collegamento));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(altrui).constData(), 65534, 65534), 0);
        EXPECT_EQ(esporta(collegamento),
                  QStringLiteral("Impossibile scrivere il file %1: il nome è un collegamento a un file di un altro "
                                 "utente, che non viene scritto").arg(collegamento) + coda);
        EXPECT_EQ(letto(altrui), QByteArray("vecchio\r\n"));
        EXPECT_TRUE(QFileInfo(collegamento).isSymLink());
    }

    // A write that fails half way (the file size limit of the process): the
    // earlier file stays as it was and no temporary file is left.
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    ASSERT_TRUE(vecchio(file));
    rlimit prima{};
    getrlimit(RLIMIT_FSIZE, &prima);
    const auto segnale = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limite = prima;
    limite.rlim_cur = 100'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    const QString troppo = esporta(file);
    setrlimit(RLIMIT_FSIZE, &prima);
    std::signal(SIGXFSZ, segnale);
    EXPECT_EQ(troppo, QStringLiteral("Impossibile scrivere il file %1: il file supera la dimensione massima "
                                     "concessa").arg(file) + coda);
    EXPECT_EQ(letto(file), QByteArray("vecchio\r\n"));
    EXPECT_EQ(QDir(cartella.path()).entryList(QDir::Files | QDir::System),
              (QStringList{QStringLiteral("altrui.csv"), QStringLiteral("collegamento.csv"),
                           QStringLiteral("passaggi.csv")}));

    // A full disk.
    const QString disco = cartella.filePath(QStringLiteral("disco"));
    ASSERT_TRUE(QDir().mkpath(disco));
    if (!DiscoPiccolo(disco))
        GTEST_SKIP() << "no file system of its own to fill (not root in a mount namespace of its own)";
    const auto smonta = qScopeGuard([&] { ::umount2(QFile::encodeName(disco).constData(), MNT_DETACH); });
    const QString pieno = disco + QStringLiteral("/passaggi.csv");
    ASSERT_TRUE(vecchio(pieno));
    EXPECT_EQ(esporta(pieno), QStringLiteral("Impossibile scrivere il file %1: spazio esaurito sul disco").arg(pieno) + coda);
    EXPECT_EQ(letto(pieno), QByteArray("vecchio\r\n"));
    EXPECT_EQ(QDir(disco).entryList(QDir::Files), QStringList{QStringLiteral("passaggi.csv")});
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
        f->Ricevi(b, QDateTime::currentMSecsSinceEpoch());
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
    operatore.sceltePulsanti = {0};
    f->cmdAzzera->click();
    const QImage vuota = f->grfPassaggi->grab().toImage();
    for (int x = vuota.width() * 9 / 10; x < vuota.width(); ++x)
        for (int y = f->grfPassaggi->fontMetrics().height() + 5; y < vuota.height(); ++y)
            ASSERT_NE(vuota.pixelColor(x, y), QColor(210, 0, 0));
}

TEST_F(FinestraPassaggi, TheChartsTimeAxisFitsTheDataUntilTenMinutesHavePassed)
{
    f->resize(1040, 680);
    f->show();
    const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
    f->Ricevi(Record(20, 1, 1), adesso);
    f->Modello->Scarica();
    // A first record a moment ago: the shortest axis, whose bars are wide.
    const auto larghezzaBarra = [&] {
        const QImage immagine = f->grfPassaggi->grab().toImage();
        int colonne = 0;
        for (int x = 0; x < immagine.width(); ++x)
            for (int y = immagine.height() / 2; y < immagine.height(); ++y)
                if (immagine.pixelColor(x, y) == QColor(31, 78, 154)) {
                    ++colonne;
                    break;
                }
        return colonne;
    };
    const int stretta = f->grfPassaggi->width() / StoricoAlSecondo::kSecondi;
    EXPECT_GT(larghezzaBarra(), 10 * std::max(1, stretta));

    // Ten minutes of records: the whole ten minutes, one bar a second.
    f->Azzera();
    for (int i = 0; i < StoricoAlSecondo::kSecondi; ++i)
        f->Ricevi(Record(20, quint32(i + 1), 1), adesso - 1000 * i);
    f->Modello->Scarica();
    EXPECT_LE(larghezzaBarra(), f->grfPassaggi->width());
    EXPECT_GE(larghezzaBarra(), f->grfPassaggi->width() * 8 / 10);
}

TEST_F(FinestraPassaggi, TheTableHoldsTheRowsOnScreenAndItsBarReachesEveryRow)
{
    for (int i = 0; i < 5000; ++i)
        f->Modello->Ricevi(Record(20, quint32(i + 1), quint32(i % 7)), kInizio + i);
    f->Modello->Scarica();
    f->resize(1040, 680);
    f->show();
    QCoreApplication::processEvents();
    QAbstractItemModel *tabella = f->tblPassaggi->model();
    const int suSchermo = f->tblPassaggi->viewport()->height() / f->tblPassaggi->verticalHeader()->defaultSectionSize() + 1;
    EXPECT_EQ(tabella->rowCount(), suSchermo);
    EXPECT_EQ(tabella->index(0, ModelloPassaggi::ColProgressivo).data().toString(), QStringLiteral("5000"));

    // The bar's end brings the oldest rows up; new records keep the rows
    // shown where the bar is.
    f->scrPassaggi->setValue(f->scrPassaggi->maximum());
    EXPECT_EQ(tabella->index(tabella->rowCount() - 1, ModelloPassaggi::ColProgressivo).data().toString(),
              QStringLiteral("1"));
    // Sorted, the view starts again from its top.
    f->tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::DescendingOrder);
    EXPECT_EQ(f->scrPassaggi->value(), 0);
    EXPECT_EQ(tabella->index(0, ModelloPassaggi::ColTxt).data().toString(), QStringLiteral("6"));
    // Filtered to fewer rows than fit: all of them, and no room to scroll.
    f->txtFiltroTxt->setText(QStringLiteral("99"));
    Ricevi({Record(20, 5001, 99), Record(20, 5002, 99)});
    EXPECT_TRUE(Attendi([&] { return tabella->rowCount() == 2; }));
    EXPECT_EQ(f->scrPassaggi->maximum(), 0);
}

TEST_F(FinestraPassaggi, TheSortArrowPointsTheWayTheRowsGo)
{
    Ricevi({Record(20, 10, 300), Record(20, 9, 20), Record(30, 100, 1000)});
    auto *intestazione = qobject_cast<IntestazionePassaggi *>(f->tblPassaggi->horizontalHeader());
    ASSERT_NE(intestazione, nullptr);
    EXPECT_EQ(intestazione->OpzioniSezione(ModelloPassaggi::ColTxt).sortIndicator, QStyleOptionHeader::None);

    // A click on the heading sorts, ascending first.
    f->show();
    const QPoint centro(intestazione->sectionViewportPosition(ModelloPassaggi::ColTxt) +
                            intestazione->sectionSize(ModelloPassaggi::ColTxt) / 2,
                        intestazione->height() / 2);
    for (const QEvent::Type tipo : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent clic(tipo, centro, intestazione->viewport()->mapToGlobal(centro), Qt::LeftButton,
                         tipo == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(intestazione->viewport(), &clic);
    }
    EXPECT_EQ(f->Modello->ColonnaOrdine(), ModelloPassaggi::ColTxt);
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{9, 10, 100}));  // smallest on top
    EXPECT_EQ(intestazione->OpzioniSezione(ModelloPassaggi::ColTxt).sortIndicator, QStyleOptionHeader::SortUp);
    f->tblPassaggi->sortByColumn(ModelloPassaggi::ColTxt, Qt::DescendingOrder);
    EXPECT_EQ(ProgressiviMostrati(), (QList<quint32>{100, 10, 9}));
    EXPECT_EQ(intestazione->OpzioniSezione(ModelloPassaggi::ColTxt).sortIndicator, QStyleOptionHeader::SortDown);
}

// The view the model keeps against a plain sort of the same records, for
// every column both ways, with and without a filter, while records keep
// arriving in ticks of varied size.
struct CasoVista {
    const char *nome;
    int colonna;  // -1: arrival order
    Qt::SortOrder ordine;
    std::optional<quint64> txt;
};

void PrintTo(const CasoVista &c, std::ostream *os) { *os << c.nome; }

const CasoVista kViste[] = {
    {"Arrivo", -1, Qt::AscendingOrder, std::nullopt},
    {"ArrivoFiltrato", -1, Qt::AscendingOrder, 7},
    {"ArrivoCrescente", ModelloPassaggi::ColArrivo, Qt::AscendingOrder, std::nullopt},
    {"TxtCrescente", ModelloPassaggi::ColTxt, Qt::AscendingOrder, std::nullopt},
    {"TxtDecrescente", ModelloPassaggi::ColTxt, Qt::DescendingOrder, std::nullopt},
    {"ProgressivoFiltrato", ModelloPassaggi::ColProgressivo, Qt::DescendingOrder, 7},
    {"OraCrescente", ModelloPassaggi::ColOra, Qt::AscendingOrder, std::nullopt},
    {"ChecksumDecrescente", ModelloPassaggi::ColChecksum, Qt::DescendingOrder, std::nullopt},
};

class VistaOrdinata : public FinestraPassaggi, public ::testing::WithParamInterface<CasoVista> {};

TEST_P(VistaOrdinata, MatchesAPlainSortAsRecordsArrive)
{
    const CasoVista &c = GetParam();
    f->tblPassaggi->sortByColumn(c.colonna, c.ordine);
    f->Modello->ImpostaTxt(c.txt);
    quint32 seme = 12345;
    const auto caso = [&] { return seme = seme * 1103515245u + 12345u, (seme >> 16) & 0x7FFF; };
    quint32 prg = 0;
    int ricevuti = 0, delFiltro = 0;
    for (int tick = 0; tick < 40; ++tick) {
        QList<QByteArray> lotto;
        for (int i = 0; i < int(caso() % 30); ++i) {
            const int id = QList<int>{20, 21, 23, 30}[int(caso() % 4)];
            const quint32 txt = caso() % 12;
            lotto << Record(id, id == 23 ? 0 : ++prg, txt, int(caso() % 60), caso() % 9 == 0 ? 1 : 0);
            ++ricevuti;
            delFiltro += c.txt && id != 21 && txt == *c.txt;
        }
        Ricevi(lotto);
    }
    EXPECT_EQ(f->Modello->rowCount(), c.txt ? delFiltro : ricevuti);
    // What an export writes: the same rows in the same order, put in order
    // away from the table.
    QList<qint64> vista, esportata;
    for (int r = 0; r < f->Modello->rowCount(); ++r)
        vista << f->Modello->Riga(r).arrivo;
    for (const DatiPassaggio &p : f->Modello->Fotografa().Ordinate())
        esportata << p.arrivo;
    EXPECT_EQ(esportata, vista);
    // Every row of the view once, in the order the cells' values say.
    std::vector<std::tuple<QString, quint64>> righe;
    for (int r = 0; r < f->Modello->rowCount(); ++r) {
        const DatiPassaggio &p = f->Modello->Riga(r);
        if (c.txt)
            ASSERT_TRUE(p.Ha(HaTxt) && p.txt == *c.txt);
        righe.push_back({c.colonna > 0 ? f->Modello->index(r, c.colonna).data().toString() : QString(),
                         f->Modello->Ordinale(r)});
    }
    const auto numero = [](const QString &t) { return t.isEmpty() ? -1.0 : t.split(u':').join(QString()).split(u'/').join(QString()).toDouble(); };
    for (std::size_t i = 1; i < righe.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &[testoA, ordA] = righe[i - 1];
        const auto &[testoB, ordB] = righe[i];
        double a = c.colonna == ModelloPassaggi::ColChecksum ? (testoA == u"Ok") : numero(testoA);
        double b = c.colonna == ModelloPassaggi::ColChecksum ? (testoB == u"Ok") : numero(testoB);
        if (c.colonna < 0) {
            EXPECT_GT(ordA, ordB);  // newest on top
            continue;
        }
        if (c.ordine == Qt::DescendingOrder)
            std::swap(a, b);
        EXPECT_LE(a, b);
        if (a == b)
            EXPECT_EQ(c.ordine == Qt::AscendingOrder, ordA < ordB);
    }
}

INSTANTIATE_TEST_SUITE_P(Passaggi, VistaOrdinata, ::testing::ValuesIn(kViste),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- From the main window --------------------------------------------------

class MenuPassaggi : public ProvaFinestra {};

TEST_F(MenuPassaggi, VisualizzaPassaggiOpensTheWindowNotModalAndItCountsMeanwhile)
{
    frmMain &f = *Apri();
    // Built at its first use, not with the main window.
    EXPECT_FALSE(f.Passaggi.Costruita());

    QStringList voci;
    for (QAction *a : f.menuBar()->actions())
        voci << a->text();
    EXPECT_EQ(voci, (QStringList{"&Communication port", "C&ollaudo", "&Visualizza", "&?"}));
    EXPECT_EQ(f.mnuPassaggi->text(), QStringLiteral("&Passaggi"));
    EXPECT_EQ(f.mnuPassaggi->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // Records decoded while the window is closed are counted all the same.
    porta.aperta = true;
    porta.ingresso = Record(20, 5, 1) + Record(30, 6, 2);
    f.Tick();
    f.Tick();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.Passaggi.Costruita());
    EXPECT_FALSE(f.Passaggi->isVisible());
    EXPECT_EQ(f.Passaggi->Modello->rowCount(), 2);

    f.show();
    f.mnuPassaggi->trigger();
    EXPECT_TRUE(f.Passaggi->isVisible());
    EXPECT_FALSE(f.Passaggi->isModal());
    EXPECT_TRUE(f.Passaggi->isWindow());
    EXPECT_EQ(f.Passaggi->lblRecord->text(), QStringLiteral("2 record"));
    // One time stamp per record: the arrival in the table is the time stamp
    // of its decoded line (newest on top in both).
    const QString riga = f.txtDatiRicevuti->Text().section(QStringLiteral("\r\n"), 0, 0);
    ASSERT_TRUE(riga.contains(QStringLiteral(" : Recv : "))) << riga.toStdString();
    EXPECT_EQ(f.Passaggi->Modello->index(0, ModelloPassaggi::ColArrivo).data().toString(),
              riga.left(riga.indexOf(QStringLiteral(" : Recv : "))));
    // The main window goes on working: its tick still decodes.
    porta.ingresso = Record(21, 7, 0);
    f.Tick();
    EXPECT_TRUE(Attendi([&] { return f.Passaggi->lblRecord->text() == QStringLiteral("3 record"); }))
        << f.Passaggi->lblRecord->text().toStdString();
}

}  // namespace
