#include "linea.h"

#include <QRegularExpression>

#include <chrono>

std::optional<Linea> LeggiLinea(const QString &testo, QString &motivo)
{
    static const QRegularExpression forma(
        QStringLiteral("^(\\d{3,6}),([eonmsEONMS]),(\\d),(1|1\\.5|2)$"));
    const QRegularExpressionMatch campi = forma.match(testo);
    if (!campi.hasMatch())
        return std::nullopt;

    Linea linea;
    linea.velocita = campi.captured(1).toInt();
    if (linea.velocita <= 0) {
        motivo = QStringLiteral("la velocità deve essere maggiore di 0");
        return std::nullopt;
    }

    const QChar parita = campi.captured(2).at(0).toLower();
    switch (parita.unicode()) {
    case 'e': linea.parita = QSerialPort::EvenParity; break;
    case 'o': linea.parita = QSerialPort::OddParity; break;
    case 'n': linea.parita = QSerialPort::NoParity; break;
    case 'm': linea.parita = QSerialPort::MarkParity; break;
    case 's': linea.parita = QSerialPort::SpaceParity; break;
    }

    const int dati = campi.captured(3).toInt();
    if (dati < 5 || dati > 8) {
        motivo = QStringLiteral("la porta non gestisce %1 bit di dati (da 5 a 8)").arg(dati);
        return std::nullopt;
    }
    linea.bitDati = static_cast<QSerialPort::DataBits>(dati);

    const QString stop = campi.captured(4);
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

    linea.testo = QStringLiteral("%1,%2,%3,%4").arg(linea.velocita).arg(parita).arg(dati).arg(stop);
    return linea;
}

qint64 Microsecondi()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
