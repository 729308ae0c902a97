/*
 * Decoded passing records flow from Ricevi, which counts them and queues them, to Scarica, which
 * the event loop runs once per tick to append the whole queue to righe_, trim the oldest and tell
 * the table views about it. The rows shown are either righe_ read newest first, or, when a sort
 * column or a TXT filter is set, the order-statistics tree vista_ of (key, arrival ordinal), which
 * sort and ImpostaTxt rebuild inside a model reset. Each row's arrival ordinal is primo_ plus its
 * index in righe_, so trimming the front only advances primo_. ScorcioPassaggi copies from the
 * whole view just the slice on screen and limits how often it takes that slice again.
 */
#include "modello_passaggi.h"

#include "invio.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

namespace {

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
    // A missing field gives -1, so it sorts apart from every present value; the time sorts as one
    // number, e.g. 12:05:09 gives 120509.
    const auto se = [&](CampoPassaggio campo, qint64 v) { return p.Ha(campo) ? v : -1; };
    switch (colonna) {
    case ModelloPassaggi::ColId: return p.id;
    case ModelloPassaggi::ColData: return se(HaData, p.anno * 10000 + p.mese * 100 + p.giorno);
    case ModelloPassaggi::ColOra: return se(HaOra, p.ore * 10000 + p.minuti * 100 + p.secondi);
    case ModelloPassaggi::ColProgressivo: return se(HaProgressivo, p.progressivo);
    case ModelloPassaggi::ColTxt: return se(HaTxt, p.txt);
    case ModelloPassaggi::ColTempo: return se(HaTempo, p.tempo);
    case ModelloPassaggi::ColRind: return se(HaRind, p.rind);
    case ModelloPassaggi::ColBatteria: return se(HaBatteria, p.batteria);
    case ModelloPassaggi::ColVelocita: return se(HaVelocita, p.velocita);
    case ModelloPassaggi::ColChecksum: return p.checksumGiusto ? 1 : 0;
    default: return 0;
    }
}

}  // namespace

ModelloPassaggi::ModelloPassaggi(QObject *genitore) : QAbstractTableModel(genitore) {}

bool ModelloPassaggi::Ricevi(const QByteArray &frame, qint64 arrivoMs)
{
    // Frames that are not passing records get no optional back and leave the table and the history
    // untouched.
    const auto p = conteggio_.Ricevuto(frame, arrivoMs);
    if (!p)
        return false;
    storico_.Aggiungi(arrivoMs, p->checksumGiusto);
    inArrivo_.push_back(*p);
    // The flag lets a burst of frames post one Scarica only; Scarica clears it before doing
    // anything else.
    if (!scaricaProgrammata_) {
        // The frames of one tick reach the table together.
        scaricaProgrammata_ = true;
        QTimer::singleShot(0, this, &ModelloPassaggi::Scarica);
    }
    return true;
}

void ModelloPassaggi::Inviato(const QByteArray &frame)
{
    conteggio_.Richiesta(frame);
}

bool ModelloPassaggi::Mostrato(const DatiPassaggio &p) const
{
    return !txt_ || (p.Ha(HaTxt) && p.txt == *txt_);
}

ModelloPassaggi::Voce ModelloPassaggi::VoceDi(const DatiPassaggio &p, quint64 ordinale) const
{
    // The arrival column sorts on the arrival order alone.
    return {colonna_ > ColArrivo ? Chiave(p, colonna_) : 0, ordinale};
}

