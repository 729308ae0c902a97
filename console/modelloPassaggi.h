#pragma once
// The table of the passings window: every passing record decoded since the
// last reset, newest on top, at least the newest kTenuti of them; the
// counters and the records-per-second history beside it; and the proxy that
// sorts its columns and keeps the rows of one TXT value.

#include "passaggi.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <deque>
#include <optional>
#include <vector>

class ModelloPassaggi : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Colonna {
        ColArrivo,
        ColId,
        ColData,
        ColOra,
        ColProgressivo,
        ColTxt,
        ColTempo,
        ColRind,
        ColBatteria,
        ColVelocita,
        ColChecksum,
        NumeroColonne
    };
    // Rows always kept; beyond them the oldest go kBlocco at a time.
    static constexpr std::size_t kTenuti = 1'000'000;
    static constexpr std::size_t kBlocco = 50'000;

    explicit ModelloPassaggi(QObject *genitore = nullptr);

    // A decoded frame arrived at `arrivoMs` (ms since the epoch): a passing
    // record is counted at once and reaches the table at the next Scarica(),
    // run by the event loop once the frames at hand are taken; any other
    // frame is ignored.  Whether it was a passing record.
    bool Ricevi(const QByteArray &frame, qint64 arrivoMs);
    // Puts the records received so far into the table, in one insertion.
    void Scarica();
    // Empties the table, the counters and the history.
    void Azzera();

    const ContatoriPassaggi &Conteggio() const { return conteggio_; }
    const StoricoAlSecondo &Storico() const { return storico_; }
    // Row `riga` of the table (0 = newest) and its place in the arrival order.
    const DatiPassaggio &Riga(int riga) const;
    quint64 Ordinale(int riga) const;

    // A cell's text as the table shows it; empty for a field the record lacks.
    static QString Testo(const DatiPassaggio &p, int colonna);
    // A cell's text in an exported file: as shown, but the arrival time in
    // ISO 8601 with milliseconds and the UTC offset.
    static QString TestoCsv(const DatiPassaggio &p, int colonna);
    static QString Intestazione(int colonna);

    int rowCount(const QModelIndex &genitore = QModelIndex()) const override;
    int columnCount(const QModelIndex &genitore = QModelIndex()) const override;
    QVariant data(const QModelIndex &indice, int ruolo = Qt::DisplayRole) const override;
    QVariant headerData(int sezione, Qt::Orientation verso, int ruolo = Qt::DisplayRole) const override;

signals:
    // The table or the counters changed (after Scarica and Azzera).
    void Cambiato();

private:
    std::deque<DatiPassaggio> righe_;  // oldest first
    std::vector<DatiPassaggio> inArrivo_;
    quint64 primo_ = 0;  // arrival ordinal of righe_.front()
    bool scaricaProgrammata_ = false;
    ContatoriPassaggi conteggio_;
    StoricoAlSecondo storico_;
};

// Sorts on the records' values (the arrival column on the arrival order) and
// keeps the rows of one TXT value when one is set.
class FiltroPassaggi : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit FiltroPassaggi(ModelloPassaggi *modello, QObject *genitore = nullptr);

    // nullopt: every row; a value: the rows whose TXT is that value (one
    // above any TXT keeps none).
    void ImpostaTxt(std::optional<quint64> txt);
    std::optional<quint64> Txt() const { return txt_; }
    // The record shown in row `riga`.
    const DatiPassaggio &Riga(int riga) const;

protected:
    bool filterAcceptsRow(int riga, const QModelIndex &genitore) const override;
    bool lessThan(const QModelIndex &sinistra, const QModelIndex &destra) const override;

private:
    ModelloPassaggi *modello_;
    std::optional<quint64> txt_;
};
