// A local serial device (an adapter, a pseudo-terminal) on QSerialPort.
#include "trasporto.h"

#include "rete.h"

#include <QSerialPort>

#include <cerrno>
#include <utility>

#if defined(Q_OS_UNIX)
#include <QFile>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

// Empty on success, else the port's reason.
QString ApplicaLinea(QSerialPort &porta, const Linea &linea)
{
    // The setters short-circuit, so the first one that fails stops the rest and its errorString is
    // the reason. clearError keeps that error from lingering into the next call.
    if (porta.setBaudRate(linea.velocita) && porta.setParity(linea.parita)
        && porta.setDataBits(linea.bitDati) && porta.setStopBits(linea.bitStop))
        return {};
    const QString motivo = porta.errorString();
    porta.clearError();
    return motivo;
}

// Flow control by code; code 3 (XON/XOFF and RTS/CTS together) has no
// QSerialPort mode and is completed on the native handle once open.
QString ApplicaFlusso(QSerialPort &porta, int codice)
{
    // Code 3 starts as HardwareControl and gets XON/XOFF added on the native handle.
    static constexpr QSerialPort::FlowControl modi[] = {
        QSerialPort::NoFlowControl, QSerialPort::SoftwareControl,
        QSerialPort::HardwareControl, QSerialPort::HardwareControl};
    if (!porta.setFlowControl(modi[codice])) {
        const QString motivo = porta.errorString();
        porta.clearError();
        return motivo;
    }
    // Before open there is no handle, so code 3 is only partly set here; Apri calls this again
    // once the port is open.
    if (codice != 3 || !porta.isOpen())
        return {};
#if defined(Q_OS_UNIX)
    termios tio;
    if (::tcgetattr(porta.handle(), &tio) == 0) {
        // IXON and IXOFF turn on software flow in both directions, and CRTSCTS keeps hardware flow
        // on top; on failure errno gives the reason.
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cflag |= CRTSCTS;
        if (::tcsetattr(porta.handle(), TCSANOW, &tio) == 0)
            return {};
    }
    return qt_error_string(errno);
#elif defined(Q_OS_WIN)
    DCB dcb;
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(porta.handle(), &dcb)) {
        // The same on Windows: XON/XOFF both ways plus CTS output flow and RTS handshaking, with
        // GetLastError giving the reason.
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        if (::SetCommState(porta.handle(), &dcb))
            return {};
    }
    return qt_error_string(int(::GetLastError()));
#else
    return QStringLiteral("controllo di flusso Xon/Xoff con RTS/CTS non gestito");
#endif
}

bool DispositivoPerso(QSerialPort::SerialPortError codice)
{
    // Errors that mean the device itself is gone, as opposed to a refused setting or an
    // unsupported call.
    return codice == QSerialPort::ResourceError || codice == QSerialPort::ReadError
        || codice == QSerialPort::WriteError || codice == QSerialPort::DeviceNotFoundError;
}

#if defined(Q_OS_UNIX)
QString GruppoDispositivo(const QByteArray &percorso)
{
    struct stat info;
    // The group owning the device node, or empty if stat or the group lookup fails.
    if (::stat(percorso.constData(), &info) == 0)
        if (const group *gruppo = ::getgrgid(info.st_gid))
            return QString::fromLocal8Bit(gruppo->gr_name);
    return {};
}

// Why the user may not open the device, when it is so: the system's reason
// and, for a permission, how to get it.
QString AccessoNegato(const QString &dispositivo)
{
    const QByteArray percorso = QFile::encodeName(dispositivo);
    // access checks read and write rights before open, so the reason can say what is missing.
    if (::access(percorso.constData(), R_OK | W_OK) == 0)
        return {};
    const int codice = errno;
    QString motivo = qt_error_string(codice);
    // Only a permission error gets the advice. It names the device's own group when known,
    // otherwise dialout as the usual one.
    if (codice == EACCES || codice == EPERM) {
        const QString gruppo = GruppoDispositivo(percorso);
        motivo += gruppo.isEmpty()
                      ? QStringLiteral(". Serve il permesso di lettura e scrittura sul dispositivo: "
                                       "aggiungere l'utente al gruppo del dispositivo, di solito "
                                       "dialout (sudo usermod -aG dialout $USER), e accedere di nuovo")
                      : QStringLiteral(". Serve il permesso di lettura e scrittura sul dispositivo: "
                                       "aggiungere l'utente al gruppo %1 (sudo usermod -aG %1 $USER) "
                                       "e accedere di nuovo")
                            .arg(gruppo);
    }
    return motivo;
}
#endif

