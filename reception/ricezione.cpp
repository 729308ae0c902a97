#include "ricezione.h"

#include "codec.h"
#include "tracciati.h"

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

QString InDecimale(const QByteArray &byte)
{
    return QString::number(static_cast<qulonglong>(ByteInNumero(byte)));
}

void Campo_(QString &riga, QStringView etichetta, const QString &valore)
{
    riga += etichetta;
    riga += valore;
    riga += u") ";
}

// A one-byte field; skipped when the byte's position cannot be taken.
void CampoByte(QString &riga, QStringView etichetta, const QByteArray &frame, qsizetype pos)
{
    if (const auto byte = Fetta(frame, pos, 1))
        Campo_(riga, etichetta, InDecimale(*byte));
}

void CampoDati(QString &riga, const Campo &campo, const QByteArray &frame)
{
    qsizetype larghezza = campo.larghezza;
    if (campo.conv == Conversione::Testo && larghezza <= 0)
        larghezza += frame.size();
    const auto byte = Fetta(frame, campo.pos, larghezza);
    if (!byte)
        return;
    switch (campo.conv) {
    case Conversione::Byte:
    case Conversione::Numero:
        Campo_(riga, campo.etichetta, InDecimale(*byte));
        break;
    case Conversione::Testo:
        Campo_(riga, campo.etichetta, QString::fromLatin1(*byte));
        break;
    case Conversione::TestoErrore:
        riga += TestoErrore(static_cast<int>(ByteInNumero(*byte)));
        break;
    }
}

// The decoded line of `frame` under layout `t`.  Every step that cannot be
// done on a frame too short for it is skipped; the received checksum and the
// computed sum start at 0.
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

    CampoByte(riga, u"Recv : SM=(", frame, 1);
    CampoByte(riga, u"Cmd=(", frame, 2);
    if (t.mostraDecod)
        CampoByte(riga, u"Decod=(", frame, 3);

    for (const Campo &campo : t.campi)
        CampoDati(riga, campo, frame);

    double ricevuto = 0;
    if (const auto cs = Fetta(frame, L - 5, 4)) {
        ricevuto = ByteInNumero(*cs);
        Campo_(riga, u"CS(", InDecimale(*cs));
    }
    if (t.mostraCrLf) {
        CampoByte(riga, u"CR=(", frame, L - 1);
        CampoByte(riga, u"LF=(", frame, L);
    }

    quint64 calcolato = 0;
    for (qsizetype i = 0; i < L - 6; ++i)
        calcolato += static_cast<unsigned char>(frame[i]);

    riga += static_cast<double>(calcolato) == ricevuto ? QStringLiteral("CS=Ok ") : t.esitoNegativo;
    riga += QString::number(calcolato);
    return riga;
}

}  // namespace

QString RigaChunk(const QByteArray &chunk, const Istante &adesso)
{
    QString riga;
    riga.reserve(adesso.data.size() + adesso.ora.size() + 40 + 4 * chunk.size());
    riga += adesso.data;
    riga += u' ';
    riga += adesso.ora;
    riga += u"msg ricevuto : ";
    for (const char c : chunk) {
        riga += u' ';
        riga += QString::number(static_cast<unsigned char>(c));
    }
    riga += u"   lunghezza msg=";
    riga += QString::number(chunk.size());
    riga += u"\r\n";
    return riga;
}

EsitoRicezione PassoDecodifica(QByteArray &MsgRx, const Istante &adesso)
{
    EsitoRicezione esito;
    while (!MsgRx.isEmpty()) {
        const Tracciato *t =
            MsgRx.size() >= 2 ? TracciatoDi(static_cast<unsigned char>(MsgRx[1])) : nullptr;
        if (!t) {  // no layout: dropped without a line
            MsgRx.clear();
            break;
        }
        const qsizetype L = MsgRx.size();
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
        const qsizetype cr = MsgRx.indexOf("\r\n");
        if (cr < 0 || cr + 2 >= L)
            break;
        MsgRx.remove(0, cr + 2);
    }
    return esito;
}

EsitoRicezione PassoRicezione(Ricezione &stato, const QByteArray &chunk, const Istante &adesso)
{
    QString rigaChunk;
    if (!chunk.isEmpty()) {
        stato.BufferRx += chunk;
        rigaChunk = RigaChunk(chunk, adesso);
    }

    const qsizetype cr = stato.BufferRx.indexOf("\r\n");
    if (cr >= 0) {
        stato.MsgRx += QByteArrayView(stato.BufferRx).first(cr + 2);
        stato.BufferRx.remove(0, cr + 2);
    }

    EsitoRicezione esito;
    if (!stato.MsgRx.isEmpty())
        esito = PassoDecodifica(stato.MsgRx, adesso);
    esito.rigaChunk = std::move(rigaChunk);
    return esito;
}
