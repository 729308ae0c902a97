// The main window's 100 ms step (Tick): the status bar and a port lost or
// found again, the receive part (read, cut, decode, show, log, signal), the
// log's retries, the panes' trimming; and, at closing, the reception of
// what is already whole (SmaltisciRicezione).

#include "frm_main.h"

#include "invio.h"
#include "log.h"
#include "orologio.h"
#include "ricevuti.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>

void frmMain::Tick()
{
    if (tickInCorso_)
        return;
    const QString perdita = PassiTick();
    // Told once the tick is over, so the ticks go on behind the box.
    if (!perdita.isEmpty())
        operatore_.MsgBox(perdita, QString(), Icona::Avviso);
}

QString frmMain::PassiTick()
{
    tickInCorso_ = true;
    const auto fine = qScopeGuard([this] { tickInCorso_ = false; });

    // 1. Status bar (its look at the port finds a device gone); and a port
    // that closed itself shows closed at once.
    AggiornaStato();
    const QString perdita = PortaPersa();
    pannelli_.value(QStringLiteral("Status"))->setText(QStringLiteral("Stato: ") + statoPorta_);
    if (const QString avviso = porta_.Sovraccarico(); !avviso.isEmpty())
        Segnala(avviso);

    // 2. Reception: read what the port holds, cut and decode every whole
    // frame that BufferRx holds, as far as one tick may go.  While BufferRx
    // holds more than the ticks work off, the bytes wait in the port, which
    // holds back the line once it is full.
    QByteArray blocco;
    if (RicezioneRx.BufferRx.size() < kLimiteBufferRx && porta_.InBufferCount() > 0)
        blocco = porta_.Input();
    RiceviBlocco(blocco, {kPezziPerTick});
    ScartaSenzaFine(RicezioneRx, kLimiteBufferRx);
    RiprovaLog();
    if (const QString avviso = AvvisoLog(); !avviso.isEmpty())
        Segnala(avviso);

    // 3. Trimming; txtDatiRicevuti is never cut.
    for (Pannello *pannello : {txtComodo, txtDatiInviati, txt_TA_Inviati})
        if (pannello->Len() > kLimitePannello)
            pannello->Taglia(kTaglioPannello);
    return perdita;
}

QString frmMain::PortaPersa()
{
    QString perdita = porta_.Perdita();
    const QString ritrovata = porta_.Ritrovata();
    // Reconnecting: the loss and the return are told without a box, and the
    // check mark stays on (closing the port stops the attempts).
    if (porta_.InRiconnessione() || !ritrovata.isEmpty()) {
        const QString ora = OraSistema();
        if (!perdita.isEmpty()) {
            for (QPushButton *pulsante : std::as_const(Comando))
                pulsante->hide();
            statoPorta_ = QStringLiteral("porta persa alle %1, nuovi tentativi in corso").arg(ora);
            ScriviLogEvento(QStringLiteral("%1 %2 porta persa: %3").arg(DataSistema(), ora, perdita));
            Segnala(perdita + QStringLiteral(" La console riprova ad aprirla e la ricezione riprende da sola "
                                             "quando torna."));
        }
        if (!ritrovata.isEmpty()) {
            statoPorta_ = QStringLiteral("porta ritrovata alle %1").arg(ora);
            ScriviLogEvento(QStringLiteral("%1 %2 porta ritrovata: %3").arg(DataSistema(), ora, ritrovata));
            Segnala(ritrovata);
            mnuOpen->setChecked(true);
            for (QPushButton *pulsante : std::as_const(Comando))
                pulsante->show();
        }
        return {};
    }
    if (porta_.PortOpen() || (perdita.isEmpty() && (!mnuOpen->isChecked() || portaInCambio_ > 0)))
        return {};
    if (perdita.isEmpty())
        perdita = QStringLiteral("La porta COM%1 non è più disponibile: è stata chiusa.")
                      .arg(porta_.CommPort());
    mnuOpen->setChecked(false);
    for (QPushButton *pulsante : std::as_const(Comando))
        pulsante->hide();
    statoPorta_.clear();
    ScriviLogEvento(QStringLiteral("%1 %2 porta persa: %3").arg(DataSistema(), OraSistema(), perdita));
    return perdita;
}

void frmMain::Segnala(const QString &testo)
{
    operatore_.Avviso(testo);
    PremettiScambio(QStringLiteral("%1 %2 %3\r\n").arg(DataSistema(), OraSistema(), testo));
}

// ---------------------------------------------------------------------------
// Reception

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
