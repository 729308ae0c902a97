#pragma once
// The console's benchmarks run without anybody at the window: a prompt is
// cancelled, a box or a notice goes nowhere, a question is closed.

#include "operatore.h"

class NessunOperatore : public Operatore {
public:
    QString InputBox(const QString &, const QString &, const QString &) override { return {}; }
    void MsgBox(const QString &, const QString &, Icona) override {}
    void Avviso(const QString &) override {}
    QString FileDaSalvare(const QString &, const QString &, const QString &, QString *) override { return {}; }
    int Domanda(const QString &, const QString &, const QStringList &) override { return -1; }
};
