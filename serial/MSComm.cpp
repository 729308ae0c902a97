/*
 * Implements the serial-port component. The window thread calls the public properties, while a
 * private thread, filo_, owns the transport, reads incoming bytes into a buffer and writes queued
 * output. Requests that must wait for the device go through attendi, which queues the work on that
 * thread and waits for its Esito callback while window events run; short actions use esegui, a
 * blocking queued call. Shared state is split between atomics and members guarded by mutex_.
 * Losses, recoveries and overloads are stored as messages that Perdita, Ritrovata and Sovraccarico
 * hand out once and then clear.
 */
#include "MSComm.h"

#include "archivio.h"
#include "trasporto.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <QWaitCondition>

#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {
// An episode of overload is over once the console has emptied the buffer
// and it has not been full for this long.
constexpr qint64 kFineEpisodioUs = 5'000'000;
}  // namespace

// The caller blocks until lavoro has run on filo_, so this must not be called from filo_ itself,
// where a blocking queued call deadlocks.
template <class F> void MSComm::esegui(F &&lavoro) const
{
    QMetaObject::invokeMethod(contesto_, std::forward<F>(lavoro), Qt::BlockingQueuedConnection);
}

MSComm::MSComm()
{
    filo_.setObjectName(QStringLiteral("MSComm"));
    // contesto_ has no parent and is moved to filo_ before the thread starts, so work queued to
    // it, and objects parented to it, run on filo_.
    contesto_ = new QObject;
    contesto_->moveToThread(&filo_);
    filo_.start();
    // The timer is created inside esegui so it belongs to filo_, with contesto_ as parent, and its
    // timeout runs riprova there.
    esegui([this] {
        riprova_ = new QTimer(contesto_);
        riprova_->setSingleShot(true);
        QObject::connect(riprova_, &QTimer::timeout, contesto_, [this] { riprova(); });
    });
}

MSComm::~MSComm()
{
    // Teardown runs on filo_, where the transport and the timer live; clearing aperta_ and
    // inRiconnessione_ first makes persa and riprova return without acting.
    esegui([this] {
        aperta_ = false;
        inRiconnessione_ = false;
        delete riprova_;
        riprova_ = nullptr;
        if (trasporto_)
            trasporto_->Chiudi();
        delete trasporto_;  // closes the device if open
        trasporto_ = nullptr;
    });
    // The thread is stopped and joined before contesto_, which lives on it, is deleted.
    filo_.quit();
    filo_.wait();
    delete contesto_;
}

QString MSComm::attendi(std::function<void(Esito)> lavoro, bool conOperatore)
{
    // fine is copied into work running on filo_, which can keep it after attendi returns; the
    // shared_ptr keeps Stato alive while any copy exists.
    struct Stato {
        QMutex mutex;
        QWaitCondition fine;
        bool fatto = false;
        QString motivo;
    };
    auto stato = std::make_shared<Stato>();
    QCoreApplication *app = QCoreApplication::instance();
    // Only on the application's main thread does the wait run events; any other thread just blocks
    // on the condition.
    const bool finestra = app && QThread::currentThread() == app->thread();
    QAbstractEventDispatcher *dispatcher = finestra ? QThread::currentThread()->eventDispatcher() : nullptr;
    Esito fine = [stato, dispatcher](const QString &motivo) {
        QMutexLocker blocco(&stato->mutex);
        // Only the first report counts; a later call to the same fine returns at once.
        if (stato->fatto)
            return;
        stato->fatto = true;
        stato->motivo = motivo;
        stato->fine.wakeAll();
        if (dispatcher)
            dispatcher->wakeUp();
    };
    QMetaObject::invokeMethod(contesto_, [lavoro, fine] { lavoro(fine); }, Qt::QueuedConnection);

    // A local device answers at once: the window's events run only while
    // an answer takes longer.
    const auto eventi = conOperatore ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    QMutexLocker blocco(&stato->mutex);
    // The mutex is released around processEvents so that fine, locking it from filo_, is never
    // held up while window events run.
    while (!stato->fatto) {
        if (!finestra) {
            stato->fine.wait(&stato->mutex);
            continue;
        }
        stato->fine.wait(&stato->mutex, 5);
        if (stato->fatto)
            break;
        blocco.unlock();
        QCoreApplication::processEvents(eventi);
        blocco.relock();
    }
    // An empty motivo means success; otherwise it is the reason the work reported.
    return stato->motivo;
}

