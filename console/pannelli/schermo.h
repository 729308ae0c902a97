#pragma once
#include <QWidget>

#include <QRect>
#include <QSize>

// Centres `finestra` on its screen: left = (screen width - width) / 2,
// top = (screen height - height) / 2; but it stays within the screen's free
// area, shrunk to it when larger (see PostoFinestra).
void CentraSulloSchermo(QWidget *finestra);

// Where a window of outer size `dimensione` opens on a screen whose whole
// area is `schermo` and whose free area (what panels and task bars leave)
// is `libera`: centred on the screen, then shrunk to the free area where it
// is larger and moved into it where it sticks out.
QRect PostoFinestra(const QSize &dimensione, const QRect &schermo, const QRect &libera);

#include <QIcon>

// The application icon: a stopwatch, drawn at the sizes the desktop asks for.
QIcon IconaApplicazione();
