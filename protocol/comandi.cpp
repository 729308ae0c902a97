/*
 * Holds the command table: for each command its number, caption, where its data comes from and the
 * parameters that make up that data. CostruisciComandi builds the table once and Comandi shares
 * it. The sending side asks each parameter as its Parametro says, and the reading and encoding
 * helpers walk the same list, so a parameter's width fixes both its place in a reply frame and its
 * share of the data length. ComandoDi is the lookup by number that the other functions go through.
 */
#include "comandi.h"

#include "codec.h"

#include <algorithm>

namespace {

// The prompts, named by what they ask.
const QString kChiediFrequenza = QStringLiteral("Inserire la frequenza (1220 a 5100 hertz)");
// The ranges a prompt names are text for the operator only: a Campo answer is checked just against
// what its field can hold, so 5000 passes as a beep duration.
const QString kChiediDurataBeep =
    QStringLiteral("Inserire la durata del beep (10ms a 1000ms - 0 beep disabilitato)");
const QString kChiediPausaBeep = QStringLiteral("Inserire la pausa tra un invio e l'altro (10ms a 2000ms)");
const QString kChiediNuovoId =
    QStringLiteral("Inserire il nuovo numero del decoder con cui si vuole operare.  (0 a 250)");
const QString kChiediProgressivo = QStringLiteral("Inserire il progressivo da rimandare.");
const QString kChiediTransitiDaRimandare = QStringLiteral("Inserire il numero dei transiti da rimandare. ");
const QString kChiediTipoRecord = QStringLiteral("Tipo messaggio da generare. 0 = msg 20  1 = msg 30");
const QString kChiediRidondanze = QStringLiteral("Inserire il numero delle rindondanze. 0 to 10");
const QString kChiediTempoRilascio =
    QStringLiteral("Inserire il tempo minimo per rilascio transito. 0 to 2000");
const QString kChiediLarghezzaAntenna = QStringLiteral("Inserire la larghezza della antenna. 0 to 2000");
const QString kChiediMemorizzazione =
    QStringLiteral("Inserire flag se memorizzare i dati in memoria. 1=si 0=no");
const QString kChiediInterruzioneFotocellula =
    QStringLiteral("Tempo minimo interruzione fotocellula (10~1000 0=disattiva fotocellula).");
const QString kChiediAttesaFotocellula =
    QStringLiteral("Tempo di attesa prima di ritornare a leggere lo stato (100~3000)");
const QString kChiediTipoContatto =
    QStringLiteral("Tipo contatto. 0=normalmente aperto   1=normalmente chiuso");
const QString kChiediIdFotocellula = QStringLiteral(
    "Identificativo fotocellula da impostare.  1=fotocellula 1   2=fotocellula 2");
const QString kChiediModalitaLavoro = QString::fromUtf16(
    u"Modalità lavoro  0=relativa(vecchio modo)  1=assoluta (millisecondi 0-999)");
const QString kChiediNumeroImpulsi = QStringLiteral("N. di trasmissioni da generare");
const QString kChiediPausaImpulsi = QStringLiteral("Inserire la durata della pausa in millisecondi");
const QString kChiediIncrementoPausa = QStringLiteral("Inserire in millisecondi l'incremento del tempo");
const QString kChiediAutostart = QStringLiteral("Inserire tipo di Autostart da impostare. \r\n"
                                                "0=non memorizzare transiti all'accensione. \r\n"
                                                "99=memorizza automaticamente i transiti all'accensione.");
const QString kChiediSwitchSensibilita = QString::fromUtf16(
    u"Inserire impostazione switch sensibilità. 0=minima (aperto)  1=massima (chiuso)");
const QString kChiediLivelloSensibilita = QString::fromUtf16(
    u"Inserire il livello di sensibilità. 1=sensibilità minima 5=sensibilità massima");
const QString kChiediProtocollo = QStringLiteral(
    "Inserire tipo di protocollo da utilizzare. 0=dravo 50=vecchio protocollo dravo per dll");

QString U(const char16_t *testo) { return QString::fromUtf16(testo); }

// A parameter whose answer goes into a field of `larghezza` bytes.
Parametro Campo(const QString &domanda, const char *predefinito, int larghezza, const char16_t *etichetta = u"")
{
    // minimo, massimo, ripetiSeFuori and avviso stay empty because ChiediCampo reads none of them;
    // the width alone decides which answers it accepts.
    return {domanda, QString::fromLatin1(predefinito), larghezza, LetturaRisposta::Campo, 0, 0, false, {}, U(etichetta)};
}

// A one-byte parameter whose answer is a whole number from `minimo` to `massimo`.
Parametro Scelta(const QString &domanda, const char *predefinito, int minimo, int massimo, bool ripetiSeFuori,
                 const char16_t *avviso, const char16_t *etichetta = u"")
{
    // Width 1 because ChiediScelta answers with a single byte, the matched number itself.
    return {domanda,   QString::fromLatin1(predefinito), 1, LetturaRisposta::Scelta, minimo, massimo,
            ripetiSeFuori, U(avviso), U(etichetta)};
}

// A field the console fills itself.
Parametro Riempito(int larghezza, const char16_t *etichetta = u"")
{
    // No prompt: these appear only under the Orologio and SetupHardware origins, whose data
    // Comando_Click builds without asking. Their widths still give LunghezzaDati and
    // LeggiParametro the layout: seven bytes for command 3 and four for 98.
    return {{}, {}, larghezza, LetturaRisposta::Campo, 0, 0, false, {}, U(etichetta)};
}

// A value read for the console's own use, not sent.
Parametro Numero(const QString &domanda, const char *predefinito)
{
    // Width 0 keeps the value out of the frame: LunghezzaDati adds nothing, DatiParametri skips it
    // and ChiediParametro gives an empty field. Only ImpulsiDtr reads these answers, by index.
    return {domanda, QString::fromLatin1(predefinito), 0, LetturaRisposta::NumeroIniziale, 0, 0, false, {}, {}};
}

std::vector<DefinizioneComando> CostruisciComandi()
{
    using enum OrigineDati;
    const auto semplice = [](int numero, const char16_t *didascalia) {
        // No parameters and annullaTutto true; the request is just header, checksum and CR LF,
        // nine bytes once the decoder id is known.
        return DefinizioneComando{numero, U(didascalia), Nessuna, {}, true};
    };
    // ripetiSeFuori is false: a number other than 0 or 1 ends the prompt with nullopt, the same as
    // a cancel.
    const Parametro tipoRecord = Scelta(kChiediTipoRecord, "0", 0, 1, false,
                                        u"Valore non valido: inserire un numero (0 = msg 20, 1 = msg 30).",
                                        u"Tipo msg=(");
    // These two bring the prompt back with the default on an out-of-range number.
    const Parametro switchSensibilita =
        Scelta(kChiediSwitchSensibilita, "1", 0, 1, true, u"Valore non valido: inserire 0 o 1.");
    const Parametro livelloSensibilita = Scelta(kChiediLivelloSensibilita, "1", 1, 5, true,
                                                u"Valore non valido: inserire un numero intero da 1 a 5.");
    // ChiediZeroOUno ignores minimo, massimo and avviso and keeps asking until the text is exactly
    // "1" or "0", so this field can never be cancelled.
    const Parametro memorizzazione{kChiediMemorizzazione, QStringLiteral("1"), 1, LetturaRisposta::ZeroOUno,
                                   0, 1, false, {}, U(u"Memorizza=(")};
    // ChiediNuovoId takes the leading number only when it is above 0 and at most massimo (250),
    // and ChiediParametro also stores the byte in f.IdDecoder for later headers; minimo is not
    // read.
    const Parametro nuovoId{kChiediNuovoId, QStringLiteral("100"), 1, LetturaRisposta::NuovoId, 0, 250, false,
                            U(u"Valore non valido: inserire un numero maggiore di 0 e non superiore a 250."),
                            U(u"Id nuovo=(")};

    return {
        semplice(1, u"01 Versione firmware"),
        semplice(2, u"02 Memoria disponibile"),
        {3, U(u"03 Imposta data e ora"), Orologio,
         {Riempito(1, u"Anno=("), Riempito(1, u"Mese=("), Riempito(1, u"Giorno=("), Riempito(1, u"Settimana=("),
          Riempito(1, u"Ore=("), Riempito(1, u"Minuti=("), Riempito(1, u"Secondi=(")}},
        {4, U(u"04 Beep"), Parametri,
         {Campo(kChiediFrequenza, "1500", 2, u"Frequenza=("), Campo(kChiediDurataBeep, "200", 2, u"Durata=("),
          Campo(kChiediPausaBeep, "200", 2, u"Pausa=(")}},
        semplice(5, u"05 Consulta data e ora"),
        // The header keeps the old id: the decoder is told its new one.
        {6, U(u"06 Imposta id decoder"), Parametri, {nuovoId}},
        semplice(7, u"07 Reset timer"),
        semplice(8, u"08 Reset memoria"),
        semplice(9, u"09 Interroga transiti"),
        {10, U(u"10 Rimanda passaggio"), Parametri,
         {Campo(kChiediProgressivo, "0", 4, u"Progressivo=("),
          Campo(kChiediTransitiDaRimandare, "0", 2, u"n° transiti=("), tipoRecord}},
        semplice(11, u"11 Invio automatico"),
        semplice(12, u"12 Sospende invio"),
        {13, U(u"13 Ridondanze"), Parametri, {Campo(kChiediRidondanze, "3", 1, u"Rindondanze=(")}},
        {14, U(u"14 Rilascio transiti"), Parametri, {Campo(kChiediTempoRilascio, "250", 2, u"Tempo rilascio=(")}},
        {15, U(u"15 Larghezza antenna"), Parametri,
         {Campo(kChiediLarghezzaAntenna, "600", 2, u"Larghezza antenna=(")}},
        {16, U(u"16 Start cronometraggio"), Parametri, {memorizzazione}},
        semplice(17, u"17 Stop cronometraggio"),
        {18, U(u"18 Parametri fotocellula "), Parametri,
         {Campo(kChiediInterruzioneFotocellula, "0", 2, u"Tempo interruzione=("),
          Campo(kChiediAttesaFotocellula, "100", 2, u"Tempo attesa=("),
          Campo(kChiediTipoContatto, "0", 1, u"Tipo contatto=("),
          Campo(kChiediIdFotocellula, "1", 1, u"id fotocellula=(")}},
        {19, U(u"19 Modalità lavoro (Relativa assoluta)"), Parametri,
         {Campo(kChiediModalitaLavoro, "1", 2, u"Modalità di lavoro (0=relativa 1=assoluta)=(")}},
        semplice(50, u"50 Commitment cache"),
        {51, U(u"51 Autostart"), Parametri, {Campo(kChiediAutostart, "0", 1, u"Autostart=(")}},
        semplice(52, u"52 Transito manuale"),
        {23, U(u"DTR"), ImpulsiDtr,
         {Numero(kChiediNumeroImpulsi, "5"), Numero(kChiediPausaImpulsi, "3000"),
          Numero(kChiediIncrementoPausa, "10")}},
        {98, U(u"98 Setup hardware"), SetupHardware, {Riempito(4)}},
        {99, U(u"99 Protocollo"), Parametri, {Campo(kChiediProtocollo, "0", 1, u"Protocollo=(")}},
        // Each answer stands alone: a cancelled switch still asks the level.
        {53, U(u"53 Impostazione sensibilità"), Parametri, {switchSensibilita, livelloSensibilita}, false},
        semplice(54, u"54 Interroga sensibilità"),
    };
}

}  // namespace

