#pragma once
// The operator's prompts and message boxes as real modal Qt dialogs.

#include "operatore.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class DialoghiQt : public Operatore {
public:
    // The window the dialogs are centred on; none: centred on the screen.
    void ImpostaGenitore(QWidget *genitore) { genitore_ = genitore; }

    QString InputBox(const QString &testo, const QString &titolo,
                     const QString &predefinito) override;
    void MsgBox(const QString &testo, const QString &titolo, Icona icona) override;
    // A message box that is not modal; a newer notice replaces the text of
    // one still shown.
    void Avviso(const QString &testo) override;
    QString FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                          QString *filtroScelto = nullptr) override;
    int Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti) override;

    static QMessageBox::Icon IconaQt(Icona icona);
    // The caption of a box: its own title, or the application title.
    static QString Titolo(const QString &titolo);

private:
    QPointer<QWidget> genitore_;
    QPointer<QMessageBox> avviso_;
};