void ModelloPassaggi::Scarica()
{
    scaricaProgrammata_ = false;
    if (inArrivo_.empty())
        return;
    // More than the table keeps in one go: only the newest of them count.
    if (inArrivo_.size() > kTenuti) {
        const auto via = static_cast<std::ptrdiff_t>(inArrivo_.size() - kTenuti);
        inArrivo_.erase(inArrivo_.begin(), inArrivo_.begin() + via);
    }
    const std::size_t nuovi = inArrivo_.size();
    // Trimming starts only past kTenuti + kBlocco and goes back to kTenuti, e.g. 1,049,990 kept
    // and 20 new give 1,050,010 > 1,050,000, so 50,010 go at once and then none for the next
    // 50,000 records.
    if (righe_.size() + nuovi > kTenuti + kBlocco) {
        const std::size_t tolti = std::min(righe_.size() + nuovi - kTenuti, righe_.size());
        if (VistaPropria()) {
            // Rows all over the view go: the view starts again.
            beginResetModel();
            // The tree entries are erased with the old primo_, before it advances, since each
            // ordinal is primo_ + i only until then.
            for (std::size_t i = 0; i < tolti; ++i)
                if (Mostrato(righe_[i]))
                    vista_.erase(VoceDi(righe_[i], primo_ + i));
            righe_.erase(righe_.begin(), righe_.begin() + static_cast<std::ptrdiff_t>(tolti));
            primo_ += tolti;
            endResetModel();
        } else {
            // The oldest rows are the last ones of the table.
            const int n = static_cast<int>(righe_.size());
            // In arrival order row r is index size-1-r, so the tolti oldest indices are the bottom
            // rows n-tolti to n-1.
            beginRemoveRows(QModelIndex(), n - static_cast<int>(tolti), n - 1);
            righe_.erase(righe_.begin(), righe_.begin() + static_cast<std::ptrdiff_t>(tolti));
            primo_ += tolti;
            endRemoveRows();
        }
    }
    if (!VistaPropria()) {
        // Newest on top: the tick's records are one block at row 0.
        beginInsertRows(QModelIndex(), 0, static_cast<int>(nuovi) - 1);
        righe_.insert(righe_.end(), inArrivo_.begin(), inArrivo_.end());
        endInsertRows();
    } else {
        // Each record at its own row of the view: O(log n) to find it.
        for (const DatiPassaggio &p : inArrivo_) {
            // Computed before push_back, this is the new record's own ordinal.
            const quint64 ordinale = primo_ + righe_.size();
            righe_.push_back(p);
            if (!Mostrato(p))
                continue;
            const Voce voce = VoceDi(p, ordinale);
            // order_of_key counts the entries below the new one; reading backwards, the size minus
            // that count are above it, e.g. 5 entries and posto 2 give row 2 ascending, row 3
            // descending; unsorted with a filter, key 0 and the highest ordinal give row 0.
            const auto posto = static_cast<int>(vista_.order_of_key(voce));
            const int riga = Discendente() ? static_cast<int>(vista_.size()) - posto : posto;
            beginInsertRows(QModelIndex(), riga, riga);
            vista_.insert(voce);
            endInsertRows();
        }
    }
    inArrivo_.clear();
    // One signal per tick, however many records it brought; ScorcioPassaggi throttles what
    // follows.
    emit Cambiato();
}

void ModelloPassaggi::Azzera()
{
    beginResetModel();
    righe_ = {};
    inArrivo_.clear();
    primo_ = 0;
    vista_.clear();
    // The counters start again from a default value; the history is emptied by its own Azzera.
    conteggio_ = {};
    storico_.Azzera();
    endResetModel();
    emit Cambiato();
}

void ModelloPassaggi::RicostruisciVista()
{
    vista_.clear();
    // Without a column or a filter the tree stays empty and rowCount and Ordinale read righe_
    // directly.
    if (!VistaPropria())
        return;
    std::vector<Voce> voci;
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (Mostrato(righe_[i]))
            voci.push_back(VoceDi(righe_[i], primo_ + i));
    std::sort(voci.begin(), voci.end());
    for (const Voce &v : voci)
        vista_.insert(v);
}

void ModelloPassaggi::sort(int colonna, Qt::SortOrder ordine)
{
    // A column past the last one falls back to arrival order.
    if (colonna >= NumeroColonne)
        colonna = -1;
    // Arrival order has one direction only, so a descending request on it compares equal to the
    // current state and costs no reset.
    if (colonna < 0)
        ordine = Qt::AscendingOrder;
    if (colonna == colonna_ && ordine == ordine_)
        return;
    const bool stessaChiave = colonna == colonna_;
    beginResetModel();
    colonna_ = colonna;
    ordine_ = ordine;
    // The same key the other way round is the same tree read backwards.
    if (!stessaChiave)
        RicostruisciVista();
    endResetModel();
}