int DefinizioneComando::IdRisposta() const
{
    // A reply carries the command number with its top bit set: command 9 answers as 137 and 99 as
    // 227. Command 23 sends no frame, so it has no reply id.
    return origine == OrigineDati::ImpulsiDtr ? 0 : numero + 128;
}

int DefinizioneComando::LunghezzaDati() const
{
    int n = 0;
    // Command 4 gives 2 + 2 + 2 = 6; Numero parameters add 0.
    for (const Parametro &p : parametri)
        n += p.larghezza;
    return n;
}

double DefinizioneComando::LeggiParametro(const QByteArray &frame, std::size_t k) const
{
    int posizione = 4;  // the first data byte
    // Adds the widths of the parameters ahead of k: for command 10, k = 2 gives 4 + 4 + 2 = 10.
    // at() throws std::out_of_range for a k past the list, and a short frame reads as
    // NumeroInFrame allows.
    for (std::size_t i = 0; i < k; ++i)
        posizione += parametri.at(i).larghezza;
    return NumeroInFrame(frame, posizione, parametri.at(k).larghezza);
}

const std::vector<DefinizioneComando> &Comandi()
{
    // A function-local static is built once, on the first call, and never changes afterwards, so
    // pointers from ComandoDi stay valid for the rest of the program.
    static const std::vector<DefinizioneComando> comandi = CostruisciComandi();
    return comandi;
}

