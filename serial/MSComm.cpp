#include "MSComm.h"

#include "archivio.h"
#include "rete.h"

#include <QHash>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <limits>
#include <optional>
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
// Devices named for this run only (the console's --device), by port number.
QMutex mutexDispositiviSessione;
QHash<int, QString> dispositiviSessione;
}  // namespace

void ImpostaDispositivoSessione(int numero, const QString &dispositivo)
{
    QMutexLocker blocco(&mutexDispositiviSessione);
    if (dispositivo.isEmpty())
        dispositiviSessione.remove(numero);
    else
        dispositiviSessione.insert(numero, dispositivo);
}

QString DispositivoPorta(int numero)
{
    {
        QMutexLocker blocco(&mutexDispositiviSessione);
        const auto sessione = dispositiviSessione.constFind(numero);
        if (sessione != dispositiviSessione.cend())
            return *sessione;
    }
#if defined(Q_OS_WIN)
    const QString predefinito = QStringLiteral("COM%1").arg(numero);
#else
    const QString predefinito = QStringLiteral("/dev/ttyS%1").arg(numero - 1);
#endif
    const QString registrato =
        LeggiImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(numero)).trimmed();
    return registrato.isEmpty() ? predefinito : registrato;
}

namespace {

using Linea = MSComm::Linea;

// "speed,parity,data,stop": speed of 3 to 6 digits, parity e/o/n/m/s in
// either case, data bits 5 to 8, stop bits 1, 1.5 or 2.  Empty `motivo`
// with no result means the text is not a settings string at all.
std::optional<Linea> LeggiLinea(const QString &testo, QString &motivo)
{
    static const QRegularExpression forma(
        QStringLiteral("^(\\d{3,6}),([eonmsEONMS]),(\\d),(1|1\\.5|2)$"));
    const QRegularExpressionMatch campi = forma.match(testo);
    if (!campi.hasMatch())
        return std::nullopt;

    Linea linea;
    linea.velocita = campi.captured(1).toInt();
    if (linea.velocita <= 0) {
        motivo = QStringLiteral("la velocità deve essere maggiore di 0");
        return std::nullopt;
    }

    const QChar parita = campi.captured(2).at(0).toLower();
    switch (parita.unicode()) {
    case 'e': linea.parita = QSerialPort::EvenParity; break;
    case 'o': linea.parita = QSerialPort::OddParity; break;
    case 'n': linea.parita = QSerialPort::NoParity; break;
    case 'm': linea.parita = QSerialPort::MarkParity; break;
    case 's': linea.parita = QSerialPort::SpaceParity; break;
    }

    const int dati = campi.captured(3).toInt();
    if (dati < 5 || dati > 8) {
        motivo = QStringLiteral("la porta non gestisce %1 bit di dati (da 5 a 8)").arg(dati);
        return std::nullopt;
    }
    linea.bitDati = static_cast<QSerialPort::DataBits>(dati);

    const QString stop = campi.captured(4);
    if (stop == u"1.5") {
#if defined(Q_OS_WIN)
        linea.bitStop = QSerialPort::OneAndHalfStop;
#else
        motivo = QStringLiteral("questo sistema non gestisce 1,5 bit di stop");
        return std::nullopt;
#endif
    } else {
        linea.bitStop = stop == u"2" ? QSerialPort::TwoStop : QSerialPort::OneStop;
    }

    linea.testo = QStringLiteral("%1,%2,%3,%4").arg(linea.velocita).arg(parita).arg(dati).arg(stop);
    return linea;
}

// Empty on success, else the port's reason.
QString ApplicaLinea(QSerialPort &porta, const Linea &linea)
{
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
    static constexpr QSerialPort::FlowControl modi[] = {
        QSerialPort::NoFlowControl, QSerialPort::SoftwareControl,
        QSerialPort::HardwareControl, QSerialPort::HardwareControl};
    if (!porta.setFlowControl(modi[codice])) {
        const QString motivo = porta.errorString();
        porta.clearError();
        return motivo;
    }
    if (codice != 3 || !porta.isOpen())
        return {};
#if defined(Q_OS_UNIX)
    termios tio;
    if (::tcgetattr(porta.handle(), &tio) == 0) {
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
    return codice == QSerialPort::ResourceError || codice == QSerialPort::ReadError
        || codice == QSerialPort::WriteError || codice == QSerialPort::DeviceNotFoundError;
}

#if defined(Q_OS_UNIX)
QString GruppoDispositivo(const QByteArray &percorso)
{
    struct stat info;
    if (::stat(percorso.constData(), &info) == 0)
        if (const group *gruppo = ::getgrgid(info.st_gid))
            return QString::fromLocal8Bit(gruppo->gr_name);
    return {};
}
#endif

// Microseconds of the steady clock.
qint64 Microsecondi()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

template <class F> void MSComm::esegui(F &&lavoro) const
{
    QMetaObject::invokeMethod(contesto_, std::forward<F>(lavoro), Qt::BlockingQueuedConnection);
}

MSComm::MSComm()
{
    filo_.setObjectName(QStringLiteral("MSComm"));
    contesto_ = new QObject;
    contesto_->moveToThread(&filo_);
    filo_.start();
    esegui([this] {
        porta_ = new QSerialPort(contesto_);
        QObject::connect(porta_, &QSerialPort::readyRead, contesto_, [this] { leggi(); });
        QObject::connect(porta_, &QSerialPort::bytesWritten, contesto_, [this] { scritto(); });
        QObject::connect(porta_, &QSerialPort::errorOccurred, contesto_,
                         [this](QSerialPort::SerialPortError codice) { guasto(codice); });
    });
}

MSComm::~MSComm()
{
    esegui([this] {
        aperta_ = false;
        chiudiRete();
        delete porta_;  // closes the device if open
        porta_ = nullptr;
    });
    filo_.quit();
    filo_.wait();
    delete contesto_;
}

bool MSComm::rifiuta(const QString &descrizione)
{
    QMutexLocker blocco(&mutex_);
    errore_ = descrizione;
    return false;
}

QString MSComm::nomePorta() const
{
    return QStringLiteral("COM%1 (%2)").arg(numero_).arg(DispositivoPorta(numero_));
}

QString MSComm::Errore() const
{
    QMutexLocker blocco(&mutex_);
    return errore_;
}

QString MSComm::Perdita()
{
    QMutexLocker blocco(&mutex_);
    return std::exchange(perdita_, QString());
}

// A new state: what was recorded about the old one no longer holds.
void MSComm::dimenticaGuasti()
{
    QMutexLocker blocco(&mutex_);
    errore_.clear();
    perdita_.clear();
}

int MSComm::CommPort() const { return numero_; }

bool MSComm::setCommPort(int numero)
{
    if (inApertura_)
        return rifiutaInApertura();
    if (numero < 1)
        return rifiuta(QStringLiteral("Numero di porta %1 non valido: le porte si contano da 1")
                           .arg(numero));
    if (aperta_)
        return rifiuta(QStringLiteral("La porta %1 è aperta: va chiusa prima di cambiare porta")
                           .arg(nomePorta()));
    numero_ = numero;
    dimenticaGuasti();
    return true;
}

QString MSComm::Settings() const { return linea_.testo; }

bool MSComm::setSettings(const QString &impostazioni)
{
    if (inApertura_)
        return rifiutaInApertura();
    QString motivo;
    const std::optional<Linea> nuova = LeggiLinea(impostazioni, motivo);
    if (!nuova) {
        if (motivo.isEmpty())
            motivo = QStringLiteral("attese velocità,parità,bit di dati,bit di stop, per esempio "
                                    "9600,n,8,1");
        return rifiuta(QStringLiteral("Impostazioni \"%1\" non valide per la porta %2: %3")
                           .arg(impostazioni, nomePorta(), motivo));
    }
    if (aperta_ && inRete_) {
        motivo = impostaLineaRete(*nuova);
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("La porta %1 non accetta le impostazioni \"%2\": %3")
                               .arg(nomePorta(), impostazioni, motivo));
    } else if (aperta_) {
        esegui([&] {
            motivo = ApplicaLinea(*porta_, *nuova);
            if (!motivo.isEmpty())
                ApplicaLinea(*porta_, linea_);
        });
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("La porta %1 non accetta le impostazioni \"%2\": %3")
                               .arg(nomePorta(), impostazioni, motivo));
    }
    linea_ = *nuova;
    return true;
}

