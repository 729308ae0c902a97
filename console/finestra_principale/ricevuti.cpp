#include "ricevuti.h"

#include "invio.h"
#include "log.h"
#include "orologio.h"


#include <algorithm>

void PremettiRigaChunk(Pannello &pannello, const QByteArray &chunk, const Istante &adesso, qsizetype limite,
                       qsizetype taglio)
{
    const qsizetype precedente = pannello.Len();
    // Every byte takes at least two characters of the line: a long chunk
    // needs no count to know that the cut will come.
    const bool tagliato = precedente + 2 * chunk.size() > limite ||
                          precedente + LunghezzaRigaChunk(chunk, adesso) > limite;
    if (!tagliato) {
        pannello.Premetti(RigaChunk(chunk, adesso));
        return;
    }
    const QString riga = RigaChunk(chunk, adesso, taglio);
    if (riga.size() >= taglio) {
        pannello.SetText(riga);
        return;
    }
    pannello.Taglia(taglio - riga.size());
    pannello.Premetti(riga);
}

QString RigheInCima(const QList<RigaRicevuta> &righe)
{
    qsizetype lunghezza = 0;
    for (const RigaRicevuta &r : righe)
        lunghezza += r.riga.size() + 2;
    QString testo;
    testo.reserve(lunghezza);
    for (auto r = righe.crbegin(); r != righe.crend(); ++r) {
        testo += r->riga;
        testo += u"\r\n";
    }
    return testo;
}

bool RigaDelloScambio(const RigaRicevuta &riga)
{
    // Byte 2 of a frame is its message id.
    return riga.frame.size() > 1 && quint8(riga.frame.at(1)) > 128;
}

EsitoTick RiceviEMostra(Ricezione &stato, const QByteArray &blocco, const Istante &adesso, const LimiteTick &limite,
                        Pannello *txtComodo, Pannello *txtDatiRicevuti)
{
    if (txtComodo && !blocco.isEmpty())
        PremettiRigaChunk(*txtComodo, blocco, adesso);
    // The cutting has its own time, whatever the dump took.
    const QDeadlineTimer tempo(kTempoTickMs);
    const LimiteTick proprio{limite.pezzi, std::min(limite.scadenza, tempo)};
    EsitoTick esito = TickRicezione(stato, blocco, adesso, proprio);
    if (!esito.righe.isEmpty()) {
        if (txtDatiRicevuti)
            txtDatiRicevuti->Premetti(RigheInCima(esito.righe));
        ScriviLogMessaggi(esito.righe);
    }
    return esito;
}
