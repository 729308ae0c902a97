/*
 * Tests a decoder over the main window's port as an ordered list of steps driven by one
 * single-shot timer. Avvia clears the previous results, rebuilds the step definitions (Prepara)
 * and starts AvviaPasso, which sends one request at a time. Replies arrive through FrameRicevuto
 * and are judged in Giudica, while Scaduto handles pauses, timeouts, quiet periods and the end of
 * listening. Each step ends through Chiudi, which emits PassoAggiornato, and then Prossimo; a lost
 * port or the last step ends the run in Termina, which emits Concluso. Step lambdas read flags set
 * by earlier steps, so they rely on the order Prepara lays out, and restore steps still run after
 * Ferma.
 */
#include "collaudo.h"

#include "dispositivo_porta.h"
#include "codec.h"
#include "comandi.h"
#include "invio.h"
#include "passaggi.h"
#include "tracciati.h"

#include <QDateTime>


namespace {

// How many seconds the clock read back may run ahead of the expected one; ConfrontaOrologio also
// allows 1 s behind.
constexpr int kSecondiTolleranzaOrologio = 3;

// Why steps were skipped, as the summary says it after "perché".
const QString kCausaCronometraggio = QStringLiteral("il cronometraggio era in corso");
// Given as the reason when a step that changes settings is skipped because timing is running.
const QString kNonDuranteCronometraggio =
    QStringLiteral("cronometraggio in corso: il collaudo non cambia le impostazioni mentre si cronometra");

// Date and time of reply 133 (bytes 4 to 10), invalid when they name none.
QDateTime OrologioLetto(const QByteArray &risposta)
{
    // Bytes 4 to 6 hold the year after 2000, the month and the day, and bytes 8 to 10 the hour,
    // minute and second; byte 7, the weekday, is checked apart. Out-of-range values give an
    // invalid QDateTime.
    return QDateTime(QDate(2000 + ByteInFrame(risposta, 4), ByteInFrame(risposta, 5), ByteInFrame(risposta, 6)),
                     QTime(ByteInFrame(risposta, 8), ByteInFrame(risposta, 9), ByteInFrame(risposta, 10)));
}

QString Ora(const QDateTime &t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

// Compares the clock read back with the one expected: the decoder's clock
// runs on between the two, by a few seconds at most.
QString ConfrontaOrologio(const QByteArray &risposta, const QDateTime &atteso, int giornoAtteso)
{
    const QDateTime letto = OrologioLetto(risposta);
    if (!letto.isValid())
        return QStringLiteral("data e ora lette non valide");
    // The accepted drift runs from 1 s behind to 3 s ahead: expecting 12:34:56, a reading of
    // 12:34:55 to 12:34:59 passes and 12:35:00 fails.
    const qint64 scarto = atteso.secsTo(letto);
    if (scarto < -1 || scarto > kSecondiTolleranzaOrologio)
        return QStringLiteral("letto %1, atteso %2").arg(Ora(letto), Ora(atteso));
    // The weekday is compared only once the time has passed.
    if (ByteInFrame(risposta, 7) != giornoAtteso)
        return QStringLiteral("giorno della settimana letto %1, atteso %2").arg(ByteInFrame(risposta, 7)).arg(giornoAtteso);
    return {};
}

QString StatoEseguito(const QByteArray &risposta)
{
    // Status 1 in byte 4 means executed; any other value fails the step and is shown.
    const int stato = ByteInFrame(risposta, 4);
    return stato == 1 ? QString() : QStringLiteral("il decoder non ha eseguito il comando (stato %1)").arg(stato);
}


}  // namespace

// DaFare, a step not yet reached, has no text.
QString TestoEsito(EsitoPasso esito)
{
    switch (esito) {
    case EsitoPasso::Superato: return QStringLiteral("superato");
    case EsitoPasso::Fallito: return QStringLiteral("FALLITO");
    case EsitoPasso::Saltato: return QStringLiteral("saltato");
    case EsitoPasso::InCorso: return QStringLiteral("in corso");
    case EsitoPasso::DaFare: break;
    }
    return {};
}

const QList<ComandoEscluso> &ComandiEsclusi()
{
    static const QString nonRiletto =
        QStringLiteral("imposta un valore che il decoder non rende: non si potrebbe rimettere com'era");
    static const QString cambiaInvio =
        QStringLiteral("cambia l'invio dei passaggi, il cui stato il decoder non rende");
    // Built once, on the first call, keeping the table's order; each entry takes its caption from
    // Didascalia.
    static const QList<ComandoEscluso> esclusi = [] {
        const std::pair<int, QString> motivi[] = {
            {4, QStringLiteral("emette un segnale acustico: non è un'interrogazione")},
            {6, QStringLiteral("cambia l'id del decoder, che non si può rileggere")},
            {7, QStringLiteral("azzera il timer del decoder")},
            {8, QStringLiteral("cancella i passaggi memorizzati")},
            {11, cambiaInvio},
            {12, cambiaInvio},
            {13, nonRiletto},
            {14, nonRiletto},
            {15, nonRiletto},
            {18, nonRiletto},
            {19, nonRiletto},
            {50, QStringLiteral("agisce sulla cache del decoder, il cui stato il decoder non rende")},
            {51, nonRiletto},
            {52, QStringLiteral("aggiunge un passaggio alla memoria")},
            {23, QStringLiteral("treno di impulsi sulla linea DTR, non una richiesta al decoder: il collaudo non lo "
                                "genera mai")},
            {98, nonRiletto},
            {99, nonRiletto},
        };
        QList<ComandoEscluso> lista;
        for (const auto &[numero, motivo] : motivi)
            lista.append({numero, Didascalia(numero), motivo});
        return lista;
    }();
    return esclusi;
}

const QList<int> &ComandiCollaudo()
{
    // The command numbers that Prepara's steps send, some more than once; none of them is in
    // ComandiEsclusi.
    static const QList<int> comandi{1, 2, 3, 5, 9, 10, 16, 17, 53, 54};
    return comandi;
}

ConteggioPassaggi ContaAscoltati(const QList<QByteArray> &frame)
{
    ContatoriPassaggi conteggio;
    // Each frame collected while listening goes to Richiesta and then Ricevuto with arrival 0, so
    // the counts cover only those frames; gaps and repeats are read with unique numbering.
    for (const QByteArray &f : frame) {
        conteggio.Richiesta(f);
        conteggio.Ricevuto(f, 0);
    }
    ConteggioPassaggi c;
    c.record = int(conteggio.record);
    c.checksumErrati = int(conteggio.checksumErrati);
    c.mancanti = int(conteggio.Mancanti(Numerazione::Unica));
    c.ripetuti = int(conteggio.Ripetuti(Numerazione::Unica));
    c.senzaProgressivo = int(conteggio.senzaProgressivo);
    c.rinviati = int(conteggio.rinviati);
    return c;
}

Collaudo::Collaudo(LineaDiInvio &finestra, QObject *genitore) : QObject(genitore), f_(finestra)
{
    // Every wait of the run uses this one timer; Scaduto decides what its timeout means from
    // stato_.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Collaudo::Scaduto);
}

// Counted over passi_, which Avvia rebuilds, so the counts always describe the latest run.
int Collaudo::Falliti() const
{
    return int(std::count_if(passi_.begin(), passi_.end(),
                             [](const PassoCollaudo &p) { return p.esito == EsitoPasso::Fallito; }));
}

int Collaudo::Superati() const
{
    return int(std::count_if(passi_.begin(), passi_.end(),
                             [](const PassoCollaudo &p) { return p.esito == EsitoPasso::Superato; }));
}

int Collaudo::Saltati() const
{
    return int(std::count_if(passi_.begin(), passi_.end(),
                             [](const PassoCollaudo &p) { return p.esito == EsitoPasso::Saltato; }));
}

EsitoCollaudo Collaudo::Esito() const
{
    // A stop or a lost port makes the run interrupted even when every step that ran passed;
    // otherwise one failure fails it, and skipped steps alone do not.
    if (portaChiusa || fermata != Fermata::Nessuna)
        return EsitoCollaudo::Interrotto;
    return Falliti() > 0 ? EsitoCollaudo::Fallito : EsitoCollaudo::Superato;
}

QString Collaudo::MotivoFermata() const
{
    return fermata == Fermata::FinestraChiusa ? QStringLiteral("collaudo interrotto: finestra chiusa")
                                              : QStringLiteral("collaudo fermato dall'operatore");
}

QString Collaudo::CausaFermata() const
{
    return fermata == Fermata::FinestraChiusa ? QStringLiteral("la finestra è stata chiusa")
                                              : QStringLiteral("il collaudo è stato fermato");
}

bool Collaudo::Avvia(QString *motivo)
{
    // A second start during a run is refused without a reason.
    if (InCorso())
        return false;
    PortaSeriale &porta = f_.MSComm1();
    if (!porta.PortOpen()) {
        if (motivo)
            *motivo = QStringLiteral("porta chiusa");
        return false;
    }
    // Exactly one id byte is required; it is kept as idDecoder so that every reply can be checked
    // against it.
    if (f_.IdDecoder.size() != 1) {
        if (motivo)
            *motivo = QStringLiteral("id del decoder non impostato");
        return false;
    }
    // Every result of the previous run is reset here, so what is read after Concluso describes
    // this run only.
    inizio = QDateTime::currentDateTime();
    fine = {};
    firmware.clear();
    idDecoder = static_cast<quint8>(f_.IdDecoder[0]);
    numeroPorta = porta.CommPort();
    dispositivo = DispositivoPorta(numeroPorta);
    nomePorta = QStringLiteral("COM%1 (%2)").arg(porta.CommPort()).arg(dispositivo);
    impostazioni = porta.Settings();
    handshaking = porta.Handshaking();
    portaChiusa = false;
    fermata = Fermata::Nessuna;
    passaggi.reset();
    ascoltoS = 0;
    notaCronometraggio.clear();
    notaOrologio.clear();
    ultimoProgressivo_.reset();
    sensibilitaIniziale_.reset();
    sensibilitaCambiata_ = orologioCambiato_ = cronometraggioAttivo_ = cronometraggioAvviato_ = false;

    // The definitions are rebuilt before passi_ on every run, because their lambdas read the flags
    // just reset and look up passi_ by position.
    Prepara();
    passi_.clear();
    for (const Definizione &d : definizioni_)
        passi_.append({d.nome, d.comando});
    indice_ = 0;
    // AvviaPasso is called straight from Pausa, so the first step starts without a timer.
    stato_ = Stato::Pausa;
    AvviaPasso();
    return true;
}

void Collaudo::Ferma(Fermata come)
{
    // Only the first real stop counts: a second Ferma, one with Nessuna, or one outside a run does
    // nothing.
    if (!InCorso() || fermata != Fermata::Nessuna || come == Fermata::Nessuna)
        return;
    fermata = come;
    // Listening has nothing to wait for: it ends now.
    if (stato_ == Stato::Ascolto) {
        // A request waiting for its reply is not cut short: it ends by reply or timeout, and
        // AvviaPasso then skips every step that does not restore a setting.
        timer_.stop();
        ConcludiAscolto();
    }
}

void Collaudo::Richiesta(const QString &nome, int comando, FunzioneDati dati, FunzioneVerifica verifica,
                         bool ripristino)
{
    // The expected reply id is looked up from the command once, when the step is defined; Giudica
    // compares the reply's byte 2 with it.
    definizioni_.push_back({Tipo::Richiesta, nome, comando, ComandoDi(comando)->IdRisposta(), ripristino,
                            std::move(dati), std::move(verifica)});
}

void Collaudo::Prepara()
{
    // The order of the calls below is the order of the steps; the sections record step positions
    // in passi_ as they go.
    definizioni_.clear();
    PreparaInterrogazioni();
    // Whether timing runs: while it does, the round trips below would change
    // the clock and the sensitivity of passings being timed, so they wait
    // for another run.
    definizioni_.push_back({Tipo::Rilevazione, QStringLiteral("Cronometraggio già in corso?"), 0, 0, false, {}, {}});
    // Clock, sensitivity and timing follow the check for running timing, whose result their steps
    // read.
    PreparaOrologio();
    PreparaSensibilita();
    PreparaCronometraggio();
}

// Queries: each sent once.
void Collaudo::PreparaInterrogazioni()
{
    // An empty array sends the command with no data; nullopt would skip the step.
    const auto senzaDati = [](Rinuncia &) { return std::optional<QByteArray>(QByteArray()); };
    Richiesta(Didascalia(1), 1, senzaDati, [this](const QByteArray &r) {
        // The firmware text is the reply without its first 3 and last 7 bytes, with NUL bytes
        // removed and spaces trimmed: a 20-byte reply gives the 10 bytes from byte 3.
        firmware = QString::fromLatin1(r.mid(3, r.size() - 10)).remove(QChar(0)).trimmed();
        return QString();
    });
    Richiesta(Didascalia(2), 2, senzaDati, [](const QByteArray &r) {
        // Fails when the free bytes, the four-byte number at byte 8, exceed the total at byte 4.
        return NumeroInFrame(r, 8, 4) > NumeroInFrame(r, 4, 4)
                   ? QStringLiteral("byte liberi più dei byte totali")
                   : QString();
    });
    Richiesta(Didascalia(5), 5, senzaDati, [](const QByteArray &r) {
        return OrologioLetto(r).isValid() ? QString() : QStringLiteral("data e ora lette non valide");
    });
    Richiesta(Didascalia(9), 9, senzaDati, [this](const QByteArray &r) {
        // Kept for the command 10 step; this check never fails.
        ultimoProgressivo_ = static_cast<quint32>(NumeroInFrame(r, 10, 4));
        return QString();
    });
    Richiesta(Didascalia(54), 54, senzaDati, [this](const QByteArray &r) {
        // Set only for a reply that passed the generic checks; without it the sensitivity round
        // trip is skipped.
        sensibilitaIniziale_ = std::pair{ByteInFrame(r, 4), ByteInFrame(r, 5)};
        return QString();
    });
    // Asks for the last stored passing again, one passing as record 20: the
    // decoder only sends it.
    Richiesta(Didascalia(10) + QStringLiteral(" (l'ultimo memorizzato)"), 10,
              [this](Rinuncia &) { return DatiParametri(10, {ultimoProgressivo_.value_or(0), 1, 0}); }, {});
}

// Clock round trip: a test value read back, then the PC's clock.
void Collaudo::PreparaOrologio()
{
    // A fixed test date, so that the reply shows the decoder really took the new value.
    const QDateTime prova(QDate(2030, 6, 15), QTime(12, 34, 56));
    // The steps that follow a test value are skipped for the reason it was.
    const qsizetype provaOrologio = qsizetype(definizioni_.size());
    Richiesta(Didascalia(3) + QStringLiteral(" (valore di prova)"), 3,
              [this, prova](Rinuncia &perche) -> std::optional<QByteArray> {
                  // While timing runs the clock is left alone.
                  if (cronometraggioAttivo_) {
                      perche = {kNonDuranteCronometraggio, kCausaCronometraggio};
                      return std::nullopt;
                  }
                  // The flag is set before the request is sent, so the restore steps run even if
                  // this step's reply fails its checks.
                  orologioImpostato_ = prova;
                  orologioCambiato_ = true;
                  return DatiOrologio(prova);
              },
              StatoEseguito);
    const auto seOrologioCambiato = [this, provaOrologio](Rinuncia &perche) -> std::optional<QByteArray> {
        if (!orologioCambiato_) {
            // The cause is taken from the test step: if that step was skipped for timing, its
            // causa names timing; if it ran, its causa is empty and Chiudi falls back to this
            // motivo.
            perche = {QStringLiteral("orologio del decoder non cambiato dal collaudo"), passi_[provaOrologio].causa};
            return std::nullopt;
        }
        return QByteArray();
    };
    Richiesta(QStringLiteral("05 Rilettura data e ora di prova"), 5, seOrologioCambiato, [prova](const QByteArray &r) {
        // Qt numbers Monday 1 to Sunday 7; % 7 turns Sunday into 0 and leaves the other days as
        // they are.
        return ConfrontaOrologio(r, prova, prova.date().dayOfWeek() % 7);
    });
    Richiesta(Didascalia(3) + QStringLiteral(" (orologio del PC)"), 3,
              [this, seOrologioCambiato](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (!seOrologioCambiato(perche))
                      return std::nullopt;
                  // The PC's time is read when the step starts, not when it is defined.
                  orologioImpostato_ = QDateTime::currentDateTime();
                  notaOrologio = QStringLiteral("Orologio del decoder impostato all'ora del PC (%1).")
                                     .arg(Ora(orologioImpostato_));
                  return DatiOrologio(orologioImpostato_);
              },
              StatoEseguito, true);
    Richiesta(QStringLiteral("05 Rilettura data e ora del PC"), 5,
              [this, provaOrologio](Rinuncia &perche) -> std::optional<QByteArray> {
                  // notaOrologio is non-empty only once the PC-clock step has built its request,
                  // so this rereading follows that step.
                  if (notaOrologio.isEmpty()) {
                      perche = {QStringLiteral("orologio del decoder non reimpostato"), passi_[provaOrologio].causa};
                      return std::nullopt;
                  }
                  return QByteArray();
              },
              [](const QByteArray &r) {
                  const QDateTime adesso = QDateTime::currentDateTime();
                  // Expecting one second before now, the window of ConfrontaOrologio accepts
                  // readings from 2 s behind to 2 s ahead of now.
                  return ConfrontaOrologio(r, adesso.addSecs(-1), adesso.date().dayOfWeek() % 7);
              },
              true);
}

// Sensitivity round trip: another value, read back, then the one found.
void Collaudo::PreparaSensibilita()
{
    // This step's position in passi_, whose causa the later sensitivity steps copy.
    const qsizetype provaSensibilita = qsizetype(definizioni_.size());
    Richiesta(Didascalia(53) + QStringLiteral(" (valore di prova)"), 53,
              [this](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (cronometraggioAttivo_) {
                      perche = {kNonDuranteCronometraggio, kCausaCronometraggio};
                      return std::nullopt;
                  }
                  // Without the starting value from command 54 there would be nothing to restore,
                  // so no change is made.
                  if (!sensibilitaIniziale_) {
                      perche = {QStringLiteral("sensibilità iniziale non letta: non si potrebbe ripristinare"),
                                QStringLiteral("la sensibilità iniziale non è stata letta")};
                      return std::nullopt;
                  }
                  const auto [sw, livello] = *sensibilitaIniziale_;
                  // The switch is flipped (0 to 1, anything else to 0) and the level moves up by
                  // one within 1 to 5, wrapping to 1: (0, 3) gives (1, 4), (1, 5) gives (0, 1),
                  // and level 0 gives 1.
                  sensibilitaProva_ = {sw == 0 ? 1 : 0, livello >= 1 && livello < 5 ? livello + 1 : 1};
                  // Set before sending, as for the clock, so the restore runs whatever the reply.
                  sensibilitaCambiata_ = true;
                  return DatiParametri(53, {quint64(sensibilitaProva_.first), quint64(sensibilitaProva_.second)});
              },
              StatoEseguito);
    // Switch and level are bytes 4 and 5 of the reply.
    const auto confrontaSensibilita = [](const std::pair<int, int> &attesa, const QByteArray &r) {
        if (ByteInFrame(r, 4) == attesa.first && ByteInFrame(r, 5) == attesa.second)
            return QString();
        return QStringLiteral("letti switch %1 e livello %2, attesi %3 e %4")
            .arg(ByteInFrame(r, 4)).arg(ByteInFrame(r, 5)).arg(attesa.first).arg(attesa.second);
    };
    const auto seCambiata = [this, provaSensibilita](Rinuncia &perche) -> std::optional<QByteArray> {
        if (!sensibilitaCambiata_) {
            perche = {QStringLiteral("sensibilità non cambiata dal collaudo"), passi_[provaSensibilita].causa};
            return std::nullopt;
        }
        return QByteArray();
    };
    Richiesta(QStringLiteral("54 Rilettura sensibilità di prova"), 54, seCambiata,
              [this, confrontaSensibilita](const QByteArray &r) { return confrontaSensibilita(sensibilitaProva_, r); });
    Richiesta(QStringLiteral("53 Ripristino sensibilità"), 53,
              [this, seCambiata](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (!seCambiata(perche))
                      return std::nullopt;
                  // sensibilitaCambiata_ is set only after sensibilitaIniziale_ was found to hold
                  // a value, so seCambiata guards this dereference.
                  return DatiParametri(53, {quint64(sensibilitaIniziale_->first),
                                            quint64(sensibilitaIniziale_->second)});
              },
              StatoEseguito, true);
    Richiesta(QStringLiteral("54 Rilettura sensibilità ripristinata"), 54, seCambiata,
              [this, confrontaSensibilita](const QByteArray &r) {
                  // Runs only when seCambiata let the restore run, so the starting value is
                  // present.
                  return confrontaSensibilita(*sensibilitaIniziale_, r);
              },
              true);
}

// The passing stream: timing started with storage (so the passings carry
// their numbers), listened to, then stopped.
void Collaudo::PreparaCronometraggio()
{
    // Position of the start-of-timing step, whose causa the stop step copies.
    const qsizetype avvioCronometraggio = qsizetype(definizioni_.size());
    Richiesta(Didascalia(16), 16,
              [this](Rinuncia &perche) -> std::optional<QByteArray> {
                  // Timing already on is neither started nor, later, stopped by the run.
                  if (cronometraggioAttivo_) {
                      perche = {QStringLiteral("cronometraggio già in corso: il collaudo non lo avvia"),
                                kCausaCronometraggio};
                      return std::nullopt;
                  }
                  cronometraggioAvviato_ = true;
                  notaCronometraggio = QStringLiteral(
                      "Cronometraggio avviato (con memorizzazione) e poi fermato dal collaudo.");
                  return DatiParametri(16, {1});
              },
              StatoEseguito);
    // The listening step, timed by ascoltoMs; it collects the passings that timing produces.
    definizioni_.push_back({Tipo::Ascolto, QStringLiteral("Ascolto dei passaggi"), 0, 0, false, {}, {}});
    Richiesta(Didascalia(17), 17,
              [this, avvioCronometraggio](Rinuncia &perche) -> std::optional<QByteArray> {
                  // Only timing that this run started is stopped.
                  if (!cronometraggioAvviato_) {
                      perche = {QStringLiteral("cronometraggio non avviato dal collaudo: resta com'era"),
                                passi_[avvioCronometraggio].causa};
                      return std::nullopt;
                  }
                  return QByteArray();
              },
              StatoEseguito, true);
}

void Collaudo::Prossimo(int attesaMs)
{
    ++indice_;
    stato_ = Stato::Pausa;
    // In Pausa, the timeout calls AvviaPasso for the new index.
    timer_.start(attesaMs);
}

void Collaudo::Chiudi(EsitoPasso esito, const QString &motivo, const QString &causa)
{
    PassoCollaudo &p = passi_[indice_];
    // Only a step that was in progress gets a duration; a skipped step keeps durataMs as it was.
    if (p.esito == EsitoPasso::InCorso)
        p.durataMs = double(passo_.nsecsElapsed()) / 1e6;
    p.esito = esito;
    p.motivo = motivo;
    // A skipped step with no cause of its own uses its motivo as causa; steps with any other
    // result have none.
    p.causa = esito == EsitoPasso::Saltato ? (causa.isEmpty() ? motivo : causa) : QString();
    emit PassoAggiornato(indice_);
}

void Collaudo::AvviaPasso()
{
    // Skipped steps advance in this loop with no pause; a step that waits for a reply or a timer
    // returns, and running past the last step ends the run.
    while (indice_ < int(definizioni_.size())) {
        const Definizione &d = definizioni_[size_t(indice_)];
        PassoCollaudo &p = passi_[indice_];
        // After a stop only restore steps go on, so the clock, the sensitivity and timing are put
        // back.
        if (fermata != Fermata::Nessuna && !d.ripristino) {
            Chiudi(EsitoPasso::Saltato, MotivoFermata(), CausaFermata());
            ++indice_;
            continue;
        }
        PortaSeriale &porta = f_.MSComm1();
        // Checked before every step, so a port closed during a pause ends the run here.
        if (!porta.PortOpen()) {
            PortaPersa();
            return;
        }
        if (d.tipo != Tipo::Richiesta) {
            if (fermata != Fermata::Nessuna) {
                Chiudi(EsitoPasso::Saltato, MotivoFermata(), CausaFermata());
                ++indice_;
                continue;
            }
            // Each listening or detection step starts with an empty collection.
            ascoltati_.clear();
            passo_.start();
            p.esito = EsitoPasso::InCorso;
            emit PassoAggiornato(indice_);
            stato_ = Stato::Ascolto;
            // Detection uses the shorter rilevazioneMs, listening uses ascoltoMs.
            timer_.start(d.tipo == Tipo::Rilevazione ? parametri.rilevazioneMs : parametri.ascoltoMs);
            return;
        }
        Rinuncia perche;
        // A step's data function may skip it and says why in perche.
        const std::optional<QByteArray> dati = d.dati(perche);
        if (!dati) {
            Chiudi(EsitoPasso::Saltato, perche.motivo, perche.causa);
            ++indice_;
            continue;
        }
        const QByteArray frame = FrameRichiesta(d.comando, f_.IdDecoder, *dati);
        passo_.start();
        p.esito = EsitoPasso::InCorso;
        emit PassoAggiornato(indice_);
        // The panes show the request as for a request sent by hand; the
        // reply is timed from the write.
        if (!InviaMessaggio(f_, static_cast<char>(d.comando), frame, Consegna::Immediata,
                            [this] { inviato_.start(); })) {
            // A failed write with the port still open fails only this step; a closed port ends the
            // run.
            if (!porta.PortOpen()) {
                PortaPersa();
                return;
            }
            Chiudi(EsitoPasso::Fallito, porta.Errore());
            Prossimo(parametri.pausaTraPassiMs);
            return;
        }
        stato_ = Stato::AttesaRisposta;
        // The timer allows the margin past the limit: with a 500 ms limit and 200 ms margin, a
        // reply at 600 ms is still judged, and Giudica fails it for lateness.
        timer_.start(parametri.limiteMs + parametri.margineMs);
        return;
    }
    Termina();
}

void Collaudo::Scaduto()
{
    switch (stato_) {
    case Stato::Fermo:
        return;
    case Stato::Pausa:
        AvviaPasso();
        return;
    case Stato::AttesaRisposta:
        if (!f_.MSComm1().PortOpen()) {
            PortaPersa();
            return;
        }
        Chiudi(EsitoPasso::Fallito, QStringLiteral("nessuna risposta entro %1 ms").arg(parametri.limiteMs));
        // A reply that comes later must not be taken for the next step's.
        stato_ = Stato::Quiete;
        // Replies arriving during quieteDopoMancataMs are dropped by FrameRicevuto, since the
        // state is no longer AttesaRisposta.
        timer_.start(parametri.quieteDopoMancataMs);
        return;
    case Stato::Quiete:
        // No further pause: the quiet period has already waited.
        Prossimo(0);
        return;
    case Stato::Ascolto:
        ConcludiAscolto();
        return;
    }
}

void Collaudo::ConcludiAscolto()
{
    const Definizione &d = definizioni_[size_t(indice_)];
    if (!f_.MSComm1().PortOpen()) {
        PortaPersa();
        return;
    }
    PassoCollaudo &p = passi_[indice_];
    // "Stop" cut it short: what was heard says nothing of a stream not heard.
    const bool interrotto = fermata != Fermata::Nessuna;
    const double secondi = double(passo_.elapsed()) / 1000.0;
    // A detection cut short cannot tell whether timing runs, so it is skipped; timing then counts
    // as not running.
    if (d.tipo == Tipo::Rilevazione && interrotto) {
        Chiudi(EsitoPasso::Saltato, MotivoFermata(), CausaFermata());
        Prossimo(0);
        return;
    }
    if (d.tipo == Tipo::Rilevazione) {
        // Any passing heard in the detection window means timing is already on: the setting steps
        // are then skipped and timing is neither started nor stopped.
        cronometraggioAttivo_ = !ascoltati_.isEmpty();
        p.riga = cronometraggioAttivo_
                     ? QStringLiteral("%1 passaggi in %2 s: cronometraggio già in corso")
                           .arg(ascoltati_.size()).arg(parametri.rilevazioneMs / 1000.0)
                     : QStringLiteral("nessun passaggio in %1 s: il collaudo avvia il cronometraggio")
                           .arg(parametri.rilevazioneMs / 1000.0);
        if (cronometraggioAttivo_)
            notaCronometraggio = QStringLiteral("Cronometraggio già in corso: lasciato com'era.");
        Chiudi(EsitoPasso::Superato, QString());
        Prossimo(0);
        return;
    }
    const ConteggioPassaggi c = ContaAscoltati(ascoltati_);
    passaggi = c;
    // When stopped, the time actually heard; otherwise the configured span, so an ascoltoMs of
    // 10000 gives 10.0.
    ascoltoS = interrotto ? secondi : parametri.ascoltoMs / 1000.0;
    p.riga = QStringLiteral("%1 record in %2 s: %3 con checksum errato, %4 progressivi mancanti, %5 ripetuti")
                 .arg(c.record).arg(ascoltoS, 0, 'f', 1).arg(c.checksumErrati).arg(c.mancanti).arg(c.ripetuti);
    QStringList motivi;
    // Silence fails only a full listen; a listen cut short is not failed for hearing nothing.
    if (c.record == 0 && !interrotto)
        motivi << QStringLiteral("nessun passaggio ricevuto in %1 s").arg(parametri.ascoltoMs / 1000.0);
    if (c.checksumErrati > 0)
        motivi << QStringLiteral("%1 record con checksum errato").arg(c.checksumErrati);
    if (c.mancanti > 0)
        motivi << QStringLiteral("%1 progressivi mancanti (buchi nella numerazione)").arg(c.mancanti);
    if (c.ripetuti > 0)
        motivi << QStringLiteral("%1 progressivi ripetuti o fuori ordine").arg(c.ripetuti);
    // A stopped listen with no faults is skipped; faults heard before the stop still fail it.
    if (interrotto && motivi.isEmpty())
        Chiudi(EsitoPasso::Saltato, QStringLiteral("%1 dopo %2 s di ascolto").arg(MotivoFermata()).arg(secondi, 0, 'f', 1),
               CausaFermata());
    else
        Chiudi(motivi.isEmpty() ? EsitoPasso::Superato : EsitoPasso::Fallito, motivi.join(QStringLiteral("; ")));
    Prossimo(parametri.pausaTraPassiMs);
}

void Collaudo::FrameRicevuto(const QByteArray &frame, const QString &riga, qint64 arrivo)
{
    // Frames under 2 bytes are ignored.
    if (frame.size() < 2)
        return;
    // Passings never count as the reply to a request; they are kept only while listening.
    if (IdPassaggio(ByteInFrame(frame, 2))) {
        if (stato_ == Stato::Ascolto)
            ascoltati_.append(frame);
        return;
    }
    if (stato_ != Stato::AttesaRisposta)
        return;  // no request is waiting: a late or unasked reply
    // The timeout is stopped first, so it cannot fire for a step already being judged.
    timer_.stop();
    Giudica(frame, riga, arrivo);
}

void Collaudo::Giudica(const QByteArray &frame, const QString &riga, qint64 arrivato)
{
    const Definizione &d = definizioni_[size_t(indice_)];
    PassoCollaudo &p = passi_[indice_];
    // A negative value means the port keeps no write time; the window's timer is used instead.
    const qint64 scritto = f_.MSComm1().IstanteUltimaScrittura();
    // The port's own clock, to the arrival of this reply's own last byte
    // (not of the passings read with it), when it keeps one; else the
    // window's.
    p.latenzaMs = scritto >= 0 && arrivato >= scritto ? double(arrivato - scritto) / 1000.0
                                                      : double(inviato_.nsecsElapsed()) / 1e6;
    p.riga = riga;

    QStringList motivi;
    const int id = ByteInFrame(frame, 2);
    const int L = int(frame.size());
    // Id 255 is an error reply; its code is byte 5, with its text added when TestoErrore has one.
    if (id == 255) {
        const QString testo = TestoErrore(ByteInFrame(frame, 5)).trimmed();
        motivi << QStringLiteral("il decoder ha risposto con un errore (id 255): codice %1%2")
                      .arg(ByteInFrame(frame, 5))
                      .arg(testo.isEmpty() ? QString() : QStringLiteral(", ") + testo);
    } else if (id != d.rispostaAttesa) {
        motivi << QStringLiteral("risposta con id %1 invece di %2").arg(id).arg(d.rispostaAttesa);
    } else if (const Tracciato *t = TracciatoDi(id); t && t->lunghezza > 0 && L != t->lunghezza) {
        motivi << QStringLiteral("risposta di %1 byte invece di %2").arg(L).arg(t->lunghezza);
    } else if (t && t->lunghezza == 0 && L < 10) {
        motivi << QStringLiteral("risposta di soli %1 byte").arg(L);
    }
    // A reply shorter than a whole frame has no checksum to pass.
    if (const ChecksumRicevuto checksum = LeggiChecksum(frame); L < kLunghezzaMinimaFrame || !checksum.Giusto())
        motivi << QStringLiteral("checksum errato (nel frame %1, calcolato %2)")
                      .arg(QString::number(NumeroInFrame(frame, L - 5, 4), 'f', 0))
                      .arg(checksum.calcolato);
    // The sender's id, byte 3, must be the decoder under test.
    if (ByteInFrame(frame, 3) != idDecoder)
        motivi << QStringLiteral("risposta dal decoder %1 invece che dal %2").arg(ByteInFrame(frame, 3)).arg(idDecoder);
    // A reply that came in the margin past the limit is judged and fails here.
    if (p.latenzaMs > parametri.limiteMs)
        motivi << QStringLiteral("risposta arrivata in %1 ms, oltre il limite di %2 ms")
                      .arg(QString::number(p.latenzaMs, 'f', 0)).arg(parametri.limiteMs);
    // Content checks run only on replies with no other fault, so the values they record (firmware,
    // last progressive, starting sensitivity) come only from sound replies.
    if (motivi.isEmpty() && d.verifica) {
        const QString contenuto = d.verifica(frame);
        if (!contenuto.isEmpty())
            motivi << contenuto;
    }
    Chiudi(motivi.isEmpty() ? EsitoPasso::Superato : EsitoPasso::Fallito, motivi.join(QStringLiteral("; ")));
    Prossimo(parametri.pausaTraPassiMs);
}

void Collaudo::PortaPersa()
{
    // Marks the run as interrupted for Esito.
    portaChiusa = true;
    timer_.stop();
    // The current step, if any, fails; every later step is marked skipped and announced.
    if (indice_ < passi_.size())
        Chiudi(EsitoPasso::Fallito, QStringLiteral("la porta è stata chiusa durante il collaudo"));
    for (int i = indice_ + 1; i < passi_.size(); ++i) {
        passi_[i].esito = EsitoPasso::Saltato;
        passi_[i].motivo = QStringLiteral("collaudo interrotto: porta chiusa");
        passi_[i].causa = QStringLiteral("la porta è stata chiusa");
        emit PassoAggiornato(i);
    }
    // Moving the index past the end means no step can start again.
    indice_ = int(passi_.size());
    Termina();
}

void Collaudo::Termina()
{
    timer_.stop();
    // Fermo makes Scaduto ignore a late timeout and FrameRicevuto ignore any later reply.
    stato_ = Stato::Fermo;
    fine = QDateTime::currentDateTime();
    emit Concluso();
}
