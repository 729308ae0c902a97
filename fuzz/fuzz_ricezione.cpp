// Arbitrary bytes, split into chunks, fed to the receive step tick after
// tick; then the backlog is worked off.  Besides crashes, leaks and undefined
// behaviour, it checks what every tick must leave behind.

#include "ricezione.h"
#include "tracciati.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void Verifica(bool condizione)
{
    if (!condizione)
        __builtin_trap();
}

void Tick(Ricezione &stato, const QByteArray &chunk)
{
    static const Istante adesso{QStringLiteral("25/04/2010"), QStringLiteral("15:30:12"), 7};
    static const QString prefisso = QStringLiteral("25/04/2010 15:30:12.7 : Recv : SM=(");

    const EsitoRicezione e = PassoRicezione(stato, chunk, adesso);

    Verifica(e.rigaChunk.isEmpty() == chunk.isEmpty());
    Verifica(e.decodificato == !e.rigaDecodificata.isEmpty());
    if (e.decodificato) {
        Verifica(e.frame.endsWith("\r\n"));
        Verifica(e.rigaDecodificata.startsWith(prefisso));
        // The log writes one byte per character.
        Verifica(std::all_of(e.rigaDecodificata.cbegin(), e.rigaDecodificata.cend(),
                             [](QChar c) { return c.unicode() <= 0xFF; }));
        Verifica(stato.MsgRx.isEmpty());
    }

    // What stays in MsgRx is a kept frame: whole pieces, an id whose layout
    // asks for another length, and never several pieces past that length.
    if (!stato.MsgRx.isEmpty()) {
        Verifica(stato.MsgRx.size() >= 2 && stato.MsgRx.endsWith("\r\n"));
        const Tracciato *t = TracciatoDi(static_cast<unsigned char>(stato.MsgRx[1]));
        Verifica(t && t->lunghezza != 0 && t->lunghezza != stato.MsgRx.size());
        if (stato.MsgRx.size() > t->lunghezza)
            Verifica(stato.MsgRx.indexOf("\r\n") == stato.MsgRx.size() - 2);
    }
}

}  // namespace

// Input: a length byte (0..39), then that many bytes as the chunk of one
// tick, and so on; a length of 0 is a tick that reads nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Ricezione stato;
    size_t i = 0;
    while (i < size) {
        const size_t n = std::min<size_t>(data[i] % 40, size - i - 1);
        ++i;
        Tick(stato, QByteArray(reinterpret_cast<const char *>(data + i), static_cast<qsizetype>(n)));
        i += n;
    }
    while (stato.BufferRx.contains("\r\n"))
        Tick(stato, {});
    Tick(stato, {});
    Verifica(!stato.BufferRx.contains("\r\n"));
    return 0;
}
