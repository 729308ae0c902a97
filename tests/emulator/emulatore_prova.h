#pragma once
// The emulator under test: started as a child process, with the test holding
// the other end of its pseudo-terminal; and the frame helpers the tests share.

#include "codec.h"
#include "ricezione.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>


using Orologio = std::chrono::steady_clock;

inline int U8(char c) { return static_cast<unsigned char>(c); }

inline QByteArray Byte(std::initializer_list<int> valori)
{
    QByteArray b;
    for (const int v : valori)
        b += static_cast<char>(v);
    return b;
}

// A request: start byte, command, decoder id, data, checksum, CR LF.
inline QByteArray Richiesta(int comando, int id, const QByteArray &dati = {})
{
    QByteArray f = Byte({0, comando, id}) + dati;
    CompletaFrame(f);
    return f;
}

inline bool ChecksumGiusto(const QByteArray &f)
{
    const int L = f.size();
    return L >= 9 && SommaByte(f.left(L - 6)) == ByteInNumero(f.mid(L - 6, 4));
}

inline quint32 Numero(const QByteArray &f, int posizione, int larghezza)  // position counted from 1
{
    return static_cast<quint32>(ByteInNumero(f.mid(posizione - 1, larghezza)));
}

// Frame lengths the console decodes, by message id; -1 for 129 (any
// length, ends at CR LF); 0 for an id without layout.
inline int LunghezzaLayout(int id)
{
    switch (id) {
    case 20: case 30: return 32;
    case 21: return 27;
    case 23: return 13;
    case 129: return -1;
    case 130: return 17;
    case 133: return 20;
    case 134: return 9;
    case 137: return 19;
    case 182: return 11;
    case 255: return 12;
    default: return id > 128 ? 10 : 0;  // status replies, and 180 and 226
    }
}

inline bool Passaggio(const QByteArray &f) { return QList<int>{20, 21, 23, 30}.contains(U8(f[1])); }

