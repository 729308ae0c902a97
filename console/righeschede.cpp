#include "righeschede.h"

#include <QButtonGroup>
#include <QEvent>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

RigheSchede::RigheSchede(QTabWidget *schede, QWidget *genitore) : QWidget(genitore)
{
    setStyleSheet(QStringLiteral(
        "QToolButton { background-color: rgb(232, 232, 232); border: 1px solid rgb(160, 160, 160);"
        " padding: 3px 6px; }"
        "QToolButton:checked { background-color: white; border-bottom-color: white; }"));
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);

    gruppo_ = new QButtonGroup(this);
    for (int i = 0; i < schede->count(); ++i) {
        auto *linguetta = new QToolButton(this);
        linguetta->setText(schede->tabText(i));
        linguetta->setCheckable(true);
        gruppo_->addButton(linguetta, i);
        linguette_.append(linguetta);
    }
    if (QAbstractButton *attuale = gruppo_->button(schede->currentIndex()))
        attuale->setChecked(true);
    connect(gruppo_, &QButtonGroup::idClicked, schede, &QTabWidget::setCurrentIndex);
    connect(schede, &QTabWidget::currentChanged, this, [this](int indice) {
        if (QAbstractButton *linguetta = gruppo_->button(indice))
            linguetta->setChecked(true);
    });
}

int RigheSchede::LarghezzaLinguetta(int indice) const
{
    QToolButton *linguetta = linguette_[indice];
    linguetta->ensurePolished();  // the style sheet's padding counts
    return linguetta->sizeHint().width();
}

int RigheSchede::AltezzaRiga() const
{
    int altezza = 0;
    for (QToolButton *linguetta : linguette_) {
        linguetta->ensurePolished();
        altezza = std::max(altezza, linguetta->sizeHint().height());
    }
    return altezza;
}

// As many captions on each row as fit whole; a caption wider than the
// whole width has a row of its own.
QList<int> RigheSchede::Righe(int larghezza) const
{
    QList<int> righe;
    int occupato = 0;
    for (int i = 0; i < linguette_.size(); ++i) {
        const int serve = LarghezzaLinguetta(i);
        if (righe.isEmpty() || occupato + serve > larghezza) {
            righe.append(0);
            occupato = 0;
        }
        ++righe.last();
        occupato += serve;
    }
    return righe;
}

int RigheSchede::heightForWidth(int larghezza) const
{
    return int(Righe(larghezza).size()) * AltezzaRiga();
}

// At the width of the page in a window of its opening size (1203 pixels).
QSize RigheSchede::sizeHint() const
{
    const int larghezza = 1163;
    return {larghezza, heightForWidth(larghezza)};
}

// As narrow as the widest caption.  The height that a width needs comes
// from heightForWidth, which the layout asks at the width it gives; the
// rows a narrow width would need must not make the whole window taller.
QSize RigheSchede::minimumSizeHint() const
{
    int larghezza = 0;
    for (int i = 0; i < linguette_.size(); ++i)
        larghezza = std::max(larghezza, LarghezzaLinguetta(i));
    return {larghezza, AltezzaRiga()};
}

void RigheSchede::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    Disponi();
}

bool RigheSchede::event(QEvent *evento)
{
    // A new font or style changes the captions' widths.
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange) {
        updateGeometry();
        Disponi();
    }
    return QWidget::event(evento);
}

// Each row's captions get their own width plus an equal share of what the
// row leaves over, so every row spans the whole width.
void RigheSchede::Disponi()
{
    const int larghezza = width();
    const int altezza = AltezzaRiga();
    int indice = 0;
    int y = 0;
    for (const int quante : Righe(larghezza)) {
        int occupato = 0;
        for (int i = 0; i < quante; ++i)
            occupato += LarghezzaLinguetta(indice + i);
        const int avanzo = std::max(0, larghezza - occupato);
        int x = 0;
        for (int i = 0; i < quante; ++i) {
            // The last one takes the rounding, so the row ends at the edge.
            const int quota = i + 1 < quante ? avanzo / quante : avanzo - (avanzo / quante) * (quante - 1);
            const int w = std::min(LarghezzaLinguetta(indice + i) + quota, larghezza - x);
            linguette_[indice + i]->setGeometry(x, y, std::max(w, 0), altezza);
            x += w;
        }
        indice += quante;
        y += altezza;
    }
    if (height() != y)
        updateGeometry();
}
