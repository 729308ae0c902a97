/*
 * Gives screen readers custom accessible interfaces for some console widgets, chosen by class name
 * in one factory that is installed once: caption buttons become pressable page tabs, rows of
 * captions become tab lists, the chart becomes a chart, and the service windows become frames. A
 * QTableView that carries the window property becomes a table that exposes only the rows in view,
 * at most kRigheAccessibiliTabella of them. Its cell interfaces are made on demand, registered
 * with Qt and remembered by model row and column. They are all deleted when the first row in view
 * changes or the model reports a change. The property is read only when the factory runs, so it
 * must be set before the table's interface is first asked for.
 */
#include "accessibilita.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QShortcut>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>
#include <map>

// A null table is ignored.
void SvuotaPerChiusura(QTableWidget *tabella)
{
    // One model reset: every persistent index is let go together, and a
    // cached cell then goes at no cost.
    if (tabella)
        tabella->clear();
}

namespace {

// A command caption: a page tab named by its text, selected while its page
// is in view, pressed to show the page.
class LinguettaAccessibile : public QAccessibleWidget {
public:
    explicit LinguettaAccessibile(QAbstractButton *linguetta) : QAccessibleWidget(linguetta, QAccessible::PageTab) {}

    QString text(QAccessible::Text tipo) const override
    {
        // The widget's visible text stands in for the name only while no accessible name is set;
        // any other kind of text comes from the base class.
        if (tipo == QAccessible::Name && Linguetta()->accessibleName().isEmpty())
            return Linguetta()->text();
        return QAccessibleWidget::text(tipo);
    }

    QAccessible::State state() const override
    {
        QAccessible::State stato = QAccessibleWidget::state();
        // Every caption is reported as selectable, and it counts as selected exactly while the
        // button is checked, which is how a caption marks that its page is in view.
        stato.selectable = true;
        stato.selected = Linguetta()->isChecked();
        return stato;
    }

    QStringList actionNames() const override
    {
        // The press action is listed first, ahead of the base class's actions, so it is the one
        // that readers offer by default.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &azione) override
    {
        if (azione == pressAction())
            Linguetta()->click();
        else
            QAccessibleWidget::doAction(azione);
    }

private:
    // The widget is the button given to the constructor, so this cast gets it back.
    QAbstractButton *Linguetta() const { return static_cast<QAbstractButton *>(widget()); }
};

// AccessibileAFinestra sets this property and Fabbrica reads it; only tables that carry it get the
// windowed interface.
const char *const kProprietaFinestra = "tavoluxRigheInFinestra";

class TabellaAFinestra;

// A cell, or a column heading, of the window of rows.  `riga` is the model's
// row (-1 for the heading).
class CellaAccessibile : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // A QPointer becomes null when the table is destroyed, so a cell that Qt still holds then
    // reports itself invalid instead of reaching a deleted view.
    CellaAccessibile(QTableView *tabella, int riga, int colonna) : tabella_(tabella), riga_(riga), colonna_(colonna) {}

    // Row -1 (the heading) passes the row test. A cell kept after rows were removed fails once its
    // row is no longer below the model's rowCount.
    bool isValid() const override
    {
        return tabella_ && tabella_->model() && riga_ < tabella_->model()->rowCount() &&
               colonna_ < tabella_->model()->columnCount();
    }
    // A cell has no QObject behind it; it exists only as this interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return tabella_ ? tabella_->window()->windowHandle() : nullptr; }
    // For a flagged table, this is the TabellaAFinestra that the factory built.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(tabella_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return riga_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text tipo) const override
    {
        // Only Name and Value carry text, and both give the same display text: the header label
        // for the heading, the DisplayRole data for a cell.
        if ((tipo != QAccessible::Name && tipo != QAccessible::Value) || !isValid())
            return QString();
        if (riga_ < 0)
            return tabella_->model()->headerData(colonna_, Qt::Horizontal).toString();
        return tabella_->model()->index(riga_, colonna_).data().toString();
    }