QString MSComm::cambia(std::function<void(TrasportoLinea &, Esito)> comando)
{
    // On a closed port nothing is sent and the result is empty, so the setters below then just
    // store the value for the next opening.
    return attendi([this, comando = std::move(comando)](Esito fine) {
        if (trasporto_ && aperta_)
            comando(*trasporto_, fine);
        else
            fine({});
    }, false);
}

bool MSComm::rifiuta(const QString &descrizione)
{
    QMutexLocker blocco(&mutex_);
    // Records the text as the last error and returns false, so a setter can end with return
    // rifiuta(...).
    errore_ = descrizione;
    return false;
}

bool MSComm::rifiutaInApertura()
{
    return rifiuta(QStringLiteral("La porta %1 è in apertura: attendere l'esito del collegamento")
                       .arg(nomePorta()));
}

QString MSComm::nomePorta() const
{
    return QStringLiteral("COM%1 (%2)").arg(numero_).arg(DispositivoPorta(numero_));
}

QString MSComm::Errore() const
{
    QMutexLocker blocco(&mutex_);
    return errore_;
}

QString MSComm::Perdita()
{
    QMutexLocker blocco(&mutex_);
    // exchange hands the message out and empties it, so each loss is reported once.
    return std::exchange(perdita_, QString());
}

QString MSComm::Ritrovata()
{
    QMutexLocker blocco(&mutex_);
    return std::exchange(ritrovata_, QString());
}

QString MSComm::Sovraccarico()
{
    QMutexLocker blocco(&mutex_);
    return std::exchange(sovraccarico_, QString());
}

// A new state: what was recorded about the old one no longer holds.
void MSComm::dimenticaGuasti()
{
    QMutexLocker blocco(&mutex_);
    errore_.clear();
    perdita_.clear();
    ritrovata_.clear();
}

MSComm::Impostazioni MSComm::impostazioni() const
{
    QMutexLocker blocco(&mutex_);
    return scelte_;
}

int MSComm::CommPort() const { return numero_; }

bool MSComm::setCommPort(int numero)
{
    // The order of checks matters: nothing changes during an opening, and a number below 1 is
    // reported as invalid even on an open port.
    if (inApertura_)
        return rifiutaInApertura();
    if (numero < 1)
        return rifiuta(QStringLiteral("Numero di porta %1 non valido: le porte si contano da 1")
                           .arg(numero));
    if (aperta_ || inRiconnessione_)
        return rifiuta(QStringLiteral("La porta %1 è aperta: va chiusa prima di cambiare porta")
                           .arg(nomePorta()));
    numero_ = numero;
    dimenticaGuasti();
    return true;
}

QString MSComm::Settings() const { return impostazioni().linea.testo; }

bool MSComm::setSettings(const QString &testo)
{
    if (inApertura_)
        return rifiutaInApertura();
    QString motivo;
    // LeggiLinea can fail without a reason; the expected format is then shown instead.
    const std::optional<Linea> nuova = LeggiLinea(testo, motivo);
    if (!nuova) {
        if (motivo.isEmpty())
            motivo = QStringLiteral("attese velocità,parità,bit di dati,bit di stop, per esempio "
                                    "9600,n,8,1");
        return rifiuta(QStringLiteral("Impostazioni \"%1\" non valide per la porta %2: %3")
                           .arg(testo, nomePorta(), motivo));
    }
    // The open line must accept the settings before they are stored; on a closed port cambia
    // returns empty and the text is just stored.
    motivo = cambia([linea = *nuova](TrasportoLinea &trasporto, Esito fine) { trasporto.Imposta(linea, fine); });
    if (!motivo.isEmpty())
        return rifiuta(QStringLiteral("La porta %1 non accetta le impostazioni \"%2\": %3")
                           .arg(nomePorta(), testo, motivo));
    QMutexLocker blocco(&mutex_);
    scelte_.linea = *nuova;
    return true;
}

int MSComm::Handshaking() const { return impostazioni().flusso; }

bool MSComm::setHandshaking(int codice)
{
    // The range comes before the opening check, so a code such as 4 is refused as invalid even
    // during an opening.
    if (codice < 0 || codice > 3)
        return rifiuta(QStringLiteral("Controllo di flusso %1 non valido per la porta %2: ammessi 0 "
                                      "(nessuno), 1 (Xon/Xoff), 2 (RTS/CTS), 3 (Xon/Xoff e RTS/CTS)")
                           .arg(codice)
                           .arg(nomePorta()));
    if (inApertura_)
        return rifiutaInApertura();
    const QString motivo = cambia([codice](TrasportoLinea &linea, Esito fine) { linea.Flusso(codice, fine); });
    if (!motivo.isEmpty())
        return rifiuta(QStringLiteral("La porta %1 non accetta il controllo di flusso %2: %3")
                           .arg(nomePorta())
                           .arg(codice)
                           .arg(motivo));
    QMutexLocker blocco(&mutex_);
    scelte_.flusso = codice;
    return true;
}

