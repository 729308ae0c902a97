#include "ricezione.h"

#include "codec.h"
#include "tracciati.h"

#include <algorithm>
#include <optional>

namespace {

// Bytes pos .. pos+n-1 of `frame` (pos counted from 1).  A slice that starts
// before byte 1 or has a negative count cannot be taken; one that runs past
// the end just gives the bytes that are there.
std::optional<QByteArray> Fetta(const QByteArray &frame, qsizetype pos, qsizetype n)
{
    if (pos < 1 || n < 0)
        return std::nullopt;
    if (pos > frame.size())
        return QByteArray();
    return frame.mid(pos - 1, n);
}

void ScriviCampo(QString &riga, QStringView etichetta, const QString &valore)
{
    riga += etichetta;
    riga += valore;
    riga += u") ";
}

// A number of `larghezza` bytes from `pos`, in decimal; skipped when the
// field would start before byte 1 (bytes past the end are simply not there).
void CampoNumero(QString &riga, QStringView etichetta, const QByteArray &frame, qsizetype pos,
                 qsizetype larghezza = 1)
{
    if (pos >= 1 && larghezza >= 0)
        ScriviCampo(riga, etichetta, QString::number(static_cast<qulonglong>(NumeroInFrame(frame, pos, larghezza))));
}

void CampoDati(QString &riga, const Campo &campo, const QByteArray &frame)
{
    switch (campo.conv) {
    case Conversione::Byte:
    case Conversione::Numero:
        CampoNumero(riga, campo.etichetta, frame, campo.pos, campo.larghezza);
        break;
    case Conversione::Testo: {
        // A width of 0 or less counts from the frame's length.
        const qsizetype larghezza = campo.larghezza <= 0 ? campo.larghezza + frame.size() : campo.larghezza;
        if (const auto byte = Fetta(frame, campo.pos, larghezza))
            ScriviCampo(riga, campo.etichetta, QString::fromLatin1(*byte));
        break;
    }
    case Conversione::TestoErrore:
        if (campo.pos >= 1 && campo.larghezza >= 0)
            riga += TestoErrore(static_cast<int>(NumeroInFrame(frame, campo.pos, campo.larghezza)));
        break;
    }
}

// The decoded line of `frame` under layout `t`.  Every step that cannot be
// done on a frame too short for it is skipped; the checksum verdict is
// LeggiChecksum's.
QString RigaDecodificata(const QByteArray &frame, const Tracciato &t, const Istante &adesso)
{
    const qsizetype L = frame.size();
    QString riga;
    riga.reserve(64 + 16 * static_cast<qsizetype>(t.campi.size()) + L);

    riga += adesso.data;
    riga += u' ';
    riga += adesso.ora;
    riga += u'.';
    riga += QString::number(adesso.millesimi);
    riga += u" : ";

    CampoNumero(riga, u"Recv : SM=(", frame, 1);
    CampoNumero(riga, u"Cmd=(", frame, 2);
    if (t.mostraDecod)
        CampoNumero(riga, u"Decod=(", frame, 3);

    for (const Campo &campo : t.campi)
        CampoDati(riga, campo, frame);

    const ChecksumRicevuto checksum = LeggiChecksum(frame);
    if (checksum.nelFrame)
        ScriviCampo(riga, u"CS(", QString::number(*checksum.nelFrame));
    if (t.mostraCrLf) {
        CampoNumero(riga, u"CR=(", frame, L - 1);
        CampoNumero(riga, u"LF=(", frame, L);
    }

    riga += checksum.Giusto() ? QStringLiteral("CS=Ok ") : t.esitoNegativo;
    riga += QString::number(checksum.calcolato);
    return riga;
}

}  // namespace

namespace {

// " N" for every byte value N: one blank and the value in decimal.
struct ValoriChunk {
    char16_t testo[256][4];
    unsigned char lunghezza[256];
    ValoriChunk()
    {
        for (int v = 0; v < 256; ++v) {
            const QString s = u' ' + QString::number(v);
            lunghezza[v] = static_cast<unsigned char>(s.size());
            for (qsizetype i = 0; i < s.size(); ++i)
                testo[v][i] = s.at(i).unicode();
        }
    }
};
// Built on first use: lines may be measured while other files' statics are
// still being built.
const ValoriChunk &Valori()
{
    static const ValoriChunk valori;
    return valori;
}

QString InizioRigaChunk(const Istante &adesso)
{
    return adesso.data + u' ' + adesso.ora + QStringLiteral("msg ricevuto : ");
}

QString FineRigaChunk(const QByteArray &chunk)
{
    return QStringLiteral("   lunghezza msg=") + QString::number(chunk.size()) + QStringLiteral("\r\n");
}

}  // namespace

QString RigaChunk(const QByteArray &chunk, const Istante &adesso, qsizetype massimo)
{
    QString riga = InizioRigaChunk(adesso);
    const qsizetype posto = massimo < 0 ? 4 * chunk.size() : std::min(massimo, 4 * chunk.size());
    riga.reserve(riga.size() + posto + 32);
    const ValoriChunk &valori = Valori();
    // The bytes' values stop as soon as the line is as long as it may be.
    for (qsizetype i = 0; i < chunk.size() && (massimo < 0 || riga.size() < massimo); ++i) {
        const auto v = static_cast<unsigned char>(chunk[i]);
        riga.append(reinterpret_cast<const QChar *>(valori.testo[v]), valori.lunghezza[v]);
    }
    riga += FineRigaChunk(chunk);
    if (massimo >= 0 && riga.size() > massimo)
        riga.truncate(massimo);
    return riga;
}

