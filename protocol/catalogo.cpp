#include "catalogo.h"

#include "codec.h"
#include "invio.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kTitoloRichiesta = QStringLiteral("Richiesta parametro");

const QString kAvvisoByte = QStringLiteral("Valore non valido: inserire un numero intero da 0 a 255.");
const QString kAvvisoCampo =
    QStringLiteral("Valore non valido: inserire un numero da 0 a 72057594037927935.");

// Prompt texts.
const QString kP4a = QStringLiteral("Inserire la frequenza (1220 a 5100 hertz)");
const QString kP4b = QStringLiteral("Inserire la durata del beep (10ms a 1000ms - 0 beep disabilitato)");
const QString kP4c = QStringLiteral("Inserire la pausa tra un invio e l'altro (10ms a 2000ms)");
const QString kP6 = QStringLiteral(
    "Inserire il nuovo numero del decoder con cui si vuole operare.  (0 a 250)");
const QString kP10a = QStringLiteral("Inserire il progressivo da rimandare.");
const QString kP10b = QStringLiteral("Inserire il numero dei transiti da rimandare. ");
const QString kP10c = QStringLiteral("Tipo messaggio da generare. 0 = msg 20  1 = msg 30");
const QString kP13 = QStringLiteral("Inserire il numero delle rindondanze. 0 to 10");
const QString kP14 = QStringLiteral("Inserire il tempo minimo per rilascio transito. 0 to 2000");
const QString kP15 = QStringLiteral("Inserire la larghezza della antenna. 0 to 2000");
const QString kP16 = QStringLiteral("Inserire flag se memorizzare i dati in memoria. 1=si 0=no");
const QString kP18a =
    QStringLiteral("Tempo minimo interruzione fotocellula (10~1000 0=disattiva fotocellula).");
const QString kP18b =
    QStringLiteral("Tempo di attesa prima di ritornare a leggere lo stato (100~3000)");
const QString kP18c =
    QStringLiteral("Tipo contatto. 0=normalmente aperto   1=normalmente chiuso");
const QString kP18d = QStringLiteral(
    "Identificativo fotocellula da impostare.  1=fotocellula 1   2=fotocellula 2");
const QString kP19 = QString::fromUtf16(
    u"Modalità lavoro  0=relativa(vecchio modo)  1=assoluta (millisecondi 0-999)");
const QString kP23a = QStringLiteral("N. di trasmissioni da generare");
const QString kP23b = QStringLiteral("Inserire la durata della pausa in millisecondi");
const QString kP23c = QStringLiteral("Inserire in millisecondi l'incremento del tempo");
const QString kP51 = QStringLiteral("Inserire tipo di Autostart da impostare. \r\n"
                                    "0=non memorizzare transiti all'accensione. \r\n"
                                    "99=memorizza automaticamente i transiti all'accensione.");
const QString kP53a = QString::fromUtf16(
    u"Inserire impostazione switch sensibilità. 0=minima (aperto)  1=massima (chiuso)");
const QString kP53b = QString::fromUtf16(
    u"Inserire il livello di sensibilità. 1=sensibilità minima 5=sensibilità massima");
const QString kP99 = QStringLiteral(
    "Inserire tipo di protocollo da utilizzare. 0=dravo 50=vecchio protocollo dravo per dll");

QString Chiedi(Finestra &f, const QString &testo, const QString &predefinito)
{
    return f.Dialoghi().InputBox(testo, kTitoloRichiesta, predefinito);
}

void Avvisa(Finestra &f, const QString &testo)
{
    f.Dialoghi().MsgBox(testo, QString(), Icona::Avviso);
}

// The field of `larghezza` bytes (1, 2 or 4) for a number: a 1-byte field
// takes it as a whole number, the wider ones drop its fraction.
std::optional<QByteArray> Codifica(double v, int larghezza)
{
    switch (larghezza) {
    case 1:
        return Campo1Byte(ArrotondaPari(v));
    case 2:
        return Campo2Byte(v);
    default:
        return Campo4Byte(v);
    }
}

