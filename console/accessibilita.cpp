#include "accessibilita.h"

#include <QTableWidget>

void SvuotaPerChiusura(QTableWidget *tabella)
{
    // One model reset: every persistent index is let go together, and a
    // cached cell then goes at no cost.
    if (tabella)
        tabella->clear();
}
