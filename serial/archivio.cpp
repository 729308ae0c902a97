#include "archivio.h"

#include <QSettings>
#include <QStringList>

namespace {
QSettings Archivio()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                     kNomeApplicazione);
}

QString Percorso(const QString &sezione, const QString &chiave)
{
    return sezione + u'/' + chiave;
}
}  // namespace

QString LeggiImpostazione(const QString &sezione, const QString &chiave, const QString &predefinito)
{
    const QVariant valore = Archivio().value(Percorso(sezione, chiave));
    if (!valore.isValid())
        return predefinito;
    if (valore.typeId() == QMetaType::QStringList)
        return valore.toStringList().join(u',');
    return valore.toString();
}

void ScriviImpostazione(const QString &sezione, const QString &chiave, const QString &valore)
{
    QSettings archivio = Archivio();
    archivio.setValue(Percorso(sezione, chiave), valore);
    archivio.sync();
}

bool EsisteImpostazione(const QString &sezione, const QString &chiave)
{
    return Archivio().contains(Percorso(sezione, chiave));
}

void CancellaImpostazione(const QString &sezione, const QString &chiave)
{
    QSettings archivio = Archivio();
    archivio.remove(Percorso(sezione, chiave));
    archivio.sync();
}
