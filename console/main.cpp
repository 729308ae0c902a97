// Tavolux Race: the console on the first serial port, with real dialogs.
#include "dialoghi.h"
#include "frmMain.h"

#include <QApplication>

#if __has_include("MSComm.h")
#include "MSComm.h"
#else
// Until the serial component is in the build: a port that refuses to open.
class MSComm : public PortaSeriale {
public:
    int CommPort() const override { return numero_; }
    bool setCommPort(int numero) override { numero_ = numero; return true; }
    QString Settings() const override { return impostazioni_; }
    bool setSettings(const QString &impostazioni) override { impostazioni_ = impostazioni; return true; }
    int Handshaking() const override { return flusso_; }
    bool setHandshaking(int codice) override { flusso_ = codice; return true; }
    bool PortOpen() const override { return false; }
    bool setPortOpen(bool aperta) override { return !aperta; }
    bool setDTREnable(bool) override { return true; }
    void setInputLen(int) override {}
    int InBufferCount() override { return 0; }
    QByteArray Input() override { return {}; }
    bool setOutput(const QByteArray &) override { return false; }
    int OutBufferCount() override { return 0; }
    QString Errore() const override { return QStringLiteral("Porta seriale non disponibile"); }

private:
    int numero_ = 1;
    QString impostazioni_ = QStringLiteral("115200,n,8,1");
    int flusso_ = 0;
};
#endif

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitoloApplicazione);

    MSComm porta;
    DialoghiQt dialoghi;
    frmMain finestra(porta, dialoghi);
    dialoghi.ImpostaGenitore(&finestra);
    finestra.show();
    return app.exec();
}
