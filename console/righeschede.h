#pragma once
// The captions of a tab control with more tabs than one row holds, laid out
// in as many rows as the width needs.  Every caption stands whole; the
// captions of a row share out its width.  When the width changes the rows
// are laid out again.  A click on a caption picks that tab's page, and the
// caption of the page in view stays pressed.

#include <QList>
#include <QWidget>

class QButtonGroup;
class QTabWidget;
class QToolButton;

class RigheSchede : public QWidget {
    Q_OBJECT
public:
    explicit RigheSchede(QTabWidget *schede, QWidget *genitore = nullptr);

    // The captions, one per tab, in tab order.
    const QList<QToolButton *> &Linguette() const { return linguette_; }
    // How many captions each row holds at `larghezza` pixels.
    QList<int> Righe(int larghezza) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int larghezza) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *evento) override;
    bool event(QEvent *evento) override;

private:
    void Disponi();
    int LarghezzaLinguetta(int indice) const;
    int AltezzaRiga() const;

    QList<QToolButton *> linguette_;
    QButtonGroup *gruppo_ = nullptr;
};
