/*
 * Shows the operator's prompts as Qt dialogs centred on genitore_. InputBox and MsgBox run modally
 * and return once closed, Avviso keeps one modeless warning box that later calls reuse, and
 * FileDaSalvare asks for a save path with a single filter. Titolo and IconaQt turn the caller's
 * empty title and Icona value into what Qt shows.
 */
#include "dialoghi.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

QMessageBox::Icon DialoghiQt::IconaQt(Icona icona)
{
    switch (icona) {
    case Icona::Avviso:
        return QMessageBox::Warning;
    case Icona::Errore:
        return QMessageBox::Critical;
    case Icona::Informazione:
        return QMessageBox::Information;
    case Icona::Nessuna:
        // Nessuna, and any value outside the enum, gives no icon.
        break;
    }
    return QMessageBox::NoIcon;
}

QString DialoghiQt::Titolo(const QString &titolo)
{
    return titolo.isEmpty() ? QStringLiteral("Tavolux Race") : titolo;
}

QString DialoghiQt::InputBox(const QString &testo, const QString &titolo, const QString &predefinito)
{
    QInputDialog richiesta(genitore_);
    richiesta.setWindowTitle(Titolo(titolo));
    richiesta.setLabelText(testo);
    richiesta.setInputMode(QInputDialog::TextInput);
    richiesta.setTextValue(predefinito);
    richiesta.setOkButtonText(QStringLiteral("OK"));
    richiesta.setCancelButtonText(QStringLiteral("Annulla"));
    // Cancel and an empty entry both give an empty string.
    if (richiesta.exec() != QDialog::Accepted)
        return QString();
    return richiesta.textValue();
}

void DialoghiQt::MsgBox(const QString &testo, const QString &titolo, Icona icona)
{
    QMessageBox scatola(genitore_);
    scatola.setWindowTitle(Titolo(titolo));
    scatola.setIcon(IconaQt(icona));
    scatola.setText(testo);
    QPushButton *ok = scatola.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // OK is both the default and the escape button, so Enter and Esc close the box.
    scatola.setDefaultButton(ok);
    scatola.setEscapeButton(ok);
    scatola.exec();
}

void DialoghiQt::Avviso(const QString &testo)
{
    // WA_DeleteOnClose deletes the box when it is closed, and the QPointer then reads null, so the
    // next notice builds a new one. While the box is open, only its text changes.
    if (!avviso_) {
        avviso_ = new QMessageBox(genitore_);
        avviso_->setAttribute(Qt::WA_DeleteOnClose);
        avviso_->setWindowModality(Qt::NonModal);
        avviso_->setWindowTitle(Titolo(QString()));
        avviso_->setIcon(QMessageBox::Warning);
        QPushButton *ok = avviso_->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        avviso_->setDefaultButton(ok);
        avviso_->setEscapeButton(ok);
    }
    avviso_->setText(testo);
    avviso_->show();
}

QString DialoghiQt::FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtro)
{
    return QFileDialog::getSaveFileName(genitore_, Titolo(titolo), proposto, filtro);
}
