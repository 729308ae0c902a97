#include "emulatore.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <cmath>

namespace {

bool Probabilita(const QCommandLineParser &parser, const QString &nome, double &valore, QString &errore)
{
    if (!parser.isSet(nome))
        return true;
    bool ok = false;
    valore = parser.value(nome).toDouble(&ok);
    if (!ok || !std::isfinite(valore) || valore < 0 || valore > 1) {
        errore = QStringLiteral("--%1 takes a probability from 0 to 1").arg(nome);
        return false;
    }
    return true;
}

bool Mix(const QString &testo, Opzioni &opzioni, QString &errore)
{
    opzioni.tipi.clear();
    opzioni.pesi.clear();
    int totale = 0;
    for (const QString &voce : testo.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parti = voce.split(QLatin1Char(':'));
        bool okTipo = false, okPeso = false;
        const int tipo = parti.value(0).trimmed().toInt(&okTipo);
        const int peso = parti.size() == 2 ? parti[1].trimmed().toInt(&okPeso) : 1;
        if (parti.size() == 1)
            okPeso = true;
        if (!okTipo || !okPeso || parti.size() > 2 || peso < 0 || !QList<int>{20, 21, 23, 30}.contains(tipo) ||
            opzioni.tipi.contains(tipo)) {
            errore = QStringLiteral("--mix: \"%1\" is not KIND:WEIGHT with KIND 20, 21, 23 or 30").arg(voce);
            return false;
        }
        opzioni.tipi.append(tipo);
        opzioni.pesi.append(peso);
        totale += peso;
    }
    if (totale <= 0) {
        errore = QStringLiteral("--mix needs at least one kind with a positive weight");
        return false;
    }
    return true;
}

}  // namespace

std::optional<Opzioni> LeggiOpzioni(const QStringList &argomenti, QString &errore)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a race-timing decoder at the other end of a serial line.\n"
                       "Prints the device path of its end of the line on the first line of standard output."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("device"), QStringLiteral("Serial device to use instead of a new pseudo-terminal."), QStringLiteral("PATH")},
        {QStringLiteral("baud"), QStringLiteral("Speed of --device (default 115200)."), QStringLiteral("N")},
        {QStringLiteral("link"), QStringLiteral("Symbolic link to the line, removed on exit."), QStringLiteral("PATH")},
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
    if (!parser.parse(argomenti)) {
        errore = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "decoder-emulator " << kVersioneFirmware << "\n";
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        errore = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    Opzioni opzioni;
    bool ok = true;
    opzioni.dispositivo = parser.value(QStringLiteral("device"));
    opzioni.collegamento = parser.value(QStringLiteral("link"));
    opzioni.log = parser.value(QStringLiteral("log"));
    opzioni.avviaCronometraggio = parser.isSet(QStringLiteral("start-timing"));
    opzioni.orologioVirtuale = parser.isSet(QStringLiteral("virtual-clock"));
    if (parser.isSet(QStringLiteral("baud"))) {
        opzioni.baud = parser.value(QStringLiteral("baud")).toInt(&ok);
        if (!ok || opzioni.baud <= 0) {
            errore = QStringLiteral("--baud takes a positive whole number");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("id"))) {
        opzioni.id = parser.value(QStringLiteral("id")).toInt(&ok);
        if (!ok || opzioni.id < 1 || opzioni.id > 250) {
            errore = QStringLiteral("--id takes a decoder id from 1 to 250");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("rate"))) {
        // Below one passing in 1000 s the interval in milliseconds would not
        // fit the timer.
        opzioni.frequenza = parser.value(QStringLiteral("rate")).toDouble(&ok);
        if (!ok || !std::isfinite(opzioni.frequenza)
            || (opzioni.frequenza != 0 && (opzioni.frequenza < 0.001 || opzioni.frequenza > 1000))) {
            errore = QStringLiteral("--rate takes 0 or a number of passings per second from 0.001 to 1000");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("pace-bytes-per-second"))) {
        opzioni.ritmoByte = parser.value(QStringLiteral("pace-bytes-per-second")).toInt(&ok);
        if (!ok || opzioni.ritmoByte < 1) {
            errore = QStringLiteral("--pace-bytes-per-second takes a positive whole number");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("seed"))) {
        opzioni.seme = parser.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) {
            errore = QStringLiteral("--seed takes a whole number from 0 to 4294967295");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("mix")) && !Mix(parser.value(QStringLiteral("mix")), opzioni, errore))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("clock"))) {
        const QDateTime letto = QDateTime::fromString(parser.value(QStringLiteral("clock")), Qt::ISODate);
        if (!letto.isValid()) {
            errore = QStringLiteral("--clock takes a date and time as YYYY-MM-DDTHH:MM:SS");
            return std::nullopt;
        }
        opzioni.orologio = QDateTime(letto.date(), letto.time(), Qt::UTC);
    }
    Guasti &g = opzioni.guasti;
    if (!Probabilita(parser, QStringLiteral("noise"), g.rumore, errore) ||
        !Probabilita(parser, QStringLiteral("split"), g.divisione, errore) ||
        !Probabilita(parser, QStringLiteral("crlf-inside"), g.crlfDentro, errore) ||
        !Probabilita(parser, QStringLiteral("bad-checksum"), g.checksumErrato, errore) ||
        !Probabilita(parser, QStringLiteral("burst"), g.raffica, errore) ||
        !Probabilita(parser, QStringLiteral("gaps"), g.buchi, errore))
        return std::nullopt;
    for (const QString &valore : parser.values(QStringLiteral("fault"))) {
        const std::optional<GuastoComando> guasto = LeggiGuasto(valore, errore);
        if (!guasto)
            return std::nullopt;
        opzioni.guastiComando.append(*guasto);
    }
    return opzioni;
}
