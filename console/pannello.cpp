#include "pannello.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr char16_t kFigureControllo = 0x2400;  // U+2400..U+241F: pictures of the C0 codes
constexpr char16_t kFiguraDel = 0x2421;
constexpr char16_t kFiguraCr = kFigureControllo + u'\r';

}  // namespace

Pannello::Pannello(QWidget *genitore) : QPlainTextEdit(genitore)
{
    setUndoRedoEnabled(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QString Pannello::InVista(const QString &testo)
{
    QString vista;
    vista.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const char16_t c = testo.at(i).unicode();
        if (c == u'\r' && i + 1 < testo.size() && testo.at(i + 1) == u'\n') {
            vista.append(u'\n');  // a line break of the document
            ++i;
        } else if (c < 0x20) {
            vista.append(QChar(char16_t(kFigureControllo + c)));
        } else if (c == 0x7F) {
            vista.append(QChar(kFiguraDel));
        } else {
            vista.append(QChar(c));
        }
    }
    return vista;
}

QString Pannello::DaVista(const QString &vista)
{
    QString testo;
    testo.reserve(vista.size() + vista.size() / 16);
    for (const QChar ch : vista) {
        const char16_t c = ch.unicode();
        if (c == QChar::ParagraphSeparator)
            testo.append(u"\r\n");
        else if (c >= kFigureControllo && c < kFigureControllo + 0x20)
            testo.append(QChar(char16_t(c - kFigureControllo)));
        else if (c == kFiguraDel)
            testo.append(QChar(char16_t(0x7F)));
        else
            testo.append(ch);
    }
    return testo;
}

QString Pannello::Text() const
{
    // toRawText keeps every character (toPlainText would turn U+00A0 into a
    // blank) and separates the lines with U+2029.
    return DaVista(document()->toRawText());
}

void Pannello::SetText(const QString &testo)
{
    setPlainText(InVista(testo));
}

void Pannello::Premetti(const QString &testo)
{
    if (testo.isEmpty())
        return;
    QTextCursor cursore(document());
    cursore.movePosition(QTextCursor::Start);
    cursore.insertText(InVista(testo));
    ScartaForme(0, cursore.position());
}

void Pannello::Aggiungi(const QString &testo)
{
    if (testo.isEmpty())
        return;
    QTextCursor cursore(document());
    cursore.movePosition(QTextCursor::End);
    const int inizio = cursore.position();
    cursore.insertText(InVista(testo));
    ScartaForme(inizio, cursore.position());
}

// A pane that is not on screen still shapes every line it is given and
// would keep those glyphs for good, several KB a line: a pane that is never
// cleared would grow by that for ever.  The shaping of the lines between
// `da` and `a` is dropped; the lines are shaped again when they are shown.
void Pannello::ScartaForme(int da, int a)
{
    if (isVisible())
        return;
    for (QTextBlock blocco = document()->findBlock(da); blocco.isValid() && blocco.position() <= a;
         blocco = blocco.next())
        blocco.layout()->setText(QString());  // frees the layout's glyphs, keeps the block's text
}

qsizetype Pannello::Len() const
{
    // characterCount counts one separator per line plus a final one; a line
    // break is two characters as written.
    const QTextDocument *documento = document();
    return documento->characterCount() - 1 + (documento->blockCount() - 1);
}

void Pannello::Taglia(qsizetype caratteri)
{
    if (caratteri < 0)
        caratteri = 0;
    if (Len() <= caratteri)
        return;

    // Find where the written position `caratteri` falls in the document.
    qsizetype scritti = 0;
    int taglio = 0;
    bool restaCr = false;  // the cut falls between the CR and the LF of a break
    for (QTextBlock blocco = document()->begin(); blocco.isValid(); blocco = blocco.next()) {
        const qsizetype riga = blocco.length() - 1;
        if (scritti + riga >= caratteri) {
            taglio = blocco.position() + int(caratteri - scritti);
            break;
        }
        scritti += riga;
        // The break after this line (there is one: the text goes on).
        if (scritti + 1 == caratteri) {
            taglio = blocco.position() + int(riga);
            restaCr = true;
            break;
        }
        scritti += 2;
    }

    QTextCursor cursore(document());
    cursore.setPosition(taglio);
    cursore.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursore.removeSelectedText();
    if (restaCr)
        cursore.insertText(QString(QChar(kFiguraCr)));
}
