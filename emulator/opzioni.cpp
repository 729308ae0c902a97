/*
 * Turns the command line into one Opzioni value or one error message. LeggiOpzioni declares the
 * options, parses them and answers help and version, then runs the readers in a fixed order: line
 * and log, numbers, mix, clock, faults. Each reader writes into the same Opzioni and stops at its
 * first bad value with the message in errore, so only the first mistake is reported. An option
 * left unset keeps the default Opzioni already holds.
 */
#include "ascolto.h"
#include "emulatore.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <cmath>
#include <utility>

namespace {

bool Probabilita(const QCommandLineParser &parser, const QString &nome, double &valore, QString &errore)
{
    // An unset option leaves the default in valore untouched.
    if (!parser.isSet(nome))
        return true;
    bool ok = false;
    valore = parser.value(nome).toDouble(&ok);
    // isfinite rejects an infinite or NaN result; 0 and 1 themselves are allowed.
    if (!ok || !std::isfinite(valore) || valore < 0 || valore > 1) {
        errore = QStringLiteral("--%1 takes a probability from 0 to 1").arg(nome);
        return false;
    }
    return true;
}

bool Mix(const QString &testo, Opzioni &opzioni, QString &errore)
{
    // A given --mix replaces the default lists as a whole rather than adding to them.
    opzioni.tipi.clear();
    opzioni.pesi.clear();
    int totale = 0;
    // Empty entries between commas are skipped, so "20:4,,30" reads as two entries.
    for (const QString &voce : testo.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parti = voce.split(QLatin1Char(':'));
        bool okTipo = false, okPeso = false;
        const int tipo = parti.value(0).trimmed().toInt(&okTipo);
        // A bare KIND has weight 1: "20:3,30" gives kinds 20 and 30 with weights 3 and 1, total 4.
        const int peso = parti.size() == 2 ? parti[1].trimmed().toInt(&okPeso) : 1;
        if (parti.size() == 1)
            okPeso = true;
        // Each entry needs a known kind, at most one colon, a weight of zero or more and a kind
        // not listed before; "20:1,20:2" fails on its second entry.
        if (!okTipo || !okPeso || parti.size() > 2 || peso < 0 || !QList<int>{20, 21, 23, 30}.contains(tipo) ||
            opzioni.tipi.contains(tipo)) {
            errore = QStringLiteral("--mix: \"%1\" is not KIND:WEIGHT with KIND 20, 21, 23 or 30").arg(voce);
            return false;
        }
        opzioni.tipi.append(tipo);
        opzioni.pesi.append(peso);
        totale += peso;
    }
    // A zero weight is allowed for one kind, but "20:0" or "," alone leaves the total at 0 and is
    // refused.
    if (totale <= 0) {
        errore = QStringLiteral("--mix needs at least one kind with a positive weight");
        return false;
    }
    return true;
}

// The options, in the order the help lists them.
void DichiaraOpzioni(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Plays a race-timing decoder at the other end of a serial line.\n"
                       "Prints the device path of its end of the line on the first line of standard output."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("device"), QStringLiteral("Serial device to use instead of a new pseudo-terminal."), QStringLiteral("PATH")},
        {QStringLiteral("baud"), QStringLiteral("Speed of --device (default 115200)."), QStringLiteral("N")},
        {QStringLiteral("link"), QStringLiteral("Symbolic link to the line, removed on exit."), QStringLiteral("PATH")},
        {QStringLiteral("listen"), QStringLiteral("Serve the line on a TCP port as a raw stream, one connection at a time (default host 127.0.0.1; port 0: a free one). The first line of output is then tcp://HOST:PORT."), QStringLiteral("HOST:PORT")},
        {QStringLiteral("id"), QStringLiteral("Decoder id, 1 to 250 (default 1)."), QStringLiteral("N")},
        {QStringLiteral("rate"), QStringLiteral("Passings per second while timing runs (default 1; 0 for none)."), QStringLiteral("PASSINGS_PER_SECOND")},
        {QStringLiteral("mix"), QStringLiteral("Record kinds and weights (default 20:4,21:1,23:1,30:2)."), QStringLiteral("KIND:WEIGHT,...")},
        {QStringLiteral("start-timing"), QStringLiteral("Start timing, with storage, at start-up.")},
        {QStringLiteral("seed"), QStringLiteral("Seed of passing values and fault decisions (default 1)."), QStringLiteral("N")},
        {QStringLiteral("noise"), QStringLiteral("Probability of noise bytes ahead of a frame."), QStringLiteral("P")},
        {QStringLiteral("split"), QStringLiteral("Probability of a frame written in pieces with pauses."), QStringLiteral("P")},
        {QStringLiteral("crlf-inside"), QStringLiteral("Probability of a passing whose data hold 13 10."), QStringLiteral("P")},
        {QStringLiteral("bad-checksum"), QStringLiteral("Probability of a frame with a wrong checksum."), QStringLiteral("P")},
        {QStringLiteral("burst"), QStringLiteral("Probability of many passings written at once."), QStringLiteral("P")},
        {QStringLiteral("gaps"), QStringLiteral("Probability of a stored passing that skips 1 to 3 progressive numbers or repeats the last one."), QStringLiteral("P")},
        {QStringLiteral("log"), QStringLiteral("Log file (default: standard error)."), QStringLiteral("FILE")},
        {QStringLiteral("clock"), QStringLiteral("Starting decoder clock (default: local time now)."), QStringLiteral("YYYY-MM-DDTHH:MM:SS")},
        {QStringLiteral("pace-bytes-per-second"), QStringLiteral("Write at most this many bytes per second, as a line at ten times that baud rate would (default: as fast as the line takes them)."), QStringLiteral("N")},
        {QStringLiteral("virtual-clock"), QStringLiteral("Clock and timer stand still but for 1/RATE s at each passing interval while timing runs.")},
        {QStringLiteral("fault"), QStringLiteral("Fault of the replies to one command (checksum, missing, wrong-id, slow, slow=MS, error, other-id) or of the passings (gaps, checksum); repeatable."), QStringLiteral("COMMAND:KIND")},
    });
}

