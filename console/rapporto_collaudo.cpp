/*
 * Turns a finished decoder test, a Collaudo, into a one-line outcome, an HTML report and a file
 * name, and writes that report both as HTML and as an A4 PDF. SintesiCollaudo gives the outcome
 * text that HtmlRapporto puts at the top of its report, followed by the settings table, one row
 * per step and the list of commands left out; SalvaRapporto then takes the finished HTML and a
 * path and derives both files from that path.
 */
#include "rapporto_collaudo.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

QString Esc(const QString &testo) { return testo.toHtmlEscaped(); }

// An invalid time, such as an end never reached, prints as "-".
QString Ora(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-"); }

QString Flusso(int codice)
{
    static const char *nomi[] = {"nessuno", "Xon/Xoff", "RTS/CTS", "Xon/Xoff e RTS/CTS"};
    // Codes 0 to 3 have names; any other code prints as its number.
    return codice >= 0 && codice <= 3 ? QString::fromLatin1(nomi[codice]) : QString::number(codice);
}

QString Colore(EsitoPasso esito)
{
    switch (esito) {
    case EsitoPasso::Superato: return QStringLiteral("#1b7a1b");
    case EsitoPasso::Fallito: return QStringLiteral("#c00000");
    // Any outcome other than passed or failed is grey.
    default: return QStringLiteral("#606060");
    }
}

}  // namespace

QString SintesiCollaudo(const Collaudo &c)
{
    const int falliti = c.Falliti();
    QString testo = falliti == 0 ? QStringLiteral("Tutti i passi superati")
                    : falliti == 1 ? QStringLiteral("1 passo fallito")
                                   : QStringLiteral("%1 passi falliti").arg(falliti);
    // A closed port is reported in preference to an operator stop when both are set.
    if (c.portaChiusa)
        testo += QStringLiteral(" (porta chiusa durante il collaudo)");
    else if (c.fermato)
        testo += QStringLiteral(" (collaudo fermato dall'operatore)");
    return testo;
}

QString HtmlRapporto(const Collaudo &c)
{
    QString h;
    h += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Collaudo decoder</title></head>"
                        "<body style=\"font-family: sans-serif; font-size: 9pt;\">");
    h += QStringLiteral("<h2>Collaudo decoder</h2>");
    h += QStringLiteral("<p style=\"font-size: 13pt; font-weight: bold; color: %1;\">Esito: %2</p>")
             .arg(c.Falliti() == 0 && !c.portaChiusa ? QStringLiteral("#1b7a1b") : QStringLiteral("#c00000"),
                  Esc(SintesiCollaudo(c)));
    h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    // Both the name and the value are escaped, so text read from the decoder cannot add markup.
    const auto riga = [&h](const QString &nome, const QString &valore) {
        h += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(Esc(nome), Esc(valore));
    };
    riga(QStringLiteral("Versione firmware"), c.firmware.isEmpty() ? QStringLiteral("non letta") : c.firmware);
    riga(QStringLiteral("Id decoder"), QString::number(c.idDecoder));
    riga(QStringLiteral("Porta"), c.nomePorta);
    riga(QStringLiteral("Impostazioni"), QStringLiteral("%1, controllo di flusso %2").arg(c.impostazioni, Flusso(c.handshaking)));
    riga(QStringLiteral("Inizio"), Ora(c.inizio));
    riga(QStringLiteral("Fine"), Ora(c.fine));
    riga(QStringLiteral("Limite di risposta"),
         QStringLiteral("%1 ms dalla scrittura della richiesta all'arrivo dell'ultimo byte della risposta, "
                        "misurati con l'orologio della porta")
             .arg(c.parametri.limiteMs));
    if (c.passaggi)
        riga(QStringLiteral("Passaggi ascoltati"),
             QStringLiteral("%1 record in %2 s, %3 con checksum errato, %4 progressivi mancanti, %5 ripetuti")
                 .arg(c.passaggi->record).arg(c.parametri.ascoltoMs / 1000.0).arg(c.passaggi->checksumErrati)
                 .arg(c.passaggi->mancanti).arg(c.passaggi->ripetuti));
    if (!c.notaCronometraggio.isEmpty())
        riga(QStringLiteral("Cronometraggio"), c.notaCronometraggio);
    if (!c.notaOrologio.isEmpty())
        riga(QStringLiteral("Orologio"), c.notaOrologio);
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h3>Passi</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                        "<tr style=\"background-color: #e0e0e0;\"><th>N.</th><th>Passo</th><th>Esito</th>"
                        "<th>Latenza (ms)</th><th>Motivo / risposta decodificata</th></tr>");
    int n = 0;
    for (const PassoCollaudo &p : c.Passi()) {
        QString dettaglio;
        if (!p.motivo.isEmpty())
            dettaglio += QStringLiteral("<b>%1</b>").arg(Esc(p.motivo));
        if (!p.riga.isEmpty())
            dettaglio += (dettaglio.isEmpty() ? QString() : QStringLiteral("<br>")) +
                         QStringLiteral("<span style=\"font-family: monospace; font-size: 7pt;\">%1</span>").arg(Esc(p.riga));
        h += QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td><td style=\"color: %3;\"><b>%4</b></td>"
                            "<td align=\"right\">%5</td><td>%6</td></tr>")
                 .arg(++n)
                 .arg(Esc(p.nome), Colore(p.esito), Esc(TestoEsito(p.esito)),
                      p.latenzaMs < 0 ? QString() : QString::number(p.latenzaMs, 'f', 1), dettaglio);
    }
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h3>Comandi esclusi dal collaudo</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    for (const ComandoEscluso &e : ComandiEsclusi())
        h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(Esc(e.nome), Esc(e.motivo));
    h += QStringLiteral("</table></body></html>");
    return h;
}

