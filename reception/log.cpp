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

namespace {

// Opens the log file for appending, creating it if it does not exist; false
// when it cannot be opened (or no folder is known).
bool ApriLog(QFile &file)
{
    const QString cartella = CartellaLog();
    if (cartella.isEmpty())
        return false;
    file.setFileName(QDir(cartella).filePath(QStringLiteral("Tavolux_Log.txt")));
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

// Appends the three lines of one record to `record`.
void AggiungiRecord(QByteArray &record, const QString &riga, const QByteArray &frame)
{
    // The decoded line holds no character above U+00FF: one byte each.
    record += riga.toLatin1();
    record += "\r\n";
    for (const char c : frame) {
        record += QByteArray::number(static_cast<unsigned char>(c));
        record += ' ';
    }
    record += " - ll=";
    record += QByteArray::number(frame.size());
    record += "\r\n \r\n";
}

void Scrivi(const QByteArray &record)
{
    QFile file;
    if (!ApriLog(file))
        return;
    file.write(record);
    file.close();
}

}  // namespace

void ScriviLogMessaggio(const QString &riga, const QByteArray &frame)
{
    QByteArray record;
    AggiungiRecord(record, riga, frame);
    Scrivi(record);
}

void ScriviLogMessaggi(const QList<RigaRicevuta> &righe)
{
    if (righe.isEmpty())
        return;
    QByteArray record;
    qsizetype stima = 0;
    for (const RigaRicevuta &r : righe)
        stima += r.riga.size() + 4 * r.frame.size() + 24;
    record.reserve(stima);
    for (const RigaRicevuta &r : righe)
        AggiungiRecord(record, r.riga, r.frame);
    Scrivi(record);
}
