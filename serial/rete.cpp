#include "rete.h"

#include "rfc2217.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

#include <utility>

#if defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

// Whole seconds by integer division: 5000 gives "5 secondi" and 2000 gives "2 secondi".
QString Secondi(int ms)
{
    return QStringLiteral("%1 secondi").arg(ms / 1000);
}

// Big-endian, as RFC 2217 carries the baud rate: the loop fills from the last byte back and shifts
// 8 bits each pass, so 9600 (0x2580) becomes 00 00 25 80.
QByteArray Intero32(quint32 valore)
{
    QByteArray byte(4, '\0');
    for (int i = 3; i >= 0; --i, valore >>= 8)
        byte[i] = char(valore & 0xFF);
    return byte;
}

// Reads any number of bytes as a big-endian unsigned value, the inverse of Intero32. One byte
// gives its own value, an empty array gives 0, and with more than four bytes the earlier ones are
// shifted out.
quint32 Valore(const QByteArray &byte)
{
    quint32 valore = 0;
    for (const char c : byte)
        valore = (valore << 8) | quint8(c);
    return valore;
}

// Any parity not listed, NoParity included, is sent as 1.
quint8 CodiceParita(QSerialPort::Parity parita)
{
    switch (parita) {
    case QSerialPort::OddParity: return 2;
    case QSerialPort::EvenParity: return 3;
    case QSerialPort::MarkParity: return 4;
    case QSerialPort::SpaceParity: return 5;
    default: return 1;
    }
}

// Matches CodiceParita case for case, so a refusal names the parity that was sent.
QString NomeParita(QSerialPort::Parity parita)
{
    switch (parita) {
    case QSerialPort::OddParity: return QStringLiteral("dispari");
    case QSerialPort::EvenParity: return QStringLiteral("pari");
    case QSerialPort::MarkParity: return QStringLiteral("mark");
    case QSerialPort::SpaceParity: return QStringLiteral("space");
    default: return QStringLiteral("nessuna");
    }
}

// SET-CONTROL values: 1 to 3 set outbound flow control, 7 to 9 ask for and
// set DTR.  An answer belongs to the request of the same kind.
bool ValoreDtr(quint32 valore) { return valore >= 7 && valore <= 9; }

// Keep-alive probes, so that a server gone without closing (cable pulled,
// box switched off) is noticed within about half a minute.
void TieniViva(QTcpSocket &socket)
{
    // LowDelay turns off Nagle's delay, so small writes of the line's bytes leave at once.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_LINUX)
    const auto fd = int(socket.socketDescriptor());
    // 10 s idle, then a probe every 5 s, with 3 unanswered probes allowed: a silent peer is
    // dropped after about 10 + 5×3 = 25 s.
    const int inattivo = 10, intervallo = 5, tentativi = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &inattivo, sizeof inattivo);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervallo, sizeof intervallo);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &tentativi, sizeof tentativi);
#endif
}

} // namespace

bool NomeDiRete(const QString &dispositivo)
{
    const QString nome = dispositivo.trimmed();
    // Only the scheme is checked, after trimming. A name that passes may still be refused by
    // LeggiIndirizzoRete, and CreaTrasporto then returns that reason.
    return nome.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive)
        || nome.startsWith(QStringLiteral("rfc2217://"), Qt::CaseInsensitive);
}

