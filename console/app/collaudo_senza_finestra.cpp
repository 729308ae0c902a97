/*
 * Runs the decoder acceptance engine from the command line, one device after another, with no
 * window. OperatoreSenzaFinestra and LineaSenzaFinestra give the engine what it asks of a window:
 * the port, the decoder id and answers nobody gives. CollaudaDecoder sets up and opens a fresh
 * port, feeds the run every whole frame a 100 ms timer reads, prints each finished step and waits
 * in a local event loop for the run's end. EseguiCollaudi checks where results go, tests each
 * device, tallies outcomes and picks the exit code. A signal reaches the event loop through a
 * socket pair; arrestoRichiesto and fermaCollaudoInCorso carry it to the runs.
 */
#include "collaudo_senza_finestra.h"

#include "MSComm.h"
#include "archivio.h"
#include "collaudo.h"
#include "finestra.h"
#include "frm_main.h"
#include "impostazioni_salvate.h"
#include "invio.h"
#include "orologio.h"
#include "rapporto_collaudo.h"
#include "rapporto_junit.h"
#include "ricevuti.h"
#include "ricezione.h"
#include "salvataggio.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ctrl+C or SIGTERM: the run under way ends as "Stop" ends it, so that the
// decoder is put back as it was found, and no further decoder is tested.
bool arrestoRichiesto = false;
// Set only while CollaudaDecoder waits in its event loop, and cleared right after, since it
// captures a Collaudo living on that function's stack; when empty, a signal only raises the flag.
std::function<void()> fermaCollaudoInCorso;

// Runs from the notifier's slot in the event loop, never inside the signal handler, so it may stop
// the run; the flag makes the device loop skip every decoder not yet started.
void RichiediArresto()
{
    arrestoRichiesto = true;
    if (fermaCollaudoInCorso)
        fermaCollaudoInCorso();
}

// The signal handler only writes to this socket; the event loop reads it.
int socketSegnali[2] = {-1, -1};

// Only write() is called here; the byte goes into end 0 and the notifier watches end 1 of the same
// socket pair. The reader ignores its value.
void SegnaleArresto(int numero)
{
    const char byte = static_cast<char>(numero);
    // The socket pair is created non-blocking only on the reading side by Qt's notifier use; a
    // failed write is ignored, as a pending byte already wakes the loop.
    [[maybe_unused]] const ssize_t scritti = ::write(socketSegnali[0], &byte, 1);
}


// Nobody answers: a prompt is cancelled, a box goes to standard error.
class OperatoreSenzaFinestra : public Operatore {
public:
    explicit OperatoreSenzaFinestra(QTextStream &errori) : errori_(errori) {}
    QString InputBox(const QString &, const QString &, const QString &) override { return {}; }
    void MsgBox(const QString &testo, const QString &, Icona) override { errori_ << testo << Qt::endl; }
    void Avviso(const QString &testo) override { errori_ << testo << Qt::endl; }
    QString FileDaSalvare(const QString &, const QString &, const QString &, QString *) override { return {}; }
    int Domanda(const QString &, const QString &, const QStringList &) override { return -1; }

private:
    QTextStream &errori_;
};

// What the engine needs of a window, without one: the port and the decoder
// id; the panes have nowhere to go.
class LineaSenzaFinestra : public LineaDiInvio {
public:
    // Holds references only: in CollaudaDecoder the port and operator are declared before the
    // line, so they outlive it.
    LineaSenzaFinestra(PortaSeriale &porta, Operatore &operatore) : porta_(porta), operatore_(operatore) {}
    PortaSeriale &MSComm1() override { return porta_; }
    Operatore &Dialoghi() override { return operatore_; }
    void PremettiRicevuti(const QString &) override {}
    void ImpostaInviati(const QString &) override {}
    void Inviato(const QByteArray &) override {}
    // Lets the tick timer and the port's events run while the engine waits inside a step.
    void DoEvents() override { QCoreApplication::processEvents(); }

private:
    PortaSeriale &porta_;
    Operatore &operatore_;
};

