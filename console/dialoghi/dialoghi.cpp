/*
 * Implements the operator's prompts with Qt dialogs parented on genitore_. InputBox, MsgBox and
 * Domanda run modally and return the answer once closed, while Avviso shows a modeless warning box
 * and returns at once. FileDaSalvare also hands back the chosen filter when filtroScelto is given.
 * Titolo supplies the application title for an empty caption, and IconaQt the Qt icon for an
 * Icona.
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
    // OK is both default and escape button, so Enter and Esc close the box.
    scatola.setDefaultButton(ok);
    scatola.setEscapeButton(ok);
    scatola.exec();
}

void DialoghiQt::Avviso(const QString &testo)
{
    // Closing deletes the box (WA_DeleteOnClose) and nulls the QPointer, so the next call builds a
    // fresh one; a box still open just gets the new text.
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

QString DialoghiQt::FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                                  QString *filtroScelto)
{
    return QFileDialog::getSaveFileName(genitore_, Titolo(titolo), proposto, filtri, filtroScelto);
}

int DialoghiQt::Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti)
{
    QMessageBox scatola(genitore_);
    scatola.setWindowTitle(Titolo(titolo));
    scatola.setIcon(QMessageBox::Question);
    scatola.setText(testo);
    QList<QAbstractButton *> creati;
    for (const QString &testoPulsante : pulsanti)
        creati << scatola.addButton(testoPulsante, QMessageBox::ActionRole);
    if (!creati.isEmpty()) {
        // The last button is the safe one: Enter and Escape press it.
        scatola.setDefaultButton(static_cast<QPushButton *>(creati.last()));
        scatola.setEscapeButton(creati.last());
    }
    scatola.exec();
    // The index of the pressed button within pulsanti, or -1 when the pressed button is not one of
    // those created here.
    return int(creati.indexOf(scatola.clickedButton()));
}
