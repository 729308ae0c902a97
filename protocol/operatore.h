#pragma once
// Prompts and message boxes, as the handlers ask them of the operator.  The
// window answers with real modal dialogs; tests answer with a script.

#include <QString>
#include <QStringList>

enum class Icona { Nessuna, Avviso, Errore, Informazione };

class Operatore {
public:
    virtual ~Operatore() = default;

    // A modal input prompt with a proposed entry.  Gives the typed text, or
    // the empty text when the operator cancels or confirms an empty field.
    virtual QString InputBox(const QString &testo, const QString &titolo,
                             const QString &predefinito) = 0;

    // A modal message box with an "OK" button.  An empty title shows the
    // application title.
    virtual void MsgBox(const QString &testo, const QString &titolo, Icona icona) = 0;

    // A notice that needs no answer and does not stop the window (what
    // happened to the line, to the log): shown without waiting, a newer one
    // in place of the one before.
    virtual void Avviso(const QString &testo) = 0;

    // A modal "save as" dialog proposing the file `proposto`, offering the
    // file types of `filtri` (as "File CSV (*.csv);;Tutti i file (*)").  Gives
    // the chosen path, or the empty text when the operator cancels; with
    // `filtroScelto`, the type the operator chose there.
    virtual QString FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                                  QString *filtroScelto = nullptr) = 0;

    // A modal question with the buttons `pulsanti`, left to right.  Gives the
    // index of the one pressed, or -1 when the box is closed without one.
    virtual int Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti) = 0;

    // Every hook is pure: an operator that passes prompts on to another (see
    // OperatoreConId) cannot leave one out and compile, where a default would
    // have done nothing without a word.
};
