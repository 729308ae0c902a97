#pragma once
// The captions of a tab control with more tabs than one row holds, laid out
// in as many rows as the width needs.  Every caption stands whole; the
// captions of a row share out its width.  When the width changes the rows
// are laid out again.  A click on a caption picks that tab's page, and the
// caption of the page in view stays pressed.
//
// As a tab bar does for the keyboard, the captions are one stop of the Tab
// order, the caption of the page in view, framed in the highlight colour
// while it has the focus; Left and Right pick the page before and after,
// Up and Down the nearest caption of the row above and below, Home and End
// the first and the last.  Screen readers see a list of page tabs
// (accessibilita.h).

#include <QList>
#include <QToolButton>
#include <QWidget>

class QButtonGroup;
class QTabWidget;

// One caption.
class LinguettaScheda : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

signals:
    // An arrow, Home or End pressed on the caption.
    void Freccia(int tasto);

protected:
    void keyPressEvent(QKeyEvent *evento) override;
};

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
    // The caption that `tasto` leads to from caption `da`.
    int Verso(int da, int tasto) const;
    // Only the caption of the page in view takes the focus by Tab.
    void SoloAttualeConTab();
    int LarghezzaLinguetta(int indice) const;
    int AltezzaRiga() const;
    void Misura() const;

    QList<QToolButton *> linguette_;
    QButtonGroup *gruppo_ = nullptr;
    QTabWidget *schede_ = nullptr;
    mutable QList<int> larghezze_;
    mutable int altezza_ = 0;
};
