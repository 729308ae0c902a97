/*
 * Stands in for the main window so a send-side command can run with no device and no dialog.
 * FintaFinestra hands out a FintaPorta through MSComm1() unless portaVera is set, and a
 * FintoOperatore through Dialoghi(). The code under test writes frames and DTR changes to the port
 * and asks prompts and shows boxes through the operator. It writes panes, captions and sent frames
 * back into the window's members. Each port write and DTR change is stamped with a steady_clock
 * time, so tests can measure the waits between them. A test queues answers with Rispondi before
 * the call and reads the recording vectors afterwards.
 */
#pragma once
// A main window made of plain members for the send-side tests: a port that
// records what it is asked, an operator that answers from a script and
// records every prompt and message box, panes held as strings.

#include "finestra.h"

#include <gtest/gtest.h>

#include <QHash>

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

using Orologio = std::chrono::steady_clock;

// One accepted setOutput call: the bytes and the moment they were taken, so tests can check both
// content and spacing in time.
struct Scrittura {
    QByteArray dati;
    Orologio::time_point quando;
};

// One setDTREnable call; a pulse shows up as a true entry followed by a false one.
struct CambioDtr {
    bool attivo;
    Orologio::time_point quando;
};

class FintaPorta : public PortaSeriale {
public:
    int numero = 3;
    QString impostazioni = QStringLiteral("9600,n,8,1");
    int flusso = 0;
    bool aperta = true;
    // When true, setOutput returns false and records nothing, so a refused write leaves scritture
    // unchanged.
    bool rifiutaScrittura = false;
    QString errore;
    // OutBufferCount gives this many non-zero counts before it gives 0.
    int conteggiInUscita = 0;

    std::vector<Scrittura> scritture;
    std::vector<CambioDtr> dtr;

    int CommPort() const override { return numero; }
    bool setCommPort(int n) override { numero = n; return true; }
    QString Settings() const override { return impostazioni; }
    bool setSettings(const QString &s) override { impostazioni = s; return true; }
    int Handshaking() const override { return flusso; }
    bool setHandshaking(int c) override { flusso = c; return true; }
    bool PortOpen() const override { return aperta; }
    bool setPortOpen(bool a) override { aperta = a; return true; }
    bool setDTREnable(bool attivo) override
    {
        dtr.push_back({attivo, Orologio::now()});
        return true;
    }
    void setInputLen(int) override {}
    // The input side always reads as empty: no reply ever arrives on this port.
    int InBufferCount() override { return 0; }
    QByteArray Input() override { return {}; }
    bool setOutput(const QByteArray &dati) override
    {
        if (rifiutaScrittura)
            return false;
        scritture.push_back({dati, Orologio::now()});
        return true;
    }
    int OutBufferCount() override
    {
        if (conteggiInUscita > 0) {
            --conteggiInUscita;
            return 7;
        }
        return 0;
    }
    QString Errore() const override { return errore; }
};

struct Richiesta {
    QString testo, titolo, predefinito;
};

struct Messaggio {
    QString testo, titolo;
    Icona icona;
};

class FintoOperatore : public Operatore {
public:
    std::deque<QString> risposte;
    std::vector<Richiesta> richieste;
    std::vector<Messaggio> messaggi;
    QStringList avvisi;  // notices shown without a box to dismiss

    // Records the prompt before anything else, so a prompt is counted even when it ends the test;
    // answers are taken front first, in the order Rispondi queued them.
    QString InputBox(const QString &testo, const QString &titolo,
                     const QString &predefinito) override
    {
        richieste.push_back({testo, titolo, predefinito});
        // A cap of 200 prompts turns a prompt that keeps re-asking into an exception instead of a
        // test that never ends.
        if (richieste.size() > 200)
            throw std::runtime_error("the prompt keeps coming back");
        // An unscripted prompt fails the test but still returns "1", so the command can run to its
        // end and later expectations still report.
        if (risposte.empty()) {
            ADD_FAILURE() << "prompt without a scripted answer: " << testo.toStdString();
            return QStringLiteral("1");
        }
        QString r = risposte.front();
        risposte.pop_front();
        return r;
    }

