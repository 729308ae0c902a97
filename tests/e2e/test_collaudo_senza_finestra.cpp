// `tavolux-race --collaudo` on a production line: two decoders in a row
// (two emulators at once, one clean and one whose replies to 05 carry a
// wrong checksum), with no display at all; one line per step, the summary
// of each, exit status 1, both reports written, and a JUnit file of the
// common shape (testsuites/testsuite/testcase/failure/skipped) that
// agrees with what was printed.  A port that cannot be opened ends with 2.
#include "banco.h"
#include "programma.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

// The console program with no display (a window would end it).
Esecuzione Console(const QStringList &argomenti)
{
    return EseguiSenzaDisplay(QStringLiteral(TAVOLUX_ESEGUIBILE_CONSOLE), argomenti, 100000);
}

// An XML element with its attributes and child elements.
struct Elemento {
    QString tagName;
    QXmlStreamAttributes attributi;
    QList<Elemento> figli;

    QString attribute(const QString &nome) const { return attributi.value(nome).toString(); }
    bool hasAttribute(const QString &nome) const { return attributi.hasAttribute(nome); }
};

// The whole file read into elements; nullopt when it is not well-formed XML.
std::optional<Elemento> LeggiXml(const QString &percorso)
{
    QFile file(percorso);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader lettore(&file);
    QList<Elemento> aperti{Elemento{}};
    while (!lettore.atEnd()) {
        lettore.readNext();
        if (lettore.isStartElement()) {
            aperti.append({lettore.name().toString(), lettore.attributes(), {}});
        } else if (lettore.isEndElement()) {
            Elemento chiuso = aperti.takeLast();
            aperti.last().figli.append(chiuso);
        }
    }
    if (lettore.hasError() || aperti.size() != 1 || aperti[0].figli.size() != 1)
        return std::nullopt;
    return aperti[0].figli[0];
}

const QList<Elemento> &Figli(const Elemento &genitore) { return genitore.figli; }

int Attributo(const Elemento &e, const char *nome)
{
    bool ok = false;
    const int valore = e.attribute(QString::fromLatin1(nome)).toInt(&ok);
    return ok ? valore : -1;
}

// The elements named `tag` anywhere under `e`, in document order.
void Cerca(const Elemento &e, const QString &tag, QList<Elemento> &trovati)
{
    for (const Elemento &f : e.figli) {
        if (f.tagName == tag)
            trovati << f;
        Cerca(f, tag, trovati);
    }
}

