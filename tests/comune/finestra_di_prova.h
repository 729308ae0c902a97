#pragma once
// The main window as the window tests build it: on the fake port, with an
// operator who answers the decoder-id prompt from a script, in a settings
// store emptied when the fixture is made, as on a machine where the console
// never ran (a test may store values before it opens the window).

#include "ambiente.h"
#include "frm_main.h"
#include "operatore_finto.h"
#include "porta_finta.h"

#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class FinestraDiProva {
public:
    FinestraDiProva() { SvuotaArchivio(); }

    // Scripts `risposte` (decoder 1 unless told) and builds the window, in
    // place of any before it, on the settings store as it is by then.
    frmMain *Apri(const QStringList &risposte = {QStringLiteral("1")})
    {
        finestra.reset();
        operatore.risposte = risposte;
        finestra = std::make_unique<frmMain>(porta, operatore);
        return finestra.get();
    }

    PortaFinta porta;
    OperatoreFinto operatore;
    std::unique_ptr<frmMain> finestra;  // the last, so that it goes first
};

// The same as a GoogleTest fixture.
class ProvaFinestra : public ::testing::Test, public FinestraDiProva {};

// The command buttons that are not hidden (all 27 while the port is open).
inline int PulsantiVisibili(const frmMain &f)
{
    int n = 0;
    for (const QPushButton *p : f.Comando)
        n += p->isHidden() ? 0 : 1;
    return n;
}
