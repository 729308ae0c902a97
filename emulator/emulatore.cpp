/*
 * Runs the decoder model over a line's file descriptor. Bytes read by `Leggi` collect in
 * `ricevuti_`; `ElaboraRicevuti` cuts frames with `TagliaFrame` and hands them to
 * `ElaboraRichiesta`. Every reply and passing record goes through `Invia`, which may add noise, a
 * wrong checksum, a split or a burst, and then `Accoda` queues it for `Scrivi`, which `Concessi`
 * paces when a byte rate is set. The `passaggi_` timer drives `TickPassaggi` while timing runs.
 * Every frame in and out is logged by `Riga`, and each byte written is folded into a 64-bit FNV-1a
 * digest.
 */
#include "emulatore.h"

#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace {
constexpr int kAttesaFineMs = 40;          // silence that closes an uncertain frame
constexpr int kRicezioneMassima = 4096;    // bytes kept without a frame end
constexpr qint64 kCodaMassima = 1 << 16;   // bytes waiting for a listener that does not read
// FNV-1a 64-bit prime; it multiplies the digest after each written byte is XORed in.
constexpr quint64 kPrimoFnv = 1099511628211ull;

// With a paced line, passings wait while more than this share of a second's
// bytes is still queued: the decoder keeps them until the line can take them.
constexpr int kFrazioneCodaPassaggi = 10;
}  // namespace

Emulatore::Emulatore(const Opzioni &opzioni, const Linea &linea, QFile *log, QObject *parent)
    : QObject(parent),
      opzioni_(opzioni),
      linea_(linea),
      log_(log),
      lettura_(new QSocketNotifier(linea.fd, QSocketNotifier::Read, this)),
      scrittura_(new QSocketNotifier(linea.fd, QSocketNotifier::Write, this))
{
    // Both seed sequences share the user's seed and differ only in the second word. Content and
    // faults therefore come from separate streams, so turning a fault on does not change the
    // passings' values.
    std::seed_seq semeContenuto{opzioni.seme, 1u};
    std::seed_seq semeGuasti{opzioni.seme, 2u};
    generatore_.caso.seed(semeContenuto);
    generatore_.tipi = opzioni.tipi;
    generatore_.pesi = opzioni.pesi;
    casoGuasti_.seed(semeGuasti);
    tempo_.start();

    decoder_.id = static_cast<quint8>(opzioni.id);
    // The clock comes from the option if given. Otherwise the virtual clock gets a fixed start, so
    // runs repeat. Otherwise local wall time is used, with its date and time copied and its zone
    // dropped as a naive UTC value.
    if (opzioni.orologio) {
        decoder_.orologioBase = *opzioni.orologio;
    } else if (opzioni.orologioVirtuale) {
        decoder_.orologioBase = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    } else {
        const QDateTime locale = QDateTime::currentDateTime();
        decoder_.orologioBase = QDateTime(locale.date(), locale.time(), Qt::UTC);
    }
    if (opzioni.avviaCronometraggio) {
        decoder_.cronometraggio = true;
        decoder_.memorizza = true;
    }

    connect(lettura_, &QSocketNotifier::activated, this, &Emulatore::Leggi);
    // The write notifier stays off until a write returns EAGAIN. The lambda turns it off again
    // before calling `Scrivi`, because `Scrivi` returns early while the notifier is enabled.
    scrittura_->setEnabled(false);
    connect(scrittura_, &QSocketNotifier::activated, this, [this] {
        scrittura_->setEnabled(false);
        Scrivi();
    });
    attesa_.setSingleShot(true);
    // Fires after 40 ms without new bytes (it is restarted on every read). It re-runs assembly so
    // that a frame whose end is still uncertain is taken.
    connect(&attesa_, &QTimer::timeout, this, [this] { ElaboraRicevuti(true); });
    pausa_.setSingleShot(true);
    connect(&pausa_, &QTimer::timeout, this, &Emulatore::Scrivi);

    if (opzioni.frequenza > 0) {
        // Rounds to whole milliseconds, at least 1: frequency 1 gives 1000 ms, 3 gives 333, and
        // 5000 gives 0.2, which is raised to 1.
        intervalloMs_ = std::max(1, static_cast<int>(std::lround(1000.0 / opzioni.frequenza)));
        passaggi_.setTimerType(Qt::PreciseTimer);
        connect(&passaggi_, &QTimer::timeout, this, &Emulatore::TickPassaggi);
        passaggi_.start(intervalloMs_);
    }
}

