/*
 * Runs the flooding peer and the measures taken around it. The constructor binds a loopback port
 * chosen by the kernel and starts servi on a thread of its own. servi accepts one client and, for
 * the RFC 2217 kinds, first answers its telnet negotiation through rispondi until the client goes
 * quiet. It then floods for secondi_ seconds, sends the marker frames and holds the connection
 * until the destructor sets fine_. inCorso_, finita_ and inviati_ are written by that thread and
 * read by the test's, while daCliente_ and risposto_ are touched only by servi and rispondi.
 */
#include "inondatore.h"

#include "banco.h"
#include "frm_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <mutex>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The standard telnet command bytes, as they appear after IAC in the stream.
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
// The RFC 2217 COM-PORT option; its subnegotiations carry the line settings.
constexpr unsigned char kComPort = 44;

// Sends all of dati even when send takes only part, and returns false on the first error or
// zero-byte send. MSG_NOSIGNAL makes a peer that has gone away give an error instead of SIGPIPE.
bool Invia(int fd, const QByteArray &dati)
{
    qsizetype fatti = 0;
    while (fatti < dati.size()) {
        const ssize_t n = ::send(fd, dati.constData() + fatti, size_t(dati.size() - fatti), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        fatti += n;
    }
    return true;
}

}  // namespace

QByteArray Inondatore::FrameInondazione()
{
    return QByteArray("\x00\x83\x01\x01\x00\x00\x00\x85\r\n", 10);
}

QByteArray Inondatore::FrameSegnale()
{
    return QByteArray("\x00\x83\x02\x01\x00\x00\x00\x86\r\n", 10);
}

// On any socket failure the constructor returns with porta_ still 0 and no thread started, so
// nothing will accept a client.
Inondatore::Inondatore(Inondazione tipo, int secondi) : tipo_(tipo), secondi_(secondi)
{
    ascolto_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t lunghezza = sizeof indirizzo;
    // Binding to port 0 lets the kernel choose a free one; getsockname then reads back which port
    // it chose.
    if (::bind(ascolto_, reinterpret_cast<sockaddr *>(&indirizzo), sizeof indirizzo) != 0
        || ::listen(ascolto_, 1) != 0
        || ::getsockname(ascolto_, reinterpret_cast<sockaddr *>(&indirizzo), &lunghezza) != 0)
        return;
    porta_ = ntohs(indirizzo.sin_port);
    // The thread is started last, once porta_ is set, because servi reads the other fields from
    // the start.
    filo_ = std::thread([this] { servi(); });
}

Inondatore::~Inondatore()
{
    // fine_ ends every loop in servi, and shutting the listening socket down lets an accept4 that
    // is still waiting return. Only after that is join sure to end.
    fine_ = true;
    ::shutdown(ascolto_, SHUT_RDWR);
    if (filo_.joinable())
        filo_.join();
    ::close(ascolto_);
}

QByteArray Inondatore::Dispositivo() const
{
    return (tipo_ == Inondazione::CasualeTcp ? QByteArray("tcp://") : QByteArray("rfc2217://"))
           + "127.0.0.1:" + QByteArray::number(porta_);
}

