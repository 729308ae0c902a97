// A bare Qt 6 window: the floor of what starting a Qt window costs, for
// bench_avvio's comparison.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget finestra;
    finestra.setWindowTitle(QStringLiteral("Finestra Qt"));
    finestra.resize(1203, 714);
    finestra.show();
    return app.exec();
}