class TrasportoSeriale final : public TrasportoLinea {
public:
    TrasportoSeriale(const QString &dispositivo, QObject *genitore)
        : TrasportoLinea(genitore), dispositivo_(dispositivo), porta_(new QSerialPort(this))
    {
        porta_->setPortName(dispositivo);
        // Past this the device is no longer read: its own buffer fills.
        porta_->setReadBufferSize(kBufferTrasporto);
        connect(porta_, &QSerialPort::readyRead, this, [this] {
            if (leggibili)
                leggibili();
        });
        connect(porta_, &QSerialPort::bytesWritten, this, [this] {
            if (scritti)
                scritti();
        });
        connect(porta_, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError codice) { guasto(codice); });
    }

    void Apri(const Linea &linea, int flusso, bool dtr, Esito fatto) override
    {
#if defined(Q_OS_UNIX)
        if (const QString negato = AccessoNegato(dispositivo_); !negato.isEmpty()) {
            fatto(negato);
            return;
        }
#endif
        // Settings given before open are used for opening. Their results are not looked at,
        // because the second pass after open checks them.
        ApplicaLinea(*porta_, linea);
        ApplicaFlusso(*porta_, flusso);
        if (!porta_->open(QIODevice::ReadWrite)) {
            QString motivo = porta_->errorString();
            // On Unix, access rights were already checked above, so a PermissionError here is
            // reported as the device being in use.
            if (porta_->error() == QSerialPort::PermissionError)
                motivo = QStringLiteral("il dispositivo è già in uso da un altro programma (%1)").arg(motivo);
            porta_->clearError();
            fatto(motivo);
            return;
        }
        // Set once more on the open device, which checks that it holds them:
        // opening alone lets a device drop what it cannot do (a
        // pseudo-terminal drops any parity).
        QString motivo = ApplicaLinea(*porta_, linea);
        if (!motivo.isEmpty()) {
            // After any failure past open the port is closed, so the caller never gets a half-set
            // device.
            porta_->close();
            fatto(QStringLiteral("il dispositivo non accetta le impostazioni \"%1\" (%2)").arg(linea.testo, motivo));
            return;
        }
        motivo = ApplicaFlusso(*porta_, flusso);
        if (!motivo.isEmpty()) {
            porta_->close();
            fatto(QStringLiteral("il dispositivo non accetta il controllo di flusso %1 (%2)").arg(flusso).arg(motivo));
            return;
        }
        // A line without modem control (a pseudo-terminal) has no DTR.
        porta_->setDataTerminalReady(dtr);
        // DTR's result is not checked and its error is cleared, so a line without modem control
        // still opens.
        porta_->clearError();
        // linea_ and flusso_ hold the last settings the device accepted, for Imposta and Flusso to
        // return to.
        linea_ = linea;
        flusso_ = flusso;
        fatto({});
    }

    void Chiudi() override { porta_->close(); }

    void Imposta(const Linea &linea, Esito fatto) override
    {
        // On failure the previous settings are applied again, because setters before the failing
        // one may already have changed the device. For example, if a new speed is accepted and the
        // parity is refused, the old speed is restored.
        const QString motivo = ApplicaLinea(*porta_, linea);
        if (motivo.isEmpty())
            linea_ = linea;
        else
            ApplicaLinea(*porta_, linea_);
        fatto(motivo);
    }

    void Flusso(int codice, Esito fatto) override
    {
        // As in Imposta: a refused code puts back flusso_, the last accepted one.
        const QString motivo = ApplicaFlusso(*porta_, codice);
        if (motivo.isEmpty())
            flusso_ = codice;
        else
            ApplicaFlusso(*porta_, flusso_);
        fatto(motivo);
    }

    void Dtr(bool attivo, Esito fatto) override
    {
        QString motivo;
        // A device without DTR is not an error: UnsupportedOperationError gives an empty reason.
        if (!porta_->setDataTerminalReady(attivo) && porta_->error() != QSerialPort::UnsupportedOperationError)
            motivo = porta_->errorString();
        porta_->clearError();
        fatto(motivo);
    }

    void Scrivi(const QByteArray &dati) override { porta_->write(dati); }
    qint64 InScrittura() const override { return porta_->bytesToWrite(); }
    QByteArray Leggi(qint64 massimo) override
    {
        // What the device held when it went away comes first and whole, regardless of massimo.
        if (!resto_.isEmpty())
            return std::exchange(resto_, QByteArray());
        return porta_->read(massimo);
    }

    void Verifica() override
    {
        if (!porta_->isOpen())
            return;
        // Reading the pins makes QSerialPort touch the device. A failure raises errorOccurred, and
        // guasto turns it into perso when it is a loss.
        porta_->pinoutSignals();
        porta_->clearError();
    }

    int AttesaRiprovaMs() const override { return kRiprovaLocaleMs; }

private:
    // A device that has gone away (adapter pulled, far end of a
    // pseudo-terminal closed): closed, what it still held kept for Leggi.
    void guasto(QSerialPort::SerialPortError codice)
    {
        // Only an open port and a loss-type error count. Other errors are left for the call that
        // caused them to read and clear.
        if (!porta_->isOpen() || !DispositivoPerso(codice))
            return;
        // The data is read before close, so what the device still held is not lost with the port.
        resto_ += porta_->readAll();
        porta_->close();
        porta_->clearError();
        if (perso)
            perso(QStringLiteral("il dispositivo è stato scollegato."));
    }

    QString dispositivo_;
    QSerialPort *porta_;
    QByteArray resto_;  // what the device held when it went away
    Linea linea_;
    int flusso_ = 0;
};

} // namespace

std::unique_ptr<TrasportoLinea> CreaTrasporto(const QString &dispositivo, QObject *genitore, QString &motivo)
{
    if (!NomeDiRete(dispositivo))
        return std::make_unique<TrasportoSeriale>(dispositivo, genitore);
    const std::optional<IndirizzoRete> indirizzo = LeggiIndirizzoRete(dispositivo, motivo);
    if (!indirizzo)
        return nullptr;
    return std::make_unique<ConnessioneRete>(*indirizzo, genitore);
}