const DefinizioneComando *ComandoDi(int numero)
{
    const std::vector<DefinizioneComando> &comandi = Comandi();
    const auto trovato =
        std::find_if(comandi.begin(), comandi.end(), [numero](const DefinizioneComando &c) { return c.numero == numero; });
    // nullptr for a number with no entry, such as 20; Didascalia and DatiParametri branch on it.
    return trovato == comandi.end() ? nullptr : &*trovato;
}

QString Didascalia(int numero)
{
    const DefinizioneComando *comando = ComandoDi(numero);
    return comando ? comando->didascalia : QString();
}

std::optional<QByteArray> DatiParametri(int numero, std::initializer_list<quint64> valori)
{
    const DefinizioneComando *comando = ComandoDi(numero);
    if (!comando)
        return std::nullopt;
    QByteArray dati;
    auto valore = valori.begin();
    for (const Parametro &p : comando->parametri) {
        // Zero-width parameters take no value, so command 23 accepts only an empty list and gives
        // empty data.
        if (p.larghezza == 0)
            continue;
        if (valore == valori.end())
            return std::nullopt;
        // Values are consumed in order, one per field. A 1-byte field keeps v modulo 256 and a
        // wider one keeps it modulo its width, so DatiParametri(4, {1500, 200, 200}) gives 05 DC
        // 00 C8 00 C8.
        const auto campo = CampoIntero(*valore++, p.larghezza);
        if (!campo)
            return std::nullopt;
        dati += *campo;
    }
    if (valore != valori.end())
        return std::nullopt;
    return dati;
}

QByteArray DatiOrologio(const QDateTime &quando)
{
    const QDate data = quando.date();
    const QTime ora = quando.time();
    QByteArray dati;
    // Seven bytes in the order of command 3's fields; the year keeps its last two digits, so a
    // year ending in 07 sends 7.
    for (const int v : {data.year() % 100, data.month(), data.day(),
                        data.dayOfWeek() % 7,  // Sunday (7) is 0
                        ora.hour(), ora.minute(), ora.second()})
        dati += static_cast<char>(v);
    return dati;
}