qsizetype LunghezzaRigaChunk(const QByteArray &chunk, const Istante &adesso)
{
    const ValoriChunk &valori = Valori();
    qsizetype n = InizioRigaChunk(adesso).size() + FineRigaChunk(chunk).size();
    for (const char c : chunk)
        n += valori.lunghezza[static_cast<unsigned char>(c)];
    return n;
}

EsitoRicezione PassoDecodifica(QByteArray &MsgRx, const Istante &adesso)
{
    EsitoRicezione esito;
    while (!MsgRx.isEmpty()) {
        const qsizetype L = MsgRx.size();
        // The end of the oldest piece; when it is the end of MsgRx, MsgRx is
        // one piece.
        const qsizetype fine = MsgRx.indexOf("\r\n");
        const bool unPezzo = fine < 0 || fine + 2 >= L;
        const Tracciato *t = L >= 2 ? TracciatoDi(static_cast<unsigned char>(MsgRx[1])) : nullptr;
        if (!t) {
            // No layout: dropped without a line.  Several pieces only come
            // together behind a kept frame, so this is a rest left by the
            // overshoot below: only its oldest piece goes.
            if (unPezzo) {
                MsgRx.clear();
                break;
            }
            MsgRx.remove(0, fine + 2);
            continue;
        }
        if (t->lunghezza == 0 || L == t->lunghezza) {
            esito.frame = MsgRx;
            esito.rigaDecodificata = RigaDecodificata(esito.frame, *t, adesso);
            esito.decodificato = true;
            MsgRx.clear();
            break;
        }
        if (L < t->lunghezza)  // kept: a later piece may complete it
            break;
        // Longer than its layout: a single piece stays as it is; pieces joined
        // to it can never make it decodable, so its oldest piece goes and the
        // rest is tried on its own.
        if (unPezzo)
            break;
        MsgRx.remove(0, fine + 2);
    }
    return esito;
}

namespace {

// The position of the first CR LF of BufferRx from `inizio` on, -1 when
// there is none; a search that finds none is remembered in `esplorati`
// (the last byte may be a CR whose LF is still to come).
qsizetype CercaCrLf(Ricezione &stato, qsizetype inizio)
{
    const QByteArray &b = stato.BufferRx;
    if (stato.esplorati > b.size())
        stato.esplorati = 0;
    const qsizetype cr = b.indexOf("\r\n", std::max(inizio, stato.esplorati));
    if (cr < 0)
        stato.esplorati = std::max(inizio, b.size() - 1);
    return cr;
}

// Cuts the piece that begins at `inizio` of BufferRx, up to and including
// its first CR LF, onto the end of MsgRx; false when BufferRx holds no CR LF
// from there on.  `inizio` moves past the piece.
bool TagliaPezzo(Ricezione &stato, qsizetype &inizio)
{
    const qsizetype cr = CercaCrLf(stato, inizio);
    if (cr < 0)
        return false;
    stato.MsgRx.append(QByteArrayView(stato.BufferRx).sliced(inizio, cr + 2 - inizio));
    inizio = cr + 2;
    return true;
}

// Removes the pieces cut from the front of BufferRx.
void TogliTagliati(Ricezione &stato, qsizetype tagliati)
{
    if (tagliati == 0)
        return;
    stato.BufferRx.remove(0, tagliati);
    stato.esplorati = std::max<qsizetype>(0, stato.esplorati - tagliati);
}

}  // namespace

EsitoRicezione PassoRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso)
{
    QString rigaChunk;
    if (!chunk.isEmpty()) {
        if (stato.esplorati > stato.BufferRx.size())
            stato.esplorati = 0;
        stato.BufferRx += chunk;
        rigaChunk = RigaChunk(chunk, adesso);
    }

    qsizetype tagliati = 0;
    TagliaPezzo(stato, tagliati);
    TogliTagliati(stato, tagliati);

    EsitoRicezione esito;
    if (!stato.MsgRx.isEmpty())
        esito = PassoDecodifica(stato.MsgRx, adesso);
    esito.rigaChunk = std::move(rigaChunk);
    return esito;
}

EsitoTick TickRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso, const LimiteTick &limite)
{
    if (!chunk.isEmpty()) {
        if (stato.esplorati > stato.BufferRx.size())
            stato.esplorati = 0;
        stato.BufferRx += chunk;
    }

    EsitoTick esito;
    // The frame ends where the last cut ended (with no cut, before all of
    // BufferRx).
    qsizetype tagliati = 0;
    const auto decodifica = [&] {
        EsitoRicezione e = PassoDecodifica(stato.MsgRx, adesso);
        if (e.decodificato)
            esito.righe.append({std::move(e.rigaDecodificata), std::move(e.frame), stato.BufferRx.size() - tagliati});
    };

    // The cut pieces stay in BufferRx until the end, so that BufferRx is
    // moved once per tick and not once per piece.
    int pezzi = 0;
    for (;;) {
        if (pezzi > 0 && (pezzi >= limite.pezzi || limite.scadenza.hasExpired())) {
            esito.arretrato = CercaCrLf(stato, tagliati) >= 0;
            break;
        }
        if (!TagliaPezzo(stato, tagliati))
            break;
        ++pezzi;
        decodifica();
    }
    if (pezzi == 0 && !stato.MsgRx.isEmpty())
        decodifica();
    TogliTagliati(stato, tagliati);
    return esito;
}

qsizetype ScartaSenzaFine(Ricezione &stato, qsizetype limite)
{
    if (stato.BufferRx.size() < limite || stato.BufferRx.indexOf("\r\n") >= 0)
        return 0;
    const qsizetype scartati = stato.BufferRx.size() - 1;
    stato.BufferRx.remove(0, scartati);
    stato.esplorati = 0;
    return scartati;
}
