#pragma once
#include <QWidget>

// Centres `finestra` on its screen: left = (screen width - width) / 2,
// top = (screen height - height) / 2.
void CentraSulloSchermo(QWidget *finestra);
