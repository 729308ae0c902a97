/*
 * Shows a read-only text in a monospace pane that paints its own lines on a scroll area. The text
 * lives in testo_, whose positions run from Origine() to Termine(). Text can be set, put before or
 * after, or cut, and after each change DopoModifica applies the limits on line breaks and
 * characters, clamps the selection and updates the scroll bars. Control codes appear as Unicode
 * control pictures and a CR LF pair as one line break, and DaVista turns such view text back. The
 * selection runs between ancora_ and cursore_ and is moved by standard key sequences, a mouse drag
 * with timed scrolling, and double-click. Painting keeps only the layouts of the pieces last
 * drawn.
 */
#include "pannello.h"

#include "pannello_accessibile.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A C0 code c is shown as U+2400 + c; for example, tab 0x09 becomes U+2409.
constexpr char16_t kFigureControllo = 0x2400;  // U+2400..U+241F: pictures of the C0 codes
constexpr char16_t kFiguraDel = 0x2421;
// Interval of the scrolling while a selection is dragged out of the pane.
constexpr int kIntervalloScorrimento = 50;

}  // namespace

// Rewrites the string in place, one code unit at a time, and keeps its length unchanged.
void Pannello::InFigure(QString &testo)
{
    for (QChar &ch : testo) {
        const char16_t c = ch.unicode();
        if (c < 0x20)
            ch = QChar(char16_t(kFigureControllo + c));
        else if (c == 0x7F)
            ch = QChar(kFiguraDel);
    }
}

// Scroll bar values are int, so a row count is clamped into [0, INT_MAX]; a negative value gives
// 0.
int Pannello::InIntervallo(qint64 valore)
{
    return int(std::clamp<qint64>(valore, 0, INT_MAX));
}

Pannello::Pannello(QWidget *genitore) : QAbstractScrollArea(genitore)
{
    InstallaPannelloAccessibile();
    // A fixed-width font, so that every character takes one cell and widths can be measured in
    // characters.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    AggiornaBarre();
}

// ---------------------------------------------------------------------------
// Text