// The stored line settings and flow control, and the stored port number
// unless the command line names one, as the window's start-up applies
// them.  Empty when applied, else why not.
QString ApplicaImpostazioni(PortaSeriale &porta, std::optional<int> numero)
{
    // An unreadable settings store stops everything before any stored value reaches the port.
    if (const QString avviso = AvvisoArchivioIlleggibile(); !avviso.isEmpty())
        return avviso;
    const QString impostazioni = LeggiImpostazione(kSezioneProprieta, kChiaveSettings);
    // An empty stored value leaves the port's own setting; a value the port refuses returns the
    // port's error text.
    if (!impostazioni.isEmpty() && !porta.setSettings(impostazioni))
        return porta.Errore();
    const QString flusso = LeggiImpostazione(kSezioneProprieta, kChiaveHandshaking);
    // The stored flow control is text; trimmed then toInt, and a non-number becomes 0.
    if (!flusso.isEmpty() && !porta.setHandshaking(flusso.trimmed().toInt()))
        return porta.Errore();
    // A port number from the command line wins; the stored one is read only when none was given.
    // With neither, the port number is left as it is.
    if (!numero) {
        const QString memorizzata = LeggiImpostazione(kSezioneProprieta, kChiaveCommPort);
        if (!memorizzata.isEmpty())
            numero = memorizzata.trimmed().toInt();
    }
    if (numero && !porta.setCommPort(*numero))
        return porta.Errore();
    return {};
}

QString RigaPasso(const PassoCollaudo &p, int numero, int totale)
{
    // The step number is padded to the width of the total: numero 3 of 12 gives " 3/12 name:
    // result".
    QString riga = QStringLiteral("%1/%2 %3: %4")
                       .arg(numero, QString::number(totale).size())
                       .arg(totale)
                       .arg(p.nome, TestoEsito(p.esito));
    if (p.latenzaMs >= 0)
        riga += QStringLiteral(" (%1 ms)").arg(p.latenzaMs, 0, 'f', 1);
    // The reason when there is one; otherwise the received line, but only for a step whose comando
    // is 0.
    const QString dettaglio = p.motivo.isEmpty() && p.comando == 0 ? p.riga : p.motivo;
    if (!dettaglio.isEmpty())
        riga += QStringLiteral(" - ") + dettaglio;
    return riga;
}

// eseguito stays false when settings, port opening or the start failed; reportScritto starts true
// so a decoder with no report to write counts as written.
struct EsitoDecoder {
    CollaudoConcluso conclusione;
    bool eseguito = false;     // the run took place
    bool superato = false;
    bool reportScritto = true;
};

