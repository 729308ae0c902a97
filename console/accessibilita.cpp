#include "accessibilita.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QShortcut>
#include <QTableWidget>

void SvuotaPerChiusura(QTableWidget *tabella)
{
    // One model reset: every persistent index is let go together, and a
    // cached cell then goes at no cost.
    if (tabella)
        tabella->clear();
}

namespace {

// A command caption: a page tab named by its text, selected while its page
// is in view, pressed to show the page.
class LinguettaAccessibile : public QAccessibleWidget {
public:
    explicit LinguettaAccessibile(QAbstractButton *linguetta) : QAccessibleWidget(linguetta, QAccessible::PageTab) {}

    QString text(QAccessible::Text tipo) const override
    {
        if (tipo == QAccessible::Name && Linguetta()->accessibleName().isEmpty())
            return Linguetta()->text();
        return QAccessibleWidget::text(tipo);
    }

    QAccessible::State state() const override
    {
        QAccessible::State stato = QAccessibleWidget::state();
        stato.selectable = true;
        stato.selected = Linguetta()->isChecked();
        return stato;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &azione) override
    {
        if (azione == pressAction())
            Linguetta()->click();
        else
            QAccessibleWidget::doAction(azione);
    }

private:
    QAbstractButton *Linguetta() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *Fabbrica(const QString &classe, QObject *oggetto)
{
    if (!oggetto || !oggetto->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(oggetto);
    if (classe == QLatin1String("LinguettaScheda"))
        return new LinguettaAccessibile(static_cast<QAbstractButton *>(widget));
    if (classe == QLatin1String("RigheSchede"))
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    if (classe == QLatin1String("GraficoPassaggi"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    // A window's interface gives its title as its name.
    if ((classe == QLatin1String("frmPassaggi") || classe == QLatin1String("frmCollaudo")) && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallaAccessibilita()
{
    static const bool installata = [] {
        QAccessible::installFactory(Fabbrica);
        return true;
    }();
    Q_UNUSED(installata);
}

void FinestraDiServizio(QWidget *finestra)
{
    InstallaAccessibilita();
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), finestra);
    esc->setContext(Qt::WindowShortcut);
    QObject::connect(esc, &QShortcut::activated, finestra, &QWidget::close);
}