// A prompt whose answer, read as a number, goes into a field of
// `larghezza` bytes.  nullopt for an empty answer (Cancel).  An answer that
// is not a number or that the field cannot hold is refused with a warning,
// and the prompt comes back with the typed text.
std::optional<QByteArray> ChiediCampo(Finestra &f, const QString &testo,
                                      const QString &predefinito, int larghezza)
{
    QString proposta = predefinito;
    for (;;) {
        const QString risposta = Chiedi(f, testo, proposta);
        if (risposta.isEmpty())
            return std::nullopt;
        if (const auto v = TestoInNumero(risposta)) {
            // Wide fields take the typed digits exactly, so that every value
            // the warning names fits.
            const auto intero = larghezza > 1 ? ParteInteraEsatta(risposta) : std::nullopt;
            if (auto campo = intero ? CampoIntero(*intero, larghezza) : Codifica(*v, larghezza))
                return campo;
        }
        Avvisa(f, larghezza == 1 ? kAvvisoByte : kAvvisoCampo);
        proposta = risposta;
    }
}

// A prompt whose answer is compared as a number with the whole numbers
// `minimo` to `massimo`: a match gives its byte.  nullopt for an empty
// answer, and for any other number unless `ripetiSeFuori` (then the prompt
// comes back).  An answer that is not a number is refused with `avviso`.
std::optional<QByteArray> ChiediScelta(Finestra &f, const QString &testo,
                                       const QString &predefinito, int minimo, int massimo,
                                       bool ripetiSeFuori, const QString &avviso)
{
    QString proposta = predefinito;
    for (;;) {
        const QString risposta = Chiedi(f, testo, proposta);
        if (risposta.isEmpty())
            return std::nullopt;
        const auto v = TestoInNumero(risposta);
        if (!v) {
            Avvisa(f, avviso);
            proposta = risposta;
            continue;
        }
        for (int k = minimo; k <= massimo; ++k) {
            if (*v == k)
                return QByteArray(1, static_cast<char>(k));
        }
        if (!ripetiSeFuori)
            return std::nullopt;
        proposta = predefinito;
    }
}

// P6: asked until its leading number is above 0 and not above 250; gives
// that number.  There is no way out without such an answer.
double ChiediNuovoId(Finestra &f)
{
    const QString predefinito = QStringLiteral("100");
    QString proposta = predefinito;
    for (;;) {
        const QString risposta = Chiedi(f, kP6, proposta);
        const double v = NumeroIniziale(risposta);
        if (v < 0) {
            Avvisa(f, QStringLiteral(
                          "Valore non valido: inserire un numero maggiore di 0 e non superiore a 250."));
            proposta = risposta;
            continue;
        }
        if (v != 0 && v <= 250)
            return v;
        proposta = predefinito;
    }
}

// Command 03: the computer's clock, seven 1-byte fields.
QByteArray DatiOrologio(const QDateTime &adesso)
{
    const QDate data = adesso.date();
    const QTime ora = adesso.time();
    QByteArray dati;
    for (const int v : {data.year() % 100, data.month(), data.day(),
                        data.dayOfWeek() % 7,  // Sunday (7) is 0
                        ora.hour(), ora.minute(), ora.second()})
        dati += static_cast<char>(v);
    return dati;
}

// Command 23: a train of DTR pulses, no frame.
void ImpulsiDtr(Finestra &f)
{
    const double conteggio = NumeroIniziale(Chiedi(f, kP23a, QStringLiteral("5")));
    const double pausaIniziale = NumeroIniziale(Chiedi(f, kP23b, QStringLiteral("3000")));
    const double incremento = NumeroIniziale(Chiedi(f, kP23c, QStringLiteral("10")));

    PortaSeriale &porta = f.MSComm1();
    double pausa = pausaIniziale;
    for (long long i = 1; static_cast<double>(i) <= conteggio; ++i) {
        porta.setDTREnable(true);
        porta.setDTREnable(false);
        f.ImpostaCaption(QString::number(porta.CommPort()) + u" - "_s + QString::number(i));
        Attendi(pausa);  // a negative pause waits nothing
        pausa += incremento;
        if (pausa > 2000)
            pausa = pausaIniziale;
    }
    f.DoEvents();
}

