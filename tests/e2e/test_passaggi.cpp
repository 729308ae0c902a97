// The passings against the decoder emulator, on the console as the program
// builds it: on streams that are clean, skip and repeat numbers, resend on
// command 10, spoil checksums and mix records 21 and 23 in, the passings
// window and the acceptance run's count say what the emulator's log says it
// did; and the window's actions (export, reset) work through the program's
// own wiring, with only the dialogs scripted.
#include "banco.h"
#include "collaudo.h"
#include "frm_passaggi.h"
#include "invio.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// What the emulator's log says of the passings it sent: how many, the
// numbers it skipped and repeated, the checksums it spoilt and the passings
// it resent on command 10.  A skip on the very first passing cannot show on
// the console, which starts counting from the first number it sees.
struct Atteso {
    int passaggi = 0;
    qint64 mancanti = 0;
    qint64 ripetuti = 0;
    qint64 checksumErrati = 0;
    qint64 rinviati = 0;
    std::vector<Buco> buchi;
    int primoBucoNascosto = 0;
};

Atteso DalLog(const QString &log)
{
    static const QRegularExpression passaggio(QStringLiteral("^\\S+ TX [0-9A-F ]+ \\| passing (\\d+)(?: prg=\\d+)? .*$"));
    static const QRegularExpression rinvio(QStringLiteral("resend \\d+ from \\d+ as \\d+, (\\d+) found"));
    static const QRegularExpression buco(QStringLiteral("\\[gap (\\d+)(?:-(\\d+))?\\]"));
    Atteso a;
    int daRinviare = 0;
    for (const QString &riga : log.split(u'\n')) {
        if (const QRegularExpressionMatch r = rinvio.match(riga); r.hasMatch()) {
            daRinviare = r.captured(1).toInt();
            continue;
        }
        if (!passaggio.match(riga).hasMatch())
            continue;
        ++a.passaggi;
        if (riga.contains(QStringLiteral("[bad checksum]")))
            ++a.checksumErrati;
        if (daRinviare > 0) {
            --daRinviare;
            ++a.rinviati;
            continue;
        }
        if (riga.contains(QStringLiteral("[repeat]")))
            ++a.ripetuti;
        const QRegularExpressionMatch b = buco.match(riga);
        if (!b.hasMatch())
            continue;
        const quint32 da = b.captured(1).toUInt();
        const quint32 fino = b.captured(2).isEmpty() ? da : b.captured(2).toUInt();
        if (a.passaggi == 1) {
            a.primoBucoNascosto = int(fino - da + 1);
            continue;
        }
        a.mancanti += fino - da + 1;
        a.buchi.push_back({da, fino});
    }
    return a;
}

// Runs the tick until `condizione` or `ms`; more often than every 100 ms so
// that a backlog goes quickly.
bool ConTick(frmMain &f, const std::function<bool()> &condizione, int ms)
{
    return Finche([&] {
        f.Tick();
        return condizione();
    }, ms);
}

struct CasoFlusso {
    const char *nome;
    QStringList emulatore;  // options besides the common ones
    bool rinvio;            // command 10 from the window while passings flow
    // What the stream must hold for the row to mean something.
    bool conBuchi, conRipetuti, conChecksumErrati;
};

void PrintTo(const CasoFlusso &c, std::ostream *os) { *os << c.nome; }

const CasoFlusso kFlussi[] = {
    {"Pulito", {}, false, false, false, false},
    {"BuchiERipetuti", {QStringLiteral("--gaps"), QStringLiteral("0.2")}, false, true, true, false},
    {"RinvioComando10", {}, true, false, false, false},
    {"ChecksumErrati", {QStringLiteral("--fault"), QStringLiteral("passings:checksum")}, false, false, false, true},
    {"Soli21e23ConBuchi",
     {QStringLiteral("--mix"), QStringLiteral("21:1,23:1"), QStringLiteral("--gaps"), QStringLiteral("0.2")},
     false, true, true, false},
};

class FlussoEmulatore : public ::testing::TestWithParam<CasoFlusso> {};

