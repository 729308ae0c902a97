// Closing the window after a screen reader has read the lap grid: the
// reader's cached cells let go of the grid's model at the closing, all
// together, so destroying the window does not go through them one by one
// (minutes for the grid's 7000 cells).
#include "finti.h"
#include "frm_main.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(ChiusuraConLettoreDiSchermo, LeCelleLascianoIlModelloAllaChiusura)
{
    PortaFinta porta;
    OperatoreFinto operatore;
    operatore.risposte = {QStringLiteral("1")};
    auto f = std::make_unique<frmMain>(porta, operatore);
    f->Timer1->stop();
    f->show();

    QAccessible::setActive(true);
    const auto spento = qScopeGuard([] { QAccessible::setActive(false); });
    // The reader walks the grid cell by cell, as one does reading it aloud.
    QAccessibleInterface *griglia = QAccessible::queryAccessibleInterface(f->MSHFlexGrid1);
    ASSERT_NE(griglia, nullptr);
    ASSERT_EQ(griglia->childCount(), 35 * 200);
    std::vector<QAccessible::Id> celle;
    bool etichettaLetta = false;
    for (int i = 0; i < griglia->childCount(); ++i) {
        QAccessibleInterface *cella = griglia->child(i);
        ASSERT_NE(cella, nullptr);
        etichettaLetta |= cella->text(QAccessible::Name) == QStringLiteral("giro 197");
        celle.push_back(QAccessible::uniqueId(cella));
    }
    EXPECT_TRUE(etichettaLetta);

    f->close();
    // No cell the reader was given still holds a cell of the grid's model
    // (the header cells hold none).
    int legate = 0;
    for (size_t i = 0; i < celle.size(); ++i) {
        const bool testata = i < 200 || i % 200 == 0;
        const QAccessibleInterface *cella = QAccessible::accessibleInterface(celle[i]);
        legate += !testata && cella && cella->isValid() ? 1 : 0;
    }
    EXPECT_EQ(legate, 0);

    // Then destroying the window has no cell left to go through: a generous
    // bound, against minutes when the cells go one by one.
    QElapsedTimer tempo;
    tempo.start();
    f.reset();
    EXPECT_LT(tempo.elapsed(), 5000);
}

}  // namespace