int MSComm::Handshaking() const { return handshaking_; }

bool MSComm::setHandshaking(int codice)
{
    if (codice < 0 || codice > 3)
        return rifiuta(QStringLiteral("Controllo di flusso %1 non valido per la porta %2: ammessi 0 "
                                      "(nessuno), 1 (Xon/Xoff), 2 (RTS/CTS), 3 (Xon/Xoff e RTS/CTS)")
                           .arg(codice)
                           .arg(nomePorta()));
    if (inApertura_)
        return rifiutaInApertura();
    if (aperta_ && inRete_) {
        const QString motivo = impostaFlussoRete(codice);
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("La porta %1 non accetta il controllo di flusso %2: %3")
                               .arg(nomePorta())
                               .arg(codice)
                               .arg(motivo));
    } else if (aperta_) {
        QString motivo;
        esegui([&] {
            motivo = ApplicaFlusso(*porta_, codice);
            if (!motivo.isEmpty())
                ApplicaFlusso(*porta_, handshaking_);
        });
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("La porta %1 non accetta il controllo di flusso %2: %3")
                               .arg(nomePorta())
                               .arg(codice)
                               .arg(motivo));
    }
    handshaking_ = codice;
    return true;
}

bool MSComm::PortOpen() const
{
    if (!aperta_)
        return false;
    verifica();
    return aperta_;
}