qint64 Emulatore::Adesso() const
{
    // Virtual time moves only when `TickPassaggi` adds `intervalloMs_`, so in that mode time
    // advances one tick per produced passing, not with the wall clock.
    return opzioni_.orologioVirtuale ? msVirtuali_ : tempo_.elapsed();
}

void Emulatore::Riga(const char *direzione, const QByteArray &byte, const QString &significato)
{
    const QString riga = QStringLiteral("%1 %2 %3 | %4\n")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                  QLatin1String(direzione), Esadecimale(byte), significato);
    log_->write(riga.toUtf8());
    // Flushed after each line so the log is complete even if the process is killed.
    log_->flush();
}

void Emulatore::Annota(const QString &testo)
{
    log_->write(QStringLiteral("%1 -- %2\n")
                    .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), testo)
                    .toUtf8());
    log_->flush();
}

void Emulatore::Totali()
{
    // The digest is shown as 16 hex digits with leading zeros.
    Annota(QStringLiteral("totals: %1 bytes written, fnv1a64 %2, %3 bytes queued")
               .arg(scrittiTotali_)
               .arg(impronta_, 16, 16, QLatin1Char('0'))
               .arg(byteInCoda_));
}

void Emulatore::Leggi()
{
    char blocco[4096];
    // A positive read restarts the silence timer before assembly, so an uncertain frame gets a
    // full 40 ms after its last byte.
    const ssize_t letti = ::read(linea_.fd, blocco, sizeof blocco);
    if (letti > 0) {
        ricevuti_.append(blocco, static_cast<int>(letti));
        attesa_.start(kAttesaFineMs);
        ElaboraRicevuti(false);
        return;
    }
    // A read of 0 or an error other than EAGAIN/EINTR falls through and pauses the notifier for
    // 100 ms.
    if (letti < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Nobody on the other end: look again a little later instead of spinning.
    lettura_->setEnabled(false);
    QTimer::singleShot(100, this, [this] { lettura_->setEnabled(true); });
}

void Emulatore::ElaboraRicevuti(bool attesaScaduta)
{
    while (!ricevuti_.isEmpty()) {
        // A frame starts with byte 0. Everything ahead of the first 0 byte is logged as noise and
        // dropped, and so is the whole buffer when it holds no 0.
        const int inizio = ricevuti_.indexOf('\0');
        if (inizio != 0) {
            const int scarto = inizio < 0 ? ricevuti_.size() : inizio;
            Riga("RX", ricevuti_.left(scarto), QStringLiteral("noise skipped"));
            ricevuti_.remove(0, scarto);
            continue;
        }
        const Taglio taglio = TagliaFrame(ricevuti_, attesaScaduta);
        if (taglio.lunghezza == 0) {
            // Without a frame end, the buffer is dropped once it passes 4096 bytes, so a stream
            // that never ends a frame cannot grow it without limit.
            if (ricevuti_.size() > kRicezioneMassima) {
                Riga("RX", ricevuti_, QStringLiteral("no frame end, discarded"));
                ricevuti_.clear();
            }
            return;
        }
        if (taglio.scarto > 0) {
            Riga("RX", ricevuti_.left(taglio.scarto), QStringLiteral("noise skipped"));
            ricevuti_.remove(0, taglio.scarto);
        }
        const QByteArray frame = ricevuti_.left(taglio.lunghezza);
        ricevuti_.remove(0, taglio.lunghezza);
        const EsitoRichiesta esito = ElaboraRichiesta(decoder_, generatore_, frame, Adesso());
        Riga("RX", frame, esito.significato);
        // A command fault applies only to frames addressed to this decoder, and only to replies,
        // never to the passing records that follow them.
        const int comando = static_cast<quint8>(frame[1]);
        const GuastoComando *guasto =
            esito.perQuestoDecoder ? GuastoPer(opzioni_.guastiComando, comando) : nullptr;
        for (const FrameUscita &uscita : esito.uscite) {
            if (guasto && !uscita.passaggio)
                InviaConGuasto(*guasto, comando, uscita);
            else
                Invia(uscita);
        }
    }
}

bool Emulatore::Decidi(double probabilita)
{
    // Dividing by 2^32 maps the draw into [0, 1). Probability 0 therefore never fires and 1 always
    // does.
    const double estratto = static_cast<double>(casoGuasti_()) / 4294967296.0;
    return estratto < probabilita;
}

QByteArray Emulatore::Rumore()
{
    // Draws 1 to 5 bytes. An LF directly after a CR is redrawn so the noise never holds CR LF.
    const int quanti = 1 + static_cast<int>(casoGuasti_() % 5);
    QByteArray rumore;
    while (rumore.size() < quanti) {
        const char c = static_cast<char>(casoGuasti_() & 0xFF);
        if (c == '\n' && rumore.endsWith('\r'))
            continue;  // noise never holds a frame end
        rumore += c;
    }
    return rumore;
}

void Emulatore::Invia(const FrameUscita &frame, QByteArray *raffica)
{
    QByteArray byte = frame.byte;
    QString note;
    if (Decidi(opzioni_.guasti.rumore)) {
        const QByteArray rumore = Rumore();
        Riga("TX", rumore, QStringLiteral("noise"));
        if (raffica)
            *raffica += rumore;
        else
            Accoda(rumore, 0);
    }
    // Reads the four bytes ahead of CR LF as a big-endian number and adds 1 to 255, wrapping
    // modulo 2^32. For example, 00 00 00 FF plus 1 becomes 00 00 01 00. The sum never equals the
    // original value.
    if (Decidi(opzioni_.guasti.checksumErrato)) {
        const int L = byte.size();
        quint32 checksum = 0;
        for (int i = L - 6; i < L - 2; ++i)
            checksum = (checksum << 8) | static_cast<quint8>(byte[i]);
        checksum += 1 + casoGuasti_() % 255;
        for (int i = L - 3; i >= L - 6; --i, checksum >>= 8)
            byte[i] = static_cast<char>(checksum & 0xFF);
        note += QStringLiteral(" [bad checksum]");
    }
    // In a burst the frame is never split; its bytes and any noise are gathered, and the caller
    // queues them as one piece.
    if (raffica) {
        Riga("TX", byte, frame.significato + note + QStringLiteral(" [burst]"));
        *raffica += byte;
        return;
    }
    // Splits the frame into 2 to 4 pieces, capped at its size. Cuts are distinct positions from 1
    // to size−1, so no piece is empty. For example, 32 bytes with cuts 5 and 20 give 0–5, 5–20 and
    // 20–32. The first piece goes out without a pause and each later one waits 10 to 120 ms.
    if (Decidi(opzioni_.guasti.divisione) && byte.size() > 1) {
        const int pezzi = std::min<int>(2 + static_cast<int>(casoGuasti_() % 3), byte.size());
        QList<int> tagli;
        while (tagli.size() < pezzi - 1) {
            const int t = 1 + static_cast<int>(casoGuasti_() % static_cast<quint32>(byte.size() - 1));
            if (!tagli.contains(t))
                tagli.append(t);
        }
        std::sort(tagli.begin(), tagli.end());
        Riga("TX", byte, frame.significato + note + QStringLiteral(" [split in %1]").arg(pezzi));
        int da = 0;
        for (int i = 0; i <= tagli.size(); ++i) {
            const int a = i < tagli.size() ? tagli[i] : byte.size();
            Accoda(byte.mid(da, a - da), i == 0 ? 0 : 10 + static_cast<int>(casoGuasti_() % 111));
            da = a;
        }
        return;
    }
    Riga("TX", byte, frame.significato + note);
    Accoda(byte, 0);
}

void Emulatore::InviaConGuasto(const GuastoComando &guasto, int comando, const FrameUscita &risposta)
{
    const std::optional<FrameUscita> uscita = ApplicaGuasto(guasto, comando, risposta);
    // When the fault leaves nothing to send, the reply is dropped and only noted in the log.
    if (!uscita) {
        Annota(QStringLiteral("fault: %1 not sent").arg(risposta.significato));
        return;
    }
    if (guasto.tipo == TipoGuasto::Lenta) {
        Annota(QStringLiteral("fault: %1 held back %2 ms").arg(risposta.significato).arg(guasto.ritardoMs));
        // The held-back reply still passes through `Invia` later, so the random faults can apply
        // to it too.
        QTimer::singleShot(guasto.ritardoMs, this, [this, frame = *uscita] { Invia(frame); });
        return;
    }
    Invia(*uscita);
}

void Emulatore::Accoda(const QByteArray &byte, int pausaMs)
{
    // A piece that would push the queue past 65536 bytes is dropped whole.
    if (byteInCoda_ + byte.size() > kCodaMassima) {
        Annota(QStringLiteral("line not read: %1 bytes dropped").arg(byte.size()));
        return;
    }
    coda_.append({byte, pausaMs});
    byteInCoda_ += byte.size();
    Scrivi();
}

void Emulatore::Scrivi()
{
    // A pending pause or write wait will call `Scrivi` again itself. Returning here keeps pieces
    // in order.
    if (pausa_.isActive() || scrittura_->isEnabled())
        return;
    // With nobody on the line, the whole queue is dropped, not kept for a later listener.
    if (!coda_.isEmpty() && NessunoInLinea(linea_)) {
        Annota(QStringLiteral("nobody on the line: %1 bytes not sent").arg(byteInCoda_));
        coda_.clear();
        byteInCoda_ = 0;
        return;
    }
    while (!coda_.isEmpty()) {
        Pezzo &pezzo = coda_.first();
        if (pezzo.pausaMs > 0) {
            pausa_.start(pezzo.pausaMs);
            // The pause is cleared once it is started, so when the timer calls back the piece is
            // written rather than paused again.
            pezzo.pausaMs = 0;
            return;
        }
        const qint64 concessi = Concessi(pezzo.byte.size());
        if (concessi == 0)
            return;
        // A partial write leaves the rest of the piece at the head of the queue. The digest and
        // totals count only bytes actually written.
        const ssize_t scritti = ::write(linea_.fd, pezzo.byte.constData(), static_cast<size_t>(concessi));
        if (scritti < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                scrittura_->setEnabled(true);
                return;
            }
            // Any other write error drops just this piece and goes on with the next one.
            Annota(QStringLiteral("write failed (%1): %2 bytes dropped").arg(errno).arg(pezzo.byte.size()));
            byteInCoda_ -= pezzo.byte.size();
            coda_.removeFirst();
            continue;
        }
        for (ssize_t i = 0; i < scritti; ++i)
            impronta_ = (impronta_ ^ static_cast<quint8>(pezzo.byte.at(static_cast<qsizetype>(i)))) * kPrimoFnv;
        scrittiTotali_ += scritti;
        credito_ -= static_cast<double>(scritti);
        pezzo.byte.remove(0, static_cast<int>(scritti));
        byteInCoda_ -= scritti;
        if (pezzo.byte.isEmpty())
            coda_.removeFirst();
    }
}

