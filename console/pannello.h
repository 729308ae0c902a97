#pragma once
// The console's multi-line panes (txtDatiInviati, txtDatiRicevuti, txtComodo,
// txt_TA_Inviati).
//
// A pane keeps its text exactly as it was written: a CR LF pair is shown as a
// line break, and every other control byte (a lone CR or LF, NUL, ...) is
// shown as its Unicode control picture (U+2400 + code, U+2421 for DEL), so
// Text() gives back the written characters one for one.  Putting text at the
// top or at the end costs the same however long the pane's history is.

#include <QPlainTextEdit>
#include <QString>

class Pannello : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Pannello(QWidget *genitore = nullptr);

    // The text as written, line breaks as CR LF.
    QString Text() const;
    // Replaces the whole text.
    void SetText(const QString &testo);
    // Puts `testo` in front of the text (newest on top).
    void Premetti(const QString &testo);
    // Puts `testo` after the text.
    void Aggiungi(const QString &testo);
    // Length of the text as written, a CR LF pair counting 2.
    qsizetype Len() const;
    // Keeps the first `caratteri` characters as written and drops the rest.
    void Taglia(qsizetype caratteri);

    // Written text <-> text of the document.
    static QString InVista(const QString &testo);
    static QString DaVista(const QString &vista);

private:
    void ScartaForme(int da, int a);
};
