#pragma once
// The test programs' operator (operatore.h): answers prompts, save dialogs
// and questions from a script, and records every prompt, box, notice, save
// dialog and question.

#include "operatore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class OperatoreFinto : public Operatore {
public:
    struct Richiesta {
        QString testo, titolo, predefinito;
    };
    struct Scatola {
        QString testo, titolo;
        Icona icona;
    };

    QStringList risposte;  // answers in order; "" stands for Cancel
    std::vector<Richiesta> richieste;
    std::vector<Scatola> scatole;
    int fuoriCopione = 0;  // prompts shown after the script ran out
    QStringList avvisi;    // notices shown without a box to dismiss
    QStringList fileScelti;      // answers of the save dialogs in order; "" or none left stands for Cancel
    std::vector<Richiesta> salvataggi;  // save dialogs shown (testo: the file types, predefinito: the proposed file)
    QStringList tipiScelti;      // the file type chosen in each save dialog; none left: the first offered
    QList<int> sceltePulsanti;   // the questions' answers in order; none left: closed without a button
    std::vector<Richiesta> domande;  // questions shown (predefinito: the buttons joined by "|")

    QString InputBox(const QString &testo, const QString &titolo, const QString &predefinito) override
    {
        richieste.push_back({testo, titolo, predefinito});
        if (risposte.isEmpty()) {
            // A prompt that repeats forever would hang the test: answer
            // something acceptable and let the test see it happened.
            ++fuoriCopione;
            return QStringLiteral("1");
        }
        return risposte.takeFirst();
    }
    void MsgBox(const QString &testo, const QString &titolo, Icona icona) override
    {
        scatole.push_back({testo, titolo, icona});
    }
    void Avviso(const QString &testo) override { avvisi << testo; }
    QString FileDaSalvare(const QString &titolo, const QString &proposto, const QString &filtri,
                          QString *filtroScelto = nullptr) override
    {
        salvataggi.push_back({filtri, titolo, proposto});
        if (fileScelti.isEmpty())
            return QString();
        if (filtroScelto)
            *filtroScelto = tipiScelti.isEmpty() ? filtri.section(QStringLiteral(";;"), 0, 0) : tipiScelti.takeFirst();
        return fileScelti.takeFirst();
    }
    int Domanda(const QString &testo, const QString &titolo, const QStringList &pulsanti) override
    {
        domande.push_back({testo, titolo, pulsanti.join(u'|')});
        return sceltePulsanti.isEmpty() ? -1 : sceltePulsanti.takeFirst();
    }

    // The texts of the boxes shown, in order; for a failure message, each
    // on a line of its own (Elenco).
    QStringList TestiScatole() const
    {
        QStringList testi;
        for (const Scatola &s : scatole)
            testi << s.testo;
        return testi;
    }
    std::string Elenco() const { return TestiScatole().join(u'\n').toStdString(); }
};
