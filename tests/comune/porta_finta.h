#pragma once
// The test programs' stand-in for the serial port (porta.h): it keeps its
// values as a real port does (the parity letter reads back lower case),
// records every write, can refuse any write with a description, and takes
// the bytes a test puts in `ingresso`.

#include "porta.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class PortaFinta : public PortaSeriale {
public:
    int numero = 1;
    QString impostazioni = QStringLiteral("9600,n,8,1");
    int flusso = 0;
    bool aperta = false;
    std::optional<bool> dtr;
    bool riconnessione = true;  // on, as the real port starts
    QByteArray ingresso;   // bytes waiting to be read
    QByteArray uscita;     // bytes written
    QStringList chiamate;  // every write, refused ones too, e.g. "setPortOpen(true)"
    int letture = 0;       // calls of Input()

    // Refusals, by the name of the write ("setCommPort", "setSettings",
    // "setHandshaking", "setPortOpen"): the write is refused with this
    // description.  A refused "setPortOpen" refuses opening only; closing
    // always succeeds.
    QHash<QString, QString> rifiuti;

    std::function<void()> primaDellApertura;  // run at each opening, before it is accepted or refused
    std::function<void()> durantePolling;     // run inside InBufferCount()
    std::function<void(const QByteArray &)> dopoOutput;  // run after each accepted write
    std::function<int()> codaUscita;  // answers OutBufferCount(); 0 when unset

    int CommPort() const override { return numero; }
    bool setCommPort(int n) override
    {
        return Applica(QStringLiteral("setCommPort"), QString::number(n), [&] { numero = n; });
    }
    QString Settings() const override { return impostazioni; }
    bool setSettings(const QString &s) override
    {
        return Applica(QStringLiteral("setSettings"), s, [&] { impostazioni = s.toLower(); });
    }
    int Handshaking() const override { return flusso; }
    bool setHandshaking(int c) override
    {
        return Applica(QStringLiteral("setHandshaking"), QString::number(c), [&] { flusso = c; });
    }
    bool PortOpen() const override { return aperta; }
    bool setPortOpen(bool a) override
    {
        if (a && !aperta) {
            if (primaDellApertura)
                primaDellApertura();
            return Applica(QStringLiteral("setPortOpen"), QStringLiteral("true"), [&] { aperta = true; });
        }
        chiamate << QStringLiteral("setPortOpen(%1)").arg(a ? "true" : "false");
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
        return std::exchange(ingresso, QByteArray());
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
    void setRiconnessione(bool attiva) override { riconnessione = attiva; }
    bool Riconnessione() const override { return riconnessione; }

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
    bool Applica(const QString &nome, const QString &valore, F applica)
    {
        chiamate << nome + u'(' + valore + u')';
        const auto rifiuto = rifiuti.constFind(nome);
        if (rifiuto != rifiuti.cend()) {
            errore = *rifiuto;
            return false;
        }
        applica();
        return true;
    }
};
