#include "ricevuti.h"

#include "frm_main.h"
#include "invio.h"
#include "log.h"
#include "orologio.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>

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

bool frmMain::RiceviBlocco(const QByteArray &blocco, const LimiteTick &limite, bool mostra)
{
    // One reading of the clock: the decoded lines' time stamp, and the same
    // moment for whoever keeps the frames (the passings window).
    const QDateTime orologio = QDateTime::currentDateTime();
    const Istante adesso{DataSistema(orologio.date()), OraSistema(orologio.time()), xmillesimi()};
    const qint64 istanteRiga = orologio.toMSecsSinceEpoch() / 1000 * 1000 + adesso.millesimi;
    const EsitoTick esito = RiceviEMostra(RicezioneRx, blocco, adesso, limite, mostra ? txtComodo : nullptr, nullptr);
    // The tick's lines go on top of txtDatiRicevuti in one insertion, and
    // its replies on top of the exchange view in one more.
    if (mostra && !esito.righe.isEmpty()) {
        txtDatiRicevuti->Premetti(RigheInCima(esito.righe));
        QList<RigaRicevuta> risposte;
        std::copy_if(esito.righe.cbegin(), esito.righe.cend(), std::back_inserter(risposte), RigaDelloScambio);
        if (!risposte.isEmpty())
            PremettiScambio(RigheInCima(risposte));
    }
    for (const RigaRicevuta &r : esito.righe)
        emit FrameDecodificato(r.frame, r.riga, porta_.IstanteArrivo(r.dopo), istanteRiga);
    return esito.arretrato;
}

void frmMain::SmaltisciRicezione()
{
    // Not inside a tick (a handler of its signal may let events run), and no
    // tick inside this: the frames stay in order.
    if (tickInCorso_)
        return;
    tickInCorso_ = true;
    const auto fineTick = qScopeGuard([this] { tickInCorso_ = false; });
    const QDeadlineTimer mostrati(kChiusuraMostrataMs);
    const QDeadlineTimer fine(kChiusuraMs);
    QByteArray blocco;
    if (porta_.InBufferCount() > 0)
        blocco = porta_.Input();
    for (;;) {
        const bool mostra = !mostrati.hasExpired();
        const bool arretrato = RiceviBlocco(blocco, {kPezziPerTick, mostra ? mostrati : fine}, mostra);
        blocco.clear();
        if (!arretrato || fine.hasExpired())
            break;
    }
}
