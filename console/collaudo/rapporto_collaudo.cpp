/*
 * Turns a finished Collaudo into what an operator reads and keeps: a one-line verdict with its
 * counts, the verdict's colour, a full HTML report, a proposed file name, and the report saved as
 * HTML and PDF together. SintesiCollaudo and ColoreSintesi feed the heading of HtmlRapporto,
 * NomeRapporto builds on DispositivoInNome and the run's start time, and SalvaRapporto takes the
 * HTML already built and lays it out a second time through QTextDocument for the PDF. Every
 * function only reads the run's public fields and its list of steps.
 */
#include "rapporto_collaudo.h"

#include "salvataggio.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// Every text that comes from the run (names, reasons, decoded lines) goes through this before
// entering the HTML, so a '<' or '&' in a decoded line cannot break the markup.
QString Esc(const QString &testo) { return testo.toHtmlEscaped(); }

// An invalid time, one never set, prints "-" rather than leaving the cell empty.
QString Ora(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("-"); }

// Handshaking codes 0 to 3 get their names; any other code is shown as its number, e.g. 5 gives
// "5", so an unexpected value still reaches the report.
QString Flusso(int codice)
{
    static const char *nomi[] = {"nessuno", "Xon/Xoff", "RTS/CTS", "Xon/Xoff e RTS/CTS"};
    return codice >= 0 && codice <= 3 ? QString::fromLatin1(nomi[codice]) : QString::number(codice);
}

// The colour of one step's verdict: every verdict other than passed and failed (skipped, in
// progress, to do) shares the grey.
QString Colore(EsitoPasso esito)
{
    switch (esito) {
    case EsitoPasso::Superato: return QStringLiteral("#1b7a1b");
    case EsitoPasso::Fallito: return QStringLiteral("#c00000");
    default: return QStringLiteral("#606060");
    }
}

}  // namespace