// Asks the device whether it is still there: a device that has gone away
// fails the query, and guasto() closes the port.
void MSComm::verifica() const
{
    esegui([this] {
        if (aperta_ && !inRete_) {
            porta_->pinoutSignals();
            porta_->clearError();
        }
    });
}

bool MSComm::setPortOpen(bool aperta)
{
    if (inApertura_)
        return rifiutaInApertura();
    {
        // Whatever this attempt gives is what the caller reports.
        QMutexLocker blocco(&mutex_);
        perdita_.clear();
    }
    if (aperta == aperta_)
        return true;

    if (!aperta) {
        esegui([this] {
            aperta_ = false;
            chiudiRete();
            porta_->close();
            QMutexLocker blocco(&mutex_);
            ingresso_.clear();
            arrivi_.Azzera();
            uscita_.clear();
            inScrittura_ = 0;
        });
        dimenticaGuasti();
        return true;
    }

    const QString dispositivo = DispositivoPorta(numero_);
    const QString nome = QStringLiteral("COM%1 (%2)").arg(numero_).arg(dispositivo);
    if (NomeDiRete(dispositivo))
        return apriRete(dispositivo, nome);
#if defined(Q_OS_UNIX)
    const QByteArray percorso = QFile::encodeName(dispositivo);
    if (::access(percorso.constData(), R_OK | W_OK) != 0) {
        const int codice = errno;
        QString descrizione = QStringLiteral("Impossibile aprire la porta %1: %2")
                                  .arg(nome, qt_error_string(codice));
        if (codice == EACCES || codice == EPERM) {
            const QString gruppo = GruppoDispositivo(percorso);
            descrizione +=
                gruppo.isEmpty()
                    ? QStringLiteral(". Serve il permesso di lettura e scrittura sul dispositivo: "
                                     "aggiungere l'utente al gruppo del dispositivo, di solito "
                                     "dialout (sudo usermod -aG dialout $USER), e accedere di nuovo")
                    : QStringLiteral(". Serve il permesso di lettura e scrittura sul dispositivo: "
                                     "aggiungere l'utente al gruppo %1 (sudo usermod -aG %1 $USER) "
                                     "e accedere di nuovo")
                          .arg(gruppo);
        }
        return rifiuta(descrizione);
    }
#endif

    QString motivo;
    QSerialPort::SerialPortError codice = QSerialPort::NoError;
    esegui([&] {
        porta_->setPortName(dispositivo);
        ApplicaLinea(*porta_, linea_);
        ApplicaFlusso(*porta_, handshaking_);
        if (!porta_->open(QIODevice::ReadWrite)) {
            codice = porta_->error();
            motivo = porta_->errorString();
            porta_->clearError();
            return;
        }
        // Set once more on the open device, which checks that it holds them:
        // opening alone lets a device drop what it cannot do (a
        // pseudo-terminal drops any parity).
        motivo = ApplicaLinea(*porta_, linea_);
        if (!motivo.isEmpty()) {
            motivo = QStringLiteral("il dispositivo non accetta le impostazioni \"%1\" (%2)")
                         .arg(linea_.testo, motivo);
            porta_->close();
            return;
        }
        motivo = ApplicaFlusso(*porta_, handshaking_);
        if (!motivo.isEmpty()) {
            motivo = QStringLiteral("il dispositivo non accetta il controllo di flusso %1 (%2)")
                         .arg(handshaking_)
                         .arg(motivo);
            porta_->close();
            return;
        }
        // A line without modem control (a pseudo-terminal) has no DTR.
        porta_->setDataTerminalReady(dtr_);
        porta_->clearError();
        descrizioneAperta_ = nome;
        aperta_ = true;
    });
    if (aperta_) {
        dimenticaGuasti();
        return true;
    }
    if (codice == QSerialPort::PermissionError)
        motivo = QStringLiteral("il dispositivo è già in uso da un altro programma (%1)").arg(motivo);
    return rifiuta(QStringLiteral("Impossibile aprire la porta %1: %2").arg(nome, motivo));
}

