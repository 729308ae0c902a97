/*
 * Centres a window on its screen, and draws the application icon with QPainter at 16, 32, 48 and
 * 64 pixels instead of loading it from a file.
 */
#include "schermo.h"

#include <QGuiApplication>
#include <QScreen>

void CentraSulloSchermo(QWidget *finestra)
{
    // Falls back to the primary screen while the widget has no screen yet; with no screen at all
    // the window stays where it is.
    QScreen *schermo = finestra->screen() ? finestra->screen() : QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    const QRect area = schermo->geometry();
    finestra->move(area.x() + (area.width() - finestra->width()) / 2,
                   area.y() + (area.height() - finestra->height()) / 2);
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
        // Everything is drawn in a 64-unit square scaled to each size, e.g. a factor of 0.25 at 16
        // pixels.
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
