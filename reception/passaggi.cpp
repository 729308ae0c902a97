/*
 * Turns decoded frames of the passing records into `DatiPassaggio` values and counts them.
 * `Ricevuto` reads a frame through `LeggiPassaggio`, which maps the layout's labelled fields to
 * values, then hands the record to `Conta`. `Conta` updates one shared sequence and one sequence
 * per id, plus the resend ranges that `Richiesta` opens for each command 10 sent. So a request
 * must be passed to `Richiesta` before its resent records arrive, or they count as repeats.
 * Separately, a ring of per-second counts keeps the last minutes of traffic, and `CampoCsv` quotes
 * text for export.
 */
#include "passaggi.h"

#include "codec.h"
#include "comandi.h"
#include "tracciati.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace {

// What each label of the passing layouts holds.  "MM=(" stands twice in
// record 20: first the month, then the minutes.
enum class Significato { Anno, MeseOMinuti, Giorno, Ore, Minuti, Secondi, Progressivo, Txt, Tempo, Rind, Batteria, Velocita };

// Pairs a label's exact text, as it stands in a layout, with the value it holds.
struct Etichetta {
    const char16_t *testo;
    Significato significato;
};

constexpr Etichetta kEtichette[] = {
    {u"AA=(", Significato::Anno},         {u"MM=(", Significato::MeseOMinuti},
    {u"GG=(", Significato::Giorno},       {u"HH=(", Significato::Ore},
    {u"Ora=(", Significato::Ore},         {u"Min=(", Significato::Minuti},
    {u"Minuti=(", Significato::Minuti},   {u"SS=(", Significato::Secondi},
    {u"Sec=(", Significato::Secondi},     {u"Secondi=(", Significato::Secondi},
    {u"Prg=(", Significato::Progressivo}, {u"Progr=(", Significato::Progressivo},
    {u"TXT=(", Significato::Txt},         {u"Time=(", Significato::Tempo},
    {u"tempo=(", Significato::Tempo},     {u"Rind=(", Significato::Rind},
    {u"Bat=(", Significato::Batteria},    {u"Vel=(", Significato::Velocita},
};

// A linear search over the table for an exact match; a label not in the table gives nullopt, so
// its field is never read.
std::optional<Significato> SignificatoDi(const QString &etichetta)
{
    for (const Etichetta &e : kEtichette)
        if (etichetta == QStringView(e.testo))
            return e.significato;
    return std::nullopt;
}

// What each field of a passing layout holds, read from its labels once:
// comparing labels for every record would cost more than the rest of it.
struct CampoLetto {
    int pos;
    int larghezza;
    Significato significato;
};

// Built on the first call, in each layout's field order; that order is what lets the two "MM=("
// fields be told apart. An id without an entry gets a reference to the shared empty vector.
const std::vector<CampoLetto> &CampiLetti(int id)
{
    static const std::map<int, std::vector<CampoLetto>> tabella = [] {
        std::map<int, std::vector<CampoLetto>> t;
        // Fields whose label has no meaning are left out, and an id whose layout is missing gets
        // no entry at all.
        for (const int i : {20, 21, 23, 30})
            if (const Tracciato *tracciato = TracciatoDi(i))
                for (const Campo &campo : tracciato->campi)
                    if (const auto significato = SignificatoDi(campo.etichetta))
                        t[i].push_back({campo.pos, campo.larghezza, *significato});
        return t;
    }();
    static const std::vector<CampoLetto> nessuno;
    const auto trovato = tabella.find(id);
    return trovato == tabella.end() ? nessuno : trovato->second;
}

}  // namespace

bool IdPassaggio(int id)
{
    return id == 20 || id == 21 || id == 23 || id == 30;
}