bool MSComm::setDTREnable(bool attivo)
{
    if (inApertura_)
        return rifiutaInApertura();
    if (aperta_ && inRete_) {
        const QString motivo = impostaDtrRete(attivo);
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("Impossibile impostare DTR sulla porta %1: %2")
                               .arg(nomePorta(), motivo));
    } else if (aperta_) {
        QString motivo;
        esegui([&] {
            if (!porta_->setDataTerminalReady(attivo)
                && porta_->error() != QSerialPort::UnsupportedOperationError)
                motivo = porta_->errorString();
            porta_->clearError();
        });
        if (!motivo.isEmpty())
            return rifiuta(QStringLiteral("Impossibile impostare DTR sulla porta %1: %2")
                               .arg(nomePorta(), motivo));
    }
    dtr_ = attivo;
    return true;
}

void MSComm::setInputLen(int n) { inputLen_ = qMax(0, n); }

int MSComm::InBufferCount()
{
    QMutexLocker blocco(&mutex_);
    return int(qMin<qsizetype>(ingresso_.size(), std::numeric_limits<int>::max()));
}

QByteArray MSComm::Input()
{
    QMutexLocker blocco(&mutex_);
    if (inputLen_ == 0 || inputLen_ >= ingresso_.size()) {
        arrivi_.Consegnati(ingresso_.size());
        return std::exchange(ingresso_, QByteArray());
    }
    QByteArray parte = ingresso_.first(inputLen_);
    ingresso_.remove(0, inputLen_);
    arrivi_.Consegnati(parte.size());
    return parte;
}

bool MSComm::setOutput(const QByteArray &dati)
{
    if (!aperta_)
        return rifiuta(QStringLiteral("Impossibile scrivere sulla porta %1: la porta è chiusa")
                           .arg(nomePorta()));
    if (dati.isEmpty())
        return true;
    {
        QMutexLocker blocco(&mutex_);
        uscita_ += dati;
    }
    QMetaObject::invokeMethod(contesto_, [this] { scrivi(); }, Qt::QueuedConnection);
    return true;
}

qint64 MSComm::IstanteUltimaScrittura() const
{
    QMutexLocker blocco(&mutex_);
    return scrittura_;
}

qint64 MSComm::IstanteUltimoByte() const
{
    return IstanteArrivo(0);
}

qint64 MSComm::IstanteArrivo(qint64 dopo) const
{
    QMutexLocker blocco(&mutex_);
    return arrivi_.Istante(dopo);
}

int MSComm::OutBufferCount()
{
    if (!aperta_)
        return 0;  // a closed port sends nothing more
    QMutexLocker blocco(&mutex_);
    return int(qMin<qint64>(uscita_.size() + inScrittura_, std::numeric_limits<int>::max()));
}

// --- On the port's thread -------------------------------------------------

void MSComm::leggi()
{
    const QByteArray arrivati = porta_->readAll();
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    ingresso_ += arrivati;
    arrivi_.Letti(arrivati.size(), adesso);
}

// The bytes stay counted in uscita_ until porta_ has taken them, so
// OutBufferCount never reads 0 while some are still on their way.
void MSComm::scrivi()
{
    QByteArray dati;
    {
        QMutexLocker blocco(&mutex_);
        dati = uscita_;
    }
    if (dati.isEmpty())
        return;
    if (aperta_ && inRete_)
        rete_->Scrivi(dati);
    else if (aperta_)
        porta_->write(dati);
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    if (aperta_) {
        scrittura_ = adesso;
        uscita_.remove(0, dati.size());
        inScrittura_ = inRete_ ? rete_->InScrittura() : porta_->bytesToWrite();
    } else {
        uscita_.clear();
        inScrittura_ = 0;
    }
}

// The last of the bytes has gone to the device: that is the moment of the
// write that a reply's latency counts from.
void MSComm::scritto()
{
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    inScrittura_ = !aperta_ ? 0 : inRete_ ? rete_->InScrittura() : porta_->bytesToWrite();
    if (aperta_ && inScrittura_ == 0)
        scrittura_ = adesso;
}

// A device that has gone away (adapter pulled, far end of a
// pseudo-terminal closed): close the port and keep what was received.
void MSComm::guasto(QSerialPort::SerialPortError codice)
{
    if (!aperta_ || !DispositivoPerso(codice))
        return;
    const QByteArray resto = porta_->readAll();
    porta_->close();
    porta_->clearError();
    PortaChiusaDaSola(QStringLiteral("il dispositivo è stato scollegato."), resto);
}

void MSComm::PortaChiusaDaSola(const QString &motivo, const QByteArray &resto)
{
    if (!aperta_)
        return;
    aperta_ = false;
    const qint64 adesso = Microsecondi();
    QMutexLocker blocco(&mutex_);
    ingresso_ += resto;
    arrivi_.Letti(resto.size(), adesso);
    uscita_.clear();
    inScrittura_ = 0;
    perdita_ = QStringLiteral("La porta %1 non è più disponibile: %2").arg(descrizioneAperta_, motivo);
    errore_ = perdita_;
}
