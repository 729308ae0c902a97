#pragma once
// The result of acceptance runs as a JUnit XML file, the form that CI
// servers and test-station software read: <testsuites>, one <testsuite> per
// decoder, one <testcase> per step; a failed step carries <failure> with its
// reason, a skipped one <skipped> with why, and a decoder whose port could
// not be opened one <testcase> with <error>.

#include "collaudo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One decoder's run, kept once its engine is gone.
struct CollaudoConcluso {
    QString porta;          // "COM1 (/dev/ttyUSB0)"
    QString dispositivo;    // "/dev/ttyUSB0"
    int idDecoder = 0;
    QString firmware;
    QDateTime inizio, fine;
    QString sintesi;        // SintesiCollaudo
    QList<PassoCollaudo> passi;
    QString errore;         // why the run could not start (port not opened); no steps then
};

CollaudoConcluso Conclusione(const Collaudo &c);

QByteArray JunitCollaudi(const QList<CollaudoConcluso> &collaudi);