// Parses the command line and answers --help and --version.  False when
// there is nothing more to do: `errore` then holds the mistake, or stays
// empty when the text asked for is already printed.
bool Analizza(QCommandLineParser &parser, const QStringList &argomenti, QString &errore)
{
    // parse rather than process, so a mistake comes back as text here instead of ending the
    // program.
    if (!parser.parse(argomenti)) {
        errore = parser.errorText();
        return false;
    }
    // Help and version return false with errore left empty, which main takes as exit with status
    // 0.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "decoder-emulator " << kVersioneFirmware << "\n";
        return false;
    }
    // No positional arguments are taken; the first one found is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        errore = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }
    return true;
}

// Where the line is, where it is served, where the log goes, and the two
// switches.
bool LeggiLineaELog(const QCommandLineParser &parser, Opzioni &opzioni, QString &errore)
{
    opzioni.dispositivo = parser.value(QStringLiteral("device"));
    opzioni.collegamento = parser.value(QStringLiteral("link"));
    opzioni.ascolto = parser.value(QStringLiteral("listen"));
    // --listen is checked against --device here, and its HOST:PORT is parsed only to validate it;
    // main parses it again when it serves the port.
    if (!opzioni.ascolto.isEmpty() && !opzioni.dispositivo.isEmpty()) {
        errore = QStringLiteral("--listen serves the emulator's own pseudo-terminal: it does not go with --device");
        return false;
    }
    QHostAddress indirizzo;
    quint16 porta = 0;
    if (!opzioni.ascolto.isEmpty() && !LeggiAscolto(opzioni.ascolto, indirizzo, porta, errore))
        return false;
    opzioni.log = parser.value(QStringLiteral("log"));
    // Switches take no value: present means true.
    opzioni.avviaCronometraggio = parser.isSet(QStringLiteral("start-timing"));
    opzioni.orologioVirtuale = parser.isSet(QStringLiteral("virtual-clock"));
    return true;
}

// A numeric option: how its text goes into the options, false when it is
// out of its range, and the message then.
struct OpzioneNumerica {
    const char *nome;
    // A captureless lambda converts to this plain function pointer, which lets the table below
    // hold them.
    bool (*leggi)(const QString &testo, Opzioni &opzioni);
    const char *errore;
};

