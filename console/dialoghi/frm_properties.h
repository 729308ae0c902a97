#pragma once
// The port properties dialog: port number and device, speed, data bits,
// parity, stop bits, flow control and echo.  "OK" applies the choices to the
// port (reopening it when its number or device changed while it was open) and
// keeps them in the settings store, section "Properties" (and "Ports" for the
// device of a port number), from which start-up restores them.
//
// The device of port N is the store's "Ports"/"Com<N>", which the port reads
// at each opening.  "OK" therefore writes a new device just before it
// reopens the port on it, and takes it back out if the port number or the
// reopening fails; when the port is not reopened, the device is written after
// the four "Properties" keys, once the port has taken every change.

#include "linea.h"  // ScomponiImpostazioni, the reader of the settings string
#include "operatore.h"
#include "porta.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

class frmProperties : public QDialog {
    Q_OBJECT
public:
    // `impostaSpuntaOpen` sets the check mark of the main window's "&Open COMM".
    frmProperties(PortaSeriale &porta, Operatore &dialoghi,
                  std::function<void(bool)> impostaSpuntaOpen, QWidget *parent = nullptr);

    // Fills the lists and selects the port's current values.
    void LoadPropertySettings();

    void cmdOK_Click();
    void cmdCancel_Click();
    void optFlow_Click(int indice);
    void optEcho_Click(int indice);

    // The device that the operator chose for the selected port number: the
    // path of a listed device or the typed text, blanks trimmed.
    QString DispositivoScelto() const;

    // Controls, by the names they carry as objectName.
    QTabWidget *tabSettings = nullptr;
    QWidget *fraSettings = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cboPort = nullptr;
    QComboBox *cboDevice = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *cboSpeed = nullptr;
    QGroupBox *fraConnection = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cboDataBits = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *cboParity = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *cboStopBits = nullptr;
    QGroupBox *Frame7 = nullptr;
    std::array<QRadioButton *, 2> optEcho{};
    // "Riconnessione automatica": the port reopens by itself when its device
    // comes back (stored as "Riconnessione", "True" or "False").
    QCheckBox *chkRiconnessione = nullptr;
    QGroupBox *Frame5 = nullptr;
    std::array<QRadioButton *, 4> optFlow{};
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Handshaking code of the optFlow button selected last.
    qint16 FlowChoice = 0;
    // True when the optEcho button selected last is optEcho(1) "On".
    bool EchoChoice = false;

private:
    // The one tab with every control of the port (CostruisciScheda) and
    // its parts, each building its own controls.
    void CostruisciScheda();
    QHBoxLayout *CostruisciPorta();  // port number and device, as a row
    void CostruisciVelocita();
    void CostruisciConnessione();  // data bits, parity, stop bits
    void CostruisciEco();
    void CostruisciFlusso();
    QHBoxLayout *CostruisciPulsanti();  // "OK" and "Annulla", as a row
    // Lists the system's serial devices in cboDevice.
    void ElencaDispositivi();
    void AggiornaDispositivo();
    void AllargaElencoDispositivi();

    PortaSeriale &porta_;
    Operatore &dialoghi_;
    std::function<void(bool)> impostaSpuntaOpen_;
};

// Shows the dialog modally over `parent`.
void MostraFrmProperties(PortaSeriale &porta, Operatore &dialoghi,
                         std::function<void(bool)> impostaSpuntaOpen, QWidget *parent);
