#include "collaudo.h"

#include "dispositivo_porta.h"
#include "codec.h"
#include "invio.h"
#include "passaggi.h"
#include "tracciati.h"

#include <QDateTime>

#include <cmath>

namespace {

constexpr int kSecondiTolleranzaOrologio = 3;

// Why steps were skipped, as the summary says it after "perché".
const QString kCausaCronometraggio = QStringLiteral("il cronometraggio era in corso");

int Byte(const QByteArray &frame, int posizione)  // from 1
{
    return posizione >= 1 && posizione <= frame.size() ? static_cast<quint8>(frame[posizione - 1]) : 0;
}

// The seven data bytes of command 03 for `quando`.
QByteArray DatiOrologio(const QDateTime &quando)
{
    QByteArray b;
    b += static_cast<char>(quando.date().year() % 100);
    b += static_cast<char>(quando.date().month());
    b += static_cast<char>(quando.date().day());
    b += static_cast<char>(quando.date().dayOfWeek() % 7);  // 0 = Sunday
    b += static_cast<char>(quando.time().hour());
    b += static_cast<char>(quando.time().minute());
    b += static_cast<char>(quando.time().second());
    return b;
}

// Date and time of reply 133 (bytes 4 to 10), invalid when they name none.
QDateTime OrologioLetto(const QByteArray &risposta)
{
    return QDateTime(QDate(2000 + Byte(risposta, 4), Byte(risposta, 5), Byte(risposta, 6)),
                     QTime(Byte(risposta, 8), Byte(risposta, 9), Byte(risposta, 10)));
}

QString Ora(const QDateTime &t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }

// Compares the clock read back with the one expected: the decoder's clock
// runs on between the two, by a few seconds at most.
QString ConfrontaOrologio(const QByteArray &risposta, const QDateTime &atteso, int giornoAtteso)
{
    const QDateTime letto = OrologioLetto(risposta);
    if (!letto.isValid())
        return QStringLiteral("data e ora lette non valide");
    const qint64 scarto = atteso.secsTo(letto);
    if (scarto < -1 || scarto > kSecondiTolleranzaOrologio)
        return QStringLiteral("letto %1, atteso %2").arg(Ora(letto), Ora(atteso));
    if (Byte(risposta, 7) != giornoAtteso)
        return QStringLiteral("giorno della settimana letto %1, atteso %2").arg(Byte(risposta, 7)).arg(giornoAtteso);
    return {};
}

QString StatoEseguito(const QByteArray &risposta)
{
    const int stato = Byte(risposta, 4);
    return stato == 1 ? QString() : QStringLiteral("il decoder non ha eseguito il comando (stato %1)").arg(stato);
}


}  // namespace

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
    static const QList<ComandoEscluso> esclusi{
        {4, QStringLiteral("04 Beep"), QStringLiteral("emette un segnale acustico: non è un'interrogazione")},
        {6, QStringLiteral("06 Imposta id decoder"),
         QStringLiteral("cambia l'id del decoder, che non si può rileggere")},
        {7, QStringLiteral("07 Reset timer"), QStringLiteral("azzera il timer del decoder")},
        {8, QStringLiteral("08 Reset memoria"), QStringLiteral("cancella i passaggi memorizzati")},
        {11, QStringLiteral("11 Invio automatico"),
         QStringLiteral("cambia l'invio dei passaggi, il cui stato il decoder non rende")},
        {12, QStringLiteral("12 Sospende invio"),
         QStringLiteral("cambia l'invio dei passaggi, il cui stato il decoder non rende")},
        {13, QStringLiteral("13 Ridondanze"), nonRiletto},
        {14, QStringLiteral("14 Rilascio transiti"), nonRiletto},
        {15, QStringLiteral("15 Larghezza antenna"), nonRiletto},
        {18, QStringLiteral("18 Parametri fotocellula "), nonRiletto},
        {19, QStringLiteral("19 Modalità lavoro (Relativa assoluta)"), nonRiletto},
        {50, QStringLiteral("50 Commitment cache"), QStringLiteral("agisce sulla cache del decoder, il cui stato il decoder non rende")},
        {51, QStringLiteral("51 Autostart"), nonRiletto},
        {52, QStringLiteral("52 Transito manuale"), QStringLiteral("aggiunge un passaggio alla memoria")},
        {23, QStringLiteral("DTR"), QStringLiteral("treno di impulsi sulla linea DTR, non una richiesta al decoder: il collaudo non lo genera mai")},
        {98, QStringLiteral("98 Setup hardware"), nonRiletto},
        {99, QStringLiteral("99 Protocollo"), nonRiletto},
    };
    return esclusi;
}