// The checks of the common JUnit shape, as the CI servers' readers take it:
// the root testsuites with its totals, testsuite elements with name, tests,
// failures, errors, skipped and time, testcase elements with name,
// classname and time, holding at most one of failure (with a message),
// error or skipped, and the totals equal to the elements counted.  Gives
// what is wrong, empty when nothing.
QStringList DifettiJunit(const Elemento &radice)
{
    QStringList difetti;
    if (radice.tagName != u"testsuites")
        return {QStringLiteral("root %1").arg(radice.tagName)};
    int totali[4] = {0, 0, 0, 0};  // tests, failures, errors, skipped
    for (const Elemento &suite : Figli(radice)) {
        if (suite.tagName != u"testsuite") {
            difetti << QStringLiteral("under testsuites: %1").arg(suite.tagName);
            continue;
        }
        for (const char *a : {"name", "tests", "failures", "errors", "skipped", "time"})
            if (!suite.hasAttribute(QString::fromLatin1(a)))
                difetti << QStringLiteral("testsuite without %1").arg(QString::fromLatin1(a));
        int conti[4] = {0, 0, 0, 0};
        for (const Elemento &caso : Figli(suite)) {
            if (caso.tagName == u"properties" || caso.tagName == u"system-out" || caso.tagName == u"system-err")
                continue;
            if (caso.tagName != u"testcase") {
                difetti << QStringLiteral("under testsuite: %1").arg(caso.tagName);
                continue;
            }
            ++conti[0];
            for (const char *a : {"name", "classname", "time"})
                if (!caso.hasAttribute(QString::fromLatin1(a)))
                    difetti << QStringLiteral("testcase without %1").arg(QString::fromLatin1(a));
            int esiti = 0;
            for (const Elemento &dentro : Figli(caso)) {
                const QString tag = dentro.tagName;
                if (tag == u"failure") {
                    ++conti[1];
                    ++esiti;
                    if (dentro.attribute(QStringLiteral("message")).isEmpty())
                        difetti << QStringLiteral("failure without message in %1").arg(caso.attribute(QStringLiteral("name")));
                } else if (tag == u"error") {
                    ++conti[2];
                    ++esiti;
                } else if (tag == u"skipped") {
                    ++conti[3];
                    ++esiti;
                } else if (tag != u"system-out" && tag != u"system-err") {
                    difetti << QStringLiteral("under testcase: %1").arg(tag);
                }
            }
            if (esiti > 1)
                difetti << QStringLiteral("testcase with %1 outcomes").arg(esiti);
        }
        const char *nomi[4] = {"tests", "failures", "errors", "skipped"};
        for (int i = 0; i < 4; ++i) {
            if (Attributo(suite, nomi[i]) != conti[i])
                difetti << QStringLiteral("testsuite %1=%2, counted %3")
                               .arg(QString::fromLatin1(nomi[i]))
                               .arg(Attributo(suite, nomi[i]))
                               .arg(conti[i]);
            totali[i] += conti[i];
        }
    }
    const char *nomi[4] = {"tests", "failures", "errors", "skipped"};
    for (int i = 0; i < 4; ++i)
        if (Attributo(radice, nomi[i]) != totali[i])
            difetti << QStringLiteral("testsuites %1=%2, counted %3")
                           .arg(QString::fromLatin1(nomi[i]))
                           .arg(Attributo(radice, nomi[i]))
                           .arg(totali[i]);
    return difetti;
}

}  // namespace