QString SintesiCollaudo(const Collaudo &c)
{
    QString esito;
    switch (c.Esito()) {
    case EsitoCollaudo::Superato: esito = QStringLiteral("Superato"); break;
    case EsitoCollaudo::Fallito: esito = QStringLiteral("Fallito"); break;
    case EsitoCollaudo::Interrotto:
        // A closed port is checked first, so it is what the summary reports even when the
        // operator's ending is also recorded.
        esito = c.portaChiusa ? QStringLiteral("Interrotto (porta chiusa durante il collaudo)")
                : c.fermata == Collaudo::Fermata::FinestraChiusa
                    ? QStringLiteral("Interrotto (finestra chiusa durante il collaudo)")
                    : QStringLiteral("Interrotto (collaudo fermato dall'operatore)");
        break;
    }
    const int superati = c.Superati();
    QStringList conti{superati == 1 ? QStringLiteral("1 passo superato")
                                    : QStringLiteral("%1 passi superati").arg(superati)};
    // The passed count is always shown, even at zero; the failed count only when there is at least
    // one.
    if (const int falliti = c.Falliti(); falliti > 0)
        conti << (falliti == 1 ? QStringLiteral("1 fallito") : QStringLiteral("%1 falliti").arg(falliti));
    // The skipped steps by cause, in the order the causes first came.
    QStringList cause;
    // Two parallel lists instead of a map keep the causes in the order they first appeared;
    // quanti[i] counts cause[i].
    QList<int> quanti;
    for (const PassoCollaudo &p : c.Passi()) {
        if (p.esito != EsitoPasso::Saltato)
            continue;
        const qsizetype i = cause.indexOf(p.causa);
        if (i < 0) {
            cause << p.causa;
            quanti << 1;
        } else {
            ++quanti[i];
        }
    }
    if (const int saltati = c.Saltati(); saltati > 0) {
        QString testo = saltati == 1 ? QStringLiteral("1 saltato") : QStringLiteral("%1 saltati").arg(saltati);
        // A single cause follows the count directly; several causes are listed with their own
        // counts, e.g. causes A, A, B give "3 saltati (2 perché A, 1 perché B)".
        if (cause.size() == 1) {
            testo += QStringLiteral(" perché ") + cause.first();
        } else {
            QStringList perche;
            for (qsizetype i = 0; i < cause.size(); ++i)
                perche << QStringLiteral("%1 perché %2").arg(quanti[i]).arg(cause[i]);
            testo += QStringLiteral(" (") + perche.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        conti << testo;
    }
    return esito + QStringLiteral(": ") + conti.join(QStringLiteral(", "));
}

// Green for Superato, red for Fallito; Interrotto leaves the switch and gets the orange below.
QString ColoreSintesi(const Collaudo &c)
{
    switch (c.Esito()) {
    case EsitoCollaudo::Superato: return QStringLiteral("#1b7a1b");
    case EsitoCollaudo::Fallito: return QStringLiteral("#c00000");
    case EsitoCollaudo::Interrotto: break;
    }
    return QStringLiteral("#b35900");
}

QString HtmlRapporto(const Collaudo &c)
{
    QString h;
    h += QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Collaudo decoder</title></head>"
                        "<body style=\"font-family: sans-serif; font-size: 9pt;\">");
    h += QStringLiteral("<h2>Collaudo decoder</h2>");
    h += QStringLiteral("<p style=\"font-size: 13pt; font-weight: bold; color: %1;\">Esito: %2</p>")
             .arg(ColoreSintesi(c), Esc(SintesiCollaudo(c)));
    h += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    // The row helper escapes both label and value, so the callers below pass plain text.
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
    // This row appears only when a listening step filled passaggi; of its counts, only records,
    // bad checksums, missing and repeated numbers are printed, with the listening time to one
    // decimal, e.g. "120 record in 10.0 s".
    if (c.passaggi)
        riga(QStringLiteral("Passaggi ascoltati"),
             QStringLiteral("%1 record in %2 s, %3 con checksum errato, %4 progressivi mancanti, %5 ripetuti")
                 .arg(c.passaggi->record).arg(c.ascoltoS, 0, 'f', 1).arg(c.passaggi->checksumErrati)
                 .arg(c.passaggi->mancanti).arg(c.passaggi->ripetuti));
    if (!c.notaCronometraggio.isEmpty())
        riga(QStringLiteral("Cronometraggio"), c.notaCronometraggio);
    if (!c.notaOrologio.isEmpty())
        riga(QStringLiteral("Orologio"), c.notaOrologio);
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h3>Passi</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                        "<tr style=\"background-color: #e0e0e0;\"><th>N.</th><th>Passo</th><th>Esito</th>"
                        "<th>Latenza (ms)</th><th>Motivo / risposta decodificata</th></tr>");
    // Steps are numbered from 1 in the order of Passi().
    int n = 0;
    for (const PassoCollaudo &p : c.Passi()) {
        QString dettaglio;
        // The reason comes first in bold, then the decoded line in small monospace; the <br> goes
        // between them only when both are present.
        if (!p.motivo.isEmpty())
            dettaglio += QStringLiteral("<b>%1</b>").arg(Esc(p.motivo));
        if (!p.riga.isEmpty())
            dettaglio += (dettaglio.isEmpty() ? QString() : QStringLiteral("<br>")) +
                         QStringLiteral("<span style=\"font-family: monospace; font-size: 7pt;\">%1</span>").arg(Esc(p.riga));
        // A latency of -1 (no reply measured) leaves the cell empty; others are shown to one
        // decimal, e.g. 12.3.
        h += QStringLiteral("<tr><td align=\"right\">%1</td><td>%2</td><td style=\"color: %3;\"><b>%4</b></td>"
                            "<td align=\"right\">%5</td><td>%6</td></tr>")
                 .arg(++n)
                 .arg(Esc(p.nome), Colore(p.esito), Esc(TestoEsito(p.esito)),
                      p.latenzaMs < 0 ? QString() : QString::number(p.latenzaMs, 'f', 1), dettaglio);
    }
    h += QStringLiteral("</table>");

    // The commands the run never sends, by name and reason; their numbers are not printed.
    h += QStringLiteral("<h3>Comandi esclusi dal collaudo</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    for (const ComandoEscluso &e : ComandiEsclusi())
        h += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(Esc(e.nome), Esc(e.motivo));
    h += QStringLiteral("</table></body></html>");
    return h;
}