inline void Raw(int fd)
{
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// One running emulator and the test's end of its line.
class Emulatore {
public:
    explicit Emulatore(const QStringList &argomenti, int fdLinea = -1) : fd_(fdLinea)
    {
        processo_.setStandardErrorFile(QProcess::nullDevice());
        processo_.start(QStringLiteral(EMULATORE_BINARIO),
                        argomenti + QStringList{QStringLiteral("--log"), FileLog()});
        if (!processo_.waitForStarted(5000))
            return;
        while (!processo_.canReadLine() && processo_.waitForReadyRead(5000)) {
        }
        percorso_ = QString::fromLocal8Bit(processo_.readLine()).trimmed();
        if (fd_ < 0)
            Apri();
    }

    // Opens and closes the test's end of the pseudo-terminal.
    void Apri()
    {
        if (percorso_.isEmpty())
            return;
        fd_ = ::open(QFile::encodeName(percorso_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0)
            Raw(fd_);
    }
    void Chiudi()
    {
        ::close(fd_);
        fd_ = -1;
    }

    ~Emulatore()
    {
        Ferma();
        if (::testing::Test::HasFailure()) {
            QFile log(FileLog());
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "emulator log:\n%s\n", log.readAll().right(6000).constData());
        }
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool Pronto() const { return fd_ >= 0; }
    QString Percorso() const { return percorso_; }
    QString FileLog() const { return dir_.filePath(QStringLiteral("emulator.log")); }
    QProcess &Processo() { return processo_; }

    // Asks the emulator to stop through standard input; its exit code.
    int Ferma()
    {
        if (processo_.state() == QProcess::NotRunning)
            return processo_.exitCode();
        processo_.write("quit\n");
        if (!processo_.waitForFinished(3000)) {
            processo_.kill();
            processo_.waitForFinished(3000);
            return -1;
        }
        return processo_.exitStatus() == QProcess::NormalExit ? processo_.exitCode() : -1;
    }

    void Scrivi(const QByteArray &byte) { ASSERT_EQ(::write(fd_, byte.constData(), byte.size()), byte.size()); }
    void Invia(int comando, int id, const QByteArray &dati = {}) { Scrivi(Richiesta(comando, id, dati)); }

    // Reads until `n` bytes are buffered or `ms` pass; true when they are.
    bool Attendi(int n, int ms = 3000)
    {
        const auto limite = Orologio::now() + std::chrono::milliseconds(ms);
        while (buffer_.size() < n) {
            const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Orologio::now()).count();
            if (resto <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(resto)) <= 0)
                continue;
            char blocco[4096];
            const ssize_t letti = ::read(fd_, blocco, sizeof blocco);
            if (letti > 0)
                buffer_.append(blocco, static_cast<int>(letti));
        }
        return true;
    }

    // The next frame, cut by the length its id has for the console; empty
    // when none arrives in time.
    QByteArray Frame(int ms = 3000)
    {
        if (!Attendi(2, ms))
            return {};
        const int L = LunghezzaLayout(U8(buffer_[1]));
        if (L < 0) {
            while (buffer_.indexOf("\r\n") < 0 && Attendi(buffer_.size() + 1, ms)) {
            }
            const int fine = buffer_.indexOf("\r\n");
            return fine < 0 ? QByteArray() : Togli(fine + 2);
        }
        if (L == 0 || !Attendi(L, ms)) {
            ADD_FAILURE() << "unexpected bytes " << buffer_.toHex(' ').constData();
            return Togli(buffer_.size());
        }
        return Togli(L);
    }

    // The next reply, with the passing records met on the way in `passaggi`.
    QByteArray Risposta(QList<QByteArray> *passaggi = nullptr, int ms = 3000)
    {
        for (;;) {
            const QByteArray f = Frame(ms);
            if (f.isEmpty() || !Passaggio(f))
                return f;
            if (passaggi)
                passaggi->append(f);
        }
    }

    // True when nothing arrives for `ms`.
    bool Silenzio(int ms) { return !Attendi(buffer_.size() + 1, ms); }

    // Puts bytes taken with Grezzi back in front of what is still to read.
    void Rimetti(const QByteArray &byte) { buffer_.prepend(byte); }

    // Every byte that arrives until `n` are in.
    QByteArray Grezzi(int n, int ms = 8000)
    {
        Attendi(n, ms);
        return Togli(std::min<int>(n, buffer_.size()));
    }

private:
    QByteArray Togli(int n)
    {
        const QByteArray parte = buffer_.left(n);
        buffer_.remove(0, n);
        return parte;
    }

    QTemporaryDir dir_;
    QProcess processo_;
    QString percorso_;
    int fd_ = -1;
    QByteArray buffer_;
};

const Istante kIstante{QStringLiteral("13/05/24"), QStringLiteral("10:00:00"), 0};

// The console's decoded line for one whole frame read in one chunk, empty
// when it has none.  A frame that holds 13 10 is cut in pieces, one per tick.
inline QString RigaConsole(const QByteArray &f)
{
    Ricezione stato;
    EsitoRicezione esito = PassoRicezione(stato, f, kIstante);
    while (!esito.decodificato && !stato.BufferRx.isEmpty())
        esito = PassoRicezione(stato, {}, kIstante);
    return esito.rigaDecodificata;
}

// Checks the envelope of a frame from decoder `id`: start byte, exact
// length for its message id, checksum, CR LF; and that the console decodes it
// with a right checksum (but 180 and 226, which it has no layout for).
inline void ControllaFrame(const QByteArray &f, int idAtteso, int id = 1)
{
    if (idAtteso != 180 && idAtteso != 226)
        EXPECT_TRUE(RigaConsole(f).contains(QStringLiteral("CS=Ok "))) << f.toHex(' ').constData();
    ASSERT_GE(f.size(), 9) << f.toHex(' ').constData();
    EXPECT_EQ(U8(f[0]), 0);
    EXPECT_EQ(U8(f[1]), idAtteso) << f.toHex(' ').constData();
    EXPECT_EQ(U8(f[2]), id);
    if (LunghezzaLayout(idAtteso) > 0)
        EXPECT_EQ(f.size(), LunghezzaLayout(idAtteso));
    EXPECT_TRUE(ChecksumGiusto(f)) << f.toHex(' ').constData();
    EXPECT_TRUE(f.endsWith("\r\n"));
}

// Progressive number of a passing record, nullopt for id 23 which has none.
inline std::optional<quint32> Progressivo(const QByteArray &f)
{
    if (U8(f[1]) == 23)
        return std::nullopt;
    return Numero(f, 10, 4);
}