const QList<int> &ComandiCollaudo()
{
    static const QList<int> comandi{1, 2, 3, 5, 9, 10, 16, 17, 53, 54};
    return comandi;
}

bool ChecksumCorretto(const QByteArray &frame)
{
    const qsizetype L = frame.size();
    if (L < 9)
        return false;
    const double somma = std::fmod(SommaByte(frame.left(L - 6)), 4294967296.0);
    return somma == ByteInNumero(frame.mid(L - 6, 4));
}

ConteggioPassaggi ContaAscoltati(const QList<QByteArray> &frame)
{
    ContatoriPassaggi conteggio;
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

Collaudo::Collaudo(Finestra &finestra, QObject *genitore) : QObject(genitore), f_(finestra)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Collaudo::Scaduto);
}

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
    if (InCorso())
        return false;
    PortaSeriale &porta = f_.MSComm1();
    if (!porta.PortOpen()) {
        if (motivo)
            *motivo = QStringLiteral("porta chiusa");
        return false;
    }
    if (f_.IdDecoder.size() != 1) {
        if (motivo)
            *motivo = QStringLiteral("id del decoder non impostato");
        return false;
    }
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

    Prepara();
    passi_.clear();
    for (const Definizione &d : definizioni_)
        passi_.append({d.nome, d.comando});
    indice_ = 0;
    stato_ = Stato::Pausa;
    AvviaPasso();
    return true;
}

void Collaudo::Ferma(Fermata come)
{
    if (!InCorso() || fermata != Fermata::Nessuna || come == Fermata::Nessuna)
        return;
    fermata = come;
    // Listening has nothing to wait for: it ends now.
    if (stato_ == Stato::Ascolto) {
        timer_.stop();
        ConcludiAscolto();
    }
}

