/*
 * Wraps a libtelnet session for the client side of RFC 2217. Negozia, Comando, Invia and Ricevi
 * only feed libtelnet. Their results come back through the single callback Evento, which sorts
 * each event into line data for ricevuti_, bytes for invia_, option flags and the refusal reason,
 * or COM port answers for risposte_.
 */
#include "rfc2217.h"

#include <libtelnet.h>

#include <utility>

namespace {

constexpr unsigned char kComPortOption = 44;

// What the console does and lets the server do; every other option the
// server offers or asks for is refused by libtelnet.
const telnet_telopt_t kOpzioni[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {kComPortOption, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

} // namespace

Rfc2217::Rfc2217(std::function<void(const QByteArray &)> invia) : invia_(std::move(invia))
{
    // this is passed as libtelnet's user data, which is how the static Evento finds the object.
    telnet_ = telnet_init(kOpzioni, &Rfc2217::Evento, 0, this);
}

Rfc2217::~Rfc2217()
{
    telnet_free(telnet_);
}

void Rfc2217::Negozia()
{
    telnet_negotiate(telnet_, TELNET_WILL, kComPortOption);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
}

bool Rfc2217::Pronta() const
{
    return rifiuto_.isEmpty() && comPort_ && binarioNoi_ && binarioLui_;
}

QByteArray Rfc2217::Ricevi(const QByteArray &byte)
{
    // ricevuti_ is filled only by Evento while telnet_recv runs, so what is returned is the data
    // of this call alone.
    ricevuti_.clear();
    telnet_recv(telnet_, byte.constData(), size_t(byte.size()));
    return std::exchange(ricevuti_, QByteArray());
}

void Rfc2217::Invia(const QByteArray &dati)
{
    telnet_send(telnet_, dati.constData(), size_t(dati.size()));
}

void Rfc2217::Comando(quint8 comando, const QByteArray &valore)
{
    QByteArray corpo(1, char(comando));
    corpo += valore;
    // The body is the command byte followed by its value; libtelnet adds the subnegotiation
    // framing around it.
    telnet_subnegotiation(telnet_, kComPortOption, corpo.constData(), size_t(corpo.size()));
}

QList<Rfc2217::Risposta> Rfc2217::Risposte()
{
    return std::exchange(risposte_, {});
}

void Rfc2217::Evento(telnet_t *, telnet_event_t *evento, void *dati)
{
    auto &s = *static_cast<Rfc2217 *>(dati);
    switch (evento->type) {
    case TELNET_EV_DATA:
        s.ricevuti_.append(evento->data.buffer, qsizetype(evento->data.size));
        break;
    case TELNET_EV_SEND:
        // Everything libtelnet produces, whether negotiation, commands or line data, leaves
        // through invia_ at once.
        s.invia_(QByteArray(evento->data.buffer, qsizetype(evento->data.size)));
        break;
    case TELNET_EV_DO:
        // DO COM-PORT-OPTION means the server takes our WILL; DO BINARY means we may send binary.
        if (evento->neg.telopt == kComPortOption)
            s.comPort_ = true;
        else if (evento->neg.telopt == TELNET_TELOPT_BINARY)
            s.binarioNoi_ = true;
        break;
    case TELNET_EV_WILL:
        if (evento->neg.telopt == TELNET_TELOPT_BINARY)
            s.binarioLui_ = true;
        break;
    case TELNET_EV_DONT:
        if (evento->neg.telopt == kComPortOption)
            s.rifiuto_ = QStringLiteral("non accetta l'opzione COM-PORT-OPTION (RFC 2217)");
        else if (evento->neg.telopt == TELNET_TELOPT_BINARY)
            s.rifiuto_ = QStringLiteral("non accetta la trasmissione binaria");
        break;
    case TELNET_EV_WONT:
        if (evento->neg.telopt == TELNET_TELOPT_BINARY)
            s.rifiuto_ = QStringLiteral("non accetta la trasmissione binaria");
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (evento->sub.telopt == kComPortOption && evento->sub.size >= 1) {
            const auto comando = quint8(evento->sub.buffer[0]);
            // Values above 100 are answers, and removing the 100 makes comando equal to the kSet
            // value it answers. Example: 101 followed by 00 00 25 80 becomes command 1 with those
            // four bytes.
            if (comando > kRisposta)
                s.risposte_.append({quint8(comando - kRisposta),
                                    QByteArray(evento->sub.buffer + 1, qsizetype(evento->sub.size - 1))});
        }
        break;
    case TELNET_EV_ERROR:
        // A libtelnet error is recorded as a refusal, which ends an opening still negotiating.
        s.rifiuto_ = QStringLiteral("ha violato il protocollo telnet (%1)")
                         .arg(QString::fromLocal8Bit(evento->error.msg));
        break;
    default:
        break;
    }
}
