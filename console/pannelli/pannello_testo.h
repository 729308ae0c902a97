#pragma once
// The text of a pane, kept as written in one compact store, and where its
// rows begin.
//
// A row ends at a CR LF pair; every other character (a lone CR or LF
// included) belongs to its row.  Positions are absolute: a character keeps
// its position while text is put in front of it, behind it, or cut away
// around it, so a selection or a scroll anchor made of positions stays on
// its characters.  Putting text at the top or at the end, and cutting text
// from the end, costs what the text put or cut costs, whatever the store
// already holds.
//
// Characters up to U+00FF take one byte each; the first character above
// widens the store to two bytes a character for as long as it is not
// emptied.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>

class PannelloTesto {
public:
    // Characters as written, a CR LF pair counting 2.
    qint64 Len() const { return largo_ ? qint64(caratteri16_.size()) : qint64(caratteri8_.size()); }
    // Rows: line breaks plus one (an empty store has one empty row).
    qint64 Conta() const { return qint64(inizi_.size()) + 1; }
    // Line breaks (CR LF pairs) held.
    qint64 Interruzioni() const { return qint64(inizi_.size()); }

    // Absolute position of the first character and just past the last.
    qint64 Origine() const { return origine_; }
    qint64 Termine() const { return origine_ + Len(); }
    // Absolute position where row `riga` begins, and where it ends (before
    // its CR LF).
    qint64 Inizio(qint64 riga) const { return riga == 0 ? origine_ : inizi_[std::size_t(riga - 1)]; }
    qint64 Fine(qint64 riga) const
    {
        return riga < Interruzioni() ? inizi_[std::size_t(riga)] - 2 : Termine();
    }
    // The row that holds the absolute position (the CR and LF of a break
    // belong to the row they end).
    qint64 RigaDi(qint64 posizione) const;

    // The written characters of the absolute range [da, a), clamped to the text.
    QString Copia(qint64 da, qint64 a) const;
    char16_t At(qint64 posizione) const;

    // Puts the text in front, or after; returns the line breaks added (a CR
    // at one side and an LF at the other make one).
    qint64 Premetti(QStringView testo);
    qint64 Aggiungi(QStringView testo);
    // Keeps the first `caratteri` characters.
    void Taglia(qint64 caratteri);
    // Keeps the first `interruzioni` line breaks and drops what follows the
    // last of them.
    void TieniInterruzioni(qint64 interruzioni);
    // Keeps the whole rows that end within the first `caratteri` characters
    // (the first row cut there when it alone is longer).
    void TieniCaratteri(qint64 caratteri);
    void Svuota();
    // Counts the cuts and emptyings: as long as it stays the same, the
    // characters at a position never change.
    quint64 Tagli() const { return tagli_; }

private:
    void Allarga();

    std::deque<std::uint8_t> caratteri8_;
    std::deque<char16_t> caratteri16_;
    bool largo_ = false;
    // Absolute start of rows 1.. (just after each CR LF), ascending.
    std::deque<qint64> inizi_;
    qint64 origine_ = 0;
    quint64 tagli_ = 0;
};