void Collaudo::Prepara()
{
    definizioni_.clear();
    const auto richiesta = [this](const QString &nome, int comando, auto dati, auto verifica, bool ripristino = false) {
        definizioni_.push_back({Tipo::Richiesta, nome, comando, comando + 128, ripristino, dati, verifica});
    };
    const auto senzaDati = [](Rinuncia &) { return std::optional<QByteArray>(QByteArray()); };
    const auto niente = [](const QByteArray &) { return QString(); };

    // Queries: each sent once.
    richiesta(QStringLiteral("01 Versione firmware"), 1, senzaDati, [this](const QByteArray &r) {
        firmware = QString::fromLatin1(r.mid(3, r.size() - 10)).remove(QChar(0)).trimmed();
        return QString();
    });
    richiesta(QStringLiteral("02 Memoria disponibile"), 2, senzaDati, [](const QByteArray &r) {
        return NumeroInFrame(r, 8, 4) > NumeroInFrame(r, 4, 4)
                   ? QStringLiteral("byte liberi più dei byte totali")
                   : QString();
    });
    richiesta(QStringLiteral("05 Consulta data e ora"), 5, senzaDati, [](const QByteArray &r) {
        return OrologioLetto(r).isValid() ? QString() : QStringLiteral("data e ora lette non valide");
    });
    richiesta(QStringLiteral("09 Interroga transiti"), 9, senzaDati, [this](const QByteArray &r) {
        ultimoProgressivo_ = static_cast<quint32>(NumeroInFrame(r, 10, 4));
        return QString();
    });
    richiesta(QStringLiteral("54 Interroga sensibilità"), 54, senzaDati, [this](const QByteArray &r) {
        sensibilitaIniziale_ = std::pair{Byte(r, 4), Byte(r, 5)};
        return QString();
    });
    // Asks for the last stored passing again: the decoder only sends it.
    richiesta(QStringLiteral("10 Rimanda passaggio (l'ultimo memorizzato)"), 10,
              [this](Rinuncia &) {
                  QByteArray d = *Campo4Byte(ultimoProgressivo_.value_or(0));
                  d += *Campo2Byte(1);
                  d += '\0';  // as record 20
                  return std::optional<QByteArray>(d);
              },
              niente);

    // Whether timing runs: while it does, the round trips below would change
    // the clock and the sensitivity of passings being timed, so they wait
    // for another run.
    definizioni_.push_back({Tipo::Rilevazione, QStringLiteral("Cronometraggio già in corso?"), 0, 0, false, {}, {}});
    const QString nonDuranteCronometraggio =
        QStringLiteral("cronometraggio in corso: il collaudo non cambia le impostazioni mentre si cronometra");

    // Clock round trip: a test value read back, then the PC's clock.
    const QDateTime prova(QDate(2030, 6, 15), QTime(12, 34, 56));
    // The steps that follow a test value are skipped for the reason it was.
    const qsizetype provaOrologio = qsizetype(definizioni_.size());
    richiesta(QStringLiteral("03 Imposta data e ora (valore di prova)"), 3,
              [this, prova, nonDuranteCronometraggio](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (cronometraggioAttivo_) {
                      perche = {nonDuranteCronometraggio, kCausaCronometraggio};
                      return std::nullopt;
                  }
                  orologioImpostato_ = prova;
                  orologioCambiato_ = true;
                  return DatiOrologio(prova);
              },
              StatoEseguito);
    const auto seOrologioCambiato = [this, provaOrologio](Rinuncia &perche) -> std::optional<QByteArray> {
        if (!orologioCambiato_) {
            perche = {QStringLiteral("orologio del decoder non cambiato dal collaudo"), passi_[provaOrologio].causa};
            return std::nullopt;
        }
        return QByteArray();
    };
    richiesta(QStringLiteral("05 Rilettura data e ora di prova"), 5, seOrologioCambiato, [prova](const QByteArray &r) {
        return ConfrontaOrologio(r, prova, prova.date().dayOfWeek() % 7);
    });
    richiesta(QStringLiteral("03 Imposta data e ora (orologio del PC)"), 3,
              [this, seOrologioCambiato](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (!seOrologioCambiato(perche))
                      return std::nullopt;
                  orologioImpostato_ = QDateTime::currentDateTime();
                  notaOrologio = QStringLiteral("Orologio del decoder impostato all'ora del PC (%1).")
                                     .arg(Ora(orologioImpostato_));
                  return DatiOrologio(orologioImpostato_);
              },
              StatoEseguito, true);
    richiesta(QStringLiteral("05 Rilettura data e ora del PC"), 5,
              [this, provaOrologio](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (notaOrologio.isEmpty()) {
                      perche = {QStringLiteral("orologio del decoder non reimpostato"), passi_[provaOrologio].causa};
                      return std::nullopt;
                  }
                  return QByteArray();
              },
              [](const QByteArray &r) {
                  const QDateTime adesso = QDateTime::currentDateTime();
                  return ConfrontaOrologio(r, adesso.addSecs(-1), adesso.date().dayOfWeek() % 7);
              },
              true);

    // Sensitivity round trip: another value, read back, then the one found.
    const qsizetype provaSensibilita = qsizetype(definizioni_.size());
    richiesta(QStringLiteral("53 Impostazione sensibilità (valore di prova)"), 53,
              [this, nonDuranteCronometraggio](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (cronometraggioAttivo_) {
                      perche = {nonDuranteCronometraggio, kCausaCronometraggio};
                      return std::nullopt;
                  }
                  if (!sensibilitaIniziale_) {
                      perche = {QStringLiteral("sensibilità iniziale non letta: non si potrebbe ripristinare"),
                                QStringLiteral("la sensibilità iniziale non è stata letta")};
                      return std::nullopt;
                  }
                  const auto [sw, livello] = *sensibilitaIniziale_;
                  sensibilitaProva_ = {sw == 0 ? 1 : 0, livello >= 1 && livello < 5 ? livello + 1 : 1};
                  sensibilitaCambiata_ = true;
                  QByteArray d;
                  d += static_cast<char>(sensibilitaProva_.first);
                  d += static_cast<char>(sensibilitaProva_.second);
                  return d;
              },
              StatoEseguito);
    const auto confrontaSensibilita = [](const std::pair<int, int> &attesa, const QByteArray &r) {
        if (Byte(r, 4) == attesa.first && Byte(r, 5) == attesa.second)
            return QString();
        return QStringLiteral("letti switch %1 e livello %2, attesi %3 e %4")
            .arg(Byte(r, 4)).arg(Byte(r, 5)).arg(attesa.first).arg(attesa.second);
    };
    const auto seCambiata = [this, provaSensibilita](Rinuncia &perche) -> std::optional<QByteArray> {
        if (!sensibilitaCambiata_) {
            perche = {QStringLiteral("sensibilità non cambiata dal collaudo"), passi_[provaSensibilita].causa};
            return std::nullopt;
        }
        return QByteArray();
    };
    richiesta(QStringLiteral("54 Rilettura sensibilità di prova"), 54, seCambiata,
              [this, confrontaSensibilita](const QByteArray &r) { return confrontaSensibilita(sensibilitaProva_, r); });
    richiesta(QStringLiteral("53 Ripristino sensibilità"), 53,
              [this, seCambiata](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (!seCambiata(perche))
                      return std::nullopt;
                  QByteArray d;
                  d += static_cast<char>(sensibilitaIniziale_->first);
                  d += static_cast<char>(sensibilitaIniziale_->second);
                  return d;
              },
              StatoEseguito, true);
    richiesta(QStringLiteral("54 Rilettura sensibilità ripristinata"), 54, seCambiata,
              [this, confrontaSensibilita](const QByteArray &r) {
                  return confrontaSensibilita(*sensibilitaIniziale_, r);
              },
              true);

    // The passing stream.
    const qsizetype avvioCronometraggio = qsizetype(definizioni_.size());
    richiesta(QStringLiteral("16 Start cronometraggio"), 16,
              [this](Rinuncia &perche) -> std::optional<QByteArray> {
                  if (cronometraggioAttivo_) {
                      perche = {QStringLiteral("cronometraggio già in corso: il collaudo non lo avvia"),
                                kCausaCronometraggio};
                      return std::nullopt;
                  }
                  cronometraggioAvviato_ = true;
                  notaCronometraggio = QStringLiteral(
                      "Cronometraggio avviato (con memorizzazione) e poi fermato dal collaudo.");
                  return QByteArray(1, '\1');  // store the passings, so they carry their numbers
              },
              StatoEseguito);
    definizioni_.push_back({Tipo::Ascolto, QStringLiteral("Ascolto dei passaggi"), 0, 0, false, {}, {}});
    richiesta(QStringLiteral("17 Stop cronometraggio"), 17,
              [this, avvioCronometraggio](Rinuncia &perche) -> std::optional<QByteArray> {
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
    timer_.start(attesaMs);
}

void Collaudo::Chiudi(EsitoPasso esito, const QString &motivo, const QString &causa)
{
    PassoCollaudo &p = passi_[indice_];
    if (p.esito == EsitoPasso::InCorso)
        p.durataMs = double(passo_.nsecsElapsed()) / 1e6;
    p.esito = esito;
    p.motivo = motivo;
    p.causa = esito == EsitoPasso::Saltato ? (causa.isEmpty() ? motivo : causa) : QString();
    emit PassoAggiornato(indice_);
}

void Collaudo::AvviaPasso()
{
    while (indice_ < int(definizioni_.size())) {
        const Definizione &d = definizioni_[size_t(indice_)];
        PassoCollaudo &p = passi_[indice_];
        if (fermata != Fermata::Nessuna && !d.ripristino) {
            Chiudi(EsitoPasso::Saltato, MotivoFermata(), CausaFermata());
            ++indice_;
            continue;
        }
        PortaSeriale &porta = f_.MSComm1();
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
            ascoltati_.clear();
            passo_.start();
            p.esito = EsitoPasso::InCorso;
            emit PassoAggiornato(indice_);
            stato_ = Stato::Ascolto;
            timer_.start(d.tipo == Tipo::Rilevazione ? parametri.rilevazioneMs : parametri.ascoltoMs);
            return;
        }
        Rinuncia perche;
        const std::optional<QByteArray> dati = d.dati(perche);
        if (!dati) {
            Chiudi(EsitoPasso::Saltato, perche.motivo, perche.causa);
            ++indice_;
            continue;
        }
        QByteArray frame(1, '\0');
        frame += static_cast<char>(d.comando);
        frame += f_.IdDecoder;
        frame += *dati;
        CompletaFrame(frame);
        passo_.start();
        p.esito = EsitoPasso::InCorso;
        emit PassoAggiornato(indice_);
        if (!porta.setOutput(frame)) {
            if (!porta.PortOpen()) {
                PortaPersa();
                return;
            }
            Chiudi(EsitoPasso::Fallito, porta.Errore());
            Prossimo(parametri.pausaTraPassiMs);
            return;
        }
        f_.Inviato(frame);
        inviato_.start();
        // The panes show the request as for a request sent by hand.
        const QDateTime adesso = QDateTime::currentDateTime();
        f_.PremettiRicevuti(RigaInvio(DataSistema(adesso.date()), OraSistema(adesso.time()), frame));
        f_.ImpostaInviati(TestoDatiInviati(d.comando, frame));
        stato_ = Stato::AttesaRisposta;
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
        timer_.start(parametri.quieteDopoMancataMs);
        return;
    case Stato::Quiete:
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
    if (d.tipo == Tipo::Rilevazione && interrotto) {
        Chiudi(EsitoPasso::Saltato, MotivoFermata(), CausaFermata());
        Prossimo(0);
        return;
    }
    if (d.tipo == Tipo::Rilevazione) {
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
    ascoltoS = interrotto ? secondi : parametri.ascoltoMs / 1000.0;
    p.riga = QStringLiteral("%1 record in %2 s: %3 con checksum errato, %4 progressivi mancanti, %5 ripetuti")
                 .arg(c.record).arg(ascoltoS, 0, 'f', 1).arg(c.checksumErrati).arg(c.mancanti).arg(c.ripetuti);
    QStringList motivi;
    if (c.record == 0 && !interrotto)
        motivi << QStringLiteral("nessun passaggio ricevuto in %1 s").arg(parametri.ascoltoMs / 1000.0);
    if (c.checksumErrati > 0)
        motivi << QStringLiteral("%1 record con checksum errato").arg(c.checksumErrati);
    if (c.mancanti > 0)
        motivi << QStringLiteral("%1 progressivi mancanti (buchi nella numerazione)").arg(c.mancanti);
    if (c.ripetuti > 0)
        motivi << QStringLiteral("%1 progressivi ripetuti o fuori ordine").arg(c.ripetuti);
    if (interrotto && motivi.isEmpty())
        Chiudi(EsitoPasso::Saltato, QStringLiteral("%1 dopo %2 s di ascolto").arg(MotivoFermata()).arg(secondi, 0, 'f', 1),
               CausaFermata());
    else
        Chiudi(motivi.isEmpty() ? EsitoPasso::Superato : EsitoPasso::Fallito, motivi.join(QStringLiteral("; ")));
    Prossimo(parametri.pausaTraPassiMs);
}

void Collaudo::FrameRicevuto(const QByteArray &frame, const QString &riga, qint64 arrivo)
{
    if (frame.size() < 2)
        return;
    if (IdPassaggio(Byte(frame, 2))) {
        if (stato_ == Stato::Ascolto)
            ascoltati_.append(frame);
        return;
    }
    if (stato_ != Stato::AttesaRisposta)
        return;  // no request is waiting: a late or unasked reply
    timer_.stop();
    Giudica(frame, riga, arrivo);
}

void Collaudo::Giudica(const QByteArray &frame, const QString &riga, qint64 arrivato)
{
    const Definizione &d = definizioni_[size_t(indice_)];
    PassoCollaudo &p = passi_[indice_];
    const qint64 scritto = f_.MSComm1().IstanteUltimaScrittura();
    // The port's own clock, to the arrival of this reply's own last byte
    // (not of the passings read with it), when it keeps one; else the
    // window's.
    p.latenzaMs = scritto >= 0 && arrivato >= scritto ? double(arrivato - scritto) / 1000.0
                                                      : double(inviato_.nsecsElapsed()) / 1e6;
    p.riga = riga;

    QStringList motivi;
    const int id = Byte(frame, 2);
    const int L = int(frame.size());
    if (id == 255) {
        const QString testo = TestoErrore(Byte(frame, 5)).trimmed();
        motivi << QStringLiteral("il decoder ha risposto con un errore (id 255): codice %1%2")
                      .arg(Byte(frame, 5))
                      .arg(testo.isEmpty() ? QString() : QStringLiteral(", ") + testo);
    } else if (id != d.rispostaAttesa) {
        motivi << QStringLiteral("risposta con id %1 invece di %2").arg(id).arg(d.rispostaAttesa);
    } else if (const Tracciato *t = TracciatoDi(id); t && t->lunghezza > 0 && L != t->lunghezza) {
        motivi << QStringLiteral("risposta di %1 byte invece di %2").arg(L).arg(t->lunghezza);
    } else if (t && t->lunghezza == 0 && L < 10) {
        motivi << QStringLiteral("risposta di soli %1 byte").arg(L);
    }
    if (!ChecksumCorretto(frame))
        motivi << QStringLiteral("checksum errato (nel frame %1, calcolato %2)")
                      .arg(QString::number(NumeroInFrame(frame, L - 5, 4), 'f', 0))
                      .arg(QString::number(std::fmod(SommaByte(frame.left(L - 6)), 4294967296.0), 'f', 0));
    if (Byte(frame, 3) != idDecoder)
        motivi << QStringLiteral("risposta dal decoder %1 invece che dal %2").arg(Byte(frame, 3)).arg(idDecoder);
    if (p.latenzaMs > parametri.limiteMs)
        motivi << QStringLiteral("risposta arrivata in %1 ms, oltre il limite di %2 ms")
                      .arg(QString::number(p.latenzaMs, 'f', 0)).arg(parametri.limiteMs);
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
    portaChiusa = true;
    timer_.stop();
    if (indice_ < passi_.size())
        Chiudi(EsitoPasso::Fallito, QStringLiteral("la porta è stata chiusa durante il collaudo"));
    for (int i = indice_ + 1; i < passi_.size(); ++i) {
        passi_[i].esito = EsitoPasso::Saltato;
        passi_[i].motivo = QStringLiteral("collaudo interrotto: porta chiusa");
        passi_[i].causa = QStringLiteral("la porta è stata chiusa");
        emit PassoAggiornato(i);
    }
    indice_ = int(passi_.size());
    Termina();
}

void Collaudo::Termina()
{
    timer_.stop();
    stato_ = Stato::Fermo;
    fine = QDateTime::currentDateTime();
    emit Concluso();
}