TEST_P(FlussoEmulatore, WindowAndAcceptanceRunCountWhatTheLogSays)
{
    const CasoFlusso &c = GetParam();
    // The default mix (20, 21, 23 and 30) unless the row says otherwise.
    Banco banco(QStringList{QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("20"),
                            QStringLiteral("--virtual-clock"), QStringLiteral("--seed"), QStringLiteral("5")} +
                c.emulatore);
    ASSERT_TRUE(banco.Pronto());
    frmMain &f = *banco.finestra;
    // What crossed the line, in order, for the acceptance run's count.
    QList<QByteArray> linea;
    QObject::connect(&f, &frmMain::FrameDecodificato, [&](const QByteArray &frame) {
        if (frame.size() > 1 && IdPassaggio(static_cast<quint8>(frame[1])))
            linea << frame;
    });
    QObject::connect(&f, &frmMain::FrameInviato, [&](const QByteArray &frame) { linea << frame; });
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();

    ConTick(f, [] { return false; }, 1500);
    if (c.rinvio) {
        // "10 Rimanda passaggio": five passings from number 2, as record 30.
        banco.Premi(10, {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("1")});
        ASSERT_TRUE(ConTick(f, [&] { return banco.emulatore->Log().contains(QStringLiteral("resend 5 from 2")); }, 3000));
    }
    ConTick(f, [] { return false; }, 1000);
    banco.Premi(17);
    ASSERT_TRUE(ConTick(f, [&] { return banco.emulatore->Log().contains(QStringLiteral("reply 145")); }, 3000));
    const Atteso atteso = DalLog(banco.emulatore->Log());
    const ContatoriPassaggi &finestra = f.Passaggi->Modello->Conteggio();
    ASSERT_TRUE(ConTick(f, [&] { return finestra.record >= atteso.passaggi; }, 10000))
        << finestra.record << " of " << atteso.passaggi;
    QCoreApplication::processEvents();

    EXPECT_GT(atteso.passaggi, 25);
    EXPECT_EQ(atteso.mancanti > 0, c.conBuchi);
    EXPECT_EQ(atteso.ripetuti > 0, c.conRipetuti);
    EXPECT_EQ(atteso.checksumErrati > 0, c.conChecksumErrati);
    EXPECT_EQ(atteso.rinviati, c.rinvio ? 5 : 0);

    // The window, by its default rule of one sequence for all records.
    EXPECT_TRUE(f.Passaggi->chkNumerazioneUnica->isChecked());
    EXPECT_EQ(finestra.record, atteso.passaggi);
    EXPECT_EQ(finestra.checksumErrati, atteso.checksumErrati);
    EXPECT_EQ(finestra.Mancanti(Numerazione::Unica), atteso.mancanti);
    EXPECT_EQ(finestra.Ripetuti(Numerazione::Unica), atteso.ripetuti);
    EXPECT_EQ(finestra.rinviati, atteso.rinviati);
    EXPECT_EQ(finestra.comune.buchi, atteso.buchi);
    EXPECT_EQ(f.Passaggi->Modello->rowCount(), atteso.passaggi);
    f.Passaggi->AggiornaContatori();
    EXPECT_TRUE(f.Passaggi->lblBuchi->text().startsWith(QStringLiteral("Progressivi - mancanti: %1").arg(atteso.mancanti)))
        << f.Passaggi->lblBuchi->text().toStdString();
    EXPECT_TRUE(f.Passaggi->lblBuchi->text().contains(QStringLiteral(" - ripetuti: %1").arg(atteso.ripetuti)));

    // The acceptance run's count of the same stream.
    const ConteggioPassaggi collaudo = ContaAscoltati(linea);
    EXPECT_EQ(collaudo.record, atteso.passaggi);
    EXPECT_EQ(collaudo.checksumErrati, atteso.checksumErrati);
    EXPECT_EQ(collaudo.mancanti, atteso.mancanti);
    EXPECT_EQ(collaudo.ripetuti, atteso.ripetuti);
    EXPECT_EQ(collaudo.rinviati, atteso.rinviati);
    std::printf("[          ] %d passings, %lld missing, %lld repeats, %lld wrong checksums, %lld resent%s\n",
                atteso.passaggi, static_cast<long long>(atteso.mancanti), static_cast<long long>(atteso.ripetuti),
                static_cast<long long>(atteso.checksumErrati), static_cast<long long>(atteso.rinviati),
                atteso.primoBucoNascosto ? ", a gap before the first" : "");
}

INSTANTIATE_TEST_SUITE_P(Passaggi, FlussoEmulatore, ::testing::ValuesIn(kFlussi),
                         [](const auto &info) { return std::string(info.param.nome); });

// --- The window's actions through the program's wiring ----------------------