std::optional<IndirizzoRete> LeggiIndirizzoRete(const QString &dispositivo, QString &motivo)
{
    // The host is either a bracketed IPv6 literal or a name with no colon, slash, bracket, @ or
    // space. The port is one to five digits. Being static, the pattern is compiled once for all
    // calls.
    static const QRegularExpression forma(
        QStringLiteral("^(tcp|rfc2217)://(\\[[^\\]/]+\\]|[^:/\\[\\]@\\s]+):(\\d{1,5})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch parti = forma.match(dispositivo.trimmed());
    // With no match porta is 0. A match with a port such as 0 or 70000 also falls outside
    // 1..65535, and both cases get the same reason.
    const int porta = parti.hasMatch() ? parti.captured(3).toInt() : 0;
    if (porta < 1 || porta > 65535) {
        motivo = QStringLiteral("un dispositivo di rete si scrive tcp://HOST:PORTA oppure "
                                "rfc2217://HOST:PORTA, con la porta TCP da 1 a 65535");
        return std::nullopt;
    }
    IndirizzoRete indirizzo;
    indirizzo.tipo = parti.captured(1).compare(u"tcp", Qt::CaseInsensitive) == 0 ? TipoRete::Tcp
                                                                               : TipoRete::Rfc2217;
    indirizzo.host = parti.captured(2);
    // The brackets are stripped so that [::1] reaches connectToHost as ::1.
    if (indirizzo.host.startsWith(u'['))
        indirizzo.host = indirizzo.host.mid(1, indirizzo.host.size() - 2);
    indirizzo.porta = quint16(porta);
    return indirizzo;
}

ConnessioneRete::ConnessioneRete(const IndirizzoRete &indirizzo, QObject *genitore)
    : TrasportoLinea(genitore), indirizzo_(indirizzo), socket_(new QTcpSocket(this))
{
    // Past this the socket is no longer read: TCP holds back the server.
    socket_->setReadBufferSize(kBufferTrasporto);
    scadenza_.setSingleShot(true);
    scadenza_.setTimerType(Qt::PreciseTimer);  // the deadlines are told to the operator
    // connected, readyRead, errorOccurred and disconnected each go to a member that looks at fase_
    // first. Because errore leaves fase_ at Chiusa, when errorOccurred and disconnected both fire,
    // the second call does nothing.
    connect(&scadenza_, &QTimer::timeout, this, [this] { scaduta(); });
    connect(socket_, &QTcpSocket::connected, this, [this] { connesso(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { leggi(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { errore(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { errore(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (scritti)
            scritti();
    });
}

ConnessioneRete::~ConnessioneRete()
{
    fase_ = Fase::Chiusa;
    // fase_ is set before abort so that any signal abort emits finds Chiusa, and no Esito or perso
    // runs during destruction.
    socket_->abort();
}

QString ConnessioneRete::Server() const
{
    return QStringLiteral("il server %1 sulla porta TCP %2").arg(indirizzo_.host).arg(indirizzo_.porta);
}

void ConnessioneRete::Apri(const Linea &linea, int flusso, bool dtr, Esito fatto)
{
    linea_ = linea;
    flusso_ = flusso;
    dtr_ = dtr;
    // Clearing attese_ and scadute_ starts the session with no pending or overdue commands from an
    // earlier one. linea_, flusso_ and dtr_ are stored because the RFC 2217 phases send them from
    // there after negotiation.
    inAttesa_ = std::move(fatto);
    attese_.clear();
    scadute_.clear();
    // Flow code 3 has no single SET-CONTROL value, so RFC 2217 refuses it at once. A raw TCP
    // stream sends no settings and takes any code.
    if (indirizzo_.tipo == TipoRete::Rfc2217 && flusso == 3) {
        concludi(QStringLiteral("il controllo di flusso Xon/Xoff e RTS/CTS insieme non si può "
                                "chiedere a un server RFC 2217: scegliere uno dei due"));
        return;
    }
    fase_ = Fase::Connessione;
    // One deadline covers name lookup, connection, negotiation and the confirmations, and scaduta
    // picks its message by the phase reached.
    scadenza_.start(kAttesaAperturaReteMs);
    socket_->connectToHost(indirizzo_.host, indirizzo_.porta);
}

void ConnessioneRete::Chiudi()
{
    fase_ = Fase::Chiusa;
    scadenza_.stop();
    attese_.clear();
    // The Esito is dropped rather than called, so a request still pending when the line is closed
    // gets no answer.
    inAttesa_ = {};
    socket_->abort();
}

void ConnessioneRete::connesso()
{
    // A connection that completes after the deadline or Chiudi has moved the phase on is ignored.
    if (fase_ != Fase::Connessione)
        return;
    TieniViva(*socket_);
    // A raw stream is open as soon as TCP is, because nothing is negotiated, so the Esito is
    // called with an empty reason.
    if (indirizzo_.tipo == TipoRete::Tcp) {
        fase_ = Fase::Aperta;
        concludi({});
        return;
    }
    // A new session is built on each connection, so no option state carries over from a previous
    // one.
    telnet_ = std::make_unique<Rfc2217>([this](const QByteArray &byte) { socket_->write(byte); });
    fase_ = Fase::Negoziazione;
    telnet_->Negozia();
}

void ConnessioneRete::leggi()
{
    // Bytes arriving while closed or before connesso are read and discarded, so they do not fill
    // the read buffer.
    if (fase_ == Fase::Chiusa || fase_ == Fase::Connessione) {
        socket_->readAll();
        return;
    }
    // Open: the component pulls what it has room for.
    if (fase_ == Fase::Aperta) {
        if (leggibili)
            leggibili();
        return;
    }
    // The line may speak before the opening is over: its bytes are kept
    // for the opened port, as a local device keeps them from its opening
    // on, as far as the transport's buffer goes (the server's answers must
    // still be read meanwhile).
    const QByteArray dati = telnet_->Ricevi(socket_->readAll());
    // Only the room left under kBufferTrasporto is kept. With 60000 bytes already kept and 10000
    // decoded, 65536 − 60000 = 5536 are appended and the rest dropped; qBound keeps the count
    // between 0 and the decoded size.
    anticipati_ += dati.first(qBound<qsizetype>(0, kBufferTrasporto - anticipati_.size(), dati.size()));
    if (fase_ == Fase::Negoziazione) {
        // A refused option or a telnet error ends the opening, with the server named before the
        // session's reason.
        if (!telnet_->Rifiuto().isEmpty()) {
            concludi(Server() + u' ' + telnet_->Rifiuto());
            return;
        }
        if (!telnet_->Pronta())
            return;
        // Once the options are in place, line settings, flow control and DTR go out in one burst.
        // DTR is optional here, because a line without modem control may never answer it.
        fase_ = Fase::Conferme;
        chiediLinea(linea_);
        chiediFlusso(flusso_);
        chiediDtr(dtr_, true);
    }
    // Answers may already be in this same read, so they are matched at once; this is also the path
    // by which Conferme ends.
    risposte();
}

void ConnessioneRete::chiedi(quint8 comando, const QByteArray &valore, const QString &cosa, bool facoltativa)
{
    // The command is sent and recorded in one step, so risposte can match its answer by command
    // and, for SET-CONTROL, by DTR or not.
    telnet_->Comando(comando, valore);
    attese_.append({comando, valore, cosa, facoltativa});
}

void ConnessioneRete::chiediLinea(const Linea &linea)
{
    // Four separate commands, each answered on its own. Their cosa texts are what a refusal or a
    // timeout lists.
    chiedi(Rfc2217::kSetBaudrate, Intero32(quint32(linea.velocita)),
           QStringLiteral("la velocità %1").arg(linea.velocita));
    chiedi(Rfc2217::kSetDatasize, QByteArray(1, char(linea.bitDati)),
           QStringLiteral("%1 bit di dati").arg(int(linea.bitDati)));
    chiedi(Rfc2217::kSetParity, QByteArray(1, char(CodiceParita(linea.parita))),
           QStringLiteral("la parità %1").arg(NomeParita(linea.parita)));
    // Stop bits as the command codes them: 1 for one, 2 for two, 3 for one and a half.
    const quint8 stop = linea.bitStop == QSerialPort::TwoStop ? 2
                      : linea.bitStop == QSerialPort::OneAndHalfStop ? 3 : 1;
    chiedi(Rfc2217::kSetStopsize, QByteArray(1, char(stop)),
           stop == 3 ? QStringLiteral("1,5 bit di stop") : QStringLiteral("%1 bit di stop").arg(stop));
}

QString ConnessioneRete::chiediFlusso(int codice)
{
    static const char *const nomi[] = {"nessuno", "Xon/Xoff", "RTS/CTS"};
    // Codes 0 to 2 map to SET-CONTROL values 1 to 3, so 0 (none) gives 1 and 2 (RTS/CTS) gives 3.
    // Any other code returns the reason without sending anything.
    if (codice < 0 || codice > 2)
        return QStringLiteral("il controllo di flusso Xon/Xoff e RTS/CTS insieme non si può "
                              "chiedere a un server RFC 2217: scegliere uno dei due");
    chiedi(Rfc2217::kSetControl, QByteArray(1, char(codice + 1)),
           QStringLiteral("il controllo di flusso %1").arg(QLatin1String(nomi[codice])));
    return {};
}

void ConnessioneRete::chiediDtr(bool attivo, bool facoltativa)
{
    // SET-CONTROL 8 turns DTR on and 9 turns it off.
    const QByteArray valore(1, char(attivo ? 8 : 9));
    // During opening, or once the server has been seen to answer a DTR change, the answer is
    // waited for. Otherwise the command gets no entry in attese_, so attendi finds nothing
    // required and the change succeeds at once.
    if (facoltativa || dtrRisponde_)
        chiedi(Rfc2217::kSetControl, valore, attivo ? QStringLiteral("DTR attivo") : QStringLiteral("DTR spento"),
               facoltativa);
    else
        telnet_->Comando(Rfc2217::kSetControl, valore);
}

QByteArray ConnessioneRete::valoreTenuto(quint8 comando) const
{
    switch (comando) {
    case Rfc2217::kSetBaudrate: return Intero32(quint32(linea_.velocita));
    case Rfc2217::kSetDatasize: return QByteArray(1, char(linea_.bitDati));
    case Rfc2217::kSetParity: return QByteArray(1, char(CodiceParita(linea_.parita)));
    case Rfc2217::kSetStopsize:
        return QByteArray(1, char(linea_.bitStop == QSerialPort::TwoStop ? 2
                                  : linea_.bitStop == QSerialPort::OneAndHalfStop ? 3 : 1));
    // Empty for a flow code with no SET-CONTROL value, which tells risposte there is nothing to
    // send back.
    case Rfc2217::kSetControl: return flusso_ <= 2 ? QByteArray(1, char(flusso_ + 1)) : QByteArray();
    default: return {};
    }
}

void ConnessioneRete::risposte()
{
    for (const Rfc2217::Risposta &risposta : telnet_->Risposte()) {
        const quint32 ricevuto = Valore(risposta.valore);
        // Flow and DTR answers share one command number, so the value decides which kind of
        // request an answer belongs to.
        const bool dtr = risposta.comando == Rfc2217::kSetControl && ValoreDtr(ricevuto);
        // Any DTR answer, even one not asked for, marks the server as handling DTR, so later Dtr
        // calls wait for it.
        if (dtr)
            dtrRisponde_ = true;
        bool aspettata = false;
        // aspettata becomes true when an entry of the same kind is still pending.
        for (qsizetype i = 0; i < attese_.size() && !aspettata; ++i)
            aspettata = attese_[i].comando == risposta.comando
                     && (risposta.comando != Rfc2217::kSetControl || ValoreDtr(Valore(attese_[i].valore)) == dtr);
        // A change refused for want of an answer, which the server has
        // made after all: put back what the line keeps.
        if (!aspettata && !dtr && scadute_.removeOne(risposta.comando)) {
            const QByteArray tenuto = valoreTenuto(risposta.comando);
            if (!tenuto.isEmpty() && tenuto != risposta.valore)
                chiedi(risposta.comando, tenuto, QString(), true);
            continue;
        }
        // The first pending entry of the same kind is taken, so answers pair with requests in the
        // order they were sent.
        for (qsizetype i = 0; i < attese_.size(); ++i) {
            const Attesa &attesa = attese_[i];
            if (attesa.comando != risposta.comando
                || (attesa.comando == Rfc2217::kSetControl && ValoreDtr(Valore(attesa.valore)) != dtr))
                continue;
            const Attesa presa = attese_.takeAt(i);
            // An answer carrying a different value than the one asked for is a refusal; for an
            // optional entry, or with no Esito waiting, it is just consumed. Example: asked 9600,
            // the server answers 4800, and the reason ends "ha risposto 4800".
            if (risposta.valore != presa.valore && !presa.facoltativa && inAttesa_) {
                concludi(QStringLiteral("%1 non ha accettato %2 (ha risposto %3)")
                             .arg(Server(), presa.cosa)
                             .arg(ricevuto));
                return;
            }
            break;
        }
    }
    // With no Esito waiting, answers are still consumed above, but there is nothing to conclude.
    if (!inAttesa_)
        return;
    // Optional entries do not hold up the result; any required entry still pending means waiting
    // longer.
    for (const Attesa &attesa : std::as_const(attese_))
        if (!attesa.facoltativa)
            return;
    if (fase_ == Fase::Conferme) {
        fase_ = Fase::Aperta;  // the bytes kept meanwhile go to the first Leggi
    }
    if (fase_ == Fase::Aperta)
        concludi({});
}

void ConnessioneRete::attendi(Esito fatto, int ms)
{
    // risposte runs at once, because answers may already have arrived or nothing required was
    // asked. In either case the Esito is called before attendi returns.
    inAttesa_ = std::move(fatto);
    scadenza_.start(ms);
    risposte();
}

void ConnessioneRete::concludi(const QString &motivo)
{
    // Every pending request is forgotten here. Later answers to them are then dropped, or undone
    // through scadute_ if they had timed out on an open line.
    scadenza_.stop();
    attese_.clear();
    // The Esito is taken out before it is called, so a callback that starts a new request can set
    // inAttesa_ again without it being wiped.
    Esito fatto = std::exchange(inAttesa_, {});
    // A failure before the line is open drops the connection. A refused change on an open line
    // leaves it open with the settings it kept.
    if (!motivo.isEmpty() && fase_ != Fase::Aperta) {
        fase_ = Fase::Chiusa;
        socket_->abort();
    }
    if (fatto)
        fatto(motivo);
}

void ConnessioneRete::scaduta()
{
    QString motivo;
    switch (fase_) {
    case Fase::Connessione:
        // Still being in HostLookupState means the name was never resolved, and that gets its own
        // message.
        motivo = socket_->state() == QAbstractSocket::HostLookupState
                     ? QStringLiteral("il nome host %1 non è stato risolto entro %2")
                           .arg(indirizzo_.host, Secondi(kAttesaAperturaReteMs))
                     : QStringLiteral("%1 non ha risposto entro %2").arg(Server(), Secondi(kAttesaAperturaReteMs));
        break;
    case Fase::Negoziazione:
        motivo = QStringLiteral("%1 non ha completato la negoziazione RFC 2217 entro %2")
                     .arg(Server(), Secondi(kAttesaAperturaReteMs));
        break;
    case Fase::Conferme:
    case Fase::Aperta: {
        // Lists every required setting not yet confirmed, for example "la velocità 9600, 8 bit di
        // dati".
        QStringList mancanti;
        for (const Attesa &attesa : std::as_const(attese_))
            if (!attesa.facoltativa) {
                mancanti << attesa.cosa;
                // Only on an open line are the timed-out commands remembered, so that a late
                // confirmation can be undone; during opening the connection is dropped anyway.
                if (fase_ == Fase::Aperta && !scadute_.contains(attesa.comando))
                    scadute_.append(attesa.comando);
            }
        // The time named matches the deadline that was started: kAttesaConfermaReteMs for a change
        // on an open line, kAttesaAperturaReteMs during opening.
        motivo = QStringLiteral("%1 non ha confermato %2 entro %3")
                     .arg(Server(), mancanti.join(QStringLiteral(", ")),
                          Secondi(fase_ == Fase::Aperta ? kAttesaConfermaReteMs : kAttesaAperturaReteMs));
        break;
    }
    case Fase::Chiusa:
        return;
    }
    concludi(motivo);
}

void ConnessioneRete::errore()
{
    if (fase_ == Fase::Chiusa)
        return;
    const QAbstractSocket::SocketError codice = socket_->error();
    // Before the line is open, the socket error becomes the opening's reason, and concludi drops
    // the connection.
    if (fase_ != Fase::Aperta) {
        QString motivo;
        switch (codice) {
        case QAbstractSocket::HostNotFoundError:
            motivo = QStringLiteral("il nome host %1 non è stato trovato").arg(indirizzo_.host);
            break;
        case QAbstractSocket::ConnectionRefusedError:
            motivo = QStringLiteral("%1 ha rifiutato la connessione").arg(Server());
            break;
        case QAbstractSocket::RemoteHostClosedError:
            motivo = QStringLiteral("%1 ha chiuso la connessione durante l'apertura").arg(Server());
            break;
        default:
            motivo = QStringLiteral("la connessione con %1 non è riuscita (%2)").arg(Server(), socket_->errorString());
            break;
        }
        concludi(motivo);
        return;
    }
    // Lost while open: what was received stays, the rest is dropped.
    const QString motivo = codice == QAbstractSocket::RemoteHostClosedError
                                   || socket_->state() == QAbstractSocket::UnconnectedState
                               ? QStringLiteral("%1 ha chiuso la connessione").arg(Server())
                               : QStringLiteral("la connessione con %1 si è interrotta (%2)")
                                     .arg(Server(), socket_->errorString());
    // What the server sent before it went stays for Leggi.
    const QByteArray resto = socket_->readAll();
    // With a session, the remaining bytes go through Ricevi so that telnet commands are taken out
    // before they reach Leggi.
    anticipati_ += telnet_ ? telnet_->Ricevi(resto) : resto;
    // Chiusa is set first, so a signal raised by the abort below returns at once in errore. A
    // pending change is concluded with the loss as its reason before perso is called.
    fase_ = Fase::Chiusa;
    if (inAttesa_)
        concludi(motivo);
    scadenza_.stop();
    attese_.clear();
    socket_->abort();
    // The full stop matches the reason the local transport gives to perso.
    if (perso)
        perso(motivo + u'.');
}

void ConnessioneRete::Imposta(const Linea &linea, Esito fatto)
{
    // Without a telnet session or an open line, the settings are only stored and the change
    // succeeds at once.
    if (!telnet_ || fase_ != Fase::Aperta) {
        linea_ = linea;
        fatto({});
        return;
    }
    chiediLinea(linea);
    // linea_ changes only on success, so after a refusal or timeout valoreTenuto still gives the
    // previous values to send back.
    attendi([this, linea, fatto = std::move(fatto)](const QString &motivo) {
        if (motivo.isEmpty())
            linea_ = linea;
        fatto(motivo);
    }, kAttesaConfermaReteMs);
}

void ConnessioneRete::Flusso(int codice, Esito fatto)
{
    if (!telnet_ || fase_ != Fase::Aperta) {
        fatto({});
        return;
    }
    // A code with no SET-CONTROL value fails here, before attendi, and nothing is sent.
    const QString motivo = chiediFlusso(codice);
    if (!motivo.isEmpty()) {
        fatto(motivo);
        return;
    }
    attendi([this, codice, fatto = std::move(fatto)](const QString &esito) {
        if (esito.isEmpty())
            flusso_ = codice;
        fatto(esito);
    }, kAttesaConfermaReteMs);
}

void ConnessioneRete::Dtr(bool attivo, Esito fatto)
{
    if (!telnet_ || fase_ != Fase::Aperta) {
        fatto({});
        return;
    }
    // Passing false makes the wait required only if the server has answered DTR before; see
    // chiediDtr.
    chiediDtr(attivo, false);
    attendi(std::move(fatto), kAttesaConfermaReteMs);
}

void ConnessioneRete::Scrivi(const QByteArray &dati)
{
    if (fase_ != Fase::Aperta)
        return;
    // On RFC 2217 the data goes through Invia, which doubles byte 255, rather than straight to the
    // socket.
    if (telnet_)
        telnet_->Invia(dati);
    else
        socket_->write(dati);
}

qint64 ConnessioneRete::InScrittura() const
{
    // On RFC 2217 the socket's queue also holds telnet commands and the doubled 255 bytes.
    return fase_ == Fase::Aperta ? socket_->bytesToWrite() : 0;
}

QByteArray ConnessioneRete::Leggi(qint64 massimo)
{
    // Bytes kept during the opening or after a loss come first and whole, regardless of massimo.
    if (!anticipati_.isEmpty())
        return std::exchange(anticipati_, QByteArray());
    if (fase_ != Fase::Aperta)
        return {};
    if (!telnet_)
        return socket_->read(massimo);
    // Telnet commands take up bytes without giving any: go on while the
    // socket holds some, or it would wait with a full buffer.
    QByteArray dati;
    // On an open RFC 2217 line, leggi only signals leggibili, so answers to changes are matched
    // here. Each pass reads at most massimo raw bytes, and decoding only removes bytes, so the
    // result never exceeds massimo.
    while (dati.isEmpty() && socket_->bytesAvailable() > 0) {
        dati = telnet_->Ricevi(socket_->read(massimo));
        risposte();
    }
    return dati;
}
