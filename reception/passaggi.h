#pragma once
// Passing records as values: the fields of a record of id 20, 21, 23 or 30
// read from its frame through the same layouts that build its decoded line,
// the counters of records, wrong checksums and gaps in the progressive
// numbers, and the records-per-second history of the last minutes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The fields a passing record may carry.  Which of them a record has depends
// on its id (record 23 carries TXT alone, 21 has no TXT, time, Rind, speed).
enum CampoPassaggio : quint16 {
    HaData = 1 << 0,         // its own date: day, month, year (two digits)
    HaOra = 1 << 1,          // its own time of day: hours, minutes, seconds
    HaProgressivo = 1 << 2,
    HaTxt = 1 << 3,
    HaTempo = 1 << 4,        // the time field ("Time=(", "tempo=(")
    HaRind = 1 << 5,
    HaBatteria = 1 << 6,
    HaVelocita = 1 << 7,
};

// One passing record.  Kept compact: the passings window holds a million.
struct DatiPassaggio {
    qint64 arrivo = 0;  // ms since the epoch at which the console decoded it
    quint32 progressivo = 0;
    quint32 txt = 0;
    quint32 tempo = 0;
    quint16 rind = 0;
    quint16 velocita = 0;
    quint16 presenti = 0;  // CampoPassaggio flags
    quint8 id = 0;
    quint8 anno = 0, mese = 0, giorno = 0;
    quint8 ore = 0, minuti = 0, secondi = 0;
    quint8 batteria = 0;
    bool checksumGiusto = false;

    bool Ha(CampoPassaggio campo) const { return (presenti & campo) != 0; }
};

// True for the ids of the passing records (20, 21, 23, 30).
bool IdPassaggio(int id);

// The record in `frame` (CR LF included) read as values, with the checksum
// verdict of its decoded line; nullopt when the frame is no passing record
// of the length its layout requires.
std::optional<DatiPassaggio> LeggiPassaggio(const QByteArray &frame, qint64 arrivo);

// A run of missing progressive numbers, both ends included.
struct Buco {
    quint32 da = 0;
    quint32 a = 0;
    bool operator==(const Buco &) const = default;
};

// The progressive numbers of one sequence.  A number one above the highest
// so far continues it; a number further on lists the ones in between as
// missing; a number not above the highest (sent again, or resent on request)
// counts as a repeat and leaves the sequence where it was.
struct Sequenza {
    bool iniziata = false;
    quint32 massimo = 0;
    qint64 mancanti = 0;       // missing numbers, all runs together
    qint64 ripetuti = 0;
    std::vector<Buco> buchi;   // the newest runs, at most kBuchiTenuti

    static constexpr std::size_t kBuchiTenuti = 1000;
    void Conta(quint32 progressivo);
};

// How progressive numbers are counted: the decoder numbers the passings it
// stores in one sequence, whatever record they are sent as (command 10
// resends a stored passing as record 20 or 30 alike); a sequence per record
// id is there for a decoder that numbers each kind apart.
enum class Numerazione { Unica, PerId };

// The one count of a passing stream, which the passings window and the
// acceptance run both keep: records, wrong checksums, and the gaps and
// repeats of the progressive numbers.  A record with a wrong checksum is
// counted as such; its number cannot be trusted to open a gap or make a
// repeat, so it only moves a sequence on when it is the next number.  A
// record without a number (record 23 carries none) and a progressive number
// 0 (a passing the decoder did not store) stay out of the sequences.  A passing
// that command 10 asked for again is counted as resent, not as a repeat:
// once a request for numbers da..da+quanti-1 went out, a number in that range
// and not above the highest seen is resent, until the last number asked for
// arrives or the stream moves past the highest (a new passing after some of
// the resent ones).  Both ways of numbering are kept; the caller picks one.
struct ContatoriPassaggi {
    qint64 record = 0;
    qint64 checksumErrati = 0;
    qint64 senzaProgressivo = 0;  // right checksum, no number or number 0
    qint64 rinviati = 0;          // resent on request (command 10)
    std::map<int, Sequenza> perId;  // by record id, for ids with a progressive number
    Sequenza comune;

    void Conta(const DatiPassaggio &p);
    // A request frame that went out to the decoder (CR LF included): a
    // command 10 opens a resend range, anything else is ignored.
    void Richiesta(const QByteArray &frame);
    // A decoded frame: a passing record is read and counted.  The record,
    // nullopt for any other frame.
    std::optional<DatiPassaggio> Ricevuto(const QByteArray &frame, qint64 arrivo);

    // Gaps and repeats as `numerazione` counts them, all sequences together.
    qint64 Mancanti(Numerazione numerazione) const;
    qint64 Ripetuti(Numerazione numerazione) const;

private:
    struct Rinvio {
        quint32 da = 0, a = 0;  // the numbers asked for that the stream had passed
        bool arrivato = false;   // some of them came back already
    };
    std::vector<Rinvio> rinvii_;  // the open ones, at most kRinviiAperti
    static constexpr std::size_t kRinviiAperti = 16;
};

// The missing runs as the window writes them: "7-8, 12", oldest first; at
// most `quanti` runs, the newest ones, behind "..." when some are left out.
QString TestoBuchi(const std::vector<Buco> &buchi, std::size_t quanti);

// Records per second over the last kSecondi seconds, right and wrong
// checksums apart.  Seconds are whole seconds since the epoch.
class StoricoAlSecondo {
public:
    static constexpr int kSecondi = 600;
    struct Secondo {
        quint32 giusti = 0;
        quint32 errati = 0;
    };

    void Aggiungi(qint64 arrivoMs, bool giusto);
    void Azzera();
    // The first record's time since the last Azzera, -1 before any.
    qint64 PrimoMs() const { return primoMs_; }
    // The kSecondi seconds up to `adessoMs`, the oldest first.
    std::array<Secondo, kSecondi> Ultimi(qint64 adessoMs) const;

private:
    std::array<Secondo, kSecondi> anello_{};
    std::array<qint64, kSecondi> quale_{};  // the second each slot holds
    qint64 primoMs_ = -1;
};

// One field of a CSV file as RFC 4180 writes it: in double quotes, inner
// quotes doubled, when it holds the separator, a quote, CR or LF.
QString CampoCsv(const QString &testo, QChar separatore = u',');