qint64 Emulatore::Concessi(qint64 quanti)
{
    const int ritmo = opzioni_.ritmoByte;
    if (ritmo <= 0)
        return quanti;
    // The credit fills at the line's speed up to 20 ms of bytes, so the line
    // goes out in writes of that size at most and never faster on average.
    const double capienza = std::max(64.0, ritmo / 50.0);
    const qint64 adessoNs = tempo_.nsecsElapsed();
    credito_ = std::min(capienza, credito_ + static_cast<double>(adessoNs - ultimaRicaricaNs_) * ritmo / 1e9);
    ultimaRicaricaNs_ = adessoNs;
    const double servono = std::min(static_cast<double>(quanti), capienza);
    // Too little credit starts a pause for the missing bytes, rounded up to at least 1 ms. For
    // example, at 11520 bytes/s with 100 bytes of credit and 230.4 needed, the wait is 11.3 ms, so
    // 12. The pause timer then calls `Scrivi`.
    if (credito_ < servono) {
        const double attesaMs = (servono - credito_) * 1000.0 / ritmo;
        pausa_.start(std::max(1, static_cast<int>(std::ceil(attesaMs))));
        return 0;
    }
    return std::min(quanti, static_cast<qint64>(credito_));
}

QString Emulatore::Buco()
{
    // Drawn only when asked for, so that the other faults of a seed stay
    // as they were; only a passing that will be stored has a number.
    if (opzioni_.guasti.buchi <= 0 || !decoder_.memorizza || decoder_.memoria.size() >= kPassaggiMassimi ||
        !Decidi(opzioni_.guasti.buchi))
        return {};
    // Half the time, when a number has already been given, the next number steps back by one so
    // the coming passing repeats it. Otherwise 1 to 3 numbers are skipped. For example, with next
    // number 7 and 2 skipped, the mark is " [gap 7-8]" and the next number is 9.
    if (casoGuasti_() % 2 == 0 && decoder_.prossimoProgressivo > 1) {
        --decoder_.prossimoProgressivo;
        return QStringLiteral(" [repeat]");
    }
    const quint32 saltati = 1 + casoGuasti_() % 3;
    const quint32 da = decoder_.prossimoProgressivo;
    decoder_.prossimoProgressivo += saltati;
    return saltati == 1 ? QStringLiteral(" [gap %1]").arg(da)
                        : QStringLiteral(" [gap %1-%2]").arg(da).arg(da + saltati - 1);
}

