/*
 * Holds decoded passing records for the table, plus the proxy that filters and sorts them. Ricevi
 * decodes a frame and updates the counters and the per-second history at once, but only queues the
 * row. Scarica, posted for the next event-loop pass, moves every queued row into the table in one
 * insertion and trims the oldest rows in blocks. Rows are stored oldest first and shown newest
 * first. FiltroPassaggi keeps only rows with the chosen TXT and sorts on a numeric key per column,
 * breaking ties with each row's arrival ordinal.
 */
#include "modelloPassaggi.h"

#include "invio.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <tuple>

namespace {

// Indexed by column number, so the order follows the Col constants.
const char *const kIntestazioni[ModelloPassaggi::NumeroColonne] = {
    "Arrivo", "Id", "Data", "Ora", "Progressivo", "TXT", "Tempo", "Rind", "Batteria", "Velocità", "Checksum",
};

QString DueCifre(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QDateTime Locale(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
}

// The value a column sorts on; a field the record lacks sorts first.
qint64 Chiave(const DatiPassaggio &p, int colonna)
{
    // -1 is below any field value, so rows lacking the field gather at the top of an ascending
    // sort.
    const auto se = [&](CampoPassaggio campo, qint64 v) { return p.Ha(campo) ? v : -1; };
    switch (colonna) {
    case ModelloPassaggi::ColId: return p.id;
    // Date and time pack into one number that orders like their fields: day 5, month 3, year 24
    // give 24*10000 + 3*100 + 5 = 240305.
    case ModelloPassaggi::ColData: return se(HaData, p.anno * 10000 + p.mese * 100 + p.giorno);
    case ModelloPassaggi::ColOra: return se(HaOra, p.ore * 10000 + p.minuti * 100 + p.secondi);
    case ModelloPassaggi::ColProgressivo: return se(HaProgressivo, p.progressivo);
    case ModelloPassaggi::ColTxt: return se(HaTxt, p.txt);
    case ModelloPassaggi::ColTempo: return se(HaTempo, p.tempo);
    case ModelloPassaggi::ColRind: return se(HaRind, p.rind);
    case ModelloPassaggi::ColBatteria: return se(HaBatteria, p.batteria);
    case ModelloPassaggi::ColVelocita: return se(HaVelocita, p.velocita);
    // Wrong checksums (0) sort before right ones (1).
    case ModelloPassaggi::ColChecksum: return p.checksumGiusto ? 1 : 0;
    // ColArrivo falls here, but lessThan never asks for its key.
    default: return 0;
    }
}

}  // namespace

ModelloPassaggi::ModelloPassaggi(QObject *genitore) : QAbstractTableModel(genitore) {}

bool ModelloPassaggi::Ricevi(const QByteArray &frame, qint64 arrivoMs)
{
    // An undecodable frame returns false and touches no counter, history or row.
    const auto p = LeggiPassaggio(frame, arrivoMs);
    if (!p)
        return false;
    // Counters and history change now, ahead of the table, which changes only in Scarica.
    conteggio_.Conta(*p);
    storico_.Aggiungi(arrivoMs, p->checksumGiusto);
    inArrivo_.push_back(*p);
    if (!scaricaProgrammata_) {
        // The frames of one tick reach the table in one insertion.
        scaricaProgrammata_ = true;
        // Posted with zero delay, so it runs once control returns to the event loop and takes
        // every frame queued before then.
        QTimer::singleShot(0, this, &ModelloPassaggi::Scarica);
    }
    return true;
}

void ModelloPassaggi::Scarica()
{
    // Cleared first, so a frame received after this point posts a new flush.
    scaricaProgrammata_ = false;
    if (inArrivo_.empty())
        return;
    // More than the table keeps in one go: only the newest of them count.
    if (inArrivo_.size() > kTenuti) {
        // The records dropped here never become rows, and primo_ advances by their number.
        const auto via = static_cast<std::ptrdiff_t>(inArrivo_.size() - kTenuti);
        inArrivo_.erase(inArrivo_.begin(), inArrivo_.begin() + via);
        primo_ += static_cast<quint64>(via);
    }
    const std::size_t nuovi = inArrivo_.size();
    // Rows are trimmed only when they pass kTenuti by more than kBlocco, and then cut back to
    // kTenuti, so removals come in blocks rather than on every flush.
    if (righe_.size() + nuovi > kTenuti + kBlocco) {
        // The oldest rows are the last ones of the table.
        const std::size_t via = righe_.size() + nuovi - kTenuti;
        const std::size_t tolti = std::min(via, righe_.size());
        const int n = static_cast<int>(righe_.size());
        // The front of righe_ holds the oldest records, which are the bottom rows of the view,
        // hence the range n - tolti to n - 1.
        beginRemoveRows(QModelIndex(), n - static_cast<int>(tolti), n - 1);
        righe_.erase(righe_.begin(), righe_.begin() + static_cast<std::ptrdiff_t>(tolti));
        // primo_ advances by each row dropped from the front, so Ordinale keeps giving the same
        // number to the rows that remain.
        primo_ += tolti;
        endRemoveRows();
    }
    // Appended at the vector's end, which Riga reads as view rows 0 to nuovi - 1.
    beginInsertRows(QModelIndex(), 0, static_cast<int>(nuovi) - 1);
    righe_.insert(righe_.end(), inArrivo_.begin(), inArrivo_.end());
    inArrivo_.clear();
    endInsertRows();
    emit Cambiato();
}

void ModelloPassaggi::Azzera()
{
    // A model reset drops all rows in one signal instead of one removal per row.
    beginResetModel();
    righe_ = {};
    inArrivo_.clear();
    primo_ = 0;
    conteggio_ = {};
    storico_.Azzera();
    endResetModel();
    emit Cambiato();
}

const DatiPassaggio &ModelloPassaggi::Riga(int riga) const
{
    // View row r is element size - 1 - r, so row 0 is the newest. Example: with 3 stored rows, row
    // 0 is righe_[2] and row 2 is righe_[0].
    return righe_[righe_.size() - 1 - static_cast<std::size_t>(riga)];
}

quint64 ModelloPassaggi::Ordinale(int riga) const
{
    // A number that grows with arrival and stays with the record while older rows are trimmed;
    // sorts use it to keep arrival order.
    return primo_ + (righe_.size() - 1 - static_cast<std::size_t>(riga));
}

QString ModelloPassaggi::Intestazione(int colonna)
{
    return colonna >= 0 && colonna < NumeroColonne ? QString::fromUtf8(kIntestazioni[colonna]) : QString();
}

QString ModelloPassaggi::Testo(const DatiPassaggio &p, int colonna)
{
    const auto numero = [&](CampoPassaggio campo, quint32 v) { return p.Ha(campo) ? QString::number(v) : QString(); };
    switch (colonna) {
    case ColArrivo: {
        const QDateTime quando = Locale(p.arrivo);
        // Date in the system's format, then the time to the millisecond, both in the local time
        // zone.
        return DataSistema(quando.date()) + u' ' + quando.time().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    case ColId: return QString::number(p.id);
    case ColData:
        return p.Ha(HaData) ? DueCifre(p.giorno) + u'/' + DueCifre(p.mese) + u'/' + DueCifre(p.anno) : QString();
    case ColOra:
        return p.Ha(HaOra) ? DueCifre(p.ore) + u':' + DueCifre(p.minuti) + u':' + DueCifre(p.secondi) : QString();
    case ColProgressivo: return numero(HaProgressivo, p.progressivo);
    case ColTxt: return numero(HaTxt, p.txt);
    case ColTempo: return numero(HaTempo, p.tempo);
    case ColRind: return numero(HaRind, p.rind);
    case ColBatteria: return numero(HaBatteria, p.batteria);
    case ColVelocita: return numero(HaVelocita, p.velocita);
    case ColChecksum: return p.checksumGiusto ? QStringLiteral("Ok") : QStringLiteral("Ko");
    default: return {};
    }
}

QString ModelloPassaggi::TestoCsv(const DatiPassaggio &p, int colonna)
{
    if (colonna == ColArrivo)
        return Locale(p.arrivo).toString(Qt::ISODateWithMs);
    return Testo(p, colonna);
}

int ModelloPassaggi::rowCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : static_cast<int>(righe_.size());
}

int ModelloPassaggi::columnCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : NumeroColonne;
}

