/*
 * Splits a settings string by fixed positions from its end, then refuses any text that the fields
 * joined with commas do not reproduce exactly. LeggiLinea then maps each field to QSerialPort
 * values and rebuilds a normal text. Microsecondi gives the steady-clock times.
 */
#include "linea.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

// `testo` is `minimo` to `massimo` ASCII digits.
bool Cifre(const QString &testo, qsizetype minimo, qsizetype massimo)
{
    return testo.size() >= minimo && testo.size() <= massimo
           && std::all_of(testo.begin(), testo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The fields stand where ScomponiImpostazioni reads them, commas between
// them, and each has its form.
bool FormaImpostazioni(const QString &testo, const CampiImpostazioni &campi)
{
    // Joining the fields back and comparing with the input checks the commas and refuses extra
    // characters that the fixed-width split skips.
    return QStringList{campi.velocita, campi.parita, campi.datiBit, campi.stopBit}.join(u',') == testo
           && Cifre(campi.velocita, 3, 6) && campi.parita.size() == 1
           && QStringLiteral("eonmsEONMS").contains(campi.parita) && Cifre(campi.datiBit, 1, 1)
           && (campi.stopBit == u"1" || campi.stopBit == u"1.5" || campi.stopBit == u"2");
}

}  // namespace

CampiImpostazioni ScomponiImpostazioni(const QString &impostazioni)
{
    const qsizetype l = impostazioni.size();
    // "9600,n,8,1" has L 10 and k 0, giving speed "9600", parity at 6 "n", data at 8 "8" and stop
    // "1". "9600,n,8,1.5" has L 12 and k 2, giving the same places and stop "1.5".
    const qsizetype k = impostazioni.contains(u'.') ? 2 : 0;
    // One character at `posizione`, counted from 1; empty outside the string.
    const auto carattere = [&](qsizetype posizione) {
        return posizione >= 1 && posizione <= l ? QString(impostazioni.at(posizione - 1)) : QString();
    };
    CampiImpostazioni campi;
    // Clamped at 0 so that a string too short gives an empty speed, not the whole string from
    // left().
    campi.velocita = impostazioni.left(std::max<qsizetype>(0, l - 6 - k));
    campi.parita = carattere(l - 4 - k);
    campi.datiBit = carattere(l - 2 - k);
    campi.stopBit = impostazioni.right(1 + k);
    return campi;
}

std::optional<Linea> LeggiLinea(const QString &testo, QString &motivo)
{
    // A line feed at the very end is let through: a string pasted with its
    // line end.
    const QString senzaFine = testo.endsWith(u'\n') ? testo.chopped(1) : testo;
    const CampiImpostazioni campi = ScomponiImpostazioni(senzaFine);
    if (!FormaImpostazioni(senzaFine, campi))
        return std::nullopt;

    Linea linea;
    linea.velocita = campi.velocita.toInt();
    // Three to six digits passed the form check, so only all zeros such as 000 fail here.
    if (linea.velocita <= 0) {
        motivo = QStringLiteral("la velocità deve essere maggiore di 0");
        return std::nullopt;
    }

    const QChar parita = campi.parita.at(0).toLower();
    switch (parita.unicode()) {
    case 'e': linea.parita = QSerialPort::EvenParity; break;
    case 'o': linea.parita = QSerialPort::OddParity; break;
    case 'n': linea.parita = QSerialPort::NoParity; break;
    case 'm': linea.parita = QSerialPort::MarkParity; break;
    case 's': linea.parita = QSerialPort::SpaceParity; break;
    }

    const int dati = campi.datiBit.toInt();
    if (dati < 5 || dati > 8) {
        motivo = QStringLiteral("la porta non gestisce %1 bit di dati (da 5 a 8)").arg(dati);
        return std::nullopt;
    }
    linea.bitDati = static_cast<QSerialPort::DataBits>(dati);

    const QString &stop = campi.stopBit;
    if (stop == u"1.5") {
#if defined(Q_OS_WIN)
        linea.bitStop = QSerialPort::OneAndHalfStop;
#else
        motivo = QStringLiteral("questo sistema non gestisce 1,5 bit di stop");
        return std::nullopt;
#endif
    } else {
        linea.bitStop = stop == u"2" ? QSerialPort::TwoStop : QSerialPort::OneStop;
    }

    // Rebuilt from the parsed values, so "9600,E,8,1" comes back as "9600,e,8,1".
    linea.testo = QStringLiteral("%1,%2,%3,%4").arg(linea.velocita).arg(parita).arg(dati).arg(stop);
    return linea;
}

qint64 Microsecondi()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
