/*
 * Connects a pane to Qt's accessible text interface. Accessible offsets count only the top
 * kRigheAccessibili rows, with each line break as one character, while the pane's positions are
 * absolute in its store, where CR LF counts two. The Pannello methods convert between the two
 * forms and send insert, update, selection and cursor events, but only while Qt accessibility is
 * active. PannelloAccessibile answers queries from the pane's selection fields and private
 * helpers, and keeps a copy of the shown text that is rebuilt when the pane's change counter
 * moves. InstallaPannelloAccessibile registers the factory once.
 */
#include "pannello_accessibile.h"

#include "pannello.h"

#include <QScrollBar>

#include <algorithm>

// ---------------------------------------------------------------------------
// The pane's side: offsets of the accessible text.  The text holds rows
// 0 .. RigheAccessibili() - 1; row r begins at offset (Inizio(r) - Origine) - r,
// a line break counting one there and two as written.

qint64 Pannello::RigheAccessibili() const
{
    return std::min(Conta(), kRigheAccessibili);
}

int Pannello::CaratteriAccessibili() const
{
    const qint64 righe = RigheAccessibili();
    // Gives the offset just past the last accessible row: its written end minus the origin, less
    // one for each of the righe - 1 breaks before it. For example, rows "ab" and "cde" from origin
    // 0 give row 1 ending at written 7, so the result is 6, the length of "ab\ncde".
    return int(testo_.Fine(righe - 1) - testo_.Origine() - (righe - 1));
}

int Pannello::OffsetAccessibile(qint64 posizione) const
{
    const qint64 riga = testo_.RigaDi(posizione);
    // Positions in rows below the accessible ones all map to the end of the accessible text.
    if (riga >= RigheAccessibili())
        return CaratteriAccessibili();
    // std::min pulls a position past its row's end back onto that end, so it lands on the single
    // LF offset.
    return int(std::min(posizione, testo_.Fine(riga)) - testo_.Origine() - riga);
}

qint64 Pannello::PosizioneAccessibile(int offset) const
{
    // Offsets outside the text are first clamped into 0 .. CaratteriAccessibili().
    offset = std::clamp(offset, 0, CaratteriAccessibili());
    auto inizioAccessibile = [this](qint64 riga) { return testo_.Inizio(riga) - testo_.Origine() - riga; };
    // The last row that begins at or before the offset.
    qint64 basso = 0;
    qint64 alto = RigheAccessibili() - 1;
    while (basso < alto) {
        // Rounding the midpoint up makes basso = mezzo always progress, so the search stops on the
        // last row starting at or before the offset.
        const qint64 mezzo = (basso + alto + 1) / 2;
        if (inizioAccessibile(mezzo) <= offset)
            basso = mezzo;
        else
            alto = mezzo - 1;
    }
    // In the "ab" / "cde" example, offset 2 (the LF) maps to written 2, the end of row 0. Offset 3
    // maps to row 1's start at written 4.
    return std::min(testo_.Inizio(basso) + (offset - inizioAccessibile(basso)), testo_.Fine(basso));
}

void Pannello::AnnunciaTesto(const QString &premesso)
{
    if (!QAccessible::isActive())
        return;
    if (!premesso.isEmpty()) {
        // Text put on top is reported as an insertion at offset 0, in its shown form. Any other
        // change sends an update event carrying no strings.
        QAccessibleTextInsertEvent evento(this, 0, InVista(premesso));
        QAccessible::updateAccessibility(&evento);
    } else {
        QAccessibleTextUpdateEvent evento(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&evento);
    }
}

void Pannello::AnnunciaSelezione()
{
    if (!QAccessible::isActive())
        return;
    // A non-empty selection is reported from its lower to its higher offset, with the cursor at
    // the moving end. Otherwise only the cursor's offset is sent.
    if (ancora_ != cursore_) {
        QAccessibleTextSelectionEvent evento(this, OffsetAccessibile(std::min(ancora_, cursore_)),
                                             OffsetAccessibile(std::max(ancora_, cursore_)));
        evento.setCursorPosition(OffsetAccessibile(cursore_));
        QAccessible::updateAccessibility(&evento);
    } else {
        QAccessibleTextCursorEvent evento(this, OffsetAccessibile(cursore_));
        QAccessible::updateAccessibility(&evento);
    }
}

// ---------------------------------------------------------------------------
// The accessible element.

PannelloAccessibile::PannelloAccessibile(Pannello *pannello)
    : QAccessibleWidget(pannello, QAccessible::EditableText)
{
}

Pannello *PannelloAccessibile::Pane() const
{
    return static_cast<Pannello *>(widget());
}

const QString &PannelloAccessibile::Testo() const
{
    const Pannello *pane = Pane();
    // versione_ starts at the largest quint64 value, so the first call always builds the text.
    if (versione_ != pane->versione_) {
        const PannelloTesto &testo = pane->testo_;
        // Covers the same rows and the same shown form that CaratteriAccessibili and
        // OffsetAccessibile count.
        testo_ = Pannello::InVista(testo.Copia(testo.Origine(), testo.Fine(pane->RigheAccessibili() - 1)));
        versione_ = pane->versione_;
    }
    return testo_;
}

