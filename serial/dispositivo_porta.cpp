/*
 * Resolves a port number to a device name. A session override in a mutex-guarded hash comes first,
 * then the trimmed stored setting, then a platform default.
 */
#include "dispositivo_porta.h"

#include "archivio.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Devices named for this run only (the console's --device), by port number.
QMutex mutexDispositiviSessione;
QHash<int, QString> dispositiviSessione;
}  // namespace

void ImpostaDispositivoSessione(int numero, const QString &dispositivo)
{
    QMutexLocker blocco(&mutexDispositiviSessione);
    if (dispositivo.isEmpty())
        dispositiviSessione.remove(numero);
    else
        dispositiviSessione.insert(numero, dispositivo);
}

QString DispositivoPorta(int numero)
{
    {
        QMutexLocker blocco(&mutexDispositiviSessione);
        const auto sessione = dispositiviSessione.constFind(numero);
        if (sessione != dispositiviSessione.cend())
            return *sessione;
    }
#if defined(Q_OS_WIN)
    const QString predefinito = QStringLiteral("COM%1").arg(numero);
#else
    // Port numbers start at 1 but ttyS names at 0, so port 1 is /dev/ttyS0.
    const QString predefinito = QStringLiteral("/dev/ttyS%1").arg(numero - 1);
#endif
    const QString registrato =
        LeggiImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(numero)).trimmed();
    // A stored value of only blanks is trimmed to empty and falls back to the default.
    return registrato.isEmpty() ? predefinito : registrato;
}