std::optional<DatiPassaggio> LeggiPassaggio(const QByteArray &frame, qint64 arrivo)
{
    // Byte 2 holds the id, so a frame shorter than that cannot be read.
    if (frame.size() < 2)
        return std::nullopt;
    const int id = ByteInFrame(frame, 2);
    const Tracciato *t = IdPassaggio(id) ? TracciatoDi(id) : nullptr;
    // The length must equal the layout's length exactly; a longer or shorter frame is no record.
    if (!t || frame.size() != t->lunghezza)
        return std::nullopt;

    DatiPassaggio p;
    p.arrivo = arrivo;
    p.id = static_cast<quint8>(id);
    // The first "MM=(" met is the month and any later one is the minutes; this rests on
    // `CampiLetti` keeping the field order.
    bool meseLetto = false;
    for (const CampoLetto &campo : CampiLetti(id)) {
        // Each value is read as an unsigned 32-bit number; the casts below keep only the low bits
        // that fit each field.
        const auto v = static_cast<quint32>(NumeroInFrame(frame, campo.pos, campo.larghezza));
        switch (campo.significato) {
        case Significato::Anno: p.anno = quint8(v); p.presenti |= HaData; break;
        case Significato::Giorno: p.giorno = quint8(v); p.presenti |= HaData; break;
        case Significato::MeseOMinuti:
            if (meseLetto) {
                p.minuti = quint8(v);
                p.presenti |= HaOra;
            } else {
                p.mese = quint8(v);
                p.presenti |= HaData;
                meseLetto = true;
            }
            break;
        case Significato::Ore: p.ore = quint8(v); p.presenti |= HaOra; break;
        case Significato::Minuti: p.minuti = quint8(v); p.presenti |= HaOra; break;
        case Significato::Secondi: p.secondi = quint8(v); p.presenti |= HaOra; break;
        case Significato::Progressivo: p.progressivo = v; p.presenti |= HaProgressivo; break;
        case Significato::Txt: p.txt = v; p.presenti |= HaTxt; break;
        case Significato::Tempo: p.tempo = v; p.presenti |= HaTempo; break;
        case Significato::Rind: p.rind = quint16(v); p.presenti |= HaRind; break;
        case Significato::Batteria: p.batteria = quint8(v); p.presenti |= HaBatteria; break;
        case Significato::Velocita: p.velocita = quint16(v); p.presenti |= HaVelocita; break;
        }
    }

    // The verdict of the decoded line.
    p.checksumGiusto = LeggiChecksum(frame).Giusto();
    return p;
}

// For example, with `massimo` 5, the number 8 adds 2 to `mancanti`, stores the gap {6,7} and moves
// `massimo` to 8. A number of 5 or less counts as a repeat. Once 1000 gaps are held, the oldest is
// dropped.
void Sequenza::Conta(quint32 progressivo)
{
    if (!iniziata) {
        iniziata = true;
        massimo = progressivo;
        return;
    }
    if (progressivo <= massimo) {
        ++ripetuti;
        return;
    }
    if (progressivo > massimo + 1) {
        // The difference is taken in 64 bits so that the subtraction cannot wrap.
        mancanti += qint64(progressivo) - qint64(massimo) - 1;
        if (buchi.size() == kBuchiTenuti)
            buchi.erase(buchi.begin());
        buchi.push_back({massimo + 1, progressivo - 1});
    }
    massimo = progressivo;
}

void ContatoriPassaggi::Conta(const DatiPassaggio &p)
{
    ++record;
    if (!p.checksumGiusto) {
        ++checksumErrati;
        // Its number cannot be trusted to open a gap or make a repeat; one
        // that just continues a sequence moves it on, so that a record
        // spoilt on the line is not also counted as missing.
        if (p.Ha(HaProgressivo) && p.progressivo != 0) {
            // The number only moves a sequence on when it is exactly the next one, so it neither
            // opens a gap nor makes a repeat.
            const auto avanza = [n = p.progressivo](Sequenza &s) {
                if (s.iniziata && n == s.massimo + 1)
                    s.massimo = n;
            };
            avanza(comune);
            if (const auto s = perId.find(p.id); s != perId.end())
                avanza(s->second);
        }
        return;
    }
    if (!p.Ha(HaProgressivo) || p.progressivo == 0) {
        ++senzaProgressivo;
        return;
    }
    const quint32 n = p.progressivo;
    // A number at or below the highest that falls inside an open range counts as resent and stays
    // out of the sequences. A range closes when its last number arrives. A number in no range
    // falls through and counts as a repeat.
    if (comune.iniziata && n <= comune.massimo) {
        const auto rinvio = std::find_if(rinvii_.begin(), rinvii_.end(),
                                         [n](const Rinvio &r) { return n >= r.da && n <= r.a; });
        if (rinvio != rinvii_.end()) {
            ++rinviati;
            rinvio->arrivato = true;
            if (n == rinvio->a)
                rinvii_.erase(rinvio);
            return;
        }
    } else {
        // A new passing: the resends already under way are over.
        std::erase_if(rinvii_, [](const Rinvio &r) { return r.arrivato; });
    }
    // The first number seen for an id creates its sequence.
    perId[p.id].Conta(n);
    comune.Conta(n);
}