void *PannelloAccessibile::interface_cast(QAccessible::InterfaceType tipo)
{
    if (tipo == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(tipo);
}

QAccessible::State PannelloAccessibile::state() const
{
    QAccessible::State stato = QAccessibleWidget::state();
    // The role is EditableText, but the state marks the element as read-only and not editable.
    stato.readOnly = true;
    stato.editable = false;
    stato.multiLine = true;
    stato.selectableText = true;
    return stato;
}

QString PannelloAccessibile::text(QAccessible::Text tipo) const
{
    if (tipo == QAccessible::Value)
        return Testo();
    return QAccessibleWidget::text(tipo);
}

void PannelloAccessibile::selection(int indice, int *inizio, int *fine) const
{
    *inizio = *fine = 0;
    const Pannello *pane = Pane();
    // Only selection 0 exists, and only while the anchor differs from the cursor. In every other
    // case 0, 0 is returned.
    if (indice != 0 || pane->ancora_ == pane->cursore_)
        return;
    *inizio = pane->OffsetAccessibile(std::min(pane->ancora_, pane->cursore_));
    *fine = pane->OffsetAccessibile(std::max(pane->ancora_, pane->cursore_));
}

int PannelloAccessibile::selectionCount() const
{
    return Pane()->ancora_ != Pane()->cursore_ ? 1 : 0;
}

void PannelloAccessibile::addSelection(int inizio, int fine)
{
    setSelection(0, inizio, fine);
}

void PannelloAccessibile::removeSelection(int indice)
{
    if (indice == 0)
        Pane()->MuoviCursore(Pane()->cursore_, false);
}

void PannelloAccessibile::setSelection(int indice, int inizio, int fine)
{
    if (indice != 0)
        return;
    Pannello *pane = Pane();
    // The anchor is written directly first; MuoviCursore then places the cursor at fine with
    // estendi set.
    pane->ancora_ = pane->PosizioneAccessibile(inizio);
    pane->MuoviCursore(pane->PosizioneAccessibile(fine), true);
}

int PannelloAccessibile::cursorPosition() const
{
    return Pane()->OffsetAccessibile(Pane()->cursore_);
}

void PannelloAccessibile::setCursorPosition(int posizione)
{
    Pane()->MuoviCursore(Pane()->PosizioneAccessibile(posizione), false);
}

QString PannelloAccessibile::text(int inizio, int fine) const
{
    const QString &testo = Testo();
    inizio = std::clamp(inizio, 0, int(testo.size()));
    // Clamping fine to at least inizio keeps the length passed to mid from going negative.
    fine = std::clamp(fine, inizio, int(testo.size()));
    return testo.mid(inizio, fine - inizio);
}

int PannelloAccessibile::characterCount() const
{
    return Pane()->CaratteriAccessibili();
}

QRect PannelloAccessibile::characterRect(int offset) const
{
    const Pannello *pane = Pane();
    const QRect rettangolo =
        pane->RettangoloDi(pane->PosizioneAccessibile(offset) - pane->testo_.Origine());
    if (rettangolo.isNull())
        return QRect();
    // Viewport coordinates are mapped to screen coordinates; the size stays the same.
    return QRect(pane->viewport()->mapToGlobal(rettangolo.topLeft()), rettangolo.size());
}

int PannelloAccessibile::offsetAtPoint(const QPoint &punto) const
{
    const Pannello *pane = Pane();
    const QPoint locale = pane->viewport()->mapFromGlobal(punto);
    // Points outside the viewport give -1.
    if (!pane->viewport()->rect().contains(locale))
        return -1;
    return pane->OffsetAccessibile(pane->PosizioneIn(locale));
}

void PannelloAccessibile::scrollToSubstring(int inizio, int fine)
{
    Pannello *pane = Pane();
    // The end is shown first and the start second, so when the range is taller than the view, the
    // start stays visible.
    pane->RendiVisibile(pane->PosizioneAccessibile(fine));
    pane->RendiVisibile(pane->PosizioneAccessibile(inizio));
}

QString PannelloAccessibile::attributes(int, int *inizio, int *fine) const
{
    *inizio = 0;
    *fine = characterCount();
    return QString();
}

// ---------------------------------------------------------------------------

namespace {

QAccessibleInterface *FabbricaPannello(const QString &classe, QObject *oggetto)
{
    // Checking isWidgetType before the static_cast keeps non-widget objects from being treated as
    // panes.
    if (classe == QLatin1String("Pannello") && oggetto && oggetto->isWidgetType())
        return new PannelloAccessibile(static_cast<Pannello *>(oggetto));
    return nullptr;
}

}  // namespace

void InstallaPannelloAccessibile()
{
    // The static's initializer runs only once, so the factory is installed a single time however
    // often this is called.
    static const bool installata = [] {
        QAccessible::installFactory(FabbricaPannello);
        return true;
    }();
    Q_UNUSED(installata);
}
