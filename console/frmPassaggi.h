#pragma once
// The passings window: every passing record decoded since the last reset as
// a row of a table, newest on top, with the counters of records, wrong
// checksums and gaps in the progressive numbers above it, a chart of the
// records per second of the last ten minutes, a TXT filter and the export of
// the rows shown to a CSV file.  Not modal; it keeps counting while hidden.

#include "modelloPassaggi.h"

#include <QWidget>

class Operatore;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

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
    // A decoded frame, arrived now (see ModelloPassaggi::Ricevi).
    void Ricevi(const QByteArray &frame);
    // "Azzera": counters, table and chart start again.
    void Azzera();
    // "Esporta CSV...": asks for a file and writes the rows shown to it.
    void EsportaCsv();
    // Writes the rows shown, in their order, to `file`: a header row, then one
    // row per record, RFC 4180, UTF-8, CR LF.  Written to a temporary file
    // that replaces `file` only when complete.  The reason on failure.
    bool ScriviCsv(const QString &file, QString *errore = nullptr) const;
    // The counters' texts from the model.
    void AggiornaContatori();

    ModelloPassaggi *Modello = nullptr;
    FiltroPassaggi *Filtro = nullptr;
    QTableView *tblPassaggi = nullptr;
    QLineEdit *txtFiltroTxt = nullptr;
    QCheckBox *chkNumerazioneUnica = nullptr;
    QPushButton *cmdAzzera = nullptr;
    QPushButton *cmdEsporta = nullptr;
    QLabel *lblRecord = nullptr;
    QLabel *lblChecksumErrati = nullptr;
    QLabel *lblBuchi = nullptr;
    GraficoPassaggi *grfPassaggi = nullptr;

protected:
    void showEvent(QShowEvent *evento) override;
    void hideEvent(QHideEvent *evento) override;

private:
    void FiltraTxt(const QString &testo);

    Operatore &operatore_;
    QTimer *aggiornamento_ = nullptr;  // chart and counters, once a second while shown
    bool giaMostrata_ = false;
};
