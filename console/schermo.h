#pragma once
#include <QWidget>

// Centres `finestra` on its screen: left = (screen width - width) / 2,
// top = (screen height - height) / 2.
void CentraSulloSchermo(QWidget *finestra);

#include <QIcon>

// The application icon: a stopwatch, drawn at the sizes the desktop asks for.
QIcon IconaApplicazione();