QVariant ModelloPassaggi::data(const QModelIndex &indice, int ruolo) const
{
    if (!indice.isValid() || indice.row() >= rowCount())
        return {};
    const DatiPassaggio &p = Riga(indice.row());
    switch (ruolo) {
    case Qt::DisplayRole:
        return Testo(p, indice.column());
    case Qt::TextAlignmentRole:
        // Arrival, date, time and checksum are left-aligned; numbers are right-aligned so their
        // digits line up.
        return indice.column() == ColArrivo || indice.column() == ColData || indice.column() == ColOra ||
                       indice.column() == ColChecksum
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The whole row is drawn in red when its checksum is wrong.
        if (!p.checksumGiusto)
            return QBrush(QColor(200, 0, 0));
        return {};
    default:
        return {};
    }
}

QVariant ModelloPassaggi::headerData(int sezione, Qt::Orientation verso, int ruolo) const
{
    if (verso == Qt::Horizontal && ruolo == Qt::DisplayRole)
        return Intestazione(sezione);
    return QAbstractTableModel::headerData(sezione, verso, ruolo);
}

// ---------------------------------------------------------------------------

FiltroPassaggi::FiltroPassaggi(ModelloPassaggi *modello, QObject *genitore)
    : QSortFilterProxyModel(genitore), modello_(modello)
{
    setSourceModel(modello);
}

void FiltroPassaggi::ImpostaTxt(std::optional<quint64> txt)
{
    // The same value skips the refilter, which would walk every row again.
    if (txt == txt_)
        return;
    txt_ = txt;
    invalidateFilter();
}

const DatiPassaggio &FiltroPassaggi::Riga(int riga) const
{
    // Maps the proxy row to a source row, then goes through the model's newest-first mapping.
    return modello_->Riga(mapToSource(index(riga, 0)).row());
}

bool FiltroPassaggi::filterAcceptsRow(int riga, const QModelIndex &) const
{
    if (!txt_)
        return true;
    // riga is a source row; the record must carry a TXT equal to the chosen one.
    const DatiPassaggio &p = modello_->Riga(riga);
    return p.Ha(HaTxt) && p.txt == *txt_;
}

bool FiltroPassaggi::lessThan(const QModelIndex &sinistra, const QModelIndex &destra) const
{
    const int colonna = sinistra.column();
    const int a = sinistra.row();
    const int b = destra.row();
    // Equal values keep the arrival order.
    const qint64 ka = colonna == ModelloPassaggi::ColArrivo ? 0 : Chiave(modello_->Riga(a), colonna);
    const qint64 kb = colonna == ModelloPassaggi::ColArrivo ? 0 : Chiave(modello_->Riga(b), colonna);
    return std::tuple(ka, modello_->Ordinale(a)) < std::tuple(kb, modello_->Ordinale(b));
}
