// The serial-port component on a network line (tcp:// or rfc2217://): the
// connection lives on the component's thread like the local device, and the
// window thread waits for it while handling its own events.
#include "MSComm.h"

#include "rete.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QWaitCondition>

#include <chrono>
#include <memory>

namespace {

// Microseconds of the steady clock, the clock of the port's times.
qint64 Microsecondi()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ImpostazioniRete ComeRete(const MSComm::Linea &linea)
{
    return {linea.velocita, linea.parita, linea.bitDati, linea.bitStop};
}

} // namespace

// Starts `lavoro` on the port's thread and waits for the end it reports.  On
// the window thread the window's events keep running meanwhile (the
// operator's input too when `conOperatore`), so the window answers during a
// connection attempt; the attempt and every wait have deadlines of their own.
QString MSComm::attendiRete(std::function<void(EsitoRete)> lavoro, bool conOperatore)
{
    struct Stato {
        QMutex mutex;
        QWaitCondition fine;
        bool fatto = false;
        QString motivo;
    };
    auto stato = std::make_shared<Stato>();
    QCoreApplication *app = QCoreApplication::instance();
    const bool finestra = app && QThread::currentThread() == app->thread();
    QAbstractEventDispatcher *dispatcher = finestra ? QThread::currentThread()->eventDispatcher() : nullptr;
    EsitoRete fine = [stato, dispatcher](const QString &motivo) {
        QMutexLocker blocco(&stato->mutex);
        stato->fatto = true;
        stato->motivo = motivo;
        stato->fine.wakeAll();
        if (dispatcher)
            dispatcher->wakeUp();
    };
    QMetaObject::invokeMethod(contesto_, [lavoro, fine] { lavoro(fine); }, Qt::QueuedConnection);

    const auto eventi = conOperatore ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    QMutexLocker blocco(&stato->mutex);
    while (!stato->fatto) {
        if (!finestra) {
            stato->fine.wait(&stato->mutex);
            continue;
        }
        blocco.unlock();
        QCoreApplication::processEvents(eventi);
        blocco.relock();
        if (!stato->fatto)
            stato->fine.wait(&stato->mutex, 5);
    }
    return stato->motivo;
}

bool MSComm::rifiutaInApertura()
{
    return rifiuta(QStringLiteral("La porta %1 è in apertura: attendere l'esito del collegamento")
                       .arg(nomePorta()));
}

bool MSComm::apriRete(const QString &dispositivo, const QString &nome)
{
    QString motivo;
    const std::optional<IndirizzoRete> indirizzo = LeggiIndirizzoRete(dispositivo, motivo);
    if (!indirizzo)
        return rifiuta(QStringLiteral("Impossibile aprire la porta %1: %2").arg(nome, motivo));

    const ImpostazioniRete linea = ComeRete(linea_);
    const int flusso = handshaking_;
    const bool dtr = dtr_;
    inApertura_ = true;
    motivo = attendiRete(
        [this, indirizzo = *indirizzo, linea, flusso, dtr, nome](EsitoRete fine) {
            chiudiRete();
            rete_ = new ConnessioneRete(indirizzo, contesto_);
            rete_->ricevuti = [this](const QByteArray &dati) {
                const qint64 adesso = Microsecondi();
                QMutexLocker blocco(&mutex_);
                ingresso_ += dati;
                arrivi_.Letti(dati.size(), adesso);
            };
            rete_->scritti = [this] { scritto(); };
            rete_->caduta = [this](const QString &perche) { reteCaduta(perche); };
            rete_->Apri(linea, flusso, dtr, [this, nome, fine](const QString &perche) {
                if (perche.isEmpty()) {
                    descrizioneAperta_ = nome;
                    inRete_ = true;
                    aperta_ = true;
                }
                fine(perche);
            });
        },
        true);
    inApertura_ = false;
    if (aperta_)
        return true;
    return rifiuta(QStringLiteral("Impossibile aprire la porta %1: %2").arg(nome, motivo));
}

// A change of an open network line, carried out by `comando` on the line's
// connection; nothing to do when the line is not a network one.
QString MSComm::cambiaRete(std::function<void(ConnessioneRete &, EsitoRete)> comando)
{
    return attendiRete([this, comando = std::move(comando)](EsitoRete fine) {
        if (rete_ && inRete_)
            comando(*rete_, fine);
        else
            fine({});
    }, false);
}

QString MSComm::impostaLineaRete(const Linea &linea)
{
    return cambiaRete([impostazioni = ComeRete(linea)](ConnessioneRete &rete, EsitoRete fine) {
        rete.Imposta(impostazioni, fine);
    });
}

QString MSComm::impostaFlussoRete(int codice)
{
    return cambiaRete([codice](ConnessioneRete &rete, EsitoRete fine) { rete.Flusso(codice, fine); });
}

QString MSComm::impostaDtrRete(bool attivo)
{
    return cambiaRete([attivo](ConnessioneRete &rete, EsitoRete fine) { rete.Dtr(attivo, fine); });
}

void MSComm::chiudiRete()
{
    inRete_ = false;
    if (!rete_)
        return;
    rete_->Chiudi();
    delete rete_;
    rete_ = nullptr;
}

// The connection dropped while open: the port closes as a local device
// that goes away does, keeping what was received.
void MSComm::reteCaduta(const QString &motivo)
{
    // A connection that drops is told as a device that goes away.
    inRete_ = false;
    PortaChiusaDaSola(motivo + u'.');
}
