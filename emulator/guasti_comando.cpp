/*
 * Turns --fault text into GuastoComando values and reshapes a finished reply frame according to
 * one of them. LeggiGuasto checks target and kind once at start-up, GuastoPer picks the fault for
 * a request by command number, and ApplicaGuasto returns the reply altered, replaced or dropped.
 * Passing-stream faults keep command 0, so GuastoPer never returns them for a reply.
 */
#include "guasti_comando.h"

#include "codec.h"

namespace {

// Rebuilds the trailer of a frame whose body was edited: the six trailing bytes go and
// CompletaFrame appends them anew.
QByteArray Rifai(QByteArray frame)
{
    frame.chop(6);  // checksum and CR LF
    CompletaFrame(frame);
    return frame;
}

}  // namespace

std::optional<GuastoComando> LeggiGuasto(const QString &testo, QString &errore)
{
    const QStringList parti = testo.split(QLatin1Char(':'));
    const auto sbagliato = [&] {
        errore = QStringLiteral("--fault: \"%1\" is not COMMAND:KIND (KIND checksum, missing, wrong-id, "
                                "slow, slow=MS, error, other-id) or passings:gaps, passings:checksum")
                     .arg(testo);
        return std::nullopt;
    };
    // Exactly one colon: "10:slow=1500" splits into "10" and "slow=1500", while "10" alone or
    // "a:b:c" is refused.
    if (parti.size() != 2)
        return sbagliato();
    GuastoComando g;
    const QString bersaglio = parti[0].trimmed();
    const QString tipo = parti[1].trimmed();
    // For "passings" only gaps and checksum are accepted, and comando stays 0.
    if (bersaglio == u"passings") {
        if (tipo == u"gaps")
            g.tipo = TipoGuasto::Buchi;
        else if (tipo == u"checksum")
            g.tipo = TipoGuasto::Checksum;
        else
            return sbagliato();
        return g;
    }
    bool ok = false;
    // A target that is not a number, or a number CercaComando does not know, is refused.
    g.comando = bersaglio.toInt(&ok);
    if (!ok || !CercaComando(g.comando))
        return sbagliato();
    if (tipo == u"checksum")
        g.tipo = TipoGuasto::Checksum;
    else if (tipo == u"missing")
        g.tipo = TipoGuasto::Mancante;
    else if (tipo == u"wrong-id")
        g.tipo = TipoGuasto::IdErrato;
    else if (tipo == u"error")
        g.tipo = TipoGuasto::Errore;
    else if (tipo == u"other-id")
        g.tipo = TipoGuasto::AltroDecoder;
    else if (tipo == u"slow" || tipo.startsWith(u"slow=")) {
        g.tipo = TipoGuasto::Lenta;
        g.ritardoMs = kDelayGuastoLento;
        // For "slow=1500" the text after the five characters of "slow=" gives 1500; "slow=" alone
        // or "slow=-1" fails, so the delay stays within 0 to 60000 ms.
        if (tipo.startsWith(u"slow=")) {
            g.ritardoMs = tipo.mid(5).toInt(&ok);
            if (!ok || g.ritardoMs < 0 || g.ritardoMs > 60000)
                return sbagliato();
        }
    } else
        return sbagliato();
    return g;
}

const GuastoComando *GuastoPer(const QList<GuastoComando> &guasti, int comando)
{
    for (const GuastoComando &g : guasti)
        if (g.comando != 0 && g.comando == comando)
            return &g;
    return nullptr;
}

QByteArray ChecksumGuasto(QByteArray frame)
{
    const int L = frame.size();
    if (L < 6)
        return frame;
    // L - 3 is the last of the four checksum bytes ahead of CR LF; XOR with a nonzero mask always
    // changes that byte, and frames under six bytes come back unchanged.
    frame[L - 3] = static_cast<char>(static_cast<quint8>(frame[L - 3]) ^ 0x5A);
    return frame;
}

std::optional<FrameUscita> ApplicaGuasto(const GuastoComando &guasto, int comando, const FrameUscita &risposta)
{
    FrameUscita uscita = risposta;
    QByteArray &b = uscita.byte;
    switch (guasto.tipo) {
    case TipoGuasto::Checksum:
        b = ChecksumGuasto(b);
        uscita.significato += QStringLiteral(" [bad checksum]");
        break;
    case TipoGuasto::Mancante:
        return std::nullopt;
    case TipoGuasto::IdErrato: {
        // Another command's status reply stands in: 11 becomes 12 and every other command 11, so
        // the reply id is 140 or 139.
        const int altro = comando == 11 ? 12 : 11;
        QByteArray s(1, '\0');
        s += static_cast<char>(altro + 128);
        // The decoder id byte of the original header is reused when present, else 1.
        s += b.size() > 2 ? b[2] : '\1';
        s += '\1';
        CompletaFrame(s);
        b = s;
        uscita.significato = QStringLiteral("reply %1, status 1 [wrong id for %2]").arg(altro + 128).arg(comando);
        break;
    }
    case TipoGuasto::Lenta:
        uscita.significato += QStringLiteral(" [slow, %1 ms]").arg(guasto.ritardoMs);
        break;
    case TipoGuasto::Errore: {
        QByteArray e(1, '\0');
        e += static_cast<char>(255);
        e += b.size() > 2 ? b[2] : '\1';
        e += static_cast<char>(comando);
        e += static_cast<char>(ErroreComandoSconosciuto);
        e += '\0';
        CompletaFrame(e);
        b = e;
        uscita.significato = QStringLiteral("error %1 to %2, parameter 0 [forced]").arg(int(ErroreComandoSconosciuto)).arg(comando);
        break;
    }
    case TipoGuasto::AltroDecoder:
        if (b.size() > 2)
            b[2] = static_cast<char>(static_cast<quint8>(b[2]) + 1);
        b = Rifai(b);
        uscita.significato += QStringLiteral(" [other decoder id]");
        break;
    case TipoGuasto::Buchi:
        break;
    }
    return uscita;
}
