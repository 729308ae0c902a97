#pragma once
// What the send routine, the acceptance run and the command catalogue need
// of the main window, each as narrow as its user.

#include "operatore.h"
#include "porta.h"

#include <QByteArray>
#include <QString>

// What the send routine (InviaMessaggio) and the acceptance run need of the
// console: the port, the operator's boxes, the two panes a send writes, the
// event pump, the decoder spoken to and the drain flag.  A console without
// a window (the acceptance run alone) implements just this.
class LineaDiInvio {
public:
    virtual ~LineaDiInvio() = default;

    virtual PortaSeriale &MSComm1() = 0;
    virtual Operatore &Dialoghi() = 0;

    // Puts `testo` in front of the text of txtDatiRicevuti (newest on top).
    virtual void PremettiRicevuti(const QString &testo) = 0;
    // Replaces the whole text of txtDatiInviati.
    virtual void ImpostaInviati(const QString &testo) = 0;
    // A request frame that was written to the port, by whatever step sent it
    // (a command button, the automatic test, the acceptance run).
    virtual void Inviato(const QByteArray &frame) = 0;
    // Lets pending window events run once (the tick among them) and returns.
    virtual void DoEvents() = 0;

    QByteArray IdDecoder;       // one byte, empty until start-up asks for it
    bool InvioInCorso = false;  // a send is in its drain wait
};

// What the command catalogue needs besides: the main window's caption, the
// hardware setup fields, and the request being built.  The main window
// implements it; tests put a fake behind it.
class Finestra : public LineaDiInvio {
public:
    // The main window's caption.
    virtual QString Caption() const = 0;
    virtual void ImpostaCaption(const QString &testo) = 0;

    // Hardware setup fields of tab "98 Setup hardware", by objectName
    // ("SetUpH_4byte", "SetUpH_1byte_01" .. "SetUpH_1byte_04").
    virtual QString TestoCampo(const QString &nome) const = 0;
    // Puts the focus on the first field whose text fails its check and
    // gives false; true when all five pass.
    virtual bool VerificaCampiSetup() = 0;
    // Shows lbl4byte (true) or lblSingolibyte (false) and hides the other.
    virtual void MostraEtichettaSetup(bool quattroByte) = 0;

    QByteArray MsgInUscita;  // the request being built
};