EsitoDecoder CollaudaDecoder(const OpzioniAvvio &opzioni, const QString &dispositivo, QTextStream &uscita,
                             QTextStream &errori)
{
    EsitoDecoder esito;
    MSComm porta;
    OperatoreSenzaFinestra operatore(errori);
    LineaSenzaFinestra linea(porta, operatore);
    // Each call builds its own port, operator and line, so nothing of one decoder carries into the
    // next; every early return leaves conclusione.errore holding the reason.
    if (const QString motivo = ApplicaImpostazioni(porta, opzioni.porta); !motivo.isEmpty()) {
        errori << motivo << Qt::endl;
        esito.conclusione.errore = motivo;
        return esito;
    }
    // With no --device the port keeps the device it already names.
    if (!dispositivo.isEmpty())
        ImpostaDispositivoSessione(porta.CommPort(), dispositivo);
    esito.conclusione.porta = QStringLiteral("COM%1 (%2)").arg(porta.CommPort()).arg(DispositivoPorta(porta.CommPort()));
    esito.conclusione.dispositivo = DispositivoPorta(porta.CommPort());
    // Dereferenced without a check: EseguiCollaudi returns before calling here when --id is
    // missing.
    esito.conclusione.idDecoder = *opzioni.idDecoder;
    uscita << QStringLiteral("Collaudo del decoder %1 su %2").arg(*opzioni.idDecoder).arg(esito.conclusione.porta)
           << Qt::endl;
    if (!porta.setPortOpen(true)) {
        errori << porta.Errore() << Qt::endl;
        esito.conclusione.errore = porta.Errore();
        return esito;
    }

    linea.IdDecoder = QByteArray(1, static_cast<char>(*opzioni.idDecoder));
    Collaudo collaudo(linea);
    if (opzioni.ascoltoS)
        collaudo.parametri.ascoltoMs = *opzioni.ascoltoS * 1000;

    // The tick of the window, without panes: every whole frame read goes to
    // the run with the arrival time of its own last byte.
    Ricezione ricezione;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // An empty chunk still goes to TickRicezione when nothing waits on the port, with
        // kPezziPerTick and a kTempoTickMs deadline as the limits of one tick's work.
        const QByteArray blocco = porta.InBufferCount() > 0 ? porta.Input() : QByteArray();
        const Istante adesso{DataSistema(), OraSistema(), xmillesimi()};
        const EsitoTick letti =
            TickRicezione(ricezione, blocco, adesso, {kPezziPerTick, QDeadlineTimer(kTempoTickMs)});
        for (const RigaRicevuta &r : letti.righe)
            collaudo.FrameRicevuto(r.frame, r.riga, porta.IstanteArrivo(r.dopo));
    });
    QObject::connect(&collaudo, &Collaudo::PassoAggiornato, [&](int indice) {
        const PassoCollaudo &p = collaudo.Passi()[indice];
        // Updates to DaFare or InCorso print nothing; a step prints when it reaches any other
        // result.
        if (p.esito != EsitoPasso::DaFare && p.esito != EsitoPasso::InCorso)
            uscita << RigaPasso(p, indice + 1, int(collaudo.Passi().size())) << Qt::endl;
    });
    QEventLoop attesa;
    QObject::connect(&collaudo, &Collaudo::Concluso, &attesa, &QEventLoop::quit);
    // Started before Avvia, so replies to the run's first commands are already read.
    tick.start();
    QString motivo;
    if (!collaudo.Avvia(&motivo)) {
        errori << motivo << Qt::endl;
        esito.conclusione.errore = motivo;
        return esito;
    }
    // Set only once the run has started, so a signal before then only raises the flag.
    fermaCollaudoInCorso = [&collaudo] { collaudo.Ferma(Collaudo::Fermata::Stop); };
    attesa.exec();
    fermaCollaudoInCorso = nullptr;
    tick.stop();
    // The port is closed before the report is built and saved.
    porta.setPortOpen(false);

    esito.eseguito = true;
    esito.superato = collaudo.Esito() == EsitoCollaudo::Superato;
    // Replaces the port, device and id filled in earlier with the run's own conclusion.
    esito.conclusione = Conclusione(collaudo);
    uscita << QStringLiteral("Esito: ") << SintesiCollaudo(collaudo) << Qt::endl;
    if (!opzioni.cartellaReport.isEmpty()) {
        const QString percorso = QDir(opzioni.cartellaReport).filePath(NomeRapporto(collaudo) + QStringLiteral(".html"));
        QString errore;
        QStringList salvati;
        if (SalvaRapporto(HtmlRapporto(collaudo), percorso, &errore, &salvati)) {
            // value() gives an empty string where fewer than two paths were returned.
            uscita << QStringLiteral("Report: %1, %2").arg(salvati.value(0), salvati.value(1)) << Qt::endl;
        } else {
            errori << errore << Qt::endl;
            esito.reportScritto = false;
        }
    }
    return esito;
}

}  // namespace

