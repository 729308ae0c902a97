#pragma once
// What the project's test programs start with: a settings store of their own.

#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

// A fresh XDG_CONFIG_HOME for the settings store and XDG_DATA_HOME for the
// message log, removed at the end; make it before the first use of
// QSettings.  Also gives the program a private
// runtime folder (XDG_RUNTIME_DIR, mode 0700), which Qt expects of a
// desktop session, and picks the offscreen platform for windows unless one
// is chosen.
class ArchivioTemporaneo {
public:
    ArchivioTemporaneo();

private:
    QTemporaryDir cartella_;
    QTemporaryDir dati_;
    QTemporaryDir esecuzione_;
};

enum class Applicazione { Core, Finestre };

// Runs the GoogleTest tests of the program in a temporary settings store,
// under a QCoreApplication or a QApplication.  With `senzaPorteVere`, ports 1
// to 16 lead to paths that do not exist, so that no test reaches a real
// serial device.  On the offscreen platform the windows get one screen of
// size `schermo` (the platform's own is 800 x 600, smaller than the main
// window).
int EseguiTest(int argc, char **argv, Applicazione tipo, bool senzaPorteVere,
               QSize schermo = QSize(1920, 1080));

// The settings store of the test program (in its temporary XDG_CONFIG_HOME).
QSettings ArchivioDiProva();

// Empties that store, as on a machine where the console never ran.
void SvuotaArchivio();