void ContatoriPassaggi::Richiesta(const QByteArray &frame)
{
    // Command 10's parameters: the first number, how many, the record kind.
    static const DefinizioneComando &rimanda = *ComandoDi(10);
    // Only a frame exactly as long as a command 10 counts, and only once a sequence has begun,
    // since the range is measured against its highest number.
    if (frame.size() != kLunghezzaMinimaFrame + rimanda.LunghezzaDati() || ByteInFrame(frame, 2) != 10
        || !comune.iniziata)
        return;
    const auto da = static_cast<quint32>(rimanda.LeggiParametro(frame, 0));
    const auto quanti = static_cast<quint32>(rimanda.LeggiParametro(frame, 1));
    // A range starting at 0 or beyond the highest number asks for nothing the stream has passed,
    // so no range is opened.
    if (quanti == 0 || da == 0 || da > comune.massimo)
        return;
    // The end is clamped to the highest number seen. For example, da 100, quanti 10 and massimo
    // 104 give 100..104. The 64-bit sum cannot overflow.
    const quint64 ultimo = std::min<quint64>(quint64(da) + quanti - 1, comune.massimo);
    // With 16 ranges open, the oldest is dropped to make room.
    if (rinvii_.size() == kRinviiAperti)
        rinvii_.erase(rinvii_.begin());
    rinvii_.push_back({da, quint32(ultimo), false});
}

std::optional<DatiPassaggio> ContatoriPassaggi::Ricevuto(const QByteArray &frame, qint64 arrivo)
{
    auto p = LeggiPassaggio(frame, arrivo);
    if (p)
        Conta(*p);
    return p;
}

// `Unica` reads the shared sequence; `PerId` sums the sequences of all ids.
qint64 ContatoriPassaggi::Mancanti(Numerazione numerazione) const
{
    if (numerazione == Numerazione::Unica)
        return comune.mancanti;
    qint64 n = 0;
    for (const auto &[id, s] : perId)
        n += s.mancanti;
    return n;
}

qint64 ContatoriPassaggi::Ripetuti(Numerazione numerazione) const
{
    if (numerazione == Numerazione::Unica)
        return comune.ripetuti;
    qint64 n = 0;
    for (const auto &[id, s] : perId)
        n += s.ripetuti;
    return n;
}

QString TestoBuchi(const std::vector<Buco> &buchi, std::size_t quanti)
{
    QStringList parti;
    // For example, 5 gaps with `quanti` 2 give "...", then gaps 3 and 4.
    const std::size_t da = buchi.size() > quanti ? buchi.size() - quanti : 0;
    if (da > 0)
        parti << QStringLiteral("...");
    for (std::size_t i = da; i < buchi.size(); ++i) {
        const Buco &b = buchi[i];
        // A gap of one number is written alone, without a dash.
        parti << (b.da == b.a ? QString::number(b.da) : QStringLiteral("%1-%2").arg(b.da).arg(b.a));
    }
    return parti.join(QStringLiteral(", "));
}

// The slot is the second modulo 600, kept non-negative. For example, 1,234,567 ms is second 1234,
// which goes to slot 34. A slot holding some other second is cleared before it counts again.
void StoricoAlSecondo::Aggiungi(qint64 arrivoMs, bool giusto)
{
    if (primoMs_ < 0)
        primoMs_ = arrivoMs;
    const qint64 secondo = arrivoMs / 1000;
    const auto posto = static_cast<std::size_t>(((secondo % kSecondi) + kSecondi) % kSecondi);
    if (quale_[posto] != secondo) {
        quale_[posto] = secondo;
        anello_[posto] = {};
    }
    ++(giusto ? anello_[posto].giusti : anello_[posto].errati);
}

void StoricoAlSecondo::Azzera()
{
    anello_ = {};
    quale_ = {};
    primoMs_ = -1;
}

// Entry 0 is the second 599 before `adessoMs`'s second. Slots that hold an older second stay at
// zero.
std::array<StoricoAlSecondo::Secondo, StoricoAlSecondo::kSecondi> StoricoAlSecondo::Ultimi(qint64 adessoMs) const
{
    std::array<Secondo, kSecondi> ultimi{};
    const qint64 adesso = adessoMs / 1000;
    for (int i = 0; i < kSecondi; ++i) {
        const qint64 secondo = adesso - (kSecondi - 1) + i;
        const auto posto = static_cast<std::size_t>(((secondo % kSecondi) + kSecondi) % kSecondi);
        if (quale_[posto] == secondo)
            ultimi[static_cast<std::size_t>(i)] = anello_[posto];
    }
    return ultimi;
}

// Text with none of those characters is returned as it is. Otherwise, for example, a"b becomes
// "a""b".
QString CampoCsv(const QString &testo, QChar separatore)
{
    if (!testo.contains(separatore) && !testo.contains(u'"') && !testo.contains(u'\r') && !testo.contains(u'\n'))
        return testo;
    QString citato = testo;
    citato.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + citato + u'"';
}
