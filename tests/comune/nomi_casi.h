#pragma once
// Short readable names for the rows of a table of cases, made of the row's
// text, since GoogleTest takes only letters, digits and underscores.

#include <QString>
#include <QStringList>

#include <string>

// "12.5" gives "12p5", "-3" "m3", "a\r\nb" "aCRLFb", " " "Sp", "" "Vuoto";
// any other byte its code in hex after an underscore ("\x01" gives "_01").
inline std::string NomeCaso(const QString &testo)
{
    if (testo.isEmpty())
        return "Vuoto";
    std::string nome;
    for (const QChar c : testo) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            nome += char(u);
        else if (u == '.')
            nome += 'p';
        else if (u == ',')
            nome += 'v';
        else if (u == '-')
            nome += 'm';
        else if (u == ' ')
            nome += "Sp";
        else if (u == '\r')
            nome += "CR";
        else if (u == '\n')
            nome += "LF";
        else
            nome += '_' + QString::number(u, 16).toUpper().rightJustified(2, u'0').toStdString();
    }
    return nome;
}

// The names of several texts, joined by underscores.
inline std::string NomeCaso(const QStringList &testi)
{
    std::string nome;
    for (const QString &t : testi)
        nome += (nome.empty() ? "" : "_") + NomeCaso(t);
    return nome;
}
