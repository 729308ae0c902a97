#pragma once
// The one screen of the small-screen test program, smaller than the main
// window's opening size.

#include <QSize>

inline constexpr QSize kSchermoPiccolo(1024, 768);
