/*
 * Parses the --listen argument and bridges one TCP client at a time to the emulator line's
 * pseudo-terminal. nuovoCliente accepts a connection only while none is active, opens the line
 * non-blocking and sets up read and write notifiers on it. Bytes from the client queue in
 * perLinea_ until versoLinea writes them to the line, while dallaLinea sends line bytes straight
 * to the socket. chiudiCliente undoes all of it, on disconnect and in the destructor, so that the
 * next client can connect.
 */
#include "ascolto.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool LeggiAscolto(const QString &testo, QHostAddress &indirizzo, quint16 &porta, QString &errore)
{
    QString host = QStringLiteral("127.0.0.1");
    QString numero = testo;
    // The last colon is used so that an IPv6 address keeps its own colons: "[::1]:5000" splits
    // into "[::1]" and "5000", then the brackets come off; with no colon the whole text is the
    // port.
    const qsizetype due = testo.lastIndexOf(u':');
    if (due >= 0) {
        host = testo.left(due);
        numero = testo.mid(due + 1);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const int valore = numero.toInt(&ok);
    // Only numeric addresses pass setAddress; a host name is refused.
    if (!ok || valore < 0 || valore > 65535 || !indirizzo.setAddress(host)) {
        errore = QStringLiteral("--listen takes HOST:PORT with a numeric address and a port from 0 to 65535");
        return false;
    }
    porta = quint16(valore);
    return true;
}

Ascolto::Ascolto(const Linea &linea, std::function<void(const QString &)> annota, QObject *parent)
    : QObject(parent), linea_(linea), annota_(std::move(annota)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &Ascolto::nuovoCliente);
}

Ascolto::~Ascolto()
{
    chiudiCliente();
}

bool Ascolto::Ascolta(const QHostAddress &indirizzo, quint16 porta, QString &errore)
{
    if (!server_->listen(indirizzo, porta)) {
        errore = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(indirizzo.toString())
                     .arg(porta)
                     .arg(server_->errorString());
        return false;
    }
    return true;
}

QString Ascolto::Indirizzo() const
{
    const QHostAddress indirizzo = server_->serverAddress();
    const QString host = indirizzo.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(indirizzo.toString())
                             : indirizzo.toString();
    return QStringLiteral("tcp://%1:%2").arg(host).arg(server_->serverPort());
}

void Ascolto::nuovoCliente()
{
    // Several connections can be pending for one signal; while a client is active, each later one
    // is aborted.
    while (QTcpSocket *nuovo = server_->nextPendingConnection()) {
        const QString chi = QStringLiteral("%1:%2").arg(nuovo->peerAddress().toString()).arg(nuovo->peerPort());
        if (cliente_) {
            annota_(QStringLiteral("connection from %1 refused: the line is in use").arg(chi));
            nuovo->abort();
            nuovo->deleteLater();
            continue;
        }
        // The line is opened for each client, so it stays open only while someone is connected;
        // O_NONBLOCK keeps reads and writes from blocking the event loop.
        capo_ = ::open(QFile::encodeName(linea_.percorso).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (capo_ < 0) {
            annota_(QStringLiteral("connection from %1 refused: line not opened (%2)").arg(chi).arg(errno));
            nuovo->abort();
            nuovo->deleteLater();
            continue;
        }
        cliente_ = nuovo;
        cliente_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        lettura_ = new QSocketNotifier(capo_, QSocketNotifier::Read, this);
        scrittura_ = new QSocketNotifier(capo_, QSocketNotifier::Write, this);
        // Enabled only when the line has refused bytes with EAGAIN; a write notifier left on would
        // keep firing while the line is writable.
        scrittura_->setEnabled(false);
        connect(lettura_, &QSocketNotifier::activated, this, &Ascolto::dallaLinea);
        connect(scrittura_, &QSocketNotifier::activated, this, &Ascolto::versoLinea);
        connect(cliente_, &QTcpSocket::readyRead, this, &Ascolto::dalCliente);
        connect(cliente_, &QTcpSocket::disconnected, this, [this, chi] {
            annota_(QStringLiteral("connection from %1 closed").arg(chi));
            chiudiCliente();
        });
        annota_(QStringLiteral("connection from %1").arg(chi));
    }
}

void Ascolto::dalCliente()
{
    perLinea_ += cliente_->readAll();
    versoLinea();
}

void Ascolto::versoLinea()
{
    while (!perLinea_.isEmpty()) {
        const ssize_t scritti = ::write(capo_, perLinea_.constData(), size_t(perLinea_.size()));
        if (scritti < 0) {
            if (errno == EINTR)
                continue;
            // On EAGAIN the rest stays queued until the write notifier fires; any other error
            // drops the whole queue.
            scrittura_->setEnabled(errno == EAGAIN);
            if (errno != EAGAIN)
                perLinea_.clear();
            return;
        }
        perLinea_.remove(0, qsizetype(scritti));
    }
    scrittura_->setEnabled(false);
}

void Ascolto::dallaLinea()
{
    char blocco[4096];
    // One read for each notification; the read notifier fires again while bytes remain, and an
    // error or a zero read sends nothing.
    const ssize_t letti = ::read(capo_, blocco, sizeof blocco);
    if (letti > 0 && cliente_)
        cliente_->write(blocco, qsizetype(letti));
}

void Ascolto::chiudiCliente()
{
    // The notifiers are deleted before the descriptor is closed, so none of them watches a closed
    // descriptor.
    delete lettura_;
    delete scrittura_;
    lettura_ = scrittura_ = nullptr;
    if (capo_ >= 0) {
        // What the line wrote for this client and it did not read goes with it.
        char blocco[4096];
        while (::read(capo_, blocco, sizeof blocco) > 0) {
        }
        ::close(capo_);
        capo_ = -1;
    }
    perLinea_.clear();
    if (cliente_) {
        // Signals to this object are cut before abort, so nothing from the closing socket reaches
        // the handlers connected in nuovoCliente.
        cliente_->disconnect(this);
        cliente_->abort();
        cliente_->deleteLater();
        cliente_ = nullptr;
    }
}
