#include "schermo.h"

#include <QGuiApplication>
#include <QScreen>

void CentraSulloSchermo(QWidget *finestra)
{
    QScreen *schermo = finestra->screen() ? finestra->screen() : QGuiApplication::primaryScreen();
    if (!schermo)
        return;
    const QRect area = schermo->geometry();
    finestra->move(area.x() + (area.width() - finestra->width()) / 2,
                   area.y() + (area.height() - finestra->height()) / 2);
}
