// Saves a report of about KB kilobytes of HTML (and its PDF) to PATH as the
// "Salva report..." button does, then tells how it went and what the
// report's folder holds, so that a test can run the save where it cannot
// look itself: on a small file system mounted for it alone, or as another
// user.
//
//   prova_salvataggio PATH KB
//
// Prints "OK" or "ERRORE: <reason>", then one line "<name> <kind> <bytes>"
// per entry of PATH's folder (kind: file, link, fifo, altro).  Exit 0 when
// saved, 1 when not, 2 on a wrong command line.
#include "rapporto_collaudo.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList argomenti = QCoreApplication::arguments();
    if (argomenti.size() != 3)
        return 2;
    const QString percorso = argomenti[1];
    const int kb = argomenti[2].toInt();

    QString html = QStringLiteral("<html><body><h2>Collaudo decoder</h2><table>");
    for (int i = 0; html.size() < kb * 1024; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>passo di prova con una riga decodificata abbastanza lunga</td></tr>").arg(i);
    html += QStringLiteral("</table></body></html>");

    QString errore;
    QStringList salvati;
    const bool fatto = SalvaRapporto(html, percorso, &errore, &salvati);
    QString uscita = fatto ? QStringLiteral("OK\n") : QStringLiteral("ERRORE: %1\n").arg(errore);
    const QDir cartella = QFileInfo(percorso).absoluteDir();
    for (const QString &nome : cartella.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat info;
        const QByteArray voce = QFile::encodeName(cartella.filePath(nome));
        if (::lstat(voce.constData(), &info) != 0)
            continue;
        const char *tipo = S_ISREG(info.st_mode) ? "file" : S_ISLNK(info.st_mode) ? "link" : S_ISFIFO(info.st_mode) ? "fifo" : "altro";
        uscita += QStringLiteral("%1 %2 %3\n").arg(nome, QString::fromLatin1(tipo)).arg(qint64(info.st_size));
    }
    std::fputs(uscita.toUtf8().constData(), stdout);
    return fatto ? 0 : 1;
}