bool MSComm::PortOpen() const
{
    // aperta_ is read again after verifica, since a device found gone is closed by persa.
    if (!aperta_)
        return false;
    verifica();
    return aperta_;
}

// Asks the device whether it is still there: one that has gone away
// reports it, and persa() closes the port.
void MSComm::verifica() const
{
    esegui([this] {
        if (aperta_ && trasporto_)
            trasporto_->Verifica();
    });
}

bool MSComm::setPortOpen(bool aperta)
{
    if (inApertura_)
        return rifiutaInApertura();
    {
        // Whatever this attempt gives is what the caller reports.
        QMutexLocker blocco(&mutex_);
        perdita_.clear();
        ritrovata_.clear();
    }
    if (!aperta) {
        // Closing a port that is neither open nor reconnecting succeeds with nothing to do.
        if (!aperta_ && !inRiconnessione_)
            return true;
        // On filo_: aperta_ is cleared first so leggi, scrivi and persa stop acting, then every
        // buffer and counter is emptied, so bytes of the closed session never surface after a
        // later opening.
        esegui([this] {
            aperta_ = false;
            fermaRiconnessione();
            chiudiTrasporto();
            QMutexLocker blocco(&mutex_);
            ingresso_.clear();
            arrivi_.Azzera();
            uscita_.clear();
            inScrittura_ = 0;
            inEpisodio_ = false;
            saturo_ = false;
        });
        dimenticaGuasti();
        return true;
    }
    // Opening by hand while reconnecting: this attempt takes over.
    if (inRiconnessione_)
        esegui([this] { fermaRiconnessione(); });
    // A reconnection that already reopened the port counts as success.
    if (aperta_)
        return true;

    const QString dispositivo = DispositivoPorta(numero_);
    // The device is read once and sent to the thread with the name and a copy of the settings, so
    // the attempt reads no window-thread state.
    const QString nome = QStringLiteral("COM%1 (%2)").arg(numero_).arg(dispositivo);
    const Impostazioni scelte = impostazioni();
    // attendi runs window events, operator input included, while it waits; any setter reached that
    // way is refused by rifiutaInApertura instead of changing the port mid-opening.
    inApertura_ = true;
    const QString motivo = attendi([this, dispositivo, nome, scelte](Esito fine) {
        avvia(dispositivo, nome, scelte, fine);
    }, true);
    inApertura_ = false;
    // Success is judged by aperta_, set on filo_ before the report; motivo serves only the error
    // text.
    if (aperta_) {
        dimenticaGuasti();
        return true;
    }
    return rifiuta(QStringLiteral("Impossibile aprire la porta %1: %2").arg(nome, motivo));
}

bool MSComm::setDTREnable(bool attivo)
{
    if (inApertura_)
        return rifiutaInApertura();
    const QString motivo = cambia([attivo](TrasportoLinea &linea, Esito fine) { linea.Dtr(attivo, fine); });
    if (!motivo.isEmpty())
        return rifiuta(QStringLiteral("Impossibile impostare DTR sulla porta %1: %2").arg(nomePorta(), motivo));
    QMutexLocker blocco(&mutex_);
    scelte_.dtr = attivo;
    return true;
}

void MSComm::setRiconnessione(bool attiva)
{
    // Turning reconnection off stops running attempts at once; turning it on matters for later
    // losses, since persa reads riconnessione_.
    riconnessione_ = attiva;
    if (!attiva && inRiconnessione_)
        esegui([this] { fermaRiconnessione(); });
}

// A negative length becomes 0, which Input takes as everything.
void MSComm::setInputLen(int n) { inputLen_ = qMax(0, n); }

int MSComm::InBufferCount()
{
    QMutexLocker blocco(&mutex_);
    // An overload episode ends here, as the console polls the count: the buffer is empty, reading
    // runs, and over 5 s have passed since it was last full.
    if (inEpisodio_ && ingresso_.isEmpty() && !saturo_ && Microsecondi() - ultimoPieno_ > kFineEpisodioUs)
        inEpisodio_ = false;
    return int(qMin<qsizetype>(ingresso_.size(), std::numeric_limits<int>::max()));
}