// Reads whatever the client has sent into daCliente_ and answers the complete telnet commands in
// it. Bytes of an unfinished command stay buffered for the next call. With attendi the first poll
// waits up to 100 ms; every later read is non-blocking.
void Inondatore::rispondi(int cliente, bool attendi)
{
    char blocco[4096];
    pollfd attesa{cliente, POLLIN, 0};
    while (::poll(&attesa, 1, attendi ? 100 : 0) > 0) {
        const ssize_t n = ::recv(cliente, blocco, sizeof blocco, MSG_DONTWAIT);
        if (n <= 0)
            return;
        daCliente_.append(blocco, n);
        attendi = false;
    }
    QByteArray risposta;
    qsizetype i = 0;
    // The scan needs at least IAC and the command byte. A trailing single byte, or an IAC split
    // from its command, is left for the next call.
    while (i + 1 < daCliente_.size()) {
        const auto c = quint8(daCliente_[i]), comando = quint8(daCliente_[i + 1]);
        if (c != IAC) {
            ++i;
            continue;
        }
        // WILL is agreed to with DO and DO with WILL. WONT and DONT are consumed with no reply.
        if (comando == WILL || comando == DO || comando == WONT || comando == DONT) {
            if (i + 2 >= daCliente_.size())
                break;
            const char opzione = daCliente_[i + 2];
            if (comando == WILL)
                risposta += QByteArray("\xff") + char(DO) + opzione;
            else if (comando == DO)
                risposta += QByteArray("\xff") + char(WILL) + opzione;
            i += 3;
            continue;
        }
        if (comando == SB) {
            // A subnegotiation runs until IAC SE. If that has not arrived yet, the whole sequence
            // stays in daCliente_.
            const qsizetype fine = daCliente_.indexOf(QByteArray("\xff\xf0", 2), i + 2);
            if (fine < 0)
                break;
            const QByteArray corpo = daCliente_.mid(i + 2, fine - i - 2);
            if (corpo.size() >= 2 && quint8(corpo[0]) == kComPort) {
                const auto codice = quint8(corpo[1]);
                const QByteArray valore = corpo.mid(2);
                // For code 5, values of 7 and above are never confirmed. Lower values, and codes 1
                // to 4, are echoed back with the code raised by 100: a request with code 3 gets a
                // reply with code 103.
                const bool dtr = codice == 5 && !valore.isEmpty() && quint8(valore[0]) >= 7;
                if (codice >= 1 && codice <= 5 && !dtr) {
                    risposta += QByteArray("\xff") + char(SB) + char(kComPort) + char(codice + 100) + valore
                                + QByteArray("\xff\xf0", 2);
                    // Having confirmed at least one setting is what allows servi to start counting
                    // the quiet before the flood.
                    risposto_ = true;
                }
            }
            i = fine + 2;
            continue;
        }
        // Any other command, including an escaped IAC IAC, is skipped as two bytes.
        i += 2;
    }
    daCliente_.remove(0, i);
    if (!risposta.isEmpty())
        Invia(cliente, risposta);
}

