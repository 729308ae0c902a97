/*
 * Reads the system's millisecond count since boot and reduces it to the last three digits that a
 * wrapping signed 32-bit counter would show.
 */
#include "orologio.h"

#include <QLocale>

#include <cstdint>
#include <ctime>

int MillesimiDaContatore(quint64 contatore)
{
    // Keeps only the low 32 bits, read as signed: 0xFFFFFC18 reads as -1000, giving 0.
    const auto lettura = static_cast<std::int32_t>(static_cast<std::uint32_t>(contatore));
    // Widened to 64 bits so that negating INT32_MIN cannot overflow.
    const std::int64_t assoluto = lettura < 0 ? -std::int64_t(lettura) : std::int64_t(lettura);
    return int(assoluto % 1000);
}

quint64 ContatoreMillisecondi()
{
    timespec adesso{};
    // If CLOCK_BOOTTIME fails, the monotonic clock is used, which leaves out suspended time.
    if (clock_gettime(CLOCK_BOOTTIME, &adesso) != 0)
        clock_gettime(CLOCK_MONOTONIC, &adesso);
    return quint64(adesso.tv_sec) * 1000u + quint64(adesso.tv_nsec) / 1000000u;
}

int xmillesimi()
{
    return MillesimiDaContatore(ContatoreMillisecondi());
}