TEST(CollaudoSenzaFinestra, DueDecoderInFilaSenzaDisplay)
{
    EmulatoreProcesso pulito({QStringLiteral("--rate"), QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("3")});
    EmulatoreProcesso guasto({QStringLiteral("--rate"), QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("3"),
                              QStringLiteral("--fault"), QStringLiteral("05:checksum")});
    ASSERT_FALSE(pulito.Percorso().isEmpty());
    ASSERT_FALSE(guasto.Percorso().isEmpty());
    QTemporaryDir cartella;
    const QString report = cartella.filePath(QStringLiteral("report"));  // made by the run
    const QString junit = cartella.filePath(QStringLiteral("esito.xml"));

    const Esecuzione e = Console({QStringLiteral("--collaudo"), QStringLiteral("--port"), QStringLiteral("1"),
                                  QStringLiteral("--device"), pulito.Percorso(), QStringLiteral("--device"),
                                  guasto.Percorso(), QStringLiteral("--id"), QStringLiteral("1"), QStringLiteral("--ascolto"),
                                  QStringLiteral("2"), QStringLiteral("--report"), report, QStringLiteral("--junit"), junit});
    SCOPED_TRACE(e.uscita.toStdString() + e.errore.toStdString());
    EXPECT_EQ(e.codice, 1);

    // Each decoder: its heading, one line per step as it ends, its summary.
    const QStringList righe = e.uscita.split(u'\n');
    const auto indice = [&](const QString &inizio) {
        for (int i = 0; i < righe.size(); ++i)
            if (righe[i].startsWith(inizio))
                return i;
        return -1;
    };
    const int primo = indice(QStringLiteral("Collaudo del decoder 1 su COM1 (%1)").arg(pulito.Percorso()));
    const int secondo = indice(QStringLiteral("Collaudo del decoder 1 su COM1 (%1)").arg(guasto.Percorso()));
    ASSERT_GE(primo, 0);
    ASSERT_GT(secondo, primo);
    static const QRegularExpression passo(QStringLiteral("^ ?(\\d+)/18 .+: (superato|FALLITO|saltato)( |$)"));
    for (const int inizio : {primo, secondo})
        for (int i = 1; i <= 18; ++i) {
            const QRegularExpressionMatch m = passo.match(righe.value(inizio + i));
            EXPECT_TRUE(m.hasMatch() && m.captured(1).toInt() == i) << righe.value(inizio + i).toStdString();
        }
    EXPECT_EQ(righe.value(primo + 19), QStringLiteral("Esito: Superato: 18 passi superati"));
    EXPECT_EQ(righe.value(secondo + 19), QStringLiteral("Esito: Fallito: 15 passi superati, 3 falliti"));
    EXPECT_TRUE(righe.value(secondo + 3).startsWith(QStringLiteral(" 3/18 05 Consulta data e ora: FALLITO")));
    EXPECT_TRUE(righe.value(secondo + 3).contains(QStringLiteral("checksum errato")));
    EXPECT_TRUE(e.uscita.contains(QStringLiteral("Decoder collaudati: 1 superati, 1 non superati, 0 non collaudati")));

    // Both reports, HTML and PDF, named by date, port and firmware.
    const QString oggi = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList file = QDir(report).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(file.size(), 4) << file.join(u' ').toStdString();
    for (const EmulatoreProcesso *emulatore : {&pulito, &guasto}) {
        const QString dispositivo = emulatore->Percorso().mid(5).replace(u'/', u'_');  // /dev/pts/3: pts_3
        const QRegularExpression nome(QStringLiteral("^Collaudo_%1_\\d{6}_COM1_%2_EMU_1\\.21\\.(html|pdf)$")
                                          .arg(oggi, QRegularExpression::escape(dispositivo)));
        const QStringList suoi = file.filter(nome);
        ASSERT_EQ(suoi.size(), 2) << dispositivo.toStdString();
        QFile html(QDir(report).filePath(suoi[0]));
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(emulatore == &pulito ? QStringLiteral("Superato: 18 passi superati")
                                                                                      : QStringLiteral("Fallito: 15 passi superati, 3 falliti")));
        QFile pdf(QDir(report).filePath(suoi[1]));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
        EXPECT_TRUE(e.uscita.contains(QStringLiteral("Report: %1, %2").arg(html.fileName(), pdf.fileName())));
    }

    // The JUnit file: the common shape, one suite per decoder, one case per
    // step, the failures with their reason, the skipped steps as skipped.
    const std::optional<Elemento> xml = LeggiXml(junit);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(DifettiJunit(*xml), QStringList());
    const QList<Elemento> suite = Figli(*xml);
    ASSERT_EQ(suite.size(), 2);
    EXPECT_EQ(suite[0].attribute(QStringLiteral("name")), QStringLiteral("Decoder 1 su COM1 (%1)").arg(pulito.Percorso()));
    EXPECT_EQ(Attributo(suite[0], "tests"), 18);
    EXPECT_EQ(Attributo(suite[0], "failures"), 0);
    EXPECT_EQ(Attributo(suite[1], "tests"), 18);
    EXPECT_EQ(Attributo(suite[1], "failures"), 3);
    QList<Elemento> casi;
    Cerca(suite[1], QStringLiteral("testcase"), casi);
    ASSERT_EQ(casi.size(), 18);
    EXPECT_EQ(casi[2].attribute(QStringLiteral("name")), QStringLiteral("05 Consulta data e ora"));
    ASSERT_EQ(casi[2].figli.size(), 1);
    EXPECT_EQ(casi[2].figli[0].tagName, QStringLiteral("failure"));
    EXPECT_TRUE(casi[2].figli[0].attribute(QStringLiteral("message")).startsWith(QStringLiteral("checksum errato")));
}

