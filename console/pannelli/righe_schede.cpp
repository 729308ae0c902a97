#include "righe_schede.h"

#include "accessibilita.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QTabWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

void LinguettaScheda::keyPressEvent(QKeyEvent *evento)
{
    switch (evento->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (evento->modifiers() == Qt::NoModifier || evento->modifiers() == Qt::KeypadModifier) {
            emit Freccia(evento->key());
            evento->accept();
            return;
        }
        break;
    default:
        break;
    }
    QToolButton::keyPressEvent(evento);
}

RigheSchede::RigheSchede(QTabWidget *schede, QWidget *genitore) : QWidget(genitore), schede_(schede)
{
    InstallaAccessibilita();
    setAccessibleName(QStringLiteral("Comandi"));
    setStyleSheet(QStringLiteral(
        "QToolButton { background-color: rgb(232, 232, 232); border: 1px solid rgb(160, 160, 160);"
        " padding: 3px 6px; }"
        "QToolButton:checked { background-color: white; border-bottom-color: white; }"
        "QToolButton:focus { border: 2px solid palette(highlight); padding: 2px 5px; }"));
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);

    gruppo_ = new QButtonGroup(this);
    for (int i = 0; i < schede->count(); ++i) {
        auto *linguetta = new LinguettaScheda(this);
        linguetta->setText(schede->tabText(i));
        linguetta->setCheckable(true);
        gruppo_->addButton(linguetta, i);
        linguette_.append(linguetta);
        connect(linguetta, &LinguettaScheda::Freccia, this, [this, i](int tasto) {
            const int verso = Verso(i, tasto);
            schede_->setCurrentIndex(verso);
            linguette_[verso]->setFocus(Qt::TabFocusReason);
        });
    }
    if (QAbstractButton *attuale = gruppo_->button(schede->currentIndex()))
        attuale->setChecked(true);
    SoloAttualeConTab();
    connect(gruppo_, &QButtonGroup::idClicked, schede, &QTabWidget::setCurrentIndex);
    connect(schede, &QTabWidget::currentChanged, this, [this](int indice) {
        if (QAbstractButton *linguetta = gruppo_->button(indice))
            linguetta->setChecked(true);
        SoloAttualeConTab();
        if (QAccessible::isActive()) {
            QAccessibleEvent evento(linguette_.value(indice), QAccessible::Selection);
            QAccessible::updateAccessibility(&evento);
        }
    });
}

void RigheSchede::SoloAttualeConTab()
{
    for (int i = 0; i < linguette_.size(); ++i)
        linguette_[i]->setFocusPolicy(i == schede_->currentIndex() ? Qt::StrongFocus : Qt::ClickFocus);
}

int RigheSchede::Verso(int da, int tasto) const
{
    const int ultima = int(linguette_.size()) - 1;
    switch (tasto) {
    case Qt::Key_Left: return std::max(0, da - 1);
    case Qt::Key_Right: return std::min(ultima, da + 1);
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return ultima;
    default: break;
    }
    // Up and Down: the caption of the next row that is nearest across.
    const QRect qui = linguette_[da]->geometry();
    int migliore = da;
    int distanza = INT_MAX;
    for (int i = 0; i <= ultima; ++i) {
        const QRect la = linguette_[i]->geometry();
        const bool sopra = la.bottom() < qui.top() && la.bottom() >= qui.top() - qui.height();
        const bool sotto = la.top() > qui.bottom() && la.top() <= qui.bottom() + qui.height();
        if ((tasto == Qt::Key_Up && !sopra) || (tasto == Qt::Key_Down && !sotto))
            continue;
        const int d = std::abs(la.center().x() - qui.center().x());
        if (d < distanza) {
            distanza = d;
            migliore = i;
        }
    }
    return migliore;
}

// The captions' sizes, measured once until the font or the style changes:
// the layout asks for them at every width it tries.
void RigheSchede::Misura() const
{
    if (!larghezze_.isEmpty())
        return;
    altezza_ = 0;
    for (QToolButton *linguetta : linguette_) {
        linguetta->ensurePolished();  // the style sheet's padding counts
        const QSize misura = linguetta->sizeHint();
        larghezze_.append(misura.width());
        altezza_ = std::max(altezza_, misura.height());
    }
}

int RigheSchede::LarghezzaLinguetta(int indice) const
{
    Misura();
    return larghezze_[indice];
}

int RigheSchede::AltezzaRiga() const
{
    Misura();
    return altezza_;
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
        larghezze_.clear();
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