void AvvisoComandoNonPrevisto(Finestra &f)
{
    f.Dialoghi().MsgBox(QStringLiteral("messaggio non previsto nella routine Comando"),
                        QStringLiteral("MSG all'operatore"), Icona::Errore);
}
}  // namespace

double NumeroIniziale(const QString &testo)
{
    static const QRegularExpression numero(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?"));
    QString senzaSpazi = testo;
    senzaSpazi.remove(QRegularExpression(QStringLiteral("[ \\t\\n]")));
    const QRegularExpressionMatch m = numero.match(senzaSpazi);
    if (!m.hasMatch())
        return 0;
    return m.captured(0).toDouble();  // C locale; an overflow gives an infinity
}

bool CampoSetupValido(const QString &testo, double massimo)
{
    const auto v = TestoInNumero(testo);
    return v && *v >= 0 && *v <= massimo;
}

std::optional<DatiSetup> DatiSetupHardware(const QString &valore4byte, const QString &byte04,
                                           const QString &byte03, const QString &byte02,
                                           const QString &byte01)
{
    const auto assoluto = TestoInNumero(valore4byte);
    const QString singoli[] = {byte04, byte03, byte02, byte01};
    std::optional<double> valori[4];
    for (int k = 0; k < 4; ++k)
        valori[k] = TestoInNumero(singoli[k]);
    if (!assoluto || std::any_of(std::begin(valori), std::end(valori),
                                 [](const auto &v) { return !v.has_value(); }))
        return std::nullopt;

    const bool tuttiZero = *assoluto == 0 && std::all_of(std::begin(valori), std::end(valori),
                                                         [](const auto &v) { return *v == 0; });
    if (tuttiZero || valore4byte != u"0"_s) {
        const auto campo = Campo4Byte(*assoluto);
        if (!campo)
            return std::nullopt;
        return DatiSetup{*campo, true};
    }
    DatiSetup dati{QByteArray(), false};
    for (const auto &v : valori) {
        const auto byte = Campo1Byte(ArrotondaPari(*v));
        if (!byte)
            return std::nullopt;
        dati.byte += *byte;
    }
    return dati;
}

void Comando_Click(Finestra &f, int indice)
{
    Comando_Click(f, indice, QDateTime::currentDateTime());
}

void Comando_Click(Finestra &f, int indice, const QDateTime &adesso)
{
    if (f.InvioInCorso)
        return;  // a send is still draining: its frame is not touched

    std::optional<DatiSetup> setup;
    if (indice == 98) {
        if (!f.VerificaCampiSetup())
            return;
        setup = DatiSetupHardware(f.TestoCampo(QStringLiteral("SetUpH_4byte")),
                                  f.TestoCampo(QStringLiteral("SetUpH_1byte_04")),
                                  f.TestoCampo(QStringLiteral("SetUpH_1byte_03")),
                                  f.TestoCampo(QStringLiteral("SetUpH_1byte_02")),
                                  f.TestoCampo(QStringLiteral("SetUpH_1byte_01")));
        if (!setup)
            return;  // a field holds what it cannot send; the check keeps the focus there
    }
    if (indice < 0 || indice > 255) {
        // No command byte can carry it: nothing to send.
        AvvisoComandoNonPrevisto(f);
        return;
    }

    f.MsgInUscita = QByteArray(1, '\0') + static_cast<char>(indice) + f.IdDecoder;
    QByteArray &msg = f.MsgInUscita;

    switch (indice) {
    case 1: case 2: case 5: case 7: case 8: case 9: case 11: case 12: case 17:
    case 50: case 52: case 54:
        break;
    case 3:
        msg += DatiOrologio(adesso);
        break;
    case 4: {
        const auto frequenza = ChiediCampo(f, kP4a, QStringLiteral("1500"), 2);
        if (!frequenza)
            break;
        const auto durata = ChiediCampo(f, kP4b, QStringLiteral("200"), 2);
        if (!durata)
            break;
        const auto pausa = ChiediCampo(f, kP4c, QStringLiteral("200"), 2);
        if (!pausa)
            break;
        msg += *frequenza + *durata + *pausa;
        break;
    }
    case 6: {
        // The header keeps the old id: the decoder is told its new one.
        const QByteArray nuovo(1, static_cast<char>(ArrotondaPari(ChiediNuovoId(f))));
        f.IdDecoder = nuovo;
        msg += nuovo;
        break;
    }
    case 10: {
        const auto progressivo = ChiediCampo(f, kP10a, QStringLiteral("0"), 4);
        if (!progressivo)
            break;
        const auto transiti = ChiediCampo(f, kP10b, QStringLiteral("0"), 2);
        if (!transiti)
            break;
        const auto tipo = ChiediScelta(
            f, kP10c, QStringLiteral("0"), 0, 1, false,
            QStringLiteral("Valore non valido: inserire un numero (0 = msg 20, 1 = msg 30)."));
        if (!tipo)
            break;
        msg += *progressivo + *transiti + *tipo;
        break;
    }
    case 13:
        if (const auto v = ChiediCampo(f, kP13, QStringLiteral("3"), 1))
            msg += *v;
        break;
    case 14:
        if (const auto v = ChiediCampo(f, kP14, QStringLiteral("250"), 2))
            msg += *v;
        break;
    case 15:
        if (const auto v = ChiediCampo(f, kP15, QStringLiteral("600"), 2))
            msg += *v;
        break;
    case 16: {
        QString risposta;
        do {
            risposta = Chiedi(f, kP16, QStringLiteral("1"));
        } while (risposta != u"1"_s && risposta != u"0"_s);
        msg += static_cast<char>(risposta == u"1"_s ? 1 : 0);
        break;
    }
    case 18: {
        const auto interruzione = ChiediCampo(f, kP18a, QStringLiteral("0"), 2);
        if (!interruzione)
            break;
        const auto attesa = ChiediCampo(f, kP18b, QStringLiteral("100"), 2);
        if (!attesa)
            break;
        const auto contatto = ChiediCampo(f, kP18c, QStringLiteral("0"), 1);
        if (!contatto)
            break;
        const auto fotocellula = ChiediCampo(f, kP18d, QStringLiteral("1"), 1);
        if (!fotocellula)
            break;
        msg += *interruzione + *attesa + *contatto + *fotocellula;
        break;
    }
    case 19:
        if (const auto v = ChiediCampo(f, kP19, QStringLiteral("1"), 2))
            msg += *v;
        break;
    case 23:
        ImpulsiDtr(f);
        return;
    case 51:
        if (const auto v = ChiediCampo(f, kP51, QStringLiteral("0"), 1))
            msg += *v;
        break;
    case 53: {
        const auto sensore = ChiediScelta(f, kP53a, QStringLiteral("1"), 0, 1, true,
                                          QStringLiteral("Valore non valido: inserire 0 o 1."));
        if (sensore)
            msg += *sensore;
        const auto livello = ChiediScelta(
            f, kP53b, QStringLiteral("1"), 1, 5, true,
            QStringLiteral("Valore non valido: inserire un numero intero da 1 a 5."));
        if (livello)
            msg += *livello;
        break;
    }
    case 98:
        msg += setup->byte;
        f.MostraEtichettaSetup(setup->quattroByte);
        break;
    case 99:
        if (const auto v = ChiediCampo(f, kP99, QStringLiteral("0"), 1))
            msg += *v;
        break;
    default:
        AvvisoComandoNonPrevisto(f);
        break;
    }

    CompletaFrame(msg);
    InviaMessaggio(f, static_cast<char>(indice), msg);
}
