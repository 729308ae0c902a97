#pragma once
// The decoder's commands as the console knows them, in one table: each
// command's number, the caption of its tab, the parameters the operator is
// asked for (prompt, proposed entry, field width, how the answer is read),
// the fields the dump of a sent request shows, and the id of its reply.
// The catalogue (Comando_Click), the command tabs, the send routine's dump
// and the acceptance run all read it.  The decoder emulator keeps its own
// table on purpose: it checks the console against an independent copy.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

// How the operator's answer to a parameter's prompt is read.
enum class LetturaRisposta {
    // A number into a field of `larghezza` bytes (1, 2 or 4): an empty answer
    // cancels, one that is not a number or that the field cannot hold is
    // refused with a warning and the prompt comes back with the typed text.
    Campo,
    // A whole number from `minimo` to `massimo`, sent as its byte: an empty
    // answer cancels; one that is not a number is refused with `avviso`; any
    // other number cancels too, unless `ripetiSeFuori` (the prompt comes back).
    Scelta,
    // Exactly "1" or "0", asked again until it is one.
    ZeroOUno,
    // The decoder's new id: its leading number, asked again until it is
    // above 0 and not above `massimo`; a negative one is refused with `avviso`.
    NuovoId,
    // The leading number of the answer, for the console's own use (the DTR
    // pulse train): nothing is sent.
    NumeroIniziale,
};

// One parameter of a command: a field of its request, or a value the
// console uses itself.
struct Parametro {
    // Its prompt and proposed entry; empty for a field the console fills
    // (the clock, the hardware setup fields).
    QString domanda;
    QString predefinito;
    int larghezza = 0;  // bytes in the request; 0 when it is not sent
    LetturaRisposta lettura = LetturaRisposta::Campo;
    int minimo = 0;
    int massimo = 0;
    bool ripetiSeFuori = false;
    QString avviso;
    // Its label in the dump of a sent request ("Frequenza=("); empty when
    // the dump does not show it.
    QString etichetta;
};

// Where the data of a request come from.
enum class OrigineDati {
    Nessuna,        // the header alone
    Parametri,      // the operator's answers, in order
    Orologio,       // the computer's clock (DatiOrologio)
    SetupHardware,  // the five fields of the "98 Setup hardware" tab
    ImpulsiDtr,     // no request: a train of DTR pulses
};

struct DefinizioneComando {
    int numero = 0;
    QString didascalia;  // the caption of its tab
    OrigineDati origine = OrigineDati::Nessuna;
    std::vector<Parametro> parametri;
    // An empty answer (Cancel) leaves out every parameter, those answered
    // before it too (true), or only its own, the next prompt still coming
    // (false).
    bool annullaTutto = true;

    // The id of its reply (the number + 128); 0 for the DTR pulse train,
    // which has none.
    int IdRisposta() const;
    // Data bytes of a complete request.
    int LunghezzaDati() const;
    // The value of parameter `k`'s field in a request frame of this command
    // (NumeroInFrame at the field's place).
    double LeggiParametro(const QByteArray &frame, std::size_t k) const;
};

// Every command, in the order of its tab.
const std::vector<DefinizioneComando> &Comandi();
// The command numbered `numero`, nullptr when there is none.
const DefinizioneComando *ComandoDi(int numero);
// The caption of command `numero`'s tab ("04 Beep", "DTR"); empty when there
// is no such command.
QString Didascalia(int numero);

// The data of command `numero` with these values, each into its parameter's
// field (the value modulo 256^larghezza); nullopt when the command has not
// that many sent parameters or a value has no field.
std::optional<QByteArray> DatiParametri(int numero, std::initializer_list<quint64> valori);

// Command 03: the seven one-byte fields of the date and time `quando`
// (year of the century, month, day, weekday with Sunday 0, hours, minutes,
// seconds).
QByteArray DatiOrologio(const QDateTime &quando);