QByteArray MSComm::Input()
{
    QByteArray presi;
    {
        QMutexLocker blocco(&mutex_);
        // With inputLen_ 4 and 10 bytes waiting, 4 are returned and 6 stay; with inputLen_ 0 or at
        // least 10, all 10 are returned.
        if (inputLen_ == 0 || inputLen_ >= ingresso_.size()) {
            presi = std::exchange(ingresso_, QByteArray());
        } else {
            presi = ingresso_.first(inputLen_);
            ingresso_.remove(0, inputLen_);
        }
        // arrivi_ is told how many bytes left, so its arrival times follow the buffer.
        arrivi_.Consegnati(presi.size());
    }
    // Room again: the thread goes on reading.
    if (saturo_.exchange(false))
        QMetaObject::invokeMethod(contesto_, [this] { leggi(); }, Qt::QueuedConnection);
    return presi;
}

bool MSComm::setOutput(const QByteArray &dati)
{
    if (!aperta_)
        return rifiuta(QStringLiteral("Impossibile scrivere sulla porta %1: la porta è chiusa")
                           .arg(nomePorta()));
    if (dati.isEmpty())
        return true;
    {
        QMutexLocker blocco(&mutex_);
        uscita_ += dati;
    }
    // The bytes are appended before scrivi is queued; one scrivi may send the bytes of several
    // calls, and the later ones then find the queue empty.
    QMetaObject::invokeMethod(contesto_, [this] { scrivi(); }, Qt::QueuedConnection);
    return true;
}

qint64 MSComm::IstanteUltimaScrittura() const
{
    QMutexLocker blocco(&mutex_);
    return scrittura_;
}

qint64 MSComm::IstanteUltimoByte() const
{
    return IstanteArrivo(0);
}

qint64 MSComm::IstanteArrivo(qint64 dopo) const
{
    QMutexLocker blocco(&mutex_);
    return arrivi_.Istante(dopo);
}

int MSComm::OutBufferCount()
{
    if (!aperta_)
        return 0;  // a closed port sends nothing more
    QMutexLocker blocco(&mutex_);
    // The count adds bytes still queued here to those the transport has taken but not yet sent.
    return int(qMin<qint64>(uscita_.size() + inScrittura_, std::numeric_limits<int>::max()));
}

// --- On the port's thread -------------------------------------------------

void MSComm::avvia(const QString &dispositivo, const QString &nome, const Impostazioni &scelte, Esito fine)
{
    // A previous transport, such as one left by a failed attempt, is closed first so it calls back
    // no more.
    chiudiTrasporto();
    QString motivo;
    std::unique_ptr<TrasportoLinea> nuovo = CreaTrasporto(dispositivo, contesto_, motivo);
    if (!nuovo) {
        fine(motivo);
        return;
    }
    trasporto_ = nuovo.release();
    TrasportoLinea *linea = trasporto_;
    linea->leggibili = [this] { leggi(); };
    linea->scritti = [this] { scritto(); };
    linea->perso = [this](const QString &perche) { persa(perche); };
    linea->Apri(scelte.linea, scelte.flusso, scelte.dtr, [this, linea, dispositivo, nome, fine](const QString &perche) {
        // The check on trasporto_ ignores the success of a transport that was replaced or closed
        // while opening.
        if (perche.isEmpty() && linea == trasporto_) {
            descrizioneAperta_ = nome;
            dispositivoAperto_ = dispositivo;
            attesaRiprova_ = linea->AttesaRiprovaMs();
            aperta_ = true;
            // What the line said during the opening.
            QMetaObject::invokeMethod(contesto_, [this] { leggi(); }, Qt::QueuedConnection);
        }
        fine(perche);
    });
}

// Not deleted at once: this may run inside one of the transport's own calls.
void MSComm::chiudiTrasporto()
{
    if (!trasporto_)
        return;
    // Callbacks are cleared first, so nothing the transport reports while closing or before its
    // deferred deletion reaches this object.
    trasporto_->leggibili = nullptr;
    trasporto_->scritti = nullptr;
    trasporto_->perso = nullptr;
    trasporto_->Chiudi();
    trasporto_->deleteLater();
    trasporto_ = nullptr;
}

void MSComm::persa(const QString &motivo)
{
    // Only the first loss of an open port counts; a closed port's later reports are ignored.
    if (!aperta_)
        return;
    aperta_ = false;
    // Bytes already in the transport are taken before it closes, so nothing received is lost.
    const QByteArray resto = trasporto_->Leggi(std::numeric_limits<qint64>::max());
    chiudiTrasporto();
    // Before the loss is recorded: the window that finds the loss finds
    // the attempts under way too.
    if (riconnessione_)
        inRiconnessione_ = true;
    const qint64 adesso = Microsecondi();
    {
        QMutexLocker blocco(&mutex_);
        ingresso_ += resto;
        arrivi_.Letti(resto.size(), adesso);
        uscita_.clear();
        inScrittura_ = 0;
        perdita_ = QStringLiteral("La porta %1 non è più disponibile: %2").arg(descrizioneAperta_, motivo);
        errore_ = perdita_;
    }
    // The first retry waits attesaRiprova_, the open transport's own delay.
    if (inRiconnessione_)
        riprova_->start(attesaRiprova_);
}