void ModelloPassaggi::ImpostaTxt(std::optional<quint64> txt)
{
    // Setting the same filter again costs no reset and no rebuild.
    if (txt == txt_)
        return;
    beginResetModel();
    txt_ = txt;
    RicostruisciVista();
    endResetModel();
}

quint64 ModelloPassaggi::Ordinale(int riga) const
{
    // E.g. primo_ 100 and 10 rows: row 0 is ordinal 109, the newest, and row 9 is 100; riga must
    // be below rowCount(), as data() checks.
    if (!VistaPropria())
        return primo_ + (righe_.size() - 1 - static_cast<std::size_t>(riga));
    const std::size_t n = vista_.size();
    const std::size_t posto = Discendente() ? n - 1 - static_cast<std::size_t>(riga) : static_cast<std::size_t>(riga);
    // find_by_order walks the tree in O(log n), so reading any row of a million costs about the
    // same.
    return vista_.find_by_order(posto)->ordinale;
}

const DatiPassaggio &ModelloPassaggi::Riga(int riga) const
{
    return DiOrdinale(Ordinale(riga));
}

ModelloPassaggi::Istantanea ModelloPassaggi::Fotografa() const
{
    // Copies every kept record, up to kTenuti + kBlocco of them, so the export thread never reads
    // righe_ while Scarica changes it.
    return {std::vector<DatiPassaggio>(righe_.begin(), righe_.end()), colonna_, ordine_, txt_};
}

std::vector<DatiPassaggio> ModelloPassaggi::Istantanea::Ordinate() &&
{
    // The same test as Mostrato, applied to the copy.
    if (txt)
        std::erase_if(righe, [t = *txt](const DatiPassaggio &p) { return !(p.Ha(HaTxt) && p.txt == t); });
    if (colonna > ColArrivo) {
        // The view's order: by key, equal keys in arrival order.
        std::stable_sort(righe.begin(), righe.end(), [c = colonna](const DatiPassaggio &a, const DatiPassaggio &b) {
            return Chiave(a, c) < Chiave(b, c);
        });
    }
    // Newest on top when unsorted, and the descending orders read backwards.
    if (colonna < 0 || ordine == Qt::DescendingOrder)
        std::reverse(righe.begin(), righe.end());
    return std::move(righe);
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
        // As the decoded line writes its time stamp: short date, time of
        // day, "." and the millisecond digits.
        const QDateTime quando = Locale(p.arrivo);
        return DataSistema(quando.date()) + u' ' + OraSistema(quando.time()) + u'.' +
               QString::number(((p.arrivo % 1000) + 1000) % 1000);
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
    if (genitore.isValid())
        return 0;
    // The filtered or sorted view counts only the tree's entries, not every kept record.
    return static_cast<int>(VistaPropria() ? vista_.size() : righe_.size());
}

int ModelloPassaggi::columnCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : NumeroColonne;
}

QVariant ModelloPassaggi::data(const QModelIndex &indice, int ruolo) const
{
    // Riga would index past the view for a row at or beyond rowCount, so such indices return an
    // empty value first.
    if (!indice.isValid() || indice.row() >= rowCount())
        return {};
    return Dato(Riga(indice.row()), indice.column(), ruolo);
}