void Emulatore::TickPassaggi()
{
    // Timing waits while nobody is on the line, so the first passing a
    // listener gets is the first one produced.
    if (!decoder_.cronometraggio || NessunoInLinea(linea_))
        return;
    // On a paced line the tick is skipped while more than a tenth of a second's bytes are queued,
    // for example 1152 bytes at 11520 bytes/s.
    if (opzioni_.ritmoByte > 0 && byteInCoda_ > opzioni_.ritmoByte / kFrazioneCodaPassaggi)
        return;
    msVirtuali_ += intervalloMs_;
    const bool raffica = Decidi(opzioni_.guasti.raffica);
    // A burst holds 5 to 15 passings.
    const int quanti = raffica ? 5 + static_cast<int>(casoGuasti_() % 11) : 1;
    QByteArray insieme;
    for (int i = 0; i < quanti; ++i) {
        const int tipo = TipoDalMix(generatore_);
        const bool crlf = Decidi(opzioni_.guasti.crlfDentro);
        bool buco = false, checksumGuasto = false;
        // Every third passing produced, whether sent or not, takes the stream faults given for
        // command 0.
        if (++passaggiProdotti_ % 3 == 0)
            for (const GuastoComando &g : std::as_const(opzioni_.guastiComando))
                if (g.comando == 0) {
                    buco = buco || g.tipo == TipoGuasto::Buchi;
                    checksumGuasto = checksumGuasto || g.tipo == TipoGuasto::Checksum;
                }
        // Only a record that carries a progressive number takes one.
        const bool numerato = tipo != 23;
        if (buco && numerato && decoder_.memorizza) {
            Annota(QStringLiteral("fault: progressive number %1 skipped").arg(decoder_.prossimoProgressivo));
            ++decoder_.prossimoProgressivo;
        }
        // `Buco` is called only for numbered records, so type 23 draws nothing from the fault
        // stream.
        const QString marcaBuco = numerato ? Buco() : QString();
        const Passaggio p = NuovoPassaggio(decoder_, generatore_, Adesso(), tipo, crlf);
        QString significato =
            DescriviPassaggio(tipo, p) + (crlf ? QStringLiteral(" [13 10 inside]") : QString()) + marcaBuco;
        // With automatic sending off, the passing is still made (and stored when storage is on)
        // but only noted.
        if (!decoder_.invioAutomatico) {
            Annota(significato + QStringLiteral(", not sent (automatic sending off)"));
            continue;
        }
        QByteArray record = RecordPassaggio(tipo, decoder_.id, p);
        if (checksumGuasto) {
            record = ChecksumGuasto(record);
            significato += QStringLiteral(" [bad checksum]");
        }
        Invia({record, significato, true}, raffica ? &insieme : nullptr);
    }
    // The burst's bytes go into the queue as one piece, in a single `Accoda` call.
    if (!insieme.isEmpty())
        Accoda(insieme, 0);
}