// A decoder whose port does not open: the others are still tested, the
// JUnit file says so with an error, and the exit status is 2.
TEST(CollaudoSenzaFinestra, PortaCheNonSiApreDaUscita2)
{
    QTemporaryDir cartella;
    const QString nonSeriale = cartella.filePath(QStringLiteral("non-seriale"));
    {
        QFile file(nonSeriale);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString junit = cartella.filePath(QStringLiteral("esito.xml"));
    const Esecuzione e = Console({QStringLiteral("--collaudo"), QStringLiteral("--port"), QStringLiteral("2"),
                                  QStringLiteral("--device"), nonSeriale, QStringLiteral("--id"), QStringLiteral("1"),
                                  QStringLiteral("--junit"), junit});
    SCOPED_TRACE(e.uscita.toStdString() + e.errore.toStdString());
    EXPECT_EQ(e.codice, 2);
    EXPECT_TRUE(e.errore.contains(QStringLiteral("Impossibile aprire la porta COM2 (%1)").arg(nonSeriale)));
    const std::optional<Elemento> xml = LeggiXml(junit);
    ASSERT_TRUE(xml.has_value());
    EXPECT_EQ(DifettiJunit(*xml), QStringList());
    QList<Elemento> errori;
    Cerca(*xml, QStringLiteral("error"), errori);
    EXPECT_EQ(errori.size(), 1);

    // A JUnit file that is not a regular file is refused before any port opens.
    ASSERT_TRUE(QFile::remove(junit));
    ASSERT_EQ(::mkfifo(QFile::encodeName(junit).constData(), 0644), 0);
    const Esecuzione fifo = Console({QStringLiteral("--collaudo"), QStringLiteral("--device"), nonSeriale,
                                     QStringLiteral("--id"), QStringLiteral("1"), QStringLiteral("--junit"), junit});
    EXPECT_EQ(fifo.codice, 2);
    EXPECT_TRUE(fifo.errore.contains(QStringLiteral("non è un file regolare"))) << fifo.errore.toStdString();
    EXPECT_FALSE(fifo.uscita.contains(QStringLiteral("Collaudo del decoder")));
}

// SIGTERM (or Ctrl+C) during the listening: the run ends as "Stop" ends it,
// timing, which the run started, is stopped again, and the exit status says
// that the run was not done (2).
TEST(CollaudoSenzaFinestra, SegnaleFermaERipristina)
{
    EmulatoreProcesso emulatore({QStringLiteral("--rate"), QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_FALSE(emulatore.Percorso().isEmpty());
    QProcess programma;
    SenzaDisplay(programma);
    programma.start(QStringLiteral(TAVOLUX_ESEGUIBILE_CONSOLE),
                    {QStringLiteral("--collaudo"), QStringLiteral("--device"), emulatore.Percorso(), QStringLiteral("--id"),
                     QStringLiteral("1"), QStringLiteral("--ascolto"), QStringLiteral("120")});
    QString uscita;
    ASSERT_TRUE(Finche(
        [&] {
            uscita += QString::fromUtf8(programma.readAllStandardOutput());
            return uscita.contains(QStringLiteral("16 Start cronometraggio: superato"));
        },
        60000))
        << uscita.toStdString();
    Lascia(500);
    programma.terminate();  // SIGTERM
    ASSERT_TRUE(programma.waitForFinished(20000));
    uscita += QString::fromUtf8(programma.readAllStandardOutput());
    SCOPED_TRACE(uscita.toStdString());
    EXPECT_EQ(programma.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(programma.exitCode(), 2);
    EXPECT_TRUE(uscita.contains(QStringLiteral("17/18 Ascolto dei passaggi: saltato - collaudo fermato dall'operatore dopo ")));
    EXPECT_TRUE(uscita.contains(QStringLiteral("18/18 17 Stop cronometraggio: superato")));
    EXPECT_TRUE(uscita.contains(QStringLiteral(
        "Esito: Interrotto (collaudo fermato dall'operatore): 17 passi superati, 1 saltato perché il collaudo è stato fermato")));
    EXPECT_TRUE(emulatore.Log().contains(QStringLiteral("reply 145")));
}
