#pragma once
// Prompts and message boxes, as the handlers ask them of the operator.  The
// window answers with real modal dialogs; tests answer with a script.

#include <QString>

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
    virtual void Avviso(const QString & /*testo*/) {}

    // A modal "save as" dialog proposing the file `proposto`, showing the
    // files that match `filtro` (as "File CSV (*.csv)").  Gives the chosen
    // path, or the empty text when the operator cancels; an operator who
    // cannot choose files always cancels.
    virtual QString FileDaSalvare(const QString & /*titolo*/, const QString & /*proposto*/,
                                  const QString & /*filtro*/)
    {
        return QString();
    }
};