TEST(AzioniPassaggi, ExportFromTheRealWindowWritesTheCsvByteForByteAndAzzeraAsksFirst)
{
    Banco banco({QStringLiteral("--start-timing"), QStringLiteral("--rate"), QStringLiteral("20"),
                 QStringLiteral("--virtual-clock"), QStringLiteral("--clock"), QStringLiteral("2024-05-13T10:00:00"),
                 QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--mix"), QStringLiteral("20:1,23:1,30:1")});
    ASSERT_TRUE(banco.Pronto());
    frmMain &f = *banco.finestra;
    // Each passing's decoded line and the moment the window got it.
    QList<std::pair<QString, QByteArray>> decodificati;
    QObject::connect(&f, &frmMain::FrameDecodificato, [&](const QByteArray &frame, const QString &riga) {
        if (frame.size() > 1 && IdPassaggio(static_cast<quint8>(frame[1])))
            decodificati << std::pair{riga, frame};
    });
    ASSERT_TRUE(banco.Apri()) << banco.porta.Errore().toStdString();
    f.show();
    f.mnuPassaggi->trigger();
    ASSERT_TRUE(ConTick(f, [&] { return decodificati.size() >= 12; }, 5000));
    banco.Premi(17);
    ASSERT_TRUE(ConTick(f, [&] { return banco.emulatore->Log().contains(QStringLiteral("reply 145")); }, 3000));
    ConTick(f, [] { return false; }, 300);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.Passaggi->Modello->rowCount(), decodificati.size());

    // The CSV expected, built from the decoded lines (newest on top): the
    // arrival is the line's own time stamp, the fields those of the frame.
    QByteArray atteso = "Arrivo,Id,Data,Ora,Progressivo,TXT,Tempo,Rind,Batteria,Velocit\xc3\xa0,Checksum\r\n";
    const QString data = DataSistema(QDate::currentDate());
    for (auto d = decodificati.crbegin(); d != decodificati.crend(); ++d) {
        const QString &riga = d->first;
        const QByteArray &b = d->second;
        // "<date> <time>.<ms> : Recv : ..."
        const QString stampo = riga.left(riga.indexOf(QStringLiteral(" : Recv : ")));
        ASSERT_TRUE(stampo.startsWith(data + u' ')) << stampo.toStdString();
        const QString orario = stampo.mid(data.size() + 1);
        const QTime tempo = QTime::fromString(orario.section(u'.', 0, 0), QStringLiteral("HH:mm:ss"));
        ASSERT_TRUE(tempo.isValid()) << orario.toStdString();
        const QDateTime quando(QDate::currentDate(), tempo.addMSecs(orario.section(u'.', 1, 1).toInt()),
                               QTimeZone::systemTimeZone());
        const auto n = [&](int pos, int larghezza) {
            quint32 v = 0;
            for (int i = 0; i < larghezza; ++i)
                v = (v << 8) | static_cast<quint8>(b[pos - 1 + i]);
            return QString::number(v);
        };
        const auto due = [&](int pos) { return QStringLiteral("%1").arg(static_cast<quint8>(b[pos - 1]), 2, 10, QLatin1Char('0')); };
        const int id = static_cast<quint8>(b[1]);
        QStringList campi{quando.toString(Qt::ISODateWithMs), QString::number(id)};
        if (id == 23)
            campi << QString() << QString() << QString() << n(4, 4) << QString() << QString() << QString();
        else
            campi << due(6) + u'/' + due(5) + u'/' + due(4) << due(7) + u':' + due(8) + u':' + due(9) << n(10, 4)
                  << n(14, 4) << n(18, 4) << n(22, 2) << n(24, 1);
        campi << (id == 30 ? n(25, 2) : QString()) << QStringLiteral("Ok");
        atteso += campi.join(u',').toUtf8() + "\r\n";
    }

    // "Esporta CSV..." from the window: the save dialog is the only script.
    QTemporaryDir cartella;
    const QString file = cartella.filePath(QStringLiteral("passaggi.csv"));
    banco.operatore.fileScelti = {file};
    f.Passaggi->cmdEsporta->click();
    ASSERT_EQ(banco.operatore.salvataggi.size(), 1u);
    ASSERT_TRUE(Finche([&] { return !f.Passaggi->Esporta->InCorso(); }, 20000));
    EXPECT_TRUE(banco.operatore.scatole.empty()) << banco.operatore.Elenco();
    QFile letto(file);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    EXPECT_EQ(letto.readAll(), atteso);

    // "Azzera" asks first through the same wiring; "Esporta CSV..." there
    // opens the save dialog again, and only "Azzera" empties the table.
    banco.operatore.sceltePulsanti = {1, 0};
    f.Passaggi->cmdAzzera->click();
    ASSERT_EQ(banco.operatore.domande.size(), 1u);
    EXPECT_TRUE(banco.operatore.domande[0].testo.startsWith(
        QStringLiteral("Azzerare i passaggi? %1 record").arg(decodificati.size())));
    EXPECT_EQ(banco.operatore.salvataggi.size(), 2u);
    EXPECT_EQ(f.Passaggi->Modello->rowCount(), decodificati.size());
    f.Passaggi->cmdAzzera->click();
    EXPECT_EQ(f.Passaggi->Modello->rowCount(), 0);
    EXPECT_EQ(f.Passaggi->Modello->Conteggio().record, 0);
}

}  // namespace
