#pragma once
// The emulated decoder: its state, the commands it understands, the replies
// it gives and the passing records it sends.  Pure functions over bytes and
// a millisecond time line handed in by the caller; no I/O here.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <random>

// Error codes of reply 255.
enum CodiceErrore : quint8 {
    ErroreChecksum = 1,
    ErroreComandoSconosciuto = 2,
    ErroreLunghezza = 3,
    ErroreParametroMancante = 4,
    ErroreFuoriRange = 5,
};

// One command the decoder understands: its number, a short name for the log
// and the data lengths (in bytes) of a complete request.  A request with no
// data to a command that needs some is a whole frame too: it is answered with
// ErroreParametroMancante.
struct VoceComando {
    quint8 numero;
    const char *nome;
    QList<int> lunghezzeDati;
};

// The entry of `numero`, nullptr for a command the decoder does not know.
const VoceComando *CercaComando(int numero);

// Frame lengths (CR LF included) that a frame of message id `id` may have:
// 9 plus each accepted data length, and 9 alone for the missing-parameter
// form; empty for an unknown id.  Ascending.
QList<int> LunghezzeFrame(int id);

// One passing as the decoder keeps it.
struct Passaggio {
    quint32 progressivo = 0;  // 0 when it was not stored
    QDateTime quando;         // decoder clock, whole seconds
    quint32 tempo = 0;        // "Time" field: ms of the second, or timer ms in relative mode
    quint32 transponder = 0;  // 0 for a manual passing
    quint16 ridondanze = 0;   // readings of the transponder in this passing
    quint8 batteria = 0;
    quint16 velocita = 0;
    quint8 distanza = 0;
    quint8 umidita = 0;
    quint8 segnoTemperatura = 0;  // 0 above zero, 1 below
    quint8 temperatura = 0;
    quint8 segnoTemperaturaInterna = 0;
    quint8 temperaturaInterna = 0;
    quint8 segnaleAntenna = 0;
};

// The record of a passing as a frame of id 20 or 30 (L = 32), 21 (L = 27) or
// 23 (L = 13), with checksum and CR LF.
QByteArray RecordPassaggio(int tipo, quint8 idDecoder, const Passaggio &p);

// Memory size reported by command 02 and the room one stored passing takes.
inline constexpr quint32 kMemoriaTotale = 1048576;
inline constexpr quint32 kBytePerPassaggio = 32;
inline constexpr int kPassaggiMassimi = kMemoriaTotale / kBytePerPassaggio;

// Where the passings' content comes from: the transponders on the course,
// the mix of record kinds and the random source of the values.
struct Generatore {
    std::mt19937 caso;
    QList<int> tipi;   // record kinds of the mix
    QList<int> pesi;   // their weights, same order
};

// The decoder's whole state.
struct Decoder {
    quint8 id = 1;

    // Clock: `orologioBase` (naive date and time, kept as UTC) was the
    // reading at `orologioRiferimentoMs` of the time line; it runs on with it.
    QDateTime orologioBase;
    qint64 orologioRiferimentoMs = 0;
    int scartoSettimana = 0;  // weekday set by command 03 minus the date's own
    qint64 timerRiferimentoMs = 0;

    QList<Passaggio> memoria;
    quint32 prossimoProgressivo = 1;

    bool invioAutomatico = true;
    bool cronometraggio = false;
    bool memorizza = true;
    quint8 ridondanze = 3;
    quint16 rilascio = 250;
    quint16 larghezzaAntenna = 600;
    struct Fotocellula {
        quint16 interruzione = 0;
        quint16 attesa = 100;
        quint8 contatto = 0;
    } fotocellule[2];
    quint16 modalita = 1;  // 0 relative timer, 1 absolute (ms of the second)
    int commitCache = 0;
    quint8 autostart = 0;
    quint8 switchSensibilita = 1;
    quint8 livelloSensibilita = 1;
    quint8 protocollo = 0;
    quint32 setupHardware = 0;
};

// Text of the firmware version that reply 129 carries: the console's
// version number.
inline constexpr const char *kVersioneFirmware = "EMU " TAVOLUX_VERSIONE;

// Decoder clock at `adessoMs`, and its weekday (0 = Sunday).
QDateTime Orologio(const Decoder &d, qint64 adessoMs);
int GiornoSettimana(const Decoder &d, qint64 adessoMs);
// Timer value in ms (since start-up or the last command 07), modulo 2^32.
quint32 Timer(const Decoder &d, qint64 adessoMs);

// A new passing at `adessoMs` with values drawn from `g`.  With `crlfDentro`
// its data hold the bytes 13 10 in a row (a transponder number, or distance
// 13 and humidity 10, chosen to make it so) when it is sent as `tipo`.
// Stores it when the storage flag is on and memory has room.
Passaggio NuovoPassaggio(Decoder &d, Generatore &g, qint64 adessoMs, int tipo, bool crlfDentro,
                         bool manuale = false);
// One line of the log about a passing sent as `tipo`.
QString DescriviPassaggio(int tipo, const Passaggio &p);
// A record kind drawn from the mix.
int TipoDalMix(Generatore &g);

// One frame for the line, with its meaning for the log.
struct FrameUscita {
    QByteArray byte;
    QString significato;
    bool passaggio = false;  // a passing record (not a reply)
};

// What a received frame led to.
struct EsitoRichiesta {
    bool perQuestoDecoder = false;  // false: ignored, no reply
    QString significato;            // for the log
    QList<FrameUscita> uscite;      // reply first, then any records
};

// Handles one whole received frame (start byte to LF).
EsitoRichiesta ElaboraRichiesta(Decoder &d, Generatore &g, const QByteArray &frame, qint64 adessoMs);

// Receive assembly.  `buffer` must begin with the start byte.  A frame ends
// at CR LF, but since data and checksum may hold those two bytes, the
// lengths that the command table allows for the frame's id are tried first;
// a frame whose end is still uncertain is waited for until `attesaScaduta`.
struct Taglio {
    int scarto = 0;     // bytes of noise ahead of the frame
    int lunghezza = 0;  // frame length, 0 while waiting for more bytes
};
Taglio TagliaFrame(const QByteArray &buffer, bool attesaScaduta);

// True when `frame` (CR LF included) has the checksum of its bytes.
bool ChecksumGiusto(const QByteArray &frame);

// Hex dump "00 01 0D 0A".
QString Esadecimale(const QByteArray &byte);
