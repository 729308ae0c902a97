// The passings window holding a million rows, up and waiting for a screen
// reader: what bench/atspi_passaggi.py reads through the accessibility bus,
// as a screen reader does.  It writes one line on standard output once the
// window is shown with every row in it ("pronta righe=... ms_riempimento=...")
// and ends when its standard input closes.
//
// With --anche-qt a second window, "Tabella Qt", shows the same rows in a
// bare QTableView, described by Qt's own table interface (one child per cell
// of the whole model), for a comparison.
//
// Alone (the script starts it itself):
//   QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/bench/bench_atspi_passaggi
#include "frm_passaggi.h"
#include "operatore_finto.h"
#include "record_passaggio.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTableView>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Record 20 with progressive number `prg` and one of 20 transponders.
QByteArray Record20(quint32 prg)
{
    return RecordPassaggio(20, prg, 4471235 + prg % 20);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bench_atspi_passaggi"));
    const bool ancheQt = app.arguments().contains(QStringLiteral("--anche-qt"));
    constexpr int kRighe = 1'000'000;

    OperatoreFinto operatore;
    frmPassaggi finestra(operatore);
    QElapsedTimer orologio;
    orologio.start();
    const qint64 adesso = QDateTime::currentMSecsSinceEpoch();
    for (quint32 prg = 1; prg <= kRighe; ++prg)
        finestra.Modello->Ricevi(Record20(prg), adesso);
    finestra.Modello->Scarica();
    const double msRiempimento = double(orologio.nsecsElapsed()) / 1e6;
    finestra.move(0, 0);
    finestra.show();

    std::unique_ptr<QTableView> qt;
    if (ancheQt) {
        qt = std::make_unique<QTableView>();
        qt->setWindowTitle(QStringLiteral("Tabella Qt"));
        qt->setAccessibleName(QStringLiteral("Tabella Qt"));
        qt->setModel(finestra.Modello);
        qt->resize(1000, 500);
        qt->move(0, 700);
        qt->show();
    }
    QApplication::processEvents();

    std::printf("pronta righe=%d ms_riempimento=%.1f\n", finestra.Modello->rowCount(), msRiempimento);
    std::fflush(stdout);

    // Ends when whoever started it closes its standard input.
    QSocketNotifier ingresso(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&ingresso, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QApplication::quit();
    });
    return app.exec();
}
