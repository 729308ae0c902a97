#pragma once
// Stand-ins for the port and the operator in the window tests: a port that
// records every call and can refuse any write with a description, and an
// operator who answers prompts from a script and records every box.

#include "operatore_finto.h"
#include "porta.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PortaFinta : public PortaSeriale {
public:
    // Refusals: when set, the write is refused with this description.
    std::optional<QString> rifiutaCommPort, rifiutaSettings, rifiutaHandshaking, rifiutaApertura;

    int numero = 1;
    QString impostazioni = QStringLiteral("9600,n,8,1");
    int flusso = 0;
    bool aperta = false;
    std::optional<bool> dtr;
    QByteArray ingresso;   // bytes waiting to be read
    QByteArray uscita;     // bytes written
    QStringList chiamate;  // every write, e.g. "setPortOpen(true)"
    int letture = 0;       // calls of Input()
    std::function<void()> durantePolling;  // run inside InBufferCount()
    std::function<void(const QByteArray &)> dopoOutput;  // run after each accepted write
    std::function<int()> codaUscita;  // answers OutBufferCount(); 0 when unset

    int CommPort() const override { return numero; }
    bool setCommPort(int n) override
    {
        chiamate << QStringLiteral("setCommPort(%1)").arg(n);
        return Applica(rifiutaCommPort, [&] { numero = n; });
    }
    QString Settings() const override { return impostazioni; }
    bool setSettings(const QString &s) override
    {
        chiamate << QStringLiteral("setSettings(%1)").arg(s);
        return Applica(rifiutaSettings, [&] { impostazioni = s; });
    }
    int Handshaking() const override { return flusso; }
    bool setHandshaking(int c) override
    {
        chiamate << QStringLiteral("setHandshaking(%1)").arg(c);
        return Applica(rifiutaHandshaking, [&] { flusso = c; });
    }
    bool PortOpen() const override { return aperta; }
    bool setPortOpen(bool a) override
    {
        chiamate << QStringLiteral("setPortOpen(%1)").arg(a ? "true" : "false");
        if (a && !aperta)
            return Applica(rifiutaApertura, [&] { aperta = true; });
        aperta = a;
        return true;
    }
    bool setDTREnable(bool a) override
    {
        chiamate << QStringLiteral("setDTREnable(%1)").arg(a ? "true" : "false");
        dtr = a;
        return true;
    }
    void setInputLen(int n) override { chiamate << QStringLiteral("setInputLen(%1)").arg(n); }
    int InBufferCount() override
    {
        if (durantePolling)
            durantePolling();
        return aperta ? int(ingresso.size()) : 0;
    }
    QByteArray Input() override
    {
        ++letture;
        QByteArray dati;
        dati.swap(ingresso);
        return dati;
    }
    bool setOutput(const QByteArray &dati) override
    {
        if (!aperta) {
            errore = QStringLiteral("porta chiusa");
            return false;
        }
        uscita += dati;
        if (dopoOutput)
            dopoOutput(dati);
        return true;
    }
    int OutBufferCount() override { return codaUscita ? codaUscita() : 0; }
    QString Errore() const override { return errore; }
    QString Perdita() override { return std::exchange(perdita, QString()); }

    // The port closes itself, as when its device goes away; `descrizione`
    // is what Perdita gives (empty: a port that cannot tell).
    void Perdi(const QString &descrizione)
    {
        aperta = false;
        perdita = descrizione;
    }

    QString errore;
    QString perdita;

private:
    template <class F>
    bool Applica(const std::optional<QString> &rifiuto, F applica)
    {
        if (rifiuto) {
            errore = *rifiuto;
            return false;
        }
        applica();
        return true;
    }
};

// The settings store of the test program (a temporary XDG_CONFIG_HOME).
inline QSettings ArchivioDiProva()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavolux Race"),
                     QStringLiteral("Tavolux Race"));
}
