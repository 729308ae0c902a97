#pragma once
// The table of the passings window: every passing record decoded since the
// last reset, at least the newest kTenuti of them, in the order the window
// shows them (newest on top, or sorted on a column), optionally only the rows
// of one TXT value; the counters and the records-per-second history beside
// it.
//
// The order is kept in the model itself rather than by a generic proxy: a
// sorted or filtered view is an order-statistics tree of (sort key, arrival
// ordinal), so a new record finds its row in O(log n) and one tick's records
// cost the same with a thousand rows or a million.

#include "passaggi.h"

#include <QAbstractTableModel>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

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

    // A decoded frame whose line was stamped at `arrivoMs` (ms since the
    // epoch): a passing record is counted at once and reaches the table at
    // the next Scarica(), run by the event loop once the frames at hand are
    // taken; any other frame is ignored.  Whether it was a passing record.
    bool Ricevi(const QByteArray &frame, qint64 arrivoMs);
    // A request frame written to the decoder (a resend asked for, see
    // ContatoriPassaggi::Richiesta).
    void Inviato(const QByteArray &frame);
    // Puts the records received so far into the table.
    void Scarica();
    // Empties the table, the counters and the history.
    void Azzera();

    const ContatoriPassaggi &Conteggio() const { return conteggio_; }
    const StoricoAlSecondo &Storico() const { return storico_; }
    // Records in the table, whatever the filter shows.
    qint64 Tenuti() const { return qint64(righe_.size()); }

    // The view: sorted on `colonna` (-1: arrival order, newest on top) and
    // only the rows whose TXT is `txt` (nullopt: every row; a value no TXT
    // can hold keeps none).
    void sort(int colonna, Qt::SortOrder ordine = Qt::AscendingOrder) override;
    void ImpostaTxt(std::optional<quint64> txt);
    std::optional<quint64> Txt() const { return txt_; }
    int ColonnaOrdine() const { return colonna_; }
    Qt::SortOrder Ordine() const { return ordine_; }

    // Row `riga` of the view (0 = top) and its place in the arrival order.
    const DatiPassaggio &Riga(int riga) const;
    quint64 Ordinale(int riga) const;
    // The rows as they are now, for an export that runs while the table goes
    // on: the records in arrival order and how the view orders and filters
    // them.  Cheap to take on the window thread (a copy of the records);
    // Ordinate() puts them in the view's order on any thread.
    struct Istantanea {
        std::vector<DatiPassaggio> righe;  // oldest first
        int colonna = -1;
        Qt::SortOrder ordine = Qt::AscendingOrder;
        std::optional<quint64> txt;

        // The rows of the view, top first (as Riga(0), Riga(1), ...).
        std::vector<DatiPassaggio> Ordinate() &&;
    };
    Istantanea Fotografa() const;

    // A cell's text as the table shows it; empty for a field the record
    // lacks.  The arrival is the time stamp of the record's decoded line.
    static QString Testo(const DatiPassaggio &p, int colonna);
    // A cell's data for `ruolo`: its text, alignment and colour.
    static QVariant Dato(const DatiPassaggio &p, int colonna, int ruolo);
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
    struct Voce {
        qint64 chiave = 0;
        quint64 ordinale = 0;
        auto operator<=>(const Voce &) const = default;
    };
    using Albero = __gnu_pbds::tree<Voce, __gnu_pbds::null_type, std::less<Voce>, __gnu_pbds::rb_tree_tag,
                                    __gnu_pbds::tree_order_statistics_node_update>;

    bool VistaPropria() const { return colonna_ >= 0 || txt_.has_value(); }
    bool Discendente() const { return colonna_ < 0 || ordine_ == Qt::DescendingOrder; }
    bool Mostrato(const DatiPassaggio &p) const;
    Voce VoceDi(const DatiPassaggio &p, quint64 ordinale) const;
    const DatiPassaggio &DiOrdinale(quint64 ordinale) const { return righe_[std::size_t(ordinale - primo_)]; }
    void RicostruisciVista();

    std::deque<DatiPassaggio> righe_;  // oldest first
    std::vector<DatiPassaggio> inArrivo_;
    quint64 primo_ = 0;  // arrival ordinal of righe_.front()
    bool scaricaProgrammata_ = false;
    ContatoriPassaggi conteggio_;
    StoricoAlSecondo storico_;

    int colonna_ = -1;
    Qt::SortOrder ordine_ = Qt::AscendingOrder;
    std::optional<quint64> txt_;
    Albero vista_;  // with VistaPropria(): the rows shown, by (key, ordinal)
};

// What the table widget is given of the view: the rows from Inizio() on, as
// many as fit on screen.  A table view told of a million rows pays for each
// of them at every insertion (its row header keeps an entry per row and
// measures them again); told of the few on screen, a tick costs the same at
// any size.  The window moves Inizio() with a scroll bar of its own.  What
// the records change is shown at once, then at most once every
// kRinfrescoMs while they keep coming: a table read by a person needs no
// more, and repainting it at every tick would cost more than all the rest.
class ScorcioPassaggi : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRinfrescoMs = 500;

    explicit ScorcioPassaggi(ModelloPassaggi *modello, QObject *genitore = nullptr);

    // Takes the rows on screen from the view now.
    void Rinfresca();

    // The first row of the view shown, and how many rows fit.
    void ImpostaInizio(int riga);
    int Inizio() const { return inizio_; }
    void ImpostaAltezza(int righe);
    int Altezza() const { return altezza_; }

    // Sorting goes to the whole view, which starts again from its top.
    void sort(int colonna, Qt::SortOrder ordine = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex &genitore = QModelIndex()) const override;
    int columnCount(const QModelIndex &genitore = QModelIndex()) const override;
    QVariant data(const QModelIndex &indice, int ruolo = Qt::DisplayRole) const override;
    QVariant headerData(int sezione, Qt::Orientation verso, int ruolo = Qt::DisplayRole) const override;

signals:
    // The rows of the whole view changed in number (for the scroll bar).
    void TotaleCambiato(int totale);
    // The rows on screen were taken again (the counters follow).
    void Rinfrescato();

private:
    void Cambiato();

    ModelloPassaggi *modello_;
    std::vector<DatiPassaggio> visibili_;  // the rows on screen, as taken
    class QTimer *pausa_ = nullptr;
    bool inAttesa_ = false;
    int inizio_ = 0;
    int altezza_ = 40;
    int righe_ = 0;  // rows given to the table now
    int totale_ = 0;
};
