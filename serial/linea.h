#pragma once
// The line settings of a port, one value for every kind of device: what the
// settings string "speed,parity,data,stop" says, as the device takes it.
// Also the clock of the port's times.

#include <QSerialPort>
#include <QString>

#include <optional>

struct Linea {
    qint32 velocita = 115200;
    QSerialPort::Parity parita = QSerialPort::NoParity;
    QSerialPort::DataBits bitDati = QSerialPort::Data8;
    QSerialPort::StopBits bitStop = QSerialPort::OneStop;
    QString testo = QStringLiteral("115200,n,8,1");
};

// The four fields of a settings string, taken from its end with fixed widths:
// the one reader of the string.  With L its length and k = 2 when it holds a
// "." anywhere (else 0), the speed is the first L-6-k characters, the parity
// the character at L-4-k, the data bits the character at L-2-k and the stop
// bits the last 1+k characters (positions from 1).  The commas are not
// looked at; a field that falls outside a string too short for it is empty.
struct CampiImpostazioni {
    QString velocita;
    QString parita;
    QString datiBit;
    QString stopBit;
};
CampiImpostazioni ScomponiImpostazioni(const QString &impostazioni);

// "speed,parity,data,stop": the fields of ScomponiImpostazioni with commas
// between them and nothing else (a line feed at the very end aside), speed
// of 3 to 6 digits, parity e/o/n/m/s in either case, data bits 5 to 8, stop
// bits 1, 1.5 or 2.  Empty `motivo` with no result means the text is not a
// settings string at all.
std::optional<Linea> LeggiLinea(const QString &testo, QString &motivo);

// Microseconds of a steady clock: the clock of the port's times.
qint64 Microsecondi();
