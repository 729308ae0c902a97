#pragma once
// What screen readers see of a pane: an editable-text element, read-only and
// multi-line, whose text interface gives the top Pannello::kRigheAccessibili
// rows as shown (line breaks as LF, control bytes as their pictures).

#include <QAccessibleWidget>

class Pannello;

class PannelloAccessibile : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PannelloAccessibile(Pannello *pannello);

    void *interface_cast(QAccessible::InterfaceType tipo) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text tipo) const override;

    // QAccessibleTextInterface
    void selection(int indice, int *inizio, int *fine) const override;
    int selectionCount() const override;
    void addSelection(int inizio, int fine) override;
    void removeSelection(int indice) override;
    void setSelection(int indice, int inizio, int fine) override;
    int cursorPosition() const override;
    void setCursorPosition(int posizione) override;
    QString text(int inizio, int fine) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &punto) const override;
    void scrollToSubstring(int inizio, int fine) override;
    QString attributes(int offset, int *inizio, int *fine) const override;

private:
    Pannello *Pane() const;
    const QString &Testo() const;

    // The accessible text as of change number versione_ of the pane.
    mutable QString testo_;
    mutable quint64 versione_ = ~quint64(0);
};

// Makes Qt build a PannelloAccessibile for every pane (once per program).
void InstallaPannelloAccessibile();