QString Pannello::InVista(const QString &testo)
{
    QString vista;
    vista.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const char16_t c = testo.at(i).unicode();
        // Only a CR directly followed by LF turns into one line break. A lone CR or a lone LF
        // becomes its picture, so "A\r\nB\n" is shown as "A", a line break, then "B␊".
        if (c == u'\r' && i + 1 < testo.size() && testo.at(i + 1) == u'\n') {
            vista.append(u'\n');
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
    // The extra sixteenth of the size leaves room for the CR that each line break gains.
    testo.reserve(vista.size() + vista.size() / 16);
    for (const QChar ch : vista) {
        const char16_t c = ch.unicode();
        // Every line break in view text, including the paragraph separator, comes back as CR LF,
        // and the pictures come back as their codes. This reverses InVista, so copied text keeps
        // its original bytes.
        if (c == u'\n' || c == QChar::ParagraphSeparator)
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
    // The raw text, with its control codes left as they are.
    return testo_.Copia(testo_.Origine(), testo_.Termine());
}

qsizetype Pannello::Len() const
{
    return qsizetype(testo_.Len());
}

QString Pannello::RigaVista(qint64 riga) const
{
    // A row outside 0..Conta()-1 gives an empty string.
    if (riga < 0 || riga >= Conta())
        return QString();
    QString vista = testo_.Copia(testo_.Inizio(riga), testo_.Fine(riga));
    InFigure(vista);
    return vista;
}

void Pannello::SetText(const QString &testo)
{
    testo_.Svuota();
    testo_.Aggiungi(testo);
    // The longest row is measured again from zero, because the old maximum may belong to text that
    // is gone.
    piuLunga_ = 0;
    MisuraRighe(0, Conta());
    ancora_ = cursore_ = testo_.Origine();
    sottoriga_ = 0;
    // Nothing came in above the top row here; the scroll bars are put back to the top just below.
    DopoModifica(0);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    AnnunciaTesto(QString());
}

void Pannello::clear()
{
    SetText(QString());
}

void Pannello::Premetti(const QString &testo)
{
    if (testo.isEmpty())
        return;
    // The count returned is taken as the number of rows above the old first row. That row is
    // measured as well, because the new text may run on into it.
    const qint64 sopra = testo_.Premetti(testo);
    MisuraRighe(0, sopra + 1);
    DopoModifica(sopra);
    AnnunciaTesto(testo);
}

void Pannello::Aggiungi(const QString &testo)
{
    if (testo.isEmpty())
        return;
    const qint64 aggiunte = testo_.Aggiungi(testo);
    // The last aggiunte + 1 rows are measured, since the old last row may have grown. For example,
    // Conta() = 10 after 2 added rows measures rows 7 to 9.
    MisuraRighe(Conta() - 1 - aggiunte, Conta());
    DopoModifica(0);
    AnnunciaTesto(QString());
}

void Pannello::Taglia(qsizetype caratteri)
{
    // A count at or above the whole length leaves the text as it is.
    if (caratteri >= Len())
        return;
    testo_.Taglia(caratteri);
    // The longest row may have been cut, so every row is measured again.
    piuLunga_ = 0;
    MisuraRighe(0, Conta());
    DopoModifica(0);
    AnnunciaTesto(QString());
}

void Pannello::ImpostaLimite(qint64 interruzioni)
{
    // The limit stays between 1 and INT_MAX/2, and it is applied to the text at once.
    limite_ = std::clamp<qint64>(interruzioni, 1, INT_MAX / 2);
    DopoModifica(0);
}

void Pannello::ImpostaLimiteCaratteri(qint64 caratteri)
{
    limiteCaratteri_ = std::max<qint64>(caratteri, 1);
    DopoModifica(0);
}

void Pannello::MisuraRighe(qint64 da, qint64 a)
{
    // piuLunga_ only grows here, so callers that may have removed rows reset it to 0 first.
    for (qint64 riga = std::max<qint64>(da, 0); riga < a; ++riga)
        piuLunga_ = std::max(piuLunga_, testo_.Fine(riga) - testo_.Inizio(riga));
}

// After every change of the text: the bound, the selection, the scroll bars.
// `righeSopra` rows came in above the old top row: a reader scrolled down
// keeps the rows in view where they are.
void Pannello::DopoModifica(qint64 righeSopra)
{
    // The limits are applied first, so that the clamps below use the trimmed range.
    testo_.TieniInterruzioni(limite_);
    testo_.TieniCaratteri(limiteCaratteri_);
    ancora_ = std::clamp(ancora_, testo_.Origine(), testo_.Termine());
    cursore_ = std::clamp(cursore_, testo_.Origine(), testo_.Termine());
    // The old top row is read before AggiornaBarre changes the range, since a shrinking range
    // could move it. For example, at value 40 with 3 rows added above, the value becomes 43.
    const int primo = verticalScrollBar()->value();
    AggiornaBarre();
    if ((primo > 0 || sottoriga_ > 0) && righeSopra > 0) {
        spostaCima_ = true;
        verticalScrollBar()->setValue(InIntervallo(primo + righeSopra));
        spostaCima_ = false;
    }
    // versione_ goes up by one on every change of the text.
    ++versione_;
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Selection

void Pannello::Seleziona(qint64 ancora, qint64 cursore)
{
    // The offsets count from Origine() and are clamped into the text. For example, with the origin
    // at 1000, Seleziona(5, 9) selects 1005 to 1009.
    const qint64 origine = testo_.Origine();
    ancora_ = std::clamp(origine + ancora, origine, testo_.Termine());
    MuoviCursore(std::clamp(origine + cursore, origine, testo_.Termine()), true);
}

QString Pannello::TestoSelezionato() const
{
    // The text is in view form, whichever way the selection was dragged.
    return InVista(testo_.Copia(std::min(ancora_, cursore_), std::max(ancora_, cursore_)));
}

void Pannello::copy()
{
    // An empty selection leaves the clipboard untouched.
    if (ancora_ != cursore_)
        QGuiApplication::clipboard()->setText(TestoSelezionato());
}

void Pannello::selectAll()
{
    // Unlike MuoviCursore, this does not scroll.
    ancora_ = testo_.Origine();
    cursore_ = testo_.Termine();
    viewport()->update();
    AnnunciaSelezione();
}

void Pannello::MuoviCursore(qint64 posizione, bool estendi)
{
    cursore_ = posizione;
    // When extending, the anchor stays where it is and only the cursor moves.
    if (!estendi)
        ancora_ = posizione;
    RendiVisibile(posizione);
    viewport()->update();
    AnnunciaSelezione();
}

// ---------------------------------------------------------------------------
// Painting

void Pannello::paintEvent(QPaintEvent *)
{
    QPainter pittore(viewport());
    const QPalette &tavolozza = palette();
    QTextCharFormat scelto;
    scelto.setBackground(tavolozza.brush(QPalette::Highlight));
    scelto.setForeground(tavolozza.brush(QPalette::HighlightedText));
    const qint64 selDa = std::min(ancora_, cursore_);
    const qint64 selA = std::max(ancora_, cursore_);
    const int alto = AltezzaRiga();
    const qreal cella = Cella();
    const int larghezza = viewport()->width();
    // The line the keyboard moves from, shaded while the pane has the focus.
    const qint64 rigaCursore = std::min(testo_.RigaDi(cursore_), Conta() - 1);
    const Linea lineaCursore = LineaDi(rigaCursore, std::min(cursore_, testo_.Fine(rigaCursore)));
    QColor ombra = tavolozza.color(QPalette::Highlight);
    ombra.setAlpha(40);

    // Only the layouts drawn in this pass are kept, so the cache never outgrows a screenful.
    decltype(disposte_) dipinte;
    int y = kMargine;
    // Drawing starts at the top line and steps one line at a time until it leaves the viewport or
    // Sposta stops advancing at the end of the text.
    for (Linea linea = Cima(); y < viewport()->height(); y += alto) {
        if (hasFocus() && linea == lineaCursore)
            pittore.fillRect(QRect(0, y, larghezza, alto), ombra);
        const Pezzo pezzo = PezzoDi(linea);
        const std::shared_ptr<const QTextLayout> layout = Disposizione(pezzo);
        dipinte.emplace(std::pair(pezzo.da, pezzo.a), layout);
        QList<QTextLayout::FormatRange> parti;
        // The selection is clipped to this piece and made relative to its start. For example, a
        // selection from 100 to 130 over a piece from 120 to 200 gives start 0 and length 10.
        const qint64 da = std::max(selDa, pezzo.da);
        const qint64 a = std::min(selA, pezzo.a);
        if (a > da)
            parti.append({int(da - pezzo.da), int(a - da), scelto});
        layout->draw(&pittore, QPointF(pezzo.x, y), parti);

        const qint64 fine = testo_.Fine(linea.riga);
        // A selected line break: one cell of highlight after the row.
        if (selDa <= fine && selA > fine && pezzo.a == fine)
            pittore.fillRect(QRectF(pezzo.x + layout->lineAt(0).naturalTextWidth(), y, cella / 2, alto),
                             tavolozza.brush(QPalette::Highlight));
        const Linea dopo = Sposta(linea, 1);
        if (dopo == linea)
            break;
        linea = dopo;
    }
    disposte_.swap(dipinte);
    // The focus: a frame inside the pane's border, clear of the text.
    if (hasFocus()) {
        pittore.setPen(QPen(tavolozza.brush(QPalette::Highlight), 2));
        pittore.setBrush(Qt::NoBrush);
        pittore.drawRect(QRectF(1, 1, larghezza - 2, viewport()->height() - 2));
    }
}

void Pannello::resizeEvent(QResizeEvent *evento)
{
    QAbstractScrollArea::resizeEvent(evento);
    AggiornaBarre();
}

void Pannello::changeEvent(QEvent *evento)
{
    QAbstractScrollArea::changeEvent(evento);
    if (evento->type() == QEvent::FontChange) {
        // Layouts and line splits depend on the font's widths, so a font change drops them all.
        disposte_.clear();
        spezzature_.clear();
        AggiornaBarre();
        viewport()->update();
    }
}

void Pannello::focusInEvent(QFocusEvent *evento)
{
    QAbstractScrollArea::focusInEvent(evento);
    // Repainted for the cursor line shading and the focus frame, which appear only while the pane
    // has the focus.
    viewport()->update();
}

void Pannello::focusOutEvent(QFocusEvent *evento)
{
    QAbstractScrollArea::focusOutEvent(evento);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

namespace {

enum class Passo {
    CarattereIndietro,
    CarattereAvanti,
    RigaSu,
    RigaGiu,
    PaginaSu,
    PaginaGiu,
    InizioRiga,
    FineRiga,
    InizioTesto,
    FineTesto
};

struct Mossa {
    QKeySequence::StandardKey tasti;
    Passo passo;
    bool estendi;
};

// Each move appears twice: the Select sequence extends the selection and the Move sequence
// collapses it. Copy and Select All are tested before this table.
constexpr Mossa kMosse[] = {
    {QKeySequence::MoveToPreviousChar, Passo::CarattereIndietro, false},
    {QKeySequence::SelectPreviousChar, Passo::CarattereIndietro, true},
    {QKeySequence::MoveToNextChar, Passo::CarattereAvanti, false},
    {QKeySequence::SelectNextChar, Passo::CarattereAvanti, true},
    {QKeySequence::MoveToPreviousLine, Passo::RigaSu, false},
    {QKeySequence::SelectPreviousLine, Passo::RigaSu, true},
    {QKeySequence::MoveToNextLine, Passo::RigaGiu, false},
    {QKeySequence::SelectNextLine, Passo::RigaGiu, true},
    {QKeySequence::MoveToPreviousPage, Passo::PaginaSu, false},
    {QKeySequence::SelectPreviousPage, Passo::PaginaSu, true},
    {QKeySequence::MoveToNextPage, Passo::PaginaGiu, false},
    {QKeySequence::SelectNextPage, Passo::PaginaGiu, true},
    {QKeySequence::MoveToStartOfLine, Passo::InizioRiga, false},
    {QKeySequence::SelectStartOfLine, Passo::InizioRiga, true},
    {QKeySequence::MoveToEndOfLine, Passo::FineRiga, false},
    {QKeySequence::SelectEndOfLine, Passo::FineRiga, true},
    {QKeySequence::MoveToStartOfDocument, Passo::InizioTesto, false},
    {QKeySequence::SelectStartOfDocument, Passo::InizioTesto, true},
    {QKeySequence::MoveToEndOfDocument, Passo::FineTesto, false},
    {QKeySequence::SelectEndOfDocument, Passo::FineTesto, true},
};

}  // namespace

void Pannello::keyPressEvent(QKeyEvent *evento)
{
    if (evento == QKeySequence::Copy) {
        copy();
        return;
    }
    if (evento == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    for (const Mossa &mossa : kMosse) {
        if (!evento->matches(mossa.tasti))
            continue;
        // The cursor can sit at Termine(), so the row is clamped to the last one.
        const qint64 riga = std::min(testo_.RigaDi(cursore_), Conta() - 1);
        const qint64 inizio = testo_.Inizio(riga);
        qint64 dove = cursore_;
        switch (mossa.passo) {
        case Passo::CarattereIndietro:
            // At the start of a row the cursor jumps to the end of the previous row, so a CR LF
            // break costs one step; otherwise it goes back one character, never before Origine().
            dove = cursore_ == inizio && riga > 0 ? testo_.Fine(riga - 1) : std::max(testo_.Origine(), cursore_ - 1);
            break;
        case Passo::CarattereAvanti:
            // At or past the end of a row the cursor jumps to the start of the next row; on the
            // last row it goes forward one character, never past Termine().
            dove = cursore_ >= testo_.Fine(riga) && riga + 1 < Conta() ? testo_.Inizio(riga + 1)
                                                                         : std::min(testo_.Termine(), cursore_ + 1);
            break;
        case Passo::RigaSu: dove = PosizioneSotto(cursore_, -1); break;
        case Passo::RigaGiu: dove = PosizioneSotto(cursore_, 1); break;
        // A page is the number of whole rows in view.
        case Passo::PaginaSu: dove = PosizioneSotto(cursore_, -RigheIntere()); break;
        case Passo::PaginaGiu: dove = PosizioneSotto(cursore_, RigheIntere()); break;
        case Passo::InizioRiga: dove = inizio; break;
        case Passo::FineRiga: dove = testo_.Fine(riga); break;
        case Passo::InizioTesto: dove = testo_.Origine(); break;
        case Passo::FineTesto: dove = testo_.Termine(); break;
        }
        MuoviCursore(dove, mossa.estendi);
        evento->accept();
        return;
    }
    // Keys that match no move go to the scroll area.
    QAbstractScrollArea::keyPressEvent(evento);
}

void Pannello::mousePressEvent(QMouseEvent *evento)
{
    if (evento->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(evento);
        return;
    }
    // Shift+click extends the selection from the existing anchor.
    MuoviCursore(PosizioneIn(evento->position()), evento->modifiers() & Qt::ShiftModifier);
    trascina_ = true;
    puntoTrascinato_ = evento->position();
}

void Pannello::mouseMoveEvent(QMouseEvent *evento)
{
    if (!trascina_ || !(evento->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(evento);
        return;
    }
    puntoTrascinato_ = evento->position();
    // Out of the pane the selection goes on scrolling while the button is held.
    if (viewport()->rect().contains(puntoTrascinato_.toPoint()))
        scorrimento_.stop();
    else if (!scorrimento_.isActive())
        scorrimento_.start(kIntervalloScorrimento, this);
    // Moving the cursor to the pointer makes the selection follow the drag.
    MuoviCursore(PosizioneIn(puntoTrascinato_), true);
}

void Pannello::timerEvent(QTimerEvent *evento)
{
    if (evento->timerId() != scorrimento_.timerId()) {
        QAbstractScrollArea::timerEvent(evento);
        return;
    }
    // Each tick moves the cursor to the held pointer again, so the selection keeps following the
    // pointer while it stays still.
    if (trascina_)
        MuoviCursore(PosizioneIn(puntoTrascinato_), true);
    else
        scorrimento_.stop();
}

void Pannello::mouseReleaseEvent(QMouseEvent *evento)
{
    if (evento->button() != Qt::LeftButton || !trascina_) {
        QAbstractScrollArea::mouseReleaseEvent(evento);
        return;
    }
    trascina_ = false;
    scorrimento_.stop();
    QClipboard *appunti = QGuiApplication::clipboard();
    // The selection is offered only on systems that have a mouse selection, separate from the
    // clipboard.
    if (ancora_ != cursore_ && appunti->supportsSelection())
        appunti->setText(TestoSelezionato(), QClipboard::Selection);
}

void Pannello::mouseDoubleClickEvent(QMouseEvent *evento)
{
    if (evento->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(evento);
        return;
    }
    // The word under the pointer, or the one character if it is not in a word.
    const qint64 dove = PosizioneIn(evento->position());
    const qint64 riga = testo_.RigaDi(dove);
    const qint64 inizio = testo_.Inizio(riga);
    const qint64 fine = testo_.Fine(riga);
    auto inParola = [this](qint64 i) {
        const QChar c(testo_.At(i));
        return c.isLetterOrNumber() || c == u'_';
    };
    qint64 da = dove;
    qint64 a = dove;
    while (da > inizio && inParola(da - 1))
        --da;
    while (a < fine && inParola(a))
        ++a;
    // Where the character under the pointer is not in a word, the selection is that one character;
    // at the end of a row it is empty. For example, a double-click on "b" in "ab_c d" selects
    // "ab_c".
    if (da == a && a < fine)
        ++a;
    ancora_ = da;
    MuoviCursore(a, true);
    // The press that came before the double-click started a drag, so the drag is ended here so
    // that a later move does not stretch the word selection.
    trascina_ = false;
}

void Pannello::contextMenuEvent(QContextMenuEvent *evento)
{
    QMenu menu(this);
    QAction *copia = menu.addAction(QStringLiteral("Copia"), this, &Pannello::copy);
    copia->setShortcut(QKeySequence::Copy);
    // Copy is disabled while nothing is selected. The shortcuts only label the entries, since the
    // keys are handled in keyPressEvent.
    copia->setEnabled(ancora_ != cursore_);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Seleziona tutto"), this, &Pannello::selectAll)->setShortcut(QKeySequence::SelectAll);
    menu.exec(evento->globalPos());
}
