#include "archivio.h"

#include <QSettings>
#include <QStringList>

QString LeggiImpostazione(const QString &sezione, const QString &chiave, const QString &predefinito)
{
    QSettings archivio(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                       kNomeApplicazione);
    const QVariant valore = archivio.value(sezione + u'/' + chiave);
    if (!valore.isValid())
        return predefinito;
    if (valore.typeId() == QMetaType::QStringList)
        return valore.toStringList().join(u',');
    return valore.toString();
}

void ScriviImpostazione(const QString &sezione, const QString &chiave, const QString &valore)
{
    QSettings archivio(QSettings::NativeFormat, QSettings::UserScope, kNomeApplicazione,
                       kNomeApplicazione);
    archivio.setValue(sezione + u'/' + chiave, valore);
    archivio.sync();
}
