/*
 * Each read is kept with the running byte total it reaches and its time. Istante turns a byte's
 * position into the first read whose total reaches it.
 */
#include "arrivi.h"

#include <algorithm>

void RegistroArrivi::Letti(qint64 quanti, qint64 istante)
{
    if (quanti <= 0)
        return;
    letti_ += quanti;
    letture_.push_back({letti_, istante});
    if (letture_.size() > kLetture) {
        dimenticati_ = letture_.front().fine;
        letture_.pop_front();
    }
}

void RegistroArrivi::Consegnati(qint64 quanti)
{
    // Never counts more bytes handed out than read, and a negative count adds nothing.
    consegnati_ = std::min(letti_, consegnati_ + std::max<qint64>(0, quanti));
}

void RegistroArrivi::Azzera()
{
    *this = RegistroArrivi();
}

qint64 RegistroArrivi::Istante(qint64 dopo) const
{
    // The byte's place among all bytes read, counted from 1.
    const qint64 posizione = consegnati_ - dopo;
    if (dopo < 0 || posizione <= dimenticati_)
        return -1;
    // The first read whose bytes reach that place.
    const auto lettura = std::lower_bound(letture_.begin(), letture_.end(), posizione,
                                          [](const Lettura &l, qint64 p) { return l.fine < p; });
    // With reads ending at 3 and 8, eight bytes handed out and dopo 2, position 6 gives the read
    // ending at 8.
    return lettura == letture_.end() ? -1 : lettura->istante;
}