// Checked in table order and only when set; each reader stores the parsed value even when it
// returns false, but LeggiOpzioni then discards the whole Opzioni.
const OpzioneNumerica kOpzioniNumeriche[] = {
    {"baud",
     [](const QString &testo, Opzioni &o) {
         bool ok = false;
         o.baud = testo.toInt(&ok);
         return ok && o.baud > 0;
     },
     "--baud takes a positive whole number"},
    {"id",
     [](const QString &testo, Opzioni &o) {
         bool ok = false;
         o.id = testo.toInt(&ok);
         return ok && o.id >= 1 && o.id <= 250;
     },
     "--id takes a decoder id from 1 to 250"},
    // Below one passing in 1000 s the interval in milliseconds would not
    // fit the timer.
    {"rate",
     [](const QString &testo, Opzioni &o) {
         bool ok = false;
         // 0 turns passings off; any other value must lie in 0.001 to 1000, so 1000/rate stays
         // between 1 and 1,000,000 ms.
         o.frequenza = testo.toDouble(&ok);
         return ok && std::isfinite(o.frequenza)
                && (o.frequenza == 0 || (o.frequenza >= 0.001 && o.frequenza <= 1000));
     },
     "--rate takes 0 or a number of passings per second from 0.001 to 1000"},
    {"pace-bytes-per-second",
     [](const QString &testo, Opzioni &o) {
         bool ok = false;
         o.ritmoByte = testo.toInt(&ok);
         return ok && o.ritmoByte >= 1;
     },
     "--pace-bytes-per-second takes a positive whole number"},
    {"seed",
     [](const QString &testo, Opzioni &o) {
         bool ok = false;
         // toUInt fails on a negative number or one beyond 32 bits, so every accepted text fits
         // seme.
         o.seme = testo.toUInt(&ok);
         return ok;
     },
     "--seed takes a whole number from 0 to 4294967295"},
};

bool LeggiNumeri(const QCommandLineParser &parser, Opzioni &opzioni, QString &errore)
{
    for (const OpzioneNumerica &opzione : kOpzioniNumeriche) {
        const QString nome = QLatin1String(opzione.nome);
        // The first option in the table that is set and invalid decides the message.
        if (parser.isSet(nome) && !opzione.leggi(parser.value(nome), opzioni)) {
            errore = QLatin1String(opzione.errore);
            return false;
        }
    }
    return true;
}

bool LeggiOrologio(const QCommandLineParser &parser, Opzioni &opzioni, QString &errore)
{
    if (!parser.isSet(QStringLiteral("clock")))
        return true;
    const QDateTime letto = QDateTime::fromString(parser.value(QStringLiteral("clock")), Qt::ISODate);
    if (!letto.isValid()) {
        errore = QStringLiteral("--clock takes a date and time as YYYY-MM-DDTHH:MM:SS");
        return false;
    }
    // The date and time fields are kept as read and tagged UTC, so the clock starts at the written
    // figures with no time-zone shift.
    opzioni.orologio = QDateTime(letto.date(), letto.time(), Qt::UTC);
    return true;
}

// The probability options and the fault each one sets.
const std::pair<const char *, double Guasti::*> kProbabilitaGuasti[] = {
    {"noise", &Guasti::rumore},
    {"split", &Guasti::divisione},
    {"crlf-inside", &Guasti::crlfDentro},
    {"bad-checksum", &Guasti::checksumErrato},
    {"burst", &Guasti::raffica},
    {"gaps", &Guasti::buchi},
};

bool LeggiGuasti(const QCommandLineParser &parser, Opzioni &opzioni, QString &errore)
{
    // opzioni.guasti.*campo is the Guasti field that this option's probability fills.
    for (const auto &[nome, campo] : kProbabilitaGuasti) {
        if (!Probabilita(parser, QLatin1String(nome), opzioni.guasti.*campo, errore))
            return false;
    }
    // values returns every --fault in command-line order and GuastoPer takes the first match, so
    // with "2:missing" then "2:slow" the reply to 2 is dropped.
    for (const QString &valore : parser.values(QStringLiteral("fault"))) {
        const std::optional<GuastoComando> guasto = LeggiGuasto(valore, errore);
        if (!guasto)
            return false;
        opzioni.guastiComando.append(*guasto);
    }
    return true;
}

}  // namespace

std::optional<Opzioni> LeggiOpzioni(const QStringList &argomenti, QString &errore)
{
    QCommandLineParser parser;
    DichiaraOpzioni(parser);
    if (!Analizza(parser, argomenti, errore))
        return std::nullopt;

    Opzioni opzioni;
    // LeggiLineaELog runs first, so a --listen clash is reported ahead of any numeric mistake.
    if (!LeggiLineaELog(parser, opzioni, errore) || !LeggiNumeri(parser, opzioni, errore))
        return std::nullopt;
    // --mix is read only when given, so the default kinds and weights survive otherwise.
    if (parser.isSet(QStringLiteral("mix")) && !Mix(parser.value(QStringLiteral("mix")), opzioni, errore))
        return std::nullopt;
    if (!LeggiOrologio(parser, opzioni, errore) || !LeggiGuasti(parser, opzioni, errore))
        return std::nullopt;
    return opzioni;
}