QString NomeRapporto(const Collaudo &c)
{
    static const QRegularExpression estranei(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString firmware = c.firmware;
    // Each run of characters outside letters, digits, dot, underscore and hyphen becomes one "_",
    // e.g. "v 1.2/b" gives "v_1.2_b".
    firmware.replace(estranei, QStringLiteral("_"));
    if (firmware.isEmpty())
        firmware = QStringLiteral("firmware_sconosciuto");
    // A test that never started is named after the present moment.
    const QDateTime quando = c.inizio.isValid() ? c.inizio : QDateTime::currentDateTime();
    return QStringLiteral("Collaudo_%1_%2").arg(quando.toString(QStringLiteral("yyyy-MM-dd_HHmm")), firmware);
}

bool SalvaRapporto(const QString &html, const QString &percorso, QString *errore)
{
    const QFileInfo info(percorso);
    // Only the last suffix of the path is replaced, e.g. "dir/rapporto.pdf" gives
    // "dir/rapporto.html" and "dir/rapporto.pdf", whatever extension was chosen.
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString fileHtml = base + QStringLiteral(".html");
    const QString filePdf = base + QStringLiteral(".pdf");

    QFile file(fileHtml);
    // Open, write and flush are all checked, so a full disk is also reported; errore may be null.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0 || !file.flush()) {
        if (errore)
            *errore = QStringLiteral("Impossibile scrivere il report in %1: %2").arg(fileHtml, file.errorString());
        return false;
    }
    file.close();

    // QPdfWriter reports no failure of its own: the file is tried first.
    QFile prova(filePdf);
    // Opening with Truncate creates or empties the PDF before the writer takes it; if this fails,
    // the HTML just written stays on disk.
    if (!prova.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (errore)
            *errore = QStringLiteral("Impossibile scrivere il report in %1: %2").arg(filePdf, prova.errorString());
        return false;
    }
    prova.close();
    QPdfWriter pdf(filePdf);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // QTextDocument::print lays the page out with 2 cm margins of its own.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Collaudo decoder"));
    pdf.setCreator(QStringLiteral("Tavolux Race"));
    QTextDocument documento;
    documento.setHtml(html);
    documento.print(&pdf);
    return true;
}
