#pragma once
// The console's multi-line panes (txtDatiInviati, txtDatiRicevuti, txtComodo,
// txt_TA_Inviati).
//
// A pane keeps its text exactly as it was written: a CR LF pair is shown as a
// line break, and every other control byte (a lone CR or LF, NUL, ...) is
// shown as its Unicode control picture (U+2400 + code, U+2421 for DEL), so
// Text() gives back the written characters one for one.  Putting text at the
// top or at the end costs the same however long the pane's history is.
//
// The text lives in one compact store (about a byte a character) with the
// start of each row; only the rows on screen are laid out, and of a long
// row only the part in view.  A pane that wraps (ImpostaACapo) breaks its
// long rows into lines at its width, at a blank where the row has one: the
// lines of a row are worked out when the row comes on screen, never for the
// whole text, so a resize costs what the screen shows.  A pane that does
// not wrap scrolls long rows sideways.  A pane holds at most Limite() line
// breaks and LimiteCaratteri() characters: past either, the rows at the
// bottom go.  The text can be selected with the mouse and the keyboard
// and copied, but not edited; no text cursor is drawn, the line that
// keyboard moves start from is shaded while the pane has the focus, and a
// frame in the highlight colour shows that it has it.  Screen readers get
// the text of the top kRigheAccessibili rows through Qt's accessible text
// interface.

#include "pannello_testo.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

class Pannello : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Line breaks a pane keeps unless told otherwise.
    static constexpr qint64 kLimiteRighe = 1'000'000;
    // Characters a pane keeps unless told otherwise: long rows reach it
    // before the line-break limit (32 Mi characters are about 150,000
    // passing lines), so a flood of them cannot grow the console without end.
    static constexpr qint64 kLimiteCaratteri = 32 * 1024 * 1024;
    // Rows, from the top, that the accessible text interface gives.
    static constexpr qint64 kRigheAccessibili = 1000;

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

    // At most `interruzioni` line breaks are kept: text beyond the last of
    // them is dropped from the bottom.  At least 1.
    void ImpostaLimite(qint64 interruzioni);
    qint64 Limite() const { return limite_; }
    // At most `caratteri` characters as written are kept, in whole rows from
    // the top (the top row cut when it alone is longer).  At least 1.
    void ImpostaLimiteCaratteri(qint64 caratteri);
    qint64 LimiteCaratteri() const { return limiteCaratteri_; }

    // Long rows wrap at the pane's width (on), or scroll sideways (off, as
    // a new pane does).  Wrapping takes the horizontal scroll bar away.
    void ImpostaACapo(bool aCapo);
    bool ACapo() const { return aCapo_; }
    // Where a row of `riga` wraps at `colonne` characters a line: the
    // offsets in `riga` at which its second, third, ... line begin.  A line
    // ends after the last blank that fits; without one, after the last of
    // ":;,)]" that fits; without either, at `colonne` characters.  A blank
    // just past the width stays on its line.
    static std::vector<qsizetype> Spezza(QStringView riga, qsizetype colonne);
    // Lines on screen that row `riga` takes at the present width (1 when
    // the pane does not wrap).
    qint64 LineeDi(qint64 riga) const;

    // Rows shown (line breaks plus one), and row `riga` as shown, control
    // pictures included.
    qint64 Conta() const { return testo_.Conta(); }
    // A pane takes no typing: only the program writes to it.
    bool isReadOnly() const { return true; }
    QString RigaVista(qint64 riga) const;

    // Selection, as written positions counted from the start of the text:
    // the fixed end and the moving end (where the cursor is).
    void Seleziona(qint64 ancora, qint64 cursore);
    qint64 Ancora() const { return ancora_ - testo_.Origine(); }
    qint64 Cursore() const { return cursore_ - testo_.Origine(); }
    // The selected text as shown: line breaks as LF, other control bytes as
    // their pictures.
    QString TestoSelezionato() const;
    // Where the character at written position `posizione` is drawn, in
    // viewport coordinates (an empty rect when it is not on screen).
    QRect RettangoloDi(qint64 posizione) const;

    // Written text <-> text as shown (line breaks as LF).
    static QString InVista(const QString &testo);
    static QString DaVista(const QString &vista);

public slots:
    void clear();
    void copy();
    void selectAll();

protected:
    void paintEvent(QPaintEvent *evento) override;
    void resizeEvent(QResizeEvent *evento) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *evento) override;
    void mousePressEvent(QMouseEvent *evento) override;
    void mouseMoveEvent(QMouseEvent *evento) override;
    void mouseReleaseEvent(QMouseEvent *evento) override;
    void mouseDoubleClickEvent(QMouseEvent *evento) override;
    void contextMenuEvent(QContextMenuEvent *evento) override;
    void focusInEvent(QFocusEvent *evento) override;
    void focusOutEvent(QFocusEvent *evento) override;
    void changeEvent(QEvent *evento) override;
    void timerEvent(QTimerEvent *evento) override;
    void wheelEvent(QWheelEvent *evento) override;