int EseguiCollaudi(const OpzioniAvvio &opzioni, QTextStream &uscita, QTextStream &errori)
{
    if (!opzioni.idDecoder) {
        // Ends before any port is touched or any file written.
        errori << QStringLiteral("--collaudo vuole l'id del decoder: --id da 1 a 250") << Qt::endl;
        return kCollaudoNonEseguito;
    }
    // Where the results go is checked before any decoder is tested.
    if (!opzioni.cartellaReport.isEmpty() && !QDir().mkpath(opzioni.cartellaReport)) {
        errori << QStringLiteral("Impossibile creare la cartella dei report %1").arg(opzioni.cartellaReport) << Qt::endl;
        return kCollaudoNonEseguito;
    }
    if (!opzioni.fileJunit.isEmpty()) {
        if (const QString rifiuto = VerificaDestinazione(opzioni.fileJunit); !rifiuto.isEmpty()) {
            errori << QStringLiteral("Impossibile scrivere il file JUnit: %1").arg(rifiuto) << Qt::endl;
            return kCollaudoNonEseguito;
        }
    }

    // With no --device there is one run, with an empty device name.
    const QStringList dispositivi = opzioni.dispositivi.isEmpty() ? QStringList{QString()} : opzioni.dispositivi;
    QList<CollaudoConcluso> collaudi;
    int superati = 0, falliti = 0, nonEseguiti = 0;
    bool tuttoScritto = true;
    for (const QString &dispositivo : dispositivi) {
        // After a stop, each remaining device counts as not tested and gets no entry in collaudi,
        // so the JUnit file lists only decoders that were attempted.
        if (arrestoRichiesto) {
            errori << QStringLiteral("Collaudo interrotto: %1 non collaudato").arg(dispositivo) << Qt::endl;
            ++nonEseguiti;
            continue;
        }
        const EsitoDecoder e = CollaudaDecoder(opzioni, dispositivo, uscita, errori);
        collaudi << e.conclusione;
        if (!e.eseguito)
            ++nonEseguiti;
        else if (e.superato)
            ++superati;
        else
            ++falliti;
        tuttoScritto = tuttoScritto && e.reportScritto;
        uscita << Qt::endl;
    }
    if (dispositivi.size() > 1)
        uscita << QStringLiteral("Decoder collaudati: %1 superati, %2 non superati, %3 non collaudati")
                      .arg(superati).arg(falliti).arg(nonEseguiti)
               << Qt::endl;

    if (!opzioni.fileJunit.isEmpty()) {
        const QByteArray xml = JunitCollaudi(collaudi);
        // One destination with a writer of the XML; an empty result means it was written.
        const QString motivo = ScriviTutti({{opzioni.fileJunit, [&xml](QIODevice &file) { file.write(xml); }}});
        if (motivo.isEmpty()) {
            uscita << QStringLiteral("JUnit: %1").arg(opzioni.fileJunit) << Qt::endl;
        } else {
            errori << QStringLiteral("Impossibile scrivere il file JUnit: %1").arg(motivo) << Qt::endl;
            tuttoScritto = false;
        }
    }
    // A stop, a decoder not tested or a file not written gives 2 even when others failed;
    // otherwise three decoders with one failure give 1, and all passing gives 0.
    if (nonEseguiti > 0 || !tuttoScritto || arrestoRichiesto)
        return kCollaudoNonEseguito;
    return falliti > 0 ? kCollaudoFallito : kCollaudoSuperato;
}

int ProgrammaCollaudo(int argc, char **argv, const OpzioniAvvio &opzioni)
{
    // No display is ever opened, whatever the environment names.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when this object is built, which is why the variable is set just
    // before.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(kTitoloApplicazione);
    QGuiApplication::setApplicationVersion(QStringLiteral(TAVOLUX_VERSIONE));
    QTextStream uscita(stdout);
    QTextStream errori(stderr);

    // A second signal ends the program at once (SA_RESETHAND).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketSegnali) == 0) {
        // Reads end 1, where the handler's byte arrives from end 0, and turns it into a stop
        // request inside the event loop.
        auto *notifica = new QSocketNotifier(socketSegnali[1], QSocketNotifier::Read, &app);
        QObject::connect(notifica, &QSocketNotifier::activated, [] {
            char byte;
            [[maybe_unused]] const ssize_t letti = ::read(socketSegnali[1], &byte, 1);
            RichiediArresto();
        });
        struct sigaction azione {};
        azione.sa_handler = SegnaleArresto;
        // SA_RESTART resumes system calls the signal interrupted. If the socket pair cannot be
        // made, no handler is installed and both signals keep their default action.
        azione.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&azione.sa_mask);
        ::sigaction(SIGINT, &azione, nullptr);
        ::sigaction(SIGTERM, &azione, nullptr);
    }
    return EseguiCollaudi(opzioni, uscita, errori);
}
