#pragma once
// When the received bytes arrived, finely enough to tell one frame from the
// bytes that came after it in the same Input(): the port's reader records
// each read it makes (how many bytes, at what time), and Input() records how
// many bytes it hands out.  A byte is then found by how many bytes Input()
// handed out after it.  Bounded: only the newest kLetture reads are kept.
// Not locked: the port keeps it under the lock of its receive buffer.

#include <QtGlobal>

#include <deque>

class RegistroArrivi {
public:
    static constexpr std::size_t kLetture = 4096;

    // The reader read `quanti` bytes at `istante` (microseconds of the port's
    // steady clock).
    void Letti(qint64 quanti, qint64 istante);
    // Input() handed out `quanti` bytes, the oldest first.
    void Consegnati(qint64 quanti);
    // The waiting bytes were thrown away (the port closed): none is counted.
    void Azzera();

    // When the byte arrived that was followed by `dopo` bytes handed out by
    // Input() since (0: the last byte handed out); -1 when that byte was
    // never handed out or its read is no longer kept.
    qint64 Istante(qint64 dopo) const;

private:
    struct Lettura {
        qint64 fine;     // bytes read since counting began, this read's included
        qint64 istante;
    };
    std::deque<Lettura> letture_;
    qint64 letti_ = 0;
    qint64 consegnati_ = 0;
    qint64 dimenticati_ = 0;  // bytes of the reads no longer kept
};
