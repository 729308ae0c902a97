/*
 * Places a top-level window centred on its screen and kept within the free area, once before
 * showing and once more at the first Show if the frame size then known pushes it out. Also draws
 * the application icon at several sizes.
 */
#include "schermo.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// Example: 1000x1100 on a 1920x1080 screen with free area 1920x1040 starts at y = -10, then
// shrinks to 1000x1040 and moves to y = 0.
QRect PostoFinestra(const QSize &dimensione, const QRect &schermo, const QRect &libera)
{
    QRect posto(schermo.x() + (schermo.width() - dimensione.width()) / 2,
                schermo.y() + (schermo.height() - dimensione.height()) / 2, dimensione.width(),
                dimensione.height());
    // With no free area known, the window is only centred, never shrunk.
    if (libera.isEmpty())
        return posto;
    posto.setSize(posto.size().boundedTo(libera.size()));
    // After boundedTo the upper bound is at least libera.left(), so the clamp's bounds are in
    // order.
    posto.moveLeft(std::clamp(posto.x(), libera.left(), libera.x() + libera.width() - posto.width()));
    posto.moveTop(std::clamp(posto.y(), libera.top(), libera.y() + libera.height() - posto.height()));
    return posto;
}

namespace {

void Colloca(QWidget *finestra)
{
    QScreen *schermo = finestra->screen() ? finestra->screen() : QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    // The frame (title bar, borders) counts once the window has one.
    const QSize esterna = finestra->frameGeometry().size();
    // resize sets the client size, so the frame's extra size is taken off the outer size before
    // resizing.
    const QSize cornice = esterna - finestra->size();
    const QRect posto = PostoFinestra(esterna, schermo->geometry(), schermo->availableGeometry());
    if (posto.size() != esterna)
        finestra->resize(posto.size() - cornice);
    finestra->move(posto.topLeft());
}

// Places the window once more when it is first shown, if its frame (whose
// size the platform tells only then) takes it past the free area.
class AllaPrimaApparizione : public QObject {
public:
    // Parented to the window, the filter is deleted with it if it is never shown.
    explicit AllaPrimaApparizione(QWidget *finestra) : QObject(finestra) { finestra->installEventFilter(this); }

protected:
    bool eventFilter(QObject *oggetto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Show && oggetto == parent()) {
            auto *finestra = static_cast<QWidget *>(oggetto);
            // Removing the filter and deleting later makes the check run at the first Show only.
            finestra->removeEventFilter(this);
            QScreen *schermo = finestra->screen();
            if (schermo && !schermo->availableGeometry().contains(finestra->frameGeometry()))
                Colloca(finestra);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void CentraSulloSchermo(QWidget *finestra)
{
    Colloca(finestra);
    // A visible window already has its frame, so the first placement counts.
    if (!finestra->isVisible())
        new AllaPrimaApparizione(finestra);
}

#include <QPainter>
#include <QPixmap>

QIcon IconaApplicazione()
{
    QIcon icona;
    for (const int lato : {16, 32, 48, 64}) {
        QPixmap immagine(lato, lato);
        immagine.fill(Qt::transparent);
        QPainter p(&immagine);
        p.setRenderHint(QPainter::Antialiasing);
        // Every size is drawn in the same 64-unit coordinates.
        p.scale(lato / 64.0, lato / 64.0);
        const QColor blu(0x1f, 0x4e, 0x9a);
        // Crown and case.
        p.setPen(Qt::NoPen);
        p.setBrush(blu);
        p.drawRoundedRect(QRectF(26, 2, 12, 8), 2, 2);
        p.setPen(QPen(blu, 5));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(32, 37), 23, 23);
        // Hands at ten past.
        p.setPen(QPen(QColor(0xc0, 0x1c, 0x28), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 37), QPointF(32, 20));
        p.drawLine(QPointF(32, 37), QPointF(44, 31));
        icona.addPixmap(immagine);
    }
    return icona;
}
