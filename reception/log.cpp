#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
QString &CartellaImpostata()
{
    static QString cartella;
    return cartella;
}
}  // namespace

QString CartellaLog()
{
    if (!CartellaImpostata().isEmpty())
        return CartellaImpostata();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void ImpostaCartellaLog(const QString &cartella)
{
    CartellaImpostata() = cartella;
}

void ScriviLogMessaggio(const QString &riga, const QByteArray &frame)
{
    const QString cartella = CartellaLog();
    if (cartella.isEmpty())
        return;

    // The decoded line holds no character above U+00FF: one byte each.
    QByteArray record = riga.toLatin1();
    record += "\r\n";
    for (const char c : frame) {
        record += QByteArray::number(static_cast<unsigned char>(c));
        record += ' ';
    }
    record += " - ll=";
    record += QByteArray::number(frame.size());
    record += "\r\n \r\n";

    QFile file(QDir(cartella).filePath(QStringLiteral("Tavolux_Log.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(record);
    file.close();
}
