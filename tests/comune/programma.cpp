/*
 * Runs a project program as a child process with no display: SenzaDisplay prepares its environment
 * before the start, and EseguiSenzaDisplay waits for the end and gathers status, exit code and
 * both output streams.
 */
#include "programma.h"

#include <QProcess>
#include <QProcessEnvironment>

void SenzaDisplay(QProcess &processo)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.remove(QStringLiteral("DISPLAY"));
    ambiente.remove(QStringLiteral("WAYLAND_DISPLAY"));
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    processo.setProcessEnvironment(ambiente);
}

Esecuzione EseguiSenzaDisplay(const QString &programma, const QStringList &argomenti, int ms)
{
    QProcess processo;
    SenzaDisplay(processo);
    processo.start(programma, argomenti);
    Esecuzione e;
    // On timeout the child is killed and reaped, and the result keeps its defaults (finita false,
    // codice -1, empty outputs).
    if (!processo.waitForFinished(ms)) {
        processo.kill();
        processo.waitForFinished();
        return e;
    }
    e.finita = true;
    e.normale = processo.exitStatus() == QProcess::NormalExit;
    e.codice = e.normale ? processo.exitCode() : -1;
    e.uscita = QString::fromUtf8(processo.readAllStandardOutput());
    e.errore = QString::fromUtf8(processo.readAllStandardError());
    return e;
}
