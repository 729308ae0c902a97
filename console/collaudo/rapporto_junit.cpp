/*
 * Writes finished runs as JUnit-style XML, so tools that read that format show each decoder run as
 * a suite and each step as a case. Conclusione copies what the report needs from a Collaudo into a
 * CollaudoConcluso; JunitCollaudi first totals all runs for the root testsuites element, then
 * writes one testsuite per run with its properties and its cases. Text that may come from the
 * decoder goes through Xml before it enters attributes or content.
 */
#include "rapporto_junit.h"

#include "rapporto_collaudo.h"

#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

// Milliseconds as seconds with three decimals, e.g. 250 gives "0.250".
QString Secondi(double ms) { return QString::number(ms / 1000.0, 'f', 3); }

// XML 1.0 cannot carry control characters but tab and line ends: a decoded
// line may hold any byte, so those are written as \xNN.
QString Xml(const QString &testo)
{
    // A character such as 0x07 is written as the four characters "\x07"; the noncharacters U+FFFE
    // and U+FFFF are escaped the same way, e.g. "\xFFFE".
    QString pulito;
    pulito.reserve(testo.size());
    for (const QChar c : testo) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            pulito += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, u'0');
        else
            pulito += c;
    }
    return pulito;
}

}  // namespace

CollaudoConcluso Conclusione(const Collaudo &c)
{
    // The summary is computed at call time, so it reflects the run as it stands then; the last
    // member is left empty.
    return {c.nomePorta, c.dispositivo, c.idDecoder, c.firmware, c.inizio, c.fine, SintesiCollaudo(c), c.Passi(), {}};
}

QByteArray JunitCollaudi(const QList<CollaudoConcluso> &collaudi)
{
    const auto conta = [](const CollaudoConcluso &c, EsitoPasso esito) {
        return int(std::count_if(c.passi.begin(), c.passi.end(), [esito](const PassoCollaudo &p) { return p.esito == esito; }));
    };
    // A run with an error counts as one case, the port-opening case written below.
    const auto casi = [](const CollaudoConcluso &c) { return c.errore.isEmpty() ? int(c.passi.size()) : 1; };
    // The duration is zero when either end time was never set.
    const auto durata = [](const CollaudoConcluso &c) {
        return c.inizio.isValid() && c.fine.isValid() ? double(c.inizio.msecsTo(c.fine)) : 0.0;
    };

    // The root totals use the same lambdas as each suite below, so they equal the sum of the
    // suites' attributes.
    int test = 0, falliti = 0, errori = 0, saltati = 0;
    double ms = 0;
    for (const CollaudoConcluso &c : collaudi) {
        test += casi(c);
        falliti += conta(c, EsitoPasso::Fallito);
        saltati += conta(c, EsitoPasso::Saltato);
        errori += c.errore.isEmpty() ? 0 : 1;
        ms += durata(c);
    }

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("Collaudo decoder"));
    w.writeAttribute(QStringLiteral("tests"), QString::number(test));
    w.writeAttribute(QStringLiteral("failures"), QString::number(falliti));
    w.writeAttribute(QStringLiteral("errors"), QString::number(errori));
    w.writeAttribute(QStringLiteral("skipped"), QString::number(saltati));
    w.writeAttribute(QStringLiteral("time"), Secondi(ms));
    const QString host = QSysInfo::machineHostName();
    int id = 0;
    for (const CollaudoConcluso &c : collaudi) {
        // The class of the cases: the decoder by its line.
        const QString classe = QStringLiteral("collaudo.%1").arg(DispositivoInNome(c.dispositivo).replace(u'.', u'_'));
        w.writeStartElement(QStringLiteral("testsuite"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Decoder %1 su %2").arg(c.idDecoder).arg(c.porta));
        w.writeAttribute(QStringLiteral("id"), QString::number(id++));
        w.writeAttribute(QStringLiteral("tests"), QString::number(casi(c)));
        w.writeAttribute(QStringLiteral("failures"), QString::number(conta(c, EsitoPasso::Fallito)));
        w.writeAttribute(QStringLiteral("errors"), QString::number(c.errore.isEmpty() ? 0 : 1));
        w.writeAttribute(QStringLiteral("skipped"), QString::number(conta(c, EsitoPasso::Saltato)));
        w.writeAttribute(QStringLiteral("time"), Secondi(durata(c)));
        // The timestamp attribute is written only when the run's start time is valid.
        if (c.inizio.isValid())
            w.writeAttribute(QStringLiteral("timestamp"), c.inizio.toString(Qt::ISODate));
        w.writeAttribute(QStringLiteral("hostname"), host);

        w.writeStartElement(QStringLiteral("properties"));
        const auto proprieta = [&w](const QString &nome, const QString &valore) {
            w.writeEmptyElement(QStringLiteral("property"));
            w.writeAttribute(QStringLiteral("name"), nome);
            w.writeAttribute(QStringLiteral("value"), Xml(valore));
        };
        proprieta(QStringLiteral("porta"), c.porta);
        proprieta(QStringLiteral("dispositivo"), c.dispositivo);
        proprieta(QStringLiteral("id decoder"), QString::number(c.idDecoder));
        proprieta(QStringLiteral("firmware"), c.firmware);
        // The esito property holds the port error when there is one, otherwise the summary.
        proprieta(QStringLiteral("esito"), c.errore.isEmpty() ? c.sintesi : c.errore);
        w.writeEndElement();

        if (!c.errore.isEmpty()) {
            w.writeStartElement(QStringLiteral("testcase"));
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("Apertura della porta"));
            w.writeAttribute(QStringLiteral("classname"), classe);
            w.writeAttribute(QStringLiteral("time"), Secondi(0));
            w.writeStartElement(QStringLiteral("error"));
            w.writeAttribute(QStringLiteral("message"), c.errore);
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("porta"));
            w.writeEndElement();
            w.writeEndElement();
        }
        for (const PassoCollaudo &p : c.passi) {
            w.writeStartElement(QStringLiteral("testcase"));
            w.writeAttribute(QStringLiteral("name"), Xml(p.nome));
            w.writeAttribute(QStringLiteral("classname"), classe);
            // The case time is the reply latency when one was measured, otherwise the step's whole
            // duration, e.g. latency -1 and duration 3000 give "3.000".
            w.writeAttribute(QStringLiteral("time"), Secondi(p.latenzaMs >= 0 ? p.latenzaMs : p.durataMs));
            // A failed step carries its reason as the message and its decoded line as text; a
            // skipped step only its reason; any other step writes its decoded line, when it has
            // one, as system-out.
            if (p.esito == EsitoPasso::Fallito) {
                w.writeStartElement(QStringLiteral("failure"));
                w.writeAttribute(QStringLiteral("message"), Xml(p.motivo));
                w.writeAttribute(QStringLiteral("type"), QStringLiteral("FALLITO"));
                if (!p.riga.isEmpty())
                    w.writeCharacters(Xml(p.riga));
                w.writeEndElement();
            } else if (p.esito == EsitoPasso::Saltato) {
                w.writeEmptyElement(QStringLiteral("skipped"));
                w.writeAttribute(QStringLiteral("message"), Xml(p.motivo));
            } else if (!p.riga.isEmpty()) {
                w.writeTextElement(QStringLiteral("system-out"), Xml(p.riga));
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}
