#pragma once
// The about box: title, version, and a button that starts the operating
// system's system-information tool, found through the registry.

#include "operatore.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

// What the about box needs of the operating system: the registry, a test
// whether a file exists, and starting a program.  The registry calls keep
// the shape and return codes of RegOpenKeyExA / RegQueryValueExA /
// RegCloseKey (0 = success; names and data in the ANSI code page).
class Registro {
public:
    using Chiave = std::uintptr_t;

    virtual ~Registro() = default;

    virtual long ApriChiave(Chiave radice, const QByteArray &nome, std::uint32_t accesso,
                            Chiave &aperta) = 0;
    // Reads the value `nome` into `dati` (its size on entry is the room
    // available); `dimensione` comes in as that room and goes out as the
    // number of bytes that the value takes.
    virtual long LeggiValore(Chiave chiave, const QByteArray &nome, std::uint32_t &tipo,
                             QByteArray &dati, std::uint32_t &dimensione) = 0;
    virtual long ChiudiChiave(Chiave chiave) = 0;

    virtual bool FileEsiste(const QString &percorso) = 0;
    // Starts the program at `percorso` with a normal, focused window; false
    // when it cannot be started.
    virtual bool AvviaProgramma(const QString &percorso) = 0;
};

// The registry of this platform.  Where there is none (anything but
// Windows) every key fails to open.
Registro &RegistroDiSistema();

// The local-machine root (HKEY_LOCAL_MACHINE, as the sign-extended handle
// value that Windows uses), the access mask that GetKeyValue asks for (read
// control, query value, set value, create sub-key, enumerate sub-keys,
// notify, create link) and the two value types it reads.
inline constexpr Registro::Chiave kRadiceMacchinaLocale =
    static_cast<Registro::Chiave>(static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000002u)));
inline constexpr std::uint32_t kAccessoChiave = 0x2003Fu;
inline constexpr std::uint32_t kTipoTesto = 1;
inline constexpr std::uint32_t kTipoNumero = 4;

// Reads one registry value as text into `valore`: a text value as it is, a
// 32-bit number as "&h" and the hexadecimal digits of its bytes from the last
// to the first, each without leading zero; any other type leaves `valore`
// as it was.  False (and `valore` empty) when the key or the value cannot be
// read.
bool GetKeyValue(Registro &registro, Registro::Chiave radice, const QString &nomeChiave,
                 const QString &nomeValore, QString &valore);

// Starts the system-information tool, or tells the operator that it is not
// available.
void StartSysInfo(Registro &registro, Operatore &dialoghi);

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(Operatore &dialoghi, QWidget *parent = nullptr);
    frmAbout(Operatore &dialoghi, Registro &registro, QWidget *parent = nullptr);

    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Controls, by the names they carry as objectName.
    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *lblDisclaimer = nullptr;
    // Where the message log is written: its full path, selectable for copying.
    QLabel *lblLog = nullptr;
    std::array<QFrame *, 2> Line1{};
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

protected:
    void keyPressEvent(QKeyEvent *evento) override;

private:
    Operatore &dialoghi_;
    Registro &registro_;
};

// Shows the about box modally over `parent`.
void MostraFrmAbout(Operatore &dialoghi, QWidget *parent);