    // Qt expects screen coordinates, so both branches map from the viewport. For example, a
    // heading section at viewport x 120 with width 80 gives an 80-pixel-wide rectangle that starts
    // at that header point mapped to global coordinates.
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        if (riga_ < 0) {
            QHeaderView *testata = tabella_->horizontalHeader();
            const QRect r(testata->sectionViewportPosition(colonna_), 0, testata->sectionSize(colonna_),
                          testata->height());
            return QRect(testata->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const QRect r = tabella_->visualRect(tabella_->model()->index(riga_, colonna_));
        return QRect(tabella_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    // A heading is never selectable. A cell counts as selected only when its whole model row is
    // selected, which matches the row-wise selection that selectRow makes.
    QAccessible::State state() const override
    {
        QAccessible::State stato;
        if (!isValid())
            return stato;
        stato.selectable = riga_ >= 0;
        stato.selected = riga_ >= 0 && tabella_->selectionModel() &&
                         tabella_->selectionModel()->isRowSelected(riga_, QModelIndex());
        stato.readOnly = true;
        return stato;
    }

    void *interface_cast(QAccessible::InterfaceType tipo) override
    {
        // Only the table-cell interface is offered; any other kind gives null.
        return tipo == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    // QAccessibleTableCellInterface: row and column within the window.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return colonna_; }
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<QTableView> tabella_;
    int riga_;
    int colonna_;
};

// The table: its rowCount() is the rows of the window, row 0 the first row in
// view; its children are the headings, then the window's cells row by row.
class TabellaAFinestra : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The table's rows are counted relative to the first row in view, so every row number passed
    // in or out below is shifted by Prima().
    explicit TabellaAFinestra(QTableView *tabella) : QAccessibleWidget(tabella, QAccessible::Table) {}

    QTableView *Tabella() const { return static_cast<QTableView *>(widget()); }

    // The model's first row in view, and how many rows the window holds.
    int Prima() const { return std::max(0, Tabella()->rowAt(0)); }
    int Righe() const
    {
        const QAbstractItemModel *modello = Tabella()->model();
        if (!modello || modello->rowCount() == 0)
            return 0;
        // rowAt gives -1 when the bottom pixel lies below the last row, and then the window ends
        // at the model's last row. For example, if rows 500 to 530 are in view, Righe() is 31.
        const int ultima = Tabella()->rowAt(Tabella()->viewport()->height() - 1);
        const int fine = ultima < 0 ? modello->rowCount() - 1 : ultima;
        return std::clamp(fine - Prima() + 1, 0, kRigheAccessibiliTabella);
    }
    int Colonne() const { return Tabella()->model() ? Tabella()->model()->columnCount() : 0; }

    void *interface_cast(QAccessible::InterfaceType tipo) override
    {
        if (tipo == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }

    // One row of headings plus the window's rows, each row holding every column. For example, 31
    // rows and 11 columns give 32 × 11 = 352 children.
    int childCount() const override { return (Righe() + 1) * Colonne(); }
    QAccessibleInterface *child(int indice) const override
    {
        const int colonne = Colonne();
        if (indice < 0 || colonne == 0 || indice >= childCount())
            return nullptr;
        // The first `colonne` indexes are the headings. For example, with 11 columns, index 25
        // gives 25/11 − 1 = 1 and column 25 % 11 = 3, which is model row Prima()+1.
        const int riga = indice / colonne - 1;
        return Cella(riga < 0 ? -1 : Prima() + riga, indice % colonne);
    }
    int indexOfChild(const QAccessibleInterface *figlio) const override
    {
        // Only a cell whose parent is this interface is counted. The const_cast is there because
        // tableCellInterface() is not const.
        const QAccessibleTableCellInterface *cella =
            figlio && figlio->parent() == this ? const_cast<QAccessibleInterface *>(figlio)->tableCellInterface() : nullptr;
        if (!cella)
            return -1;
        const int riga = figlio->role() == QAccessible::ColumnHeader ? 0 : cella->rowIndex() + 1;
        return riga < 0 ? -1 : riga * Colonne() + cella->columnIndex();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates. indexAt finds only rows the view lays out, so the
        // cell returned is one in view; it is keyed by its model row.
        const QModelIndex indice = Tabella()->indexAt(Tabella()->viewport()->mapFromGlobal(QPoint(x, y)));
        return indice.isValid() ? Cella(indice.row(), indice.column()) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int riga, int colonna) const override
    {
        // The row is relative to the window, and anything outside the window or outside the
        // columns gives null.
        if (riga < 0 || riga >= Righe() || colonna < 0 || colonna >= Colonne())
            return nullptr;
        return Cella(Prima() + riga, colonna);
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    // Each selected row in the window contributes a cell for every column, so selectedCellCount is
    // rows × columns.
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> celle;
        for (const int riga : selectedRows())
            for (int c = 0; c < Colonne(); ++c)
                celle << cellAt(riga, c);
        return celle;
    }
    QString columnDescription(int colonna) const override
    {
        return Tabella()->model() ? Tabella()->model()->headerData(colonna, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return Colonne(); }
    int rowCount() const override { return Righe(); }
    QList<int> selectedColumns() const override { return {}; }
    // Rows are checked only inside the window, and each one is reported relative to it. Selected
    // rows that have scrolled away are not listed.
    QList<int> selectedRows() const override
    {
        QList<int> righe;
        const QItemSelectionModel *scelta = Tabella()->selectionModel();
        for (int r = 0; scelta && r < Righe(); ++r)
            if (scelta->isRowSelected(Prima() + r, QModelIndex()))
                righe << r;
        return righe;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int riga) const override { return selectedRows().contains(riga); }
    bool selectRow(int riga) override
    {
        if (riga < 0 || riga >= Righe())
            return false;
        // The window row becomes a model row. The view's own selectRow then follows its selection
        // behaviour and mode.
        Tabella()->selectRow(Prima() + riga);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int riga) override
    {
        if (riga < 0 || riga >= Righe() || !Tabella()->selectionModel())
            return false;
        // Deselects the entire model row, mirroring the row-wise test in selectedRows.
        Tabella()->selectionModel()->select(Tabella()->model()->index(Prima() + riga, 0),
                                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Rows came, went or moved: the cells looked at go; the window is read
    // again at the next question.
    void modelChange(QAccessibleTableModelChangeEvent *) override { Lascia(); }

private:
    // The interface of a cell, kept while the window stays where it is.
    QAccessibleInterface *Cella(int riga, int colonna) const
    {
        // Cells are remembered by model row, but all of them are dropped whenever the first row in
        // view moves, even by one row. That keeps the registry at about one window's worth of
        // cells.
        if (primaTenuta_ != Prima()) {
            Lascia();
            primaTenuta_ = Prima();
        }
        const auto chiave = std::pair(riga, colonna);
        // An id whose interface Qt has already deleted gives null here, and a new cell is then
        // made and registered in its place.
        if (const auto trovata = celle_.find(chiave); trovata != celle_.end())
            if (QAccessibleInterface *cella = QAccessible::accessibleInterface(trovata->second))
                return cella;
        auto *cella = new CellaAccessibile(Tabella(), riga, colonna);
        // Once registered, Qt owns the interface and deletes it through its id. The map keeps ids
        // rather than pointers so that a deleted interface is found out instead of being used.
        celle_[chiave] = QAccessible::registerAccessibleInterface(cella);
        return cella;
    }
    // Cella() is const, so this method is const too and works on the mutable cache.
    void Lascia() const
    {
        for (const auto &[chiave, id] : celle_)
            QAccessible::deleteAccessibleInterface(id);
        celle_.clear();
    }

    mutable std::map<std::pair<int, int>, QAccessible::Id> celle_;
    // -1 matches no value of Prima(), which is never negative, so the first Cella() call always
    // records the window.
    mutable int primaTenuta_ = -1;
};

// The model row minus the first row in view; for example, model row 530 with 500 at the top gives
// 30. The heading gives -1.
int CellaAccessibile::rowIndex() const
{
    if (riga_ < 0 || !tabella_)
        return -1;
    return riga_ - std::max(0, tabella_->rowAt(0));
}

QAccessibleInterface *Fabbrica(const QString &classe, QObject *oggetto)
{
    // Returning null leaves the object to Qt's other factories and its default interfaces.
    if (!oggetto || !oggetto->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(oggetto);
    if (classe == QLatin1String("LinguettaScheda"))
        return new LinguettaAccessibile(static_cast<QAbstractButton *>(widget));
    if (classe == QLatin1String("RigheSchede"))
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    // The property is read only here, when the interface is created.
    if (classe == QLatin1String("QTableView") && widget->property(kProprietaFinestra).toBool())
        return new TabellaAFinestra(static_cast<QTableView *>(widget));
    if (classe == QLatin1String("GraficoPassaggi"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    // A window's interface gives its title as its name.
    if ((classe == QLatin1String("frmPassaggi") || classe == QLatin1String("frmCollaudo")) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallaAccessibilita()
{
    // The function-local static runs its initializer once, so repeated calls never install the
    // factory twice.
    static const bool installata = [] {
        QAccessible::installFactory(Fabbrica);
        return true;
    }();
    Q_UNUSED(installata);
}

void FinestraDiServizio(QWidget *finestra)
{
    InstallaAccessibilita();
    // The window owns the shortcut. WindowShortcut fires while any widget of that window has the
    // focus.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), finestra);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, finestra, &QWidget::close);
}

void AccessibileAFinestra(QTableView *tabella)
{
    // The factory is installed first, so the table's interface, whenever it is made, comes from
    // Fabbrica and finds the property set.
    InstallaAccessibilita();
    tabella->setProperty(kProprietaFinestra, true);
}