// Strips a leading "/dev/" and turns each run of other characters into one '_': "/dev/ttyUSB0"
// gives "ttyUSB0", "/dev/pts/3" gives "pts_3".
QString DispositivoInNome(const QString &dispositivo)
{
    static const QRegularExpression estranei(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString nome = dispositivo;
    if (nome.startsWith(QLatin1String("/dev/")))
        nome.remove(0, 5);
    nome.replace(estranei, QStringLiteral("_"));
    // Leading underscores, left when the name began with characters outside the set, are dropped.
    while (nome.startsWith(u'_'))
        nome.remove(0, 1);
    return nome;
}

// A firmware of "EMU 1.21" becomes "EMU_1.21"; an empty or unread one becomes
// "firmware_sconosciuto".
QString NomeRapporto(const Collaudo &c)
{
    static const QRegularExpression estranei(QStringLiteral("[^A-Za-z0-9._-]+"));
    QString firmware = c.firmware;
    firmware.replace(estranei, QStringLiteral("_"));
    if (firmware.isEmpty())
        firmware = QStringLiteral("firmware_sconosciuto");
    const QString dispositivo = DispositivoInNome(c.dispositivo);
    // A run never started has no valid start time, so the name then uses the current time.
    const QDateTime quando = c.inizio.isValid() ? c.inizio : QDateTime::currentDateTime();
    // The port number is always present, "COM0" when numeroPorta was never set; the device is
    // appended with '_' only when it leaves something after cleaning.
    QString porta = QStringLiteral("COM%1").arg(c.numeroPorta);
    if (!dispositivo.isEmpty())
        porta += u'_' + dispositivo;
    return QStringLiteral("Collaudo_%1_%2_%3")
        .arg(quando.toString(QStringLiteral("yyyy-MM-dd_HHmmss")), porta, firmware);
}

bool SalvaRapporto(const QString &html, const QString &percorso, QString *errore, QStringList *salvati)
{
    const QFileInfo info(percorso);
    // completeBaseName drops only the last suffix, so "cartella/r.txt" gives "cartella/r.html" and
    // "cartella/r.pdf", while "r.v1.txt" keeps "r.v1".
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString fileHtml = base + QStringLiteral(".html");
    const QString filePdf = base + QStringLiteral(".pdf");

    // Both writers render the same HTML string and are handed to ScriviTutti, which opens the
    // files and calls them.
    const auto scriviHtml = [&html](QIODevice &file) { file.write(html.toUtf8()); };
    const auto scriviPdf = [&html](QIODevice &file) {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // QTextDocument::print lays the page out with 2 cm margins of its own.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        pdf.setTitle(QStringLiteral("Collaudo decoder"));
        pdf.setCreator(QStringLiteral("Tavolux Race"));
        QTextDocument documento;
        documento.setHtml(html);
        documento.print(&pdf);
    };
    // A non-empty reason means the save failed; `salvati` is then left as it was.
    const QString motivo = ScriviTutti({{fileHtml, scriviHtml}, {filePdf, scriviPdf}});
    if (!motivo.isEmpty()) {
        if (errore)
            *errore = QStringLiteral("Impossibile salvare il report: %1").arg(motivo);
        return false;
    }
    if (salvati)
        *salvati = QStringList{fileHtml, filePdf};
    return true;
}
