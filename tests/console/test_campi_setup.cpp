// The check of the hardware setup fields when the focus leaves them, on a
// shown window with real focus changes.
#include "finti.h"
#include "frm_main.h"
#include "nomi_casi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop in slices of up to 10 ms until `condizione` holds or `ms` milliseconds pass.
// It returns nothing, so each caller asserts the condition again afterwards to find out which of
// the two ended the wait.
void Attendi(const std::function<bool()> &condizione, int ms = 2000)
{
    QElapsedTimer orologio;
    orologio.start();
    while (!condizione() && orologio.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Each test gets a fresh window on the "98 Setup hardware" page that is shown and active. Focus
// changes only take effect on an active window, and the checks run on them.
class CampiSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored settings are cleared and synced before the window is built, so a previous test's
        // values cannot reach start-up.
        auto archivio = ArchivioDiProva();
        archivio.clear();
        archivio.sync();
        // The scripted answer to the decoder-id prompt, so start-up runs to its end and sets the
        // fields to "0".
        operatore.risposte = {QStringLiteral("1")};
        f = std::make_unique<frmMain>(porta, operatore);
        f->SSTab1->setCurrentIndex(23);  // "98 Setup hardware"
        f->show();
        f->activateWindow();
        // A fatal assertion in SetUp skips the test body, so a window that never became active
        // fails once here and not in every later focus check.
        Attendi([&] { return f->isActiveWindow(); });
        ASSERT_TRUE(f->isActiveWindow());
    }

    // Types `testo` into `campo`, then moves the focus to another field.
    void EsciDa(QLineEdit *campo, const QString &testo)
    {
        // The field must hold the focus first; only leaving it triggers the check.
        campo->setFocus();
        Attendi([&] { return campo->hasFocus(); });
        ASSERT_TRUE(campo->hasFocus());
        campo->setText(testo);
        // Picks the neighbour to move to: field 01 goes to 02, and every other field goes to 01.
        QLineEdit *altro = campo == f->SetUpH_1byte_01 ? f->SetUpH_1byte_02 : f->SetUpH_1byte_01;
        // Tab as the reason makes the move look like the operator pressing Tab.
        altro->setFocus(Qt::TabFocusReason);
        // Let the move settle (and any move back).
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Reads the Base role of the field's own palette, which turns red for a refused value.
    static QColor Sfondo(const QLineEdit *campo) { return campo->palette().color(QPalette::Base); }

    PortaFinta porta;
    OperatoreFinto operatore;
    std::unique_ptr<frmMain> f;
};

// One case: the field's object name, the text typed into it, and whether leaving it must be
// allowed.
struct CasoCampo {
    const char *campo;
    QString testo;
    bool valido;
};

class ConvalidaCampo : public CampiSetup, public ::testing::WithParamInterface<CasoCampo> {};

TEST_P(ConvalidaCampo, ARefusedValueTurnsRedAndKeepsTheFocus)
{
    auto *campo = f->findChild<QLineEdit *>(QString::fromLatin1(GetParam().campo));
    ASSERT_NE(campo, nullptr);
    EsciDa(campo, GetParam().testo);
    if (GetParam().valido) {
        EXPECT_FALSE(campo->hasFocus());
        EXPECT_EQ(Sfondo(campo), QApplication::palette().color(QPalette::Base));
    } else {
        EXPECT_TRUE(campo->hasFocus());
        EXPECT_EQ(Sfondo(campo), QColor(255, 0, 0));
        // Corrected, it lets the focus go and takes the window's colour again.
        EsciDa(campo, QStringLiteral("1"));
        EXPECT_FALSE(campo->hasFocus());
        EXPECT_EQ(Sfondo(campo), QApplication::palette().color(QPalette::Base));
    }
}

// Built with the system's decimal point, so the text is "12.5" or "12,5" depending on the locale.
// Either way it is expected to be accepted.
const QString k12e5 = QStringLiteral("12") + QLocale::system().decimalPoint() + QStringLiteral("5");

// The byte fields refuse 256, -1, an empty text and letters, and accept 0 to 255. The 4-byte field
// accepts 4294967296, the top of its label's range, and refuses one more.
INSTANTIATE_TEST_SUITE_P(
    Valori, ConvalidaCampo,
    ::testing::Values(CasoCampo{"SetUpH_1byte_01", QStringLiteral("256"), false},
                      CasoCampo{"SetUpH_1byte_02", QStringLiteral("-1"), false},
                      CasoCampo{"SetUpH_1byte_03", QString(), false},
                      CasoCampo{"SetUpH_1byte_04", QStringLiteral("abc"), false},
                      CasoCampo{"SetUpH_1byte_01", QStringLiteral("255"), true},
                      CasoCampo{"SetUpH_1byte_04", QStringLiteral("0"), true},
                      CasoCampo{"SetUpH_1byte_02", k12e5, true},
                      CasoCampo{"SetUpH_4byte", QStringLiteral("4294967296"), true},
                      CasoCampo{"SetUpH_4byte", QStringLiteral("4294967297"), false},
                      CasoCampo{"SetUpH_4byte", QStringLiteral("256"), true}),
    [](const auto &info) {
        // Joins the field's name with the text's case name, so two cases on the same field still
        // get distinct test names.
        return std::string(info.param.campo) + "_" + NomeCaso(info.param.testo);
    });

TEST_F(CampiSetup, TwoUncheckedFieldsDoNotTakeTheFocusFromEachOther)
{
    // Fields that never passed the check (start-up stopped early).
    f->SetUpH_1byte_01->setText(QStringLiteral("Text1"));
    f->SetUpH_1byte_02->setText(QStringLiteral("Text1"));
    f->SetUpH_1byte_01->setFocus();
    Attendi([&] { return f->SetUpH_1byte_01->hasFocus(); });
    f->SetUpH_1byte_02->setFocus(Qt::TabFocusReason);
    // More rounds than EsciDa uses, so any back-and-forth of the focus between the two red fields
    // has time to settle.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(f->SetUpH_1byte_01->hasFocus());
    EXPECT_EQ(Sfondo(f->SetUpH_1byte_01), QColor(255, 0, 0));
}

// With the values left by start-up the check passes. Once values fail, the focus goes to the first
// failing field taken left to right, and fields stand 04, 03, 02, 01 from the left.
TEST_F(CampiSetup, VerificaCampiSetupFocusesTheFirstFieldThatFails)
{
    EXPECT_TRUE(f->VerificaCampiSetup());

    f->SetUpH_1byte_02->setText(QStringLiteral("Text1"));
    f->SetUpH_1byte_03->setText(QStringLiteral("300"));
    EXPECT_FALSE(f->VerificaCampiSetup());
    // Left to right: the 3rd byte field stands before the 2nd.
    EXPECT_TRUE(f->SetUpH_1byte_03->hasFocus());
    EXPECT_EQ(Sfondo(f->SetUpH_1byte_03), QColor(255, 0, 0));

    // With field 03 corrected, field 02 becomes the first one that fails.
    f->SetUpH_1byte_03->setText(QStringLiteral("3"));
    EXPECT_FALSE(f->VerificaCampiSetup());
    EXPECT_TRUE(f->SetUpH_1byte_02->hasFocus());
}

}  // namespace
