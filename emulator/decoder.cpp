/*
 * Emulates a timing decoder on its serial protocol. TagliaFrame cuts a request frame out of the
 * received bytes. ElaboraRichiesta checks the frame's recipient, checksum, length and parameter
 * ranges, then either answers with error reply 255 or hands the request to the queries, to the
 * commands that send passing records, or to the settings; each of these changes the Decoder and
 * appends output frames to the EsitoRichiesta. NuovoPassaggio builds passings from the
 * Generatore's random numbers and stores them in the decoder's memory, where commands 9 and 10
 * find them. Every frame has a zero byte, the command or reply number, the decoder id, the data,
 * then six closing bytes.
 */
#include "decoder.h"

#include "codec.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>

namespace {

// The command table: every command the decoder answers, with the data
// lengths of a complete request.
const std::array<VoceComando, 26> kComandi = {{
    {1, "Versione firmware", {0}},
    {2, "Memoria disponibile", {0}},
    {3, "Imposta data e ora", {7}},
    {4, "Beep", {6}},
    {5, "Consulta data e ora", {0}},
    {6, "Imposta id decoder", {1}},
    {7, "Reset timer", {0}},
    {8, "Reset memoria", {0}},
    {9, "Interroga transiti", {0}},
    {10, "Rimanda passaggio", {7}},
    {11, "Invio automatico", {0}},
    {12, "Sospende invio", {0}},
    {13, "Ridondanze", {1}},
    {14, "Rilascio transiti", {2}},
    {15, "Larghezza antenna", {2}},
    {16, "Start cronometraggio", {1}},
    {17, "Stop cronometraggio", {0}},
    {18, "Parametri fotocellula", {6}},
    {19, "Modalita lavoro", {2}},
    {50, "Commitment cache", {0}},
    {51, "Autostart", {1}},
    {52, "Transito manuale", {0}},
    {53, "Impostazione sensibilita", {1, 2}},
    {54, "Interroga sensibilita", {0}},
    {98, "Setup hardware", {4}},
    {99, "Protocollo", {1}},
}};

// The transponders on the course, each with its battery level.
struct Transponder {
    quint32 numero;
    quint8 batteria;
};
// Each generated passing picks one entry at random, and its battery byte is that level lowered by
// 0 to 2.
const std::array<Transponder, 20> kTransponder = {{
    {1034567, 98}, {1046213, 91}, {1102984, 87}, {1187320, 95}, {1203376, 72},
    {1299841, 64}, {2004519, 99}, {2017733, 83}, {2230098, 77}, {2311456, 90},
    {3056672, 58}, {3109187, 93}, {4471235, 81}, {5028841, 69}, {5563120, 96},
    {6120987, 88}, {6687403, 75}, {7345110, 84}, {8012566, 62}, {9875432, 97},
}};

// Bytes are read unsigned, so 0xFF reads as 255 rather than -1.
quint8 U8(char c) { return static_cast<quint8>(c); }

// Only the low byte is kept, so a value over 255 wraps, e.g. 300 gives 44; Aggiungi2 and Aggiungi4
// take their bytes from Campo2Byte and Campo4Byte.
void Aggiungi1(QByteArray &b, quint32 v) { b += static_cast<char>(v & 0xFF); }
void Aggiungi2(QByteArray &b, quint32 v) { b += *Campo2Byte(v); }
void Aggiungi4(QByteArray &b, quint32 v) { b += *Campo4Byte(v); }

// The three-byte head of every frame: the zero start byte, the command or reply number, and the
// decoder id.
QByteArray Testa(int id, quint8 idDecoder)
{
    QByteArray b(1, '\0');
    Aggiungi1(b, id);
    Aggiungi1(b, idDecoder);
    return b;
}

QByteArray Completa(QByteArray b)
{
    CompletaFrame(b);
    return b;
}

quint32 Numero(const QByteArray &b, int da, int larghezza)
{
    return static_cast<quint32>(ByteInNumero(b.mid(da, larghezza)));
}

// A status reply carries the request's number plus 128, e.g. 7 becomes 135, followed by one status
// byte.
QByteArray RispostaStato(int comando, quint8 idDecoder, quint8 stato)
{
    QByteArray b = Testa(comando + 128, idDecoder);
    Aggiungi1(b, stato);
    return Completa(b);
}

// Names the refused command, the error code and the parameter; the parameter is clamped to one
// byte, so a data length over 255 is sent as 255.
QByteArray RispostaErrore(quint8 idDecoder, int idOriginale, quint8 codice, int parametro)
{
    QByteArray b = Testa(255, idDecoder);
    Aggiungi1(b, idOriginale);
    Aggiungi1(b, codice);
    Aggiungi1(b, std::clamp(parametro, 0, 255));
    return Completa(b);
}

QString NomeComando(int id)
{
    const VoceComando *voce = CercaComando(id);
    if (!voce)
        return QStringLiteral("command %1").arg(id);
    // The number is padded to two digits before the name, e.g. "07 Reset timer".
    return QStringLiteral("%1 %2").arg(id, 2, 10, QLatin1Char('0')).arg(QLatin1String(voce->nome));
}

bool Tra(quint32 v, quint32 minimo, quint32 massimo) { return v >= minimo && v <= massimo; }

// Range check of a complete request: 0 when every value is accepted,
// otherwise the number (from 1) of the first parameter out of range.
int ParametroFuoriRange(int comando, const QByteArray &dati)
{
    const auto byte = [&](int i) { return static_cast<quint32>(U8(dati[i])); };
    switch (comando) {
    case 3: {
        if (byte(0) > 99) return 1;
        if (!Tra(byte(1), 1, 12)) return 2;
        // The day's upper bound depends on the month and on the year 2000 plus the first byte, so
        // day 29 of February passes only in leap years, e.g. byte 24 for 2024.
        if (!Tra(byte(2), 1, QDate(2000 + byte(0), byte(1), 1).daysInMonth()))
            return 3;
        if (byte(3) > 6) return 4;
        if (byte(4) > 23) return 5;
        if (byte(5) > 59) return 6;
        if (byte(6) > 59) return 7;
        return 0;
    }
    case 4: {
        const quint32 durata = Numero(dati, 2, 2);
        // Three two-byte numbers: frequency, duration and pause; a duration of 0 is accepted
        // outside the 10 to 1000 range.
        if (!Tra(Numero(dati, 0, 2), 1220, 5100)) return 1;
        if (durata != 0 && !Tra(durata, 10, 1000)) return 2;
        if (!Tra(Numero(dati, 4, 2), 10, 2000)) return 3;
        return 0;
    }
    case 6:
        return Tra(byte(0), 1, 250) ? 0 : 1;
    case 10:
        // Command 10 checks only its seventh byte, the record type (0 for 20, 1 for 30), which is
        // reported as parameter 3 after the start number and the count.
        return byte(6) <= 1 ? 0 : 3;
    case 13:
        return byte(0) <= 10 ? 0 : 1;
    case 14:
    case 15:
        return Numero(dati, 0, 2) <= 2000 ? 0 : 1;
    case 16:
    case 19:
        // All the data are read as one number, so commands 16 and 19 accept only the values 0 and
        // 1, whatever their data length.
        return Numero(dati, 0, dati.size()) <= 1 ? 0 : 1;
    case 18: {
        const quint32 interruzione = Numero(dati, 0, 2);
        if (interruzione != 0 && !Tra(interruzione, 10, 1000)) return 1;
        if (!Tra(Numero(dati, 2, 2), 100, 3000)) return 2;
        if (byte(4) > 1) return 3;
        // The sixth byte selects photocell 1 or 2; ImpostaFotocellula subtracts 1 from it to index
        // fotocellule.
        if (!Tra(byte(5), 1, 2)) return 4;
        return 0;
    }
    case 51:
        return byte(0) == 0 || byte(0) == 99 ? 0 : 1;
    case 53:
        if (byte(0) > 1) return 1;
        // The level byte is optional, because command 53 accepts 1 or 2 data bytes.
        if (dati.size() > 1 && !Tra(byte(1), 1, 5)) return 2;
        return 0;
    case 99:
        return byte(0) == 0 || byte(0) == 50 ? 0 : 1;
    default:
        return 0;
    }
}

// QDate numbers Monday 1 through Sunday 7; modulo 7 turns Sunday into 0.
int GiornoSettimanaDi(const QDate &data) { return data.dayOfWeek() % 7; }  // 0 = Sunday

QString DataOra(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

const VoceComando *CercaComando(int numero)
{
    for (const VoceComando &voce : kComandi)
        if (voce.numero == numero)
            return &voce;
    return nullptr;
}

// Gives 9 (the envelope alone) plus 9 more than each data length, sorted and without duplicates,
// e.g. {9, 16} for command 3 and {9, 10, 11} for command 53; empty for an unknown command. Since 9
// is always included, a request that lacks its data is still cut as a frame, and Rifiutata reports
// it as a missing parameter.
QList<int> LunghezzeFrame(int id)
{
    const VoceComando *voce = CercaComando(id);
    if (!voce)
        return {};
    QList<int> lunghezze{9};
    for (const int dati : voce->lunghezzeDati)
        if (!lunghezze.contains(9 + dati))
            lunghezze.append(9 + dati);
    std::sort(lunghezze.begin(), lunghezze.end());
    return lunghezze;
}

// Record 23 carries only the transponder. Record 21 carries date, time, the progressive number and
// eight sensor bytes. Records 20 and 30 carry date, time, the progressive number, transponder,
// time, redundancies, battery and speed.
QByteArray RecordPassaggio(int tipo, quint8 idDecoder, const Passaggio &p)
{
    QByteArray b = Testa(tipo, idDecoder);
    if (tipo == 23) {
        Aggiungi4(b, p.transponder);
        return Completa(b);
    }
    const QDate data = p.quando.date();
    const QTime ora = p.quando.time();
    // The year is written with two digits, e.g. 2026 becomes 26.
    Aggiungi1(b, data.year() % 100);
    Aggiungi1(b, data.month());
    Aggiungi1(b, data.day());
    Aggiungi1(b, ora.hour());
    Aggiungi1(b, ora.minute());
    Aggiungi1(b, ora.second());
    Aggiungi4(b, p.progressivo);
    if (tipo == 21) {
        Aggiungi1(b, p.distanza);
        Aggiungi1(b, p.umidita);
        Aggiungi1(b, p.segnoTemperatura);
        Aggiungi1(b, p.temperatura);
        Aggiungi1(b, p.batteria);
        Aggiungi1(b, p.segnoTemperaturaInterna);
        Aggiungi1(b, p.temperaturaInterna);
        Aggiungi1(b, p.segnaleAntenna);
        return Completa(b);
    }
    // 20 and 30 share the layout; 20 does not show the speed, but the bytes are there.
    Aggiungi4(b, p.transponder);
    Aggiungi4(b, p.tempo);
    Aggiungi2(b, p.ridondanze);
    Aggiungi1(b, p.batteria);
    Aggiungi2(b, p.velocita);
    return Completa(b);
}

// The emulated clock is orologioBase, set by command 3 at orologioRiferimentoMs, advanced by the
// milliseconds that have passed since then.
QDateTime Orologio(const Decoder &d, qint64 adessoMs)
{
    return d.orologioBase.addMSecs(adessoMs - d.orologioRiferimentoMs);
}

int GiornoSettimana(const Decoder &d, qint64 adessoMs)
{
    // scartoSettimana shifts the calendar weekday to the one command 3 set, e.g. a Wednesday (3)
    // with an offset of 2 reads as 5.
    return (GiornoSettimanaDi(Orologio(d, adessoMs).date()) + d.scartoSettimana) % 7;
}

quint32 Timer(const Decoder &d, qint64 adessoMs)
{
    // Milliseconds since the last timer reset (command 7), cut to 32 bits, so the value wraps
    // after about 49.7 days.
    return static_cast<quint32>(static_cast<quint64>(adessoMs - d.timerRiferimentoMs) & 0xFFFFFFFFu);
}

QString DescriviPassaggio(int tipo, const Passaggio &p)
{
    if (tipo == 23)
        return QStringLiteral("passing 23 txt=%1").arg(p.transponder);
    if (tipo == 21)
        return QStringLiteral("passing 21 prg=%1 %2 dist=%3 hum=%4 temp=%5%6")
            .arg(p.progressivo).arg(DataOra(p.quando)).arg(p.distanza).arg(p.umidita)
            .arg(p.segnoTemperatura ? "-" : "").arg(p.temperatura);
    return QStringLiteral("passing %1 prg=%2 txt=%3 %4 time=%5")
        .arg(tipo).arg(p.progressivo).arg(p.transponder).arg(DataOra(p.quando)).arg(p.tempo);
}

// Draws a type with a probability proportional to its weight, e.g. with weights 3 and 1 for types
// 20 and 21, draws 0 to 2 give 20 and a draw of 3 gives 21; when the weights have no positive
// total, the type is 20.
int TipoDalMix(Generatore &g)
{
    int totale = 0;
    for (const int peso : g.pesi)
        totale += peso;
    if (totale <= 0)
        return 20;
    int estratto = static_cast<int>(g.caso() % static_cast<quint32>(totale));
    for (int i = 0; i < g.tipi.size(); ++i) {
        if (estratto < g.pesi[i])
            return g.tipi[i];
        estratto -= g.pesi[i];
    }
    return g.tipi.last();
}

Passaggio NuovoPassaggio(Decoder &d, Generatore &g, qint64 adessoMs, int tipo, bool crlfDentro,
                         bool manuale)
{
    Passaggio p;
    const QDateTime adesso = Orologio(d, adessoMs);
    // Whole seconds go into the date and time fields. The time field holds the relative timer in
    // mode 0, and the milliseconds of the clock in any other mode.
    p.quando = adesso.addMSecs(-adesso.time().msec());
    p.tempo = d.modalita == 0 ? Timer(d, adessoMs) : static_cast<quint32>(adesso.time().msec());

    const Transponder &t = kTransponder[g.caso() % kTransponder.size()];
    p.transponder = manuale ? 0 : t.numero;
    // The battery drops by 0 to 2 from the table's level. Redundancies run from 2 to 40, or are 1
    // for a manual passing, which also has transponder 0. Speed runs from 150 to 600, and the
    // external temperature from -5 to 35, with its sign in a byte of its own.
    p.batteria = static_cast<quint8>(t.batteria - g.caso() % 3);
    p.ridondanze = static_cast<quint16>(manuale ? 1 : 2 + g.caso() % 39);
    p.velocita = static_cast<quint16>(150 + g.caso() % 451);
    p.distanza = static_cast<quint8>(g.caso() % 60);
    p.umidita = static_cast<quint8>(35 + g.caso() % 51);
    const int esterna = static_cast<int>(g.caso() % 41) - 5;
    p.segnoTemperatura = esterna < 0 ? 1 : 0;
    p.temperatura = static_cast<quint8>(std::abs(esterna));
    p.segnoTemperaturaInterna = 0;
    p.temperaturaInterna = static_cast<quint8>(20 + g.caso() % 26);
    p.segnaleAntenna = static_cast<quint8>(30 + g.caso() % 200);

    // Puts the bytes 13 and 10 (CR and LF) inside the record's data: in record 21 as distance and
    // humidity, in the other records in the transponder's two middle bytes.
    if (crlfDentro) {
        if (tipo == 21) {
            p.distanza = 13;
            p.umidita = 10;
        } else {
            // A transponder whose number holds 0D 0A in its middle bytes.
            p.transponder = (p.transponder & 0xFF0000FFu) | 0x000D0A00u;
        }
    }

    // Record 23 carries no progressive number, so it takes none and cannot
    // be asked for again.
    if (tipo != 23 && d.memorizza && d.memoria.size() < kPassaggiMassimi) {
        // Reached only while storing is on (command 16 with parameter 1) and memory holds fewer
        // than kPassaggiMassimi passings; otherwise the passing keeps its default progressive
        // number and is not stored.
        p.progressivo = d.prossimoProgressivo++;
        d.memoria.append(p);
    }
    return p;
}

bool ChecksumGiusto(const QByteArray &frame)
{
    const int L = frame.size();
    if (L < 6)
        return false;
    // The checksum is the sum of every byte before the last six, modulo 2^32, compared with the
    // four bytes that follow them; the sum is a double, so the modulo is taken with fmod.
    const double somma = std::fmod(SommaByte(frame.left(L - 6)), 4294967296.0);
    return somma == ByteInNumero(frame.mid(L - 6, 4));
}

QString Esadecimale(const QByteArray &byte)
{
    return QString::fromLatin1(byte.toHex(' ').toUpper());
}

namespace {

// Why a request for this decoder is refused: the code and parameter of
// reply 255, and the reason for the log.
struct Rifiuto {
    quint8 codice;
    int parametro;
    QString motivo;
};

std::optional<Rifiuto> Rifiutata(int id, const QByteArray &frame)
{
    // The checks run in this order: checksum, known command, data length, ranges; the first
    // failure sets the error code.
    if (!ChecksumGiusto(frame))
        return Rifiuto{ErroreChecksum, 0, QStringLiteral("wrong checksum")};
    const VoceComando *voce = CercaComando(id);
    if (!voce)
        return Rifiuto{ErroreComandoSconosciuto, 0, QStringLiteral("unknown command")};
    // The data are the bytes between the three-byte head and the six closing bytes.
    const QByteArray dati = frame.mid(3, frame.size() - 9);
    if (!voce->lunghezzeDati.contains(dati.size())) {
        if (dati.isEmpty())
            return Rifiuto{ErroreParametroMancante, 1, QStringLiteral("missing parameter")};
        // Missing data report parameter 1; data of a wrong length report their byte count as the
        // parameter.
        return Rifiuto{ErroreLunghezza, int(dati.size()), QStringLiteral("wrong length, %1 data bytes").arg(dati.size())};
    }
    if (const int fuori = ParametroFuoriRange(id, dati))
        return Rifiuto{ErroreFuoriRange, fuori, QStringLiteral("parameter %1 out of range").arg(fuori)};
    return std::nullopt;
}

// One accepted request being handled: what it asks and what it leads to.
struct Elaborazione {
    Decoder &d;
    Generatore &g;
    int id;
    QByteArray dati;
    qint64 adessoMs;
    // A reference to the caller's result, so stato and risposta append their frames straight to
    // it.
    EsitoRichiesta &esito;

    quint8 byte(int i) const { return U8(dati[i]); }
    // A status reply (the command number + 128) with its meaning for the log.
    void stato(quint8 valore, const QString &significato)
    {
        // With an empty meaning only the name remains, e.g. "07 Reset timer" with no colon.
        esito.significato = QStringLiteral("%1%2%3").arg(NomeComando(id), significato.isEmpty() ? "" : ": ", significato);
        esito.uscite.append({RispostaStato(id, d.id, valore), QStringLiteral("reply %1, status %2").arg(id + 128).arg(valore)});
    }
    // A reply of its own layout: `b` completed with checksum and CR LF.
    void risposta(const QByteArray &b, const QString &significato) { esito.uscite.append({Completa(b), significato}); }
    FrameUscita registro(int tipo, const Passaggio &p) const
    {
        return FrameUscita{RecordPassaggio(tipo, d.id, p), DescriviPassaggio(tipo, p), true};
    }
};

// The queries, answered with a reply of their own layout; false for any
// other command.
bool RispondiInterrogazione(Elaborazione &e)
{
    Decoder &d = e.d;
    const int id = e.id;
    switch (id) {
    case 1: {
        e.esito.significato = NomeComando(id);
        QByteArray b = Testa(129, d.id) + kVersioneFirmware;
        b += '\0';  // the console shows the data but their last byte
        e.risposta(b, QStringLiteral("reply 129, firmware \"%1\"").arg(QLatin1String(kVersioneFirmware)));
        return true;
    }
    case 2: {
        e.esito.significato = NomeComando(id);
        // Free memory is the total less kBytePerPassaggio for each stored passing.
        const quint32 libera = kMemoriaTotale - static_cast<quint32>(d.memoria.size()) * kBytePerPassaggio;
        QByteArray b = Testa(130, d.id);
        Aggiungi4(b, kMemoriaTotale);
        Aggiungi4(b, libera);
        e.risposta(b, QStringLiteral("reply 130, total %1 free %2").arg(kMemoriaTotale).arg(libera));
        return true;
    }
    case 5: {
        e.esito.significato = NomeComando(id);
        const QDateTime adesso = Orologio(d, e.adessoMs);
        QByteArray b = Testa(133, d.id);
        Aggiungi1(b, adesso.date().year() % 100);
        Aggiungi1(b, adesso.date().month());
        Aggiungi1(b, adesso.date().day());
        Aggiungi1(b, GiornoSettimana(d, e.adessoMs));
        Aggiungi1(b, adesso.time().hour());
        Aggiungi1(b, adesso.time().minute());
        Aggiungi1(b, adesso.time().second());
        Aggiungi4(b, Timer(d, e.adessoMs));
        e.risposta(b, QStringLiteral("reply 133, %1 timer %2").arg(DataOra(adesso)).arg(Timer(d, e.adessoMs)));
        return true;
    }
    case 6: {
        const quint8 vecchio = d.id;
        // The new id is set before the reply is built, so the reply's head already carries it, and
        // later requests are answered only under that id.
        d.id = e.byte(0);
        e.esito.significato = QStringLiteral("%1: id %2 -> %3").arg(NomeComando(id)).arg(vecchio).arg(d.id);
        e.risposta(Testa(134, d.id), QStringLiteral("reply 134, new id %1").arg(d.id));
        return true;
    }
    case 9: {
        e.esito.significato = NomeComando(id);
        // The first and last progressive numbers in memory, or 0 and 0 when memory is empty.
        const quint32 da = d.memoria.isEmpty() ? 0 : d.memoria.first().progressivo;
        const quint32 a = d.memoria.isEmpty() ? 0 : d.memoria.last().progressivo;
        QByteArray b = Testa(137, d.id);
        Aggiungi2(b, static_cast<quint32>(d.memoria.size()));
        Aggiungi4(b, da);
        Aggiungi4(b, a);
        e.risposta(b, QStringLiteral("reply 137, %1 stored, %2 to %3").arg(d.memoria.size()).arg(da).arg(a));
        return true;
    }
    case 54: {
        e.esito.significato = NomeComando(id);
        QByteArray b = Testa(182, d.id);
        Aggiungi1(b, d.switchSensibilita);
        Aggiungi1(b, d.livelloSensibilita);
        e.risposta(b, QStringLiteral("reply 182, switch %1 level %2").arg(d.switchSensibilita).arg(d.livelloSensibilita));
        return true;
    }
    default:
        return false;
    }
}

// The commands that send passing records after their status reply; false
// for any other command.
bool RispondiConPassaggi(Elaborazione &e)
{
    Decoder &d = e.d;
    switch (e.id) {
    case 10: {
        const quint32 da = Numero(e.dati, 0, 4);
        const quint32 quanti = Numero(e.dati, 4, 2);
        const int tipo = e.byte(6) == 0 ? 20 : 30;
        QList<FrameUscita> record;
        // Resends each stored passing whose progressive number lies in [da, da + quanti); the sum
        // is 64-bit, so a range ending past 2^32 does not wrap, e.g. asking for 10 from
        // 4294967290.
        for (const Passaggio &p : std::as_const(d.memoria))
            if (p.progressivo >= da && static_cast<quint64>(p.progressivo) < static_cast<quint64>(da) + quanti)
                record.append(e.registro(tipo, p));
        // Status 0 when nothing matched, 1 otherwise; the status reply comes before the records.
        e.stato(record.isEmpty() ? 0 : 1,
                QStringLiteral("resend %1 from %2 as %3, %4 found").arg(quanti).arg(da).arg(tipo).arg(record.size()));
        e.esito.uscite += record;
        return true;
    }
    case 52: {
        e.stato(1, {});
        // A manual passing is stored like any other, but its record is sent only while automatic
        // sending (command 11) is on.
        const Passaggio p = NuovoPassaggio(d, e.g, e.adessoMs, 20, false, true);
        if (d.invioAutomatico)
            e.esito.uscite.append(e.registro(20, p));
        return true;
    }
    default:
        return false;
    }
}

void ImpostaOrologio(Elaborazione &e)
{
    Decoder &d = e.d;
    const QDate data(2000 + e.byte(0), e.byte(1), e.byte(2));
    const QTime ora(e.byte(4), e.byte(5), e.byte(6));
    d.orologioBase = QDateTime(data, ora, Qt::UTC);
    d.orologioRiferimentoMs = e.adessoMs;
    // The offset between the weekday that was sent and the calendar's own, e.g. 1 for a Sunday
    // date (0) sent as weekday 1; adding 7 keeps the difference from going negative.
    d.scartoSettimana = (e.byte(3) - GiornoSettimanaDi(data) + 7) % 7;
    e.stato(1, QStringLiteral("clock set to %1 weekday %2").arg(DataOra(d.orologioBase)).arg(e.byte(3)));
}

void ImpostaFotocellula(Elaborazione &e)
{
    // Photocells 1 and 2 become indexes 0 and 1; the range check lets no other value through.
    Decoder::Fotocellula &f = e.d.fotocellule[e.byte(5) - 1];
    f.interruzione = static_cast<quint16>(Numero(e.dati, 0, 2));
    f.attesa = static_cast<quint16>(Numero(e.dati, 2, 2));
    f.contatto = e.byte(4);
    e.stato(1, QStringLiteral("photocell %1: %2 ms, %3 ms, contact %4")
                   .arg(e.byte(5)).arg(f.interruzione).arg(f.attesa).arg(f.contatto));
}

// The settings and actions, each answered with a status reply.
void ApplicaImpostazione(Elaborazione &e)
{
    Decoder &d = e.d;
    const int id = e.id;
    switch (id) {
    case 3:
        ImpostaOrologio(e);
        break;
    case 4:
        e.stato(1, QStringLiteral("beep %1 Hz, %2 ms, pause %3 ms")
                     .arg(Numero(e.dati, 0, 2)).arg(Numero(e.dati, 2, 2)).arg(Numero(e.dati, 4, 2)));
        break;
    case 7:
        d.timerRiferimentoMs = e.adessoMs;
        e.stato(1, {});
        break;
    case 8:
        d.memoria.clear();
        d.prossimoProgressivo = 1;
        e.stato(1, {});
        break;
    case 11:
    case 12:
        d.invioAutomatico = id == 11;
        e.stato(1, {});
        break;
    case 13:
        d.ridondanze = e.byte(0);
        e.stato(1, QString::number(d.ridondanze));
        break;
    case 14:
        d.rilascio = static_cast<quint16>(Numero(e.dati, 0, 2));
        e.stato(1, QStringLiteral("%1 ms").arg(d.rilascio));
        break;
    case 15:
        d.larghezzaAntenna = static_cast<quint16>(Numero(e.dati, 0, 2));
        e.stato(1, QString::number(d.larghezzaAntenna));
        break;
    case 16:
        d.cronometraggio = true;
        // Command 16 always starts timing; only parameter 1 also makes NuovoPassaggio store
        // passings in memory.
        d.memorizza = e.byte(0) == 1;
        e.stato(1, d.memorizza ? QStringLiteral("storing") : QStringLiteral("not storing"));
        break;
    case 17:
        d.cronometraggio = false;
        e.stato(1, {});
        break;
    case 18:
        ImpostaFotocellula(e);
        break;
    case 19:
        d.modalita = static_cast<quint16>(Numero(e.dati, 0, 2));
        e.stato(1, d.modalita == 0 ? QStringLiteral("relative") : QStringLiteral("absolute"));
        break;
    case 50:
        ++d.commitCache;
        e.stato(1, {});
        break;
    case 51:
        d.autostart = e.byte(0);
        e.stato(1, QString::number(d.autostart));
        break;
    case 53:
        d.switchSensibilita = e.byte(0);
        if (e.dati.size() > 1)
            d.livelloSensibilita = e.byte(1);
        e.stato(1, QStringLiteral("switch %1 level %2").arg(d.switchSensibilita).arg(d.livelloSensibilita));
        break;
    case 98:
        d.setupHardware = Numero(e.dati, 0, 4);
        e.stato(1, QString::number(d.setupHardware));
        break;
    case 99:
        d.protocollo = e.byte(0);
        e.stato(1, QString::number(d.protocollo));
        break;
    }
}

}  // namespace

EsitoRichiesta ElaboraRichiesta(Decoder &d, Generatore &g, const QByteArray &frame, qint64 adessoMs)
{
    EsitoRichiesta esito;
    const int L = frame.size();
    // Shorter than the envelope: no reply is made, and perQuestoDecoder is not set.
    if (L < 9) {
        esito.significato = QStringLiteral("too short, ignored");
        return esito;
    }
    const int id = U8(frame[1]);
    const int destinatario = U8(frame[2]);
    // The recipient id is checked before the checksum, so a request for another decoder gets no
    // reply even when it is malformed.
    if (destinatario != d.id) {
        esito.significato = QStringLiteral("%1 for decoder %2, ignored").arg(NomeComando(id)).arg(destinatario);
        return esito;
    }
    esito.perQuestoDecoder = true;
    if (const auto rifiuto = Rifiutata(id, frame)) {
        esito.significato = QStringLiteral("%1: %2").arg(NomeComando(id), rifiuto->motivo);
        esito.uscite.append({RispostaErrore(d.id, id, rifiuto->codice, rifiuto->parametro),
                             QStringLiteral("error %1 to %2, parameter %3")
                                 .arg(rifiuto->codice).arg(id).arg(rifiuto->parametro)});
        return esito;
    }

    // The handlers are tried in turn, first the queries, then the commands that send records, then
    // the settings; the first one that recognises the command handles it.
    Elaborazione e{d, g, id, frame.mid(3, L - 9), adessoMs, esito};
    if (!RispondiInterrogazione(e) && !RispondiConPassaggi(e))
        ApplicaImpostazione(e);
    return esito;
}

// Finds the first frame in buffer and returns its start and length, or an empty Taglio while more
// bytes are needed. While attesaScaduta is false, no cut is made at a CR LF as long as a table
// length longer than the buffer could still arrive.
Taglio TagliaFrame(const QByteArray &buffer, bool attesaScaduta)
{
    const int n = buffer.size();
    if (n < 2)
        return {};
    // fineA(L) is true when the first L bytes end in CR LF. frameBuono is true when a slice has a
    // table length for its own command and a good checksum.
    const auto fineA = [&](int L) { return L >= 2 && L <= n && buffer[L - 2] == '\r' && buffer[L - 1] == '\n'; };
    const auto frameBuono = [&](int da, int L) {
        const QByteArray f = buffer.mid(da, L);
        return f.size() >= 9 && LunghezzeFrame(U8(f[1])).contains(L) && ChecksumGiusto(f);
    };

    // The command number is the second byte. A prefix that ends in CR LF at one of that command's
    // lengths and has a good checksum is taken at once, e.g. the first 10 bytes for command 53.
    const QList<int> lunghezze = LunghezzeFrame(U8(buffer[1]));
    for (const int L : lunghezze)
        if (fineA(L) && ChecksumGiusto(buffer.left(L)))
            return {0, L};

    // With no CR LF anywhere, no frame can have ended yet.
    const int cr = buffer.indexOf("\r\n");
    if (cr < 0)
        return {};
    // A table length longer than the buffer means the frame may still be arriving, and the CR LF
    // found may lie inside its data.
    const bool inAttesa = std::any_of(lunghezze.begin(), lunghezze.end(), [&](int L) { return L > n; });
    if (inAttesa && !attesaScaduta)
        return {};

    // The end: a length of the table (a frame with a wrong checksum), else
    // the first CR LF that leaves a whole envelope, else the first CR LF.
    int fine = 0;
    for (const int L : lunghezze)
        if (fineA(L)) {
            fine = L;
            break;
        }
    // Walks each CR LF from the first one and takes the first that ends at 9 bytes or more, so a
    // CR LF inside the head or the checksum does not cut the frame short.
    for (int p = cr; fine == 0 && p >= 0; p = buffer.indexOf("\r\n", p + 1))
        if (p + 2 >= 9)
            fine = p + 2;
    // With no such CR LF, the first one is used even though the frame is shorter than the
    // envelope; ElaboraRichiesta then ignores it as too short.
    if (fine == 0)
        fine = cr + 2;

    // A start byte in noise: the frame may begin at a later 0x00.
    if (!frameBuono(0, fine))
        for (int da = 1; da + 9 <= fine; ++da)
            if (buffer[da] == '\0' && frameBuono(da, fine - da))
                return {da, fine - da};
    // When no later zero byte starts a good frame, the cut starts at the beginning, so the leading
    // noise leaves the buffer along with the bad frame.
    return {0, fine};
}
