/*
 * Implements the pane text store, with characters held in one of two deques: one byte each while
 * every character is at most U+00FF, two bytes after Allarga. inizi_ holds the absolute start of
 * each row after a CR LF. Premetti and Aggiungi record new row starts, including a pair split
 * across the old and new text, before inserting the characters. Premetti also moves origine_ back
 * so that existing positions are unchanged. Taglia and the two Tieni methods cut only from the end
 * and increment tagli_, and Svuota resets every field.
 */
#include "pannello_testo.h"

#include <algorithm>

namespace {

bool Stretto(QStringView testo)
{
    // True for an empty view; when true, toLatin1 maps each character to exactly one byte.
    return std::all_of(testo.begin(), testo.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

void PannelloTesto::Allarga()
{
    // Each byte is widened to its char16_t value, and the swap with an empty deque releases the
    // byte store's memory.
    caratteri16_.assign(caratteri8_.begin(), caratteri8_.end());
    std::deque<std::uint8_t>().swap(caratteri8_);
    largo_ = true;
}

char16_t PannelloTesto::At(qint64 posizione) const
{
    // The position must lie in [origine_, Termine()); it is turned into an index relative to the
    // first stored character.
    const auto i = std::size_t(posizione - origine_);
    return largo_ ? caratteri16_[i] : char16_t(caratteri8_[i]);
}

qint64 PannelloTesto::RigaDi(qint64 posizione) const
{
    // Counts the row starts at or before posizione: with inizi_ {5, 9}, posizione 4 (an LF) gives
    // row 0 and 5 gives row 1.
    return std::upper_bound(inizi_.begin(), inizi_.end(), posizione) - inizi_.begin();
}

QString PannelloTesto::Copia(qint64 da, qint64 a) const
{
    da = std::clamp(da, origine_, Termine());
    // The end is clamped to no less than da, so a reversed range gives an empty string: with
    // origine_ 10 and Len 5, Copia(8, 20) copies [10, 15).
    a = std::clamp(a, da, Termine());
    QString testo(qsizetype(a - da), Qt::Uninitialized);
    auto *scritto = reinterpret_cast<char16_t *>(testo.data());
    const auto i = std::ptrdiff_t(da - origine_), j = std::ptrdiff_t(a - origine_);
    if (largo_)
        std::copy(caratteri16_.begin() + i, caratteri16_.begin() + j, scritto);
    else
        std::copy(caratteri8_.begin() + i, caratteri8_.begin() + j, scritto);
    return testo;
}

qint64 PannelloTesto::Premetti(QStringView testo)
{
    const qint64 n = testo.size();
    if (n == 0)
        return 0;
    const qint64 prima = Interruzioni();
    // The new text ends with CR and the old one begins with LF: one break.
    if (testo.back() == u'\r' && Len() > 0 && At(origine_) == u'\n')
        inizi_.push_front(origine_ + 1);
    const qint64 nuovaOrigine = origine_ - n;
    // The scan runs backwards and pushes to the front so inizi_ stays ascending: "a\r\nb" put
    // before origine_ 0 gives nuovaOrigine -4 and a row start at -4 + 1 + 2 = -1.
    for (qint64 i = n - 2; i >= 0; --i)
        if (testo[i] == u'\r' && testo[i + 1] == u'\n')
            inizi_.push_front(nuovaOrigine + i + 2);

    // The store must be widened before inserting, or characters above U+00FF would not fit in a
    // byte.
    if (!largo_ && !Stretto(testo))
        Allarga();
    if (largo_) {
        caratteri16_.insert(caratteri16_.begin(), testo.utf16(), testo.utf16() + n);
    } else {
        const QByteArray latino = testo.toLatin1();
        const auto *byte = reinterpret_cast<const std::uint8_t *>(latino.constData());
        caratteri8_.insert(caratteri8_.begin(), byte, byte + n);
    }
    // origine_ changes only here, after At(origine_) above has read the old first character.
    origine_ = nuovaOrigine;
    return Interruzioni() - prima;
}

qint64 PannelloTesto::Aggiungi(QStringView testo)
{
    const qint64 n = testo.size();
    if (n == 0)
        return 0;
    const qint64 prima = Interruzioni();
    const qint64 termine = Termine();
    // The old text ends with CR and the new one begins with LF: one break.
    if (Len() > 0 && At(termine - 1) == u'\r' && testo.front() == u'\n')
        inizi_.push_back(termine + 1);
    // Every pair lies wholly in the new text, so its row start is termine plus two past the CR.
    for (qint64 i = 0; i + 1 < n; ++i)
        if (testo[i] == u'\r' && testo[i + 1] == u'\n')
            inizi_.push_back(termine + i + 2);

    if (!largo_ && !Stretto(testo))
        Allarga();
    if (largo_) {
        caratteri16_.insert(caratteri16_.end(), testo.utf16(), testo.utf16() + n);
    } else {
        const QByteArray latino = testo.toLatin1();
        const auto *byte = reinterpret_cast<const std::uint8_t *>(latino.constData());
        caratteri8_.insert(caratteri8_.end(), byte, byte + n);
    }
    return Interruzioni() - prima;
}

void PannelloTesto::Taglia(qint64 caratteri)
{
    caratteri = std::max<qint64>(caratteri, 0);
    if (caratteri >= Len())
        return;
    // Cutting everything empties the store, which also narrows it and puts origine_ back to 0.
    if (caratteri == 0) {
        Svuota();
        return;
    }
    // Positions past the cut may later hold appended text, so users of positions see the change
    // through Tagli().
    ++tagli_;
    const qint64 taglio = origine_ + caratteri;
    // A break whose LF is cut goes; a lone CR left at the end stays a character.
    while (!inizi_.empty() && inizi_.back() > taglio)
        inizi_.pop_back();
    if (largo_)
        caratteri16_.erase(caratteri16_.begin() + std::ptrdiff_t(caratteri), caratteri16_.end());
    else
        caratteri8_.erase(caratteri8_.begin() + std::ptrdiff_t(caratteri), caratteri8_.end());
}

void PannelloTesto::TieniInterruzioni(qint64 interruzioni)
{
    if (Interruzioni() <= interruzioni)
        return;
    // Cuts just after the last kept CR LF: with inizi_ {5, 9} and origine 0, keeping 1 break gives
    // Taglia(5).
    Taglia(interruzioni <= 0 ? 0 : inizi_[std::size_t(interruzioni - 1)] - origine_);
}

void PannelloTesto::TieniCaratteri(qint64 caratteri)
{
    if (Len() <= caratteri)
        return;
    // The breaks that end within the bound: a row is kept with its CR LF.
    const qint64 interruzioni = RigaDi(origine_ + std::max<qint64>(caratteri, 0));
    // With inizi_ {5, 9}, origine 0 and caratteri 7, RigaDi(7) is 1, so Taglia(5) keeps row 0 with
    // its CR LF.
    Taglia(interruzioni == 0 ? caratteri : inizi_[std::size_t(interruzioni - 1)] - origine_);
}

void PannelloTesto::Svuota()
{
    // Swapping with empty stores gives their memory back.
    std::deque<std::uint8_t>().swap(caratteri8_);
    std::deque<char16_t>().swap(caratteri16_);
    std::deque<qint64>().swap(inizi_);
    largo_ = false;
    origine_ = 0;
    ++tagli_;
}
