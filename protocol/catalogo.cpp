#include "catalogo.h"

#include "codec.h"
#include "comandi.h"
#include "invio.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kTitoloRichiesta = QStringLiteral("Richiesta parametro");

const QString kAvvisoByte = QStringLiteral("Valore non valido: inserire un numero intero da 0 a 255.");
const QString kAvvisoCampo =
    QStringLiteral("Valore non valido: inserire un numero da 0 a 72057594037927935.");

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

// The decoder's new id: asked until its leading number is above 0 and not
// above the parameter's maximum; gives that number.  There is no way out
// without such an answer.
double ChiediNuovoId(Finestra &f, const Parametro &p)
{
    QString proposta = p.predefinito;
    for (;;) {
        const QString risposta = Chiedi(f, p.domanda, proposta);
        const double v = NumeroIniziale(risposta);
        if (v < 0) {
            Avvisa(f, p.avviso);
            proposta = risposta;
            continue;
        }
        if (v != 0 && v <= p.massimo)
            return v;
        proposta = p.predefinito;
    }
}

// Asked until the answer is exactly "1" or "0"; gives its byte.
QByteArray ChiediZeroOUno(Finestra &f, const Parametro &p)
{
    QString risposta;
    do {
        risposta = Chiedi(f, p.domanda, p.predefinito);
    } while (risposta != u"1"_s && risposta != u"0"_s);
    return QByteArray(1, static_cast<char>(risposta == u"1"_s ? 1 : 0));
}

// The field of one parameter as the operator answers its prompt; nullopt
// when the answer cancels it.
std::optional<QByteArray> ChiediParametro(Finestra &f, const Parametro &p)
{
    switch (p.lettura) {
    case LetturaRisposta::Campo:
        return ChiediCampo(f, p.domanda, p.predefinito, p.larghezza);
    case LetturaRisposta::Scelta:
        return ChiediScelta(f, p.domanda, p.predefinito, p.minimo, p.massimo, p.ripetiSeFuori, p.avviso);
    case LetturaRisposta::ZeroOUno:
        return ChiediZeroOUno(f, p);
    case LetturaRisposta::NuovoId: {
        // The header keeps the old id: the decoder is told its new one.
        const QByteArray nuovo(1, static_cast<char>(ArrotondaPari(ChiediNuovoId(f, p))));
        f.IdDecoder = nuovo;
        return nuovo;
    }
    case LetturaRisposta::NumeroIniziale:
        break;
    }
    return QByteArray();
}

// Asks the parameters of `comando` in order and appends their fields to
// f.MsgInUscita.  With annullaTutto, the first cancelled prompt ends the
// questions and nothing is appended; otherwise each field is appended as it
// is answered, and a cancelled one is only left out.
void ChiediParametri(Finestra &f, const DefinizioneComando &comando)
{
    QByteArray dati;
    for (const Parametro &p : comando.parametri) {
        const auto campo = ChiediParametro(f, p);
        if (!comando.annullaTutto) {
            if (campo)
                f.MsgInUscita += *campo;
            continue;
        }
        if (!campo)
            return;
        dati += *campo;
    }
    f.MsgInUscita += dati;
}

// Command 23: a train of DTR pulses, no frame.  Its three parameters: how
// many pulses, the first pause and how much each pause grows.
void ImpulsiDtr(Finestra &f, const DefinizioneComando &comando)
{
    const auto chiedi = [&f, &comando](std::size_t k) {
        const Parametro &p = comando.parametri.at(k);
        return NumeroIniziale(Chiedi(f, p.domanda, p.predefinito));
    };
    const double conteggio = chiedi(0);
    const double pausaIniziale = chiedi(1);
    const double incremento = chiedi(2);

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

// The data of command 98 from the five hardware setup fields, once they
// pass their checks; nullopt when one does not.
std::optional<DatiSetup> DatiSetupDaiCampi(Finestra &f)
{
    if (!f.VerificaCampiSetup())
        return std::nullopt;
    return DatiSetupHardware(f.TestoCampo(QStringLiteral("SetUpH_4byte")),
                             f.TestoCampo(QStringLiteral("SetUpH_1byte_04")),
                             f.TestoCampo(QStringLiteral("SetUpH_1byte_03")),
                             f.TestoCampo(QStringLiteral("SetUpH_1byte_02")),
                             f.TestoCampo(QStringLiteral("SetUpH_1byte_01")));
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

    const DefinizioneComando *comando = ComandoDi(indice);
    std::optional<DatiSetup> setup;
    if (comando && comando->origine == OrigineDati::SetupHardware) {
        setup = DatiSetupDaiCampi(f);
        if (!setup)
            return;  // a field holds what it cannot send; the check keeps the focus there
    }
    if (indice < 0 || indice > 255) {
        // No command byte can carry it: nothing to send.
        AvvisoComandoNonPrevisto(f);
        return;
    }

    f.MsgInUscita = TestaRichiesta(indice, f.IdDecoder);
    switch (comando ? comando->origine : OrigineDati::Nessuna) {
    case OrigineDati::Nessuna:
        if (!comando)
            AvvisoComandoNonPrevisto(f);
        break;
    case OrigineDati::Parametri:
        ChiediParametri(f, *comando);
        break;
    case OrigineDati::Orologio:
        f.MsgInUscita += DatiOrologio(adesso);
        break;
    case OrigineDati::SetupHardware:
        f.MsgInUscita += setup->byte;
        f.MostraEtichettaSetup(setup->quattroByte);
        break;
    case OrigineDati::ImpulsiDtr:
        ImpulsiDtr(f, *comando);
        return;
    }

    CompletaFrame(f.MsgInUscita);
    InviaMessaggio(f, static_cast<char>(indice), f.MsgInUscita);
}