private:
    friend class PannelloAccessibile;

    // A line on screen: line `linea` (from 0) of row `riga`.
    struct Linea {
        qint64 riga = 0;
        qint64 linea = 0;
        auto operator<=>(const Linea &) const = default;
    };
    // The part of a line that is laid out: written range [da, a) and the x
    // of its first character in the viewport.
    struct Pezzo {
        qint64 da = 0;
        qint64 a = 0;
        qreal x = 0;
    };
    Pezzo PezzoDi(Linea linea) const;
    // Absolute starts of the second, third, ... line of a row (none when the
    // pane does not wrap), worked out at the first look and kept while the
    // width and the text stay.
    const std::vector<qint64> &Spezzature(qint64 riga) const;
    // The line of row `riga` that holds the absolute position.
    Linea LineaDi(qint64 riga, qint64 posizione) const;
    // The line `quante` lines after `da` (before, when negative), stopping
    // at the first and the last line of the text.
    Linea Sposta(Linea da, qint64 quante) const;
    // The top line of the view, and the lowest it may be: the one that has
    // the text's last line at the bottom.
    Linea Cima() const;
    Linea CimaMassima() const;
    void ImpostaCima(Linea cima);
    // Lines from the top of the view down to `linea`; -1 when it is above
    // the top or more than `entro` lines below it.
    qint64 DallaCima(Linea linea, qint64 entro) const;
    // Characters a wrapped line holds.
    qsizetype Colonne() const;
    // The part laid out, from the rows of the last paint when it is there.
    std::shared_ptr<const QTextLayout> Disposizione(const Pezzo &pezzo) const;
    qreal Cella() const;
    int AltezzaRiga() const;
    int RigheIntere() const;
    qint64 PrimaRiga() const;

    // Absolute position under a viewport point.
    qint64 PosizioneIn(QPointF punto) const;
    // The position `linee` lines below (above, when negative) `posizione`,
    // as near its column as that line allows.
    qint64 PosizioneSotto(qint64 posizione, qint64 linee) const;
    void MuoviCursore(qint64 posizione, bool estendi);
    void RendiVisibile(qint64 posizione);
    void DopoModifica(qint64 righeSopra);
    void AggiornaBarre();
    void MisuraRighe(qint64 da, qint64 a);
    // Tell screen readers of a change of the text, of the cursor and selection.
    // `premesso` is the text put on top, if that was the change.
    void AnnunciaTesto(const QString &premesso);
    void AnnunciaSelezione();
    // Absolute position <-> offset in the accessible text (the top
    // kRigheAccessibili rows, line breaks as one LF).
    qint64 RigheAccessibili() const;
    int CaratteriAccessibili() const;
    int OffsetAccessibile(qint64 posizione) const;
    qint64 PosizioneAccessibile(int offset) const;

    // Blank around the text, as a plain text box leaves.
    static constexpr int kMargine = 4;
    // Shows the control characters of a row as their pictures.
    static void InFigure(QString &testo);
    static int InIntervallo(qint64 valore);

    PannelloTesto testo_;
    qint64 limite_ = kLimiteRighe;
    qint64 limiteCaratteri_ = kLimiteCaratteri;
    // Selection, absolute positions.
    qint64 ancora_ = 0;
    qint64 cursore_ = 0;
    // The longest row seen since the text was last replaced or cut, in characters.
    qint64 piuLunga_ = 0;
    // Counts the changes of the text.
    quint64 versione_ = 0;
    // Layouts of the rows painted last, by written range; valid while the
    // store's cuts are tagliDisposte_.
    mutable std::map<std::pair<qint64, qint64>, std::shared_ptr<const QTextLayout>> disposte_;
    mutable quint64 tagliDisposte_ = 0;
    bool aCapo_ = false;
    // The line of the top row (the scroll bar's value) at the top of the view.
    qint64 sottoriga_ = 0;
    // The view's top is being set by the pane itself, not by the scroll bar.
    bool spostaCima_ = false;
    // Where the rows looked at wrap, by written range; valid while the store's
    // cuts are tagliSpezzature_ and a line holds colonneSpezzature_ characters.
    mutable std::map<std::pair<qint64, qint64>, std::vector<qint64>> spezzature_;
    mutable quint64 tagliSpezzature_ = 0;
    mutable qsizetype colonneSpezzature_ = 0;
    // Wheel turns not yet a whole line.
    qreal rotella_ = 0;
    bool trascina_ = false;
    QPointF puntoTrascinato_;
    QBasicTimer scorrimento_;
};