void Inondatore::servi()
{
    // Only one client is ever served; a second connection is never accepted.
    const int cliente = ::accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cliente < 0)
        return;
    const bool telnet = tipo_ != Inondazione::CasualeTcp;
    if (telnet) {
        // Negotiation and the opening's settings, then a quiet moment.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto quiete = std::chrono::steady_clock::now();
        // Each round waits up to 100 ms for input. The quiet timer restarts on every new byte and
        // for as long as no setting has been confirmed. The flood starts after 500 ms of silence
        // following a confirmation, or after 10 s at most.
        while (!fine_ && std::chrono::steady_clock::now() < limite) {
            const qsizetype prima = daCliente_.size();
            rispondi(cliente, true);
            if (daCliente_.size() != prima || !risposto_)
                quiete = std::chrono::steady_clock::now();
            if (risposto_ && std::chrono::steady_clock::now() - quiete > std::chrono::milliseconds(500))
                break;
        }
    }

    QByteArray blocco;
    switch (tipo_) {
    case Inondazione::CasualeTcp:
        blocco.resize(64 * 1024);
        // Seeding with 1 makes the random block the same on every run.
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32 *>(blocco.data()), blocco.size() / 4);
        break;
    case Inondazione::FrameRfc2217:
        // 6553 frames of 10 bytes fill 65530 bytes, just under the 64 KiB of the random kinds.
        blocco = FrameInondazione().repeated(6553);
        break;
    case Inondazione::SottonegoziazioneInfinita:
        blocco.resize(64 * 1024);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32 *>(blocco.data()), blocco.size() / 4);
        // No byte 0xff is left in the block, so nothing in it can end the subnegotiation opened
        // just below; the client sees one unending COM-PORT body.
        blocco.replace('\xff', '\x01');
        Invia(cliente, QByteArray("\xff\xfa", 2) + char(kComPort));
        break;
    }
    inCorso_ = true;
    // Each send blocks while the client's receive window is full, so the flood goes as fast as the
    // client reads.
    const auto fineInondazione = std::chrono::steady_clock::now() + std::chrono::seconds(secondi_);
    while (!fine_ && std::chrono::steady_clock::now() < fineInondazione) {
        if (!Invia(cliente, blocco))
            break;
        inviati_ += blocco.size();
        // The client's own telnet commands keep being answered during the flood, without waiting.
        if (telnet)
            rispondi(cliente, false);
    }
    inCorso_ = false;
    if (tipo_ == Inondazione::SottonegoziazioneInfinita)
        Invia(cliente, QByteArray("\xff\xf0", 2));
    // A line end, then the markers 50 ms apart, so they stand apart from whatever the flood left
    // half-read.
    Invia(cliente, "\r\n");
    for (int i = 0; i < kSegnali && !fine_; ++i) {
        Invia(cliente, FrameSegnale());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    finita_ = true;
    // The connection is kept open until the destructor, answering telnet in 100 ms waits. That
    // also bounds how long the join in the destructor waits.
    while (!fine_) {
        if (telnet)
            rispondi(cliente, true);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(cliente);
}

namespace {

// Finds the menu-bar menu that holds the mnuOpen action, or nullptr if none does.
QMenu *MenuPorta(frmMain &finestra)
{
    for (QAction *voce : finestra.menuBar()->actions())
        if (voce->menu() && voce->menu()->actions().contains(finestra.mnuOpen))
            return voce->menu();
    return nullptr;
}

}  // namespace

// Expects latenzeMs sorted and returns the element at p times the count, clamped to the last. With
// 10 values, p 0.5 gives index 5 and p 0.95 gives index 9. An empty list gives -1. Menus that did
// not show are stored as -1 and so sort first.
qint64 FigurePiena::Percentile(double p) const
{
    if (latenzeMs.isEmpty())
        return -1;
    return latenzeMs[qMin(latenzeMs.size() - 1, qsizetype(p * double(latenzeMs.size())))];
}

FigurePiena MisuraFinestra(frmMain &finestra, const std::function<bool()> &durante)
{
    // Requests come from another thread at their own pace, as the
    // operator's clicks do, whatever the window is doing at the time.
    struct Stato {
        std::mutex mutex;
        QList<qint64> latenze;
    };
    // Shared ownership keeps the list alive for requests still queued on the menu's thread after
    // this function returns.
    auto stato = std::make_shared<Stato>();
    QMenu *menu = MenuPorta(finestra);
    std::atomic<bool> fine{false};
    std::thread richieste([&] {
        while (!fine) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto chiesto = std::chrono::steady_clock::now();
            // The popup and hide run on the menu's own thread. The latency spans from when the
            // request was made to when the popup call returned, so it includes any time spent
            // waiting in the queue.
            QMetaObject::invokeMethod(menu, [menu, stato, chiesto] {
                menu->popup(QPoint(0, 0));
                const bool aperto = menu->isVisible();
                menu->hide();
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - chiesto).count();
                std::lock_guard blocco(stato->mutex);
                stato->latenze << (aperto ? qint64(ms) : qint64(-1));
            }, Qt::QueuedConnection);
        }
    });
    FigurePiena figure;
    while (durante()) {
        // While durante holds, the largest resident size is sampled every 50 ms.
        figure.rssMassimoKb = std::max(figure.rssMassimoKb, RssKb());
        Lascia(50);
    }
    fine = true;
    richieste.join();
    // Requests posted just before the join may still be queued; the list is copied only after this
    // wait, so some of them can land in it.
    Lascia(300);
    std::lock_guard blocco(stato->mutex);
    figure.latenzeMs = stato->latenze;
    std::sort(figure.latenzeMs.begin(), figure.latenzeMs.end());
    return figure;
}

// Returns 0 when the log cannot be opened.
int SegnaliNelLog(const QString &file)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // The markers are the last frames: the end of the file is enough.
    log.seek(qMax<qint64>(0, log.size() - 4096));
    const QByteArray fine = log.readAll();
    QByteArray riga;
    // Writes each byte of the marker as a decimal number followed by a space, then appends " -
    // ll=" and the frame length. A frame of bytes 1 and 2 would give "1 2  - ll=2". The count is
    // the number of times that text occurs in the last 4096 bytes.
    for (const char c : Inondatore::FrameSegnale())
        riga += QByteArray::number(quint8(c)) + ' ';
    return int(fine.count(riga + " - ll=" + QByteArray::number(Inondatore::FrameSegnale().size())));
}