// One more attempt on the device that went away, with the settings of now.
void MSComm::riprova()
{
    // A stop made after the timer fired ends the retries here.
    if (!inRiconnessione_)
        return;
    // Settings are read again so changes made while disconnected apply; the device and name stay
    // those of the lost opening.
    avvia(dispositivoAperto_, descrizioneAperta_, impostazioni(), [this](const QString &motivo) {
        // A stop during the attempt wins and its result is ignored.
        if (!inRiconnessione_)
            return;
        if (!motivo.isEmpty()) {
            // On failure the transport is closed and the timer rearmed, so attempts repeat every
            // attesaRiprova_ ms until one succeeds or reconnection stops.
            chiudiTrasporto();
            riprova_->start(attesaRiprova_);
            return;
        }
        inRiconnessione_ = false;
        QMutexLocker blocco(&mutex_);
        errore_.clear();
        ritrovata_ = QStringLiteral("La porta %1 è di nuovo disponibile: la ricezione riprende.")
                         .arg(descrizioneAperta_);
    });
}

void MSComm::fermaRiconnessione()
{
    // exchange tests and clears the flag, so a second call does nothing.
    if (!inRiconnessione_.exchange(false))
        return;
    riprova_->stop();
    // A transport still opening is closed; one that already reopened the port stays.
    if (!aperta_)
        chiudiTrasporto();
}

void MSComm::leggi()
{
    // Each read asks at most for the room left: with 2,097,000 bytes held against the 2,097,152
    // limit, 152 bytes.
    while (trasporto_ && aperta_) {
        qint64 spazio;
        {
            QMutexLocker blocco(&mutex_);
            spazio = kLimiteIngresso - ingresso_.size();
            if (spazio <= 0) {
                // Reading stops until Input takes bytes and queues leggi again.
                pieno();
                return;
            }
        }
        const QByteArray arrivati = trasporto_->Leggi(spazio);
        // An empty read ends the loop; the transport's leggibili callback starts it again.
        if (arrivati.isEmpty())
            return;
        const qint64 adesso = Microsecondi();
        QMutexLocker blocco(&mutex_);
        ingresso_ += arrivati;
        arrivi_.Letti(arrivati.size(), adesso);
    }
}

void MSComm::pieno()
{
    // Each full buffer moves ultimoPieno_ forward, delaying the episode's end; only the first of
    // an episode writes the message.
    saturo_ = true;
    ultimoPieno_ = Microsecondi();
    if (inEpisodio_)
        return;
    inEpisodio_ = true;
    const QString ora = QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
    sovraccarico_ =
        QStringLiteral("Dalle %1 la console non riesce a stare al passo con i dati che arrivano dalla porta %2: "
                       "ne tiene in attesa fino a %3 MB e smette di leggerne altri finché non ha smaltito "
                       "quelli. Intanto il dispositivo rallenta l'invio o scarta quello che non riesce a "
                       "trattenere.")
            .arg(ora, descrizioneAperta_)
            .arg(kLimiteIngresso / (1024 * 1024));
}

// The bytes stay counted in uscita_ until the transport has taken them, so
// OutBufferCount never reads 0 while some are still on their way.
void MSComm::scrivi()
{
    QByteArray dati;
    {
        QMutexLocker blocco(&mutex_);
        // Only dati.size() bytes are removed afterwards, so bytes appended by Output during the
        // write stay queued.
        dati = uscita_;
    }
    if (dati.isEmpty())
        return;
    // If the port closed meanwhile nothing is written and the queue is emptied below.
    if (aperta_)
        trasporto_->Scrivi(dati);
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    if (aperta_) {
        scrittura_ = adesso;
        uscita_.remove(0, dati.size());
        inScrittura_ = trasporto_->InScrittura();
    } else {
        uscita_.clear();
        inScrittura_ = 0;
    }
}

// The last of the bytes has gone to the device: that is the moment of the
// write that a reply's latency counts from.
void MSComm::scritto()
{
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    // The write time moves only once the transport has nothing left to send.
    inScrittura_ = aperta_ && trasporto_ ? trasporto_->InScrittura() : 0;
    if (aperta_ && inScrittura_ == 0)
        scrittura_ = adesso;
}
