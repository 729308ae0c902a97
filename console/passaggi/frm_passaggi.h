#pragma once
// The passings window: every passing record decoded since the last reset as
// a row of a table, newest on top, with the counters of records, wrong
// checksums and gaps in the progressive numbers above it, a chart of the
// records per second (the last ten minutes, or since the first record when
// that is nearer), a TXT filter and the export of the rows shown to a CSV
// file, in the background.  Not modal; it keeps counting while hidden.

#include "esportazione.h"
#include "modello_passaggi.h"

#include <QHeaderView>
#include <QWidget>

class Operatore;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTableView;
class QTimer;

// The table's heading, whose sort arrow points up for an ascending order
// and down for a descending one (the bare header draws it the other way).
class IntestazionePassaggi : public QHeaderView {
    Q_OBJECT
public:
    explicit IntestazionePassaggi(QWidget *genitore = nullptr);
    // The style options a section is drawn with.
    QStyleOptionHeader OpzioniSezione(int sezione) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *opzioni, int sezione) const override;
};

// Records per second over the last ten minutes, one bar per second, the
// records with a wrong checksum stacked on top in red.
class GraficoPassaggi : public QWidget {
    Q_OBJECT
public:
    explicit GraficoPassaggi(const ModelloPassaggi &modello, QWidget *genitore = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    const ModelloPassaggi &modello_;
};

class frmPassaggi : public QWidget {
    Q_OBJECT
public:
    // The window belongs to `genitore` (closed with it); warnings and the
    // file dialog go through `operatore`.
    frmPassaggi(Operatore &operatore, QWidget *genitore = nullptr);

    // Shows the window on top, not modal: centred on its owner the first
    // time, where the operator left it afterwards.
    void Mostra();
    // A decoded frame whose line was stamped at `istanteRiga` (see
    // ModelloPassaggi::Ricevi).
    void Ricevi(const QByteArray &frame, qint64 istanteRiga);
    // "Azzera": with records in the table, asks first (how many go, that the
    // log keeps them, with the export at hand); then Azzera().
    void ChiediAzzera();
    // Counters, table and chart start again.
    void Azzera();
    // "Esporta CSV...": asks for a file and its kind, then writes the rows
    // shown, as they are now, in the background.
    void EsportaCsv();
    // The counters' texts from the model.
    void AggiornaContatori();

    ModelloPassaggi *Modello = nullptr;
    ScorcioPassaggi *Scorcio = nullptr;  // the rows of the view on screen, what tblPassaggi shows
    Esportazione *Esporta = nullptr;
    QTableView *tblPassaggi = nullptr;
    QScrollBar *scrPassaggi = nullptr;   // moves tblPassaggi over the whole view
    QLineEdit *txtFiltroTxt = nullptr;
    QCheckBox *chkNumerazioneUnica = nullptr;
    QPushButton *cmdAzzera = nullptr;
    QPushButton *cmdEsporta = nullptr;
    QProgressBar *prgEsportazione = nullptr;
    QPushButton *cmdAnnullaEsportazione = nullptr;
    QLabel *lblRecord = nullptr;
    QLabel *lblChecksumErrati = nullptr;
    QLabel *lblBuchi = nullptr;
    GraficoPassaggi *grfPassaggi = nullptr;

protected:
    bool eventFilter(QObject *oggetto, QEvent *evento) override;
    void showEvent(QShowEvent *evento) override;
    void hideEvent(QHideEvent *evento) override;

private:
    // The window's parts, each building its own controls and giving the
    // layout that holds them.
    QHBoxLayout *CostruisciRigaComandi();  // counters, TXT filter, reset, export
    QHBoxLayout *CostruisciProgressivi();  // the gaps and how they are counted
    QHBoxLayout *CostruisciTabella();      // the table and its scroll bar
    void DimensionaColonne();
    void Collega();
    void FiltraTxt(const QString &testo);
    void EsportazioneConclusa(const EsitoEsportazione &esito);
    void AdattaScorrimento();

    Operatore &operatore_;
    QTimer *aggiornamento_ = nullptr;  // chart and counters, once a second while shown
    bool giaMostrata_ = false;
};
