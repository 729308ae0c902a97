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

// "speed,parity,data,stop": speed of 3 to 6 digits, parity e/o/n/m/s in
// either case, data bits 5 to 8, stop bits 1, 1.5 or 2.  Empty `motivo`
// with no result means the text is not a settings string at all.
std::optional<Linea> LeggiLinea(const QString &testo, QString &motivo);

// Microseconds of a steady clock: the clock of the port's times.
qint64 Microsecondi();