    void MsgBox(const QString &testo, const QString &titolo, Icona icona) override
    {
        messaggi.push_back({testo, titolo, icona});
    }
    // Notices are kept apart from messaggi, so checks on message boxes do not count them.
    void Avviso(const QString &testo) override { avvisi << testo; }
    // Send steps never ask for a file or pose a question, so any call here fails the test and
    // returns an empty name or -1.
    QString FileDaSalvare(const QString &, const QString &, const QString &, QString *) override
    {
        ADD_FAILURE() << "no send step asks for a file";
        return {};
    }
    int Domanda(const QString &testo, const QString &, const QStringList &) override
    {
        ADD_FAILURE() << "no send step asks a question: " << testo.toStdString();
        return -1;
    }
};

class FintaFinestra : public Finestra {
public:
    FintaPorta porta;
    PortaSeriale *portaVera = nullptr;  // when set, MSComm1() is this port
    FintoOperatore operatore;
    QString ricevuti;  // txtDatiRicevuti
    QString inviati;   // txtDatiInviati
    // Counts every pane write, through either PremettiRicevuti or ImpostaInviati.
    int scrittureRiquadri = 0;
    QString caption = QStringLiteral("Tavolux Race");
    // Every caption set, in order; caption itself holds only the last one.
    std::vector<QString> captions;
    // All five setup fields start as "0"; TestoCampo gives an empty string for any other name.
    QHash<QString, QString> campi{{QStringLiteral("SetUpH_4byte"), QStringLiteral("0")},
                                  {QStringLiteral("SetUpH_1byte_01"), QStringLiteral("0")},
                                  {QStringLiteral("SetUpH_1byte_02"), QStringLiteral("0")},
                                  {QStringLiteral("SetUpH_1byte_03"), QStringLiteral("0")},
                                  {QStringLiteral("SetUpH_1byte_04"), QStringLiteral("0")}};
    bool campiValidi = true;
    std::vector<bool> etichette;  // every MostraEtichettaSetup
    int eventi = 0;
    std::vector<QByteArray> frameInviati;  // every Inviato, in order
    std::function<void()> allEvento;  // runs inside every DoEvents

    // Decoder id 1 is the id Atteso in the catalogue tests uses by default, so expected frames
    // match without passing an id.
    FintaFinestra() { IdDecoder = QByteArray(1, 1); }

    PortaSeriale &MSComm1() override { return portaVera ? *portaVera : porta; }
    Operatore &Dialoghi() override { return operatore; }
    void PremettiRicevuti(const QString &testo) override
    {
        ++scrittureRiquadri;
        // New received text goes in front, so the newest is at the start of ricevuti.
        ricevuti = testo + ricevuti;
    }
    void ImpostaInviati(const QString &testo) override
    {
        ++scrittureRiquadri;
        // The sent pane is replaced, not appended to.
        inviati = testo;
    }
    void Inviato(const QByteArray &frame) override { frameInviati.push_back(frame); }
    void DoEvents() override
    {
        ++eventi;
        if (allEvento)
            allEvento();
    }
    QString Caption() const override { return caption; }
    void ImpostaCaption(const QString &testo) override
    {
        caption = testo;
        captions.push_back(testo);
    }
    QString TestoCampo(const QString &nome) const override { return campi.value(nome); }
    bool VerificaCampiSetup() override { return campiValidi; }
    void MostraEtichettaSetup(bool quattroByte) override { etichette.push_back(quattroByte); }

    // Appends behind any answers already queued; each prompt then takes one from the front.
    void Rispondi(std::initializer_list<const char *> testi)
    {
        for (const char *t : testi)
            operatore.risposte.push_back(QString::fromUtf8(t));
    }
};

// Turns a hex literal into bytes, so expected frames read as they appear on the wire.
inline QByteArray Hex(const char *testo) { return QByteArray::fromHex(testo); }

// The data bytes of a request frame (between the header and the checksum).
inline QByteArray DatiDi(const QByteArray &frame)
{
    // Skips 3 leading bytes and 6 trailing ones: a 9-byte frame such as 00 01 01 00 00 00 02 0d 0a
    // has no data, and anything shorter gives an empty array.
    return frame.size() < 9 ? QByteArray() : frame.mid(3, frame.size() - 9);
}

// gtest prints of the Qt types the tests compare.
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << b.toHex(' ').toStdString(); }
// gtest uses these in failure messages, showing bytes as spaced hex and strings in quotes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
