#pragma once
// What an endurance benchmark on the bench starts with: a settings store and
// a message log of its own (never the user's), the application, and its
// command line read, with --help.

#include "ambiente.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QList>

#include <cstdio>

// --minutes N: the length of a run, 10 unless told.
inline QCommandLineOption OpzioneMinuti()
{
    return {QStringLiteral("minutes"), QStringLiteral("Length of the run (default 10)."), QStringLiteral("N"),
            QStringLiteral("10")};
}

class ProgrammaBanco {
public:
    ProgrammaBanco(int &argc, char **argv, const QList<QCommandLineOption> &opzioni) : app_(argc, argv)
    {
        parser_.addHelpOption();
        parser_.addOptions(opzioni);
        parser_.process(app_);
    }

    QString Valore(const QString &nome) const { return parser_.value(nome); }
    bool Dato(const QString &nome) const { return parser_.isSet(nome); }

    // The number given for `nome`; 0 after a line on standard error when it
    // is not a positive number.
    double Positivo(const QString &nome) const
    {
        const double valore = Valore(nome).toDouble();
        if (valore > 0)
            return valore;
        std::fprintf(stderr, "--%s takes a positive number\n", qPrintable(nome));
        return 0;
    }

private:
    ArchivioTemporaneo archivio_;
    QApplication app_;
    QCommandLineParser parser_;
};
