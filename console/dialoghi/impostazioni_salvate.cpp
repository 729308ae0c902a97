#include "impostazioni_salvate.h"

#include "archivio.h"
#include "codec.h"
#include "porta.h"

#include <limits>

namespace {

// A stored value converted to a whole number within [minimo, massimo]: read
// as a number and rounded to the nearest whole number, halves to the even
// neighbour.
std::optional<qint64> InteroMemorizzato(const QString &testo, qint64 minimo, qint64 massimo)
{
    const auto letto = NumeroTesto(testo);
    if (!letto)
        return std::nullopt;
    const double valore = ArrotondaPari(*letto);
    if (valore < double(minimo) || valore > double(massimo))
        return std::nullopt;
    return qint64(valore);
}

QString ValoreNonValido(const QString &chiave, const QString &testo)
{
    return QStringLiteral("Valore memorizzato non valido per %1: \"%2\"").arg(chiave, testo);
}

}  // namespace

bool ApplicaImpostazioniSalvate(PortaSeriale &porta, std::optional<QString> &errore,
                                const std::function<bool()> &mostra)
{
    const auto registra = [&](bool riuscito) {
        if (!riuscito)
            errore = porta.Errore();
    };
    // The line settings; a refusal ends start-up.
    const QString impostazioni = LeggiImpostazione(kSezioneProprieta, kChiaveSettings, QString());
    if (!impostazioni.isEmpty()) {
        registra(porta.setSettings(impostazioni));
        if (mostra())
            return false;
    }
    // The port number; a failure is shown with the flow control's only.
    const QString numero = LeggiImpostazione(kSezioneProprieta, kChiaveCommPort, QString());
    if (!numero.isEmpty()) {
        if (const auto letto = InteroMemorizzato(numero, -32768, 32767))
            registra(porta.setCommPort(int(*letto)));
        else
            errore = ValoreNonValido(kChiaveCommPort, numero);
    }
    // The flow control, and the check of it and of the port number.
    const QString flusso = LeggiImpostazione(kSezioneProprieta, kChiaveHandshaking, QString());
    if (!flusso.isEmpty()) {
        if (const auto codice = InteroMemorizzato(flusso, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()))
            registra(porta.setHandshaking(int(*codice)));
        else
            errore = ValoreNonValido(kChiaveHandshaking, flusso);
        if (mostra())
            return false;
    }
    porta.setRiconnessione(LeggiImpostazione(kSezioneProprieta, kChiaveRiconnessione).compare(u"False", Qt::CaseInsensitive) != 0);
    return true;
}