QVariant ModelloPassaggi::Dato(const DatiPassaggio &p, int colonna, int ruolo)
{
    switch (ruolo) {
    case Qt::DisplayRole:
        return Testo(p, colonna);
    case Qt::TextAlignmentRole:
        // The text columns align left, the numeric ones right.
        return colonna == ColArrivo || colonna == ColData || colonna == ColOra || colonna == ColChecksum
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // A wrong checksum colours every cell of its row red, not only the checksum column.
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

ScorcioPassaggi::ScorcioPassaggi(ModelloPassaggi *modello, QObject *genitore)
    : QAbstractTableModel(genitore), modello_(modello)
{
    pausa_ = new QTimer(this);
    pausa_->setSingleShot(true);
    pausa_->setInterval(kRinfrescoMs);
    // After a pause, refreshes only if changes came during it, and then pauses again; with none,
    // the timer stops and the next change is shown at once.
    connect(pausa_, &QTimer::timeout, this, [this] {
        if (!inAttesa_)
            return;
        inAttesa_ = false;
        Rinfresca();
        pausa_->start();
    });
    connect(modello_, &ModelloPassaggi::Cambiato, this, &ScorcioPassaggi::Cambiato);
    // A new order or filter is the operator's own doing: shown at once.
    connect(modello_, &QAbstractItemModel::modelReset, this, &ScorcioPassaggi::Rinfresca);
}

void ScorcioPassaggi::Cambiato()
{
    // While the pause runs, changes are only noted, so a steady stream refreshes once every
    // kRinfrescoMs.
    if (pausa_->isActive()) {
        inAttesa_ = true;
        return;
    }
    Rinfresca();
    pausa_->start();
}

void ScorcioPassaggi::ImpostaInizio(int riga)
{
    // Only the lower bound is set here; Rinfresca clamps the top against the current total.
    riga = std::max(0, riga);
    if (riga == inizio_)
        return;
    inizio_ = riga;
    Rinfresca();
}

void ScorcioPassaggi::ImpostaAltezza(int righe)
{
    righe = std::max(1, righe);
    if (righe == altezza_)
        return;
    altezza_ = righe;
    Rinfresca();
}

void ScorcioPassaggi::sort(int colonna, Qt::SortOrder ordine)
{
    inizio_ = 0;
    modello_->sort(colonna, ordine);
    // The model's reset already refreshes, but when the order asked for is the current one the
    // model returns without a reset, and this call still shows the view from its top.
    Rinfresca();
}

void ScorcioPassaggi::Rinfresca()
{
    const int totale = modello_->rowCount();
    // An empty view clamps to 0; a view that shrank moves the start to its last row, e.g. 100 rows
    // with inizio_ 150 give 99.
    inizio_ = std::clamp(inizio_, 0, std::max(0, totale - 1));
    // E.g. 100 rows, start 95 and room for 40 give 5 rows.
    const int righe = std::clamp(totale - inizio_, 0, altezza_);
    visibili_.clear();
    for (int r = 0; r < righe; ++r)
        visibili_.push_back(modello_->Riga(inizio_ + r));
    // The table is only told how many rows it gains or loses at the end; the contents of every row
    // are signalled changed below, since all of them may have shifted.
    if (righe > righe_) {
        beginInsertRows(QModelIndex(), righe_, righe - 1);
        righe_ = righe;
        endInsertRows();
    } else if (righe < righe_) {
        beginRemoveRows(QModelIndex(), righe, righe_ - 1);
        righe_ = righe;
        endRemoveRows();
    }
    if (righe_ > 0)
        emit dataChanged(index(0, 0), index(righe_ - 1, ModelloPassaggi::NumeroColonne - 1));
    // The scroll bar is told only when the total really changes.
    if (totale != totale_) {
        totale_ = totale;
        emit TotaleCambiato(totale);
    }
    emit Rinfrescato();
}

int ScorcioPassaggi::rowCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : righe_;
}

int ScorcioPassaggi::columnCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : ModelloPassaggi::NumeroColonne;
}

QVariant ScorcioPassaggi::data(const QModelIndex &indice, int ruolo) const
{
    if (!indice.isValid() || indice.row() >= righe_)
        return {};
    // Reads the copy taken at the last refresh, so the cells stay as they were until the next
    // Rinfresca even if the model has moved on.
    return ModelloPassaggi::Dato(visibili_[std::size_t(indice.row())], indice.column(), ruolo);
}

QVariant ScorcioPassaggi::headerData(int sezione, Qt::Orientation verso, int ruolo) const
{
    if (verso == Qt::Vertical)
        return QAbstractTableModel::headerData(sezione, verso, ruolo);
    return modello_->headerData(sezione, verso, ruolo);
}
