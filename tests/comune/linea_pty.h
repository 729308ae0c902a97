#pragma once
// Tests of the window on the real serial-port component with a
// pseudo-terminal as the line (for programs that link the console): a fresh settings store whose port 1 is the pseudo-terminal
// (never a real device), the message log in a temporary folder, and an
// operator who gives decoder 1 at the id prompt.  `Base` is the GoogleTest
// fixture to build on (::testing::TestWithParam<...> for a table).

#include "../serial/pty.h"
#include "ambiente.h"
#include "archivio.h"
#include "log.h"
#include "operatore_finto.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

template <class Base = ::testing::Test>
class ConLineaPty : public Base {
protected:
    void SetUp() override
    {
        SvuotaArchivio();
        ASSERT_FALSE(pty.slave.isEmpty());
        ASSERT_TRUE(cartella.isValid());
        Mappa(1, pty.slave);
        ImpostaCartellaLog(cartella.path());
        operatore.risposte = {QStringLiteral("1")};
    }
    void TearDown() override { ImpostaCartellaLog(QString()); }

    // Port `numero` leads to `dispositivo`.
    static void Mappa(int numero, const QString &dispositivo)
    {
        ScriviImpostazione(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(numero), dispositivo);
    }

    Pty pty;
    QTemporaryDir cartella;
    OperatoreFinto operatore;
};
