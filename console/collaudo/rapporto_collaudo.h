#pragma once
// The report of an acceptance run: HTML text, and its files (HTML and PDF).

#include "collaudo.h"

#include <QString>

// The summary: the verdict ("Superato", "Fallito", or "Interrotto" with how
// the run was ended), then how many steps passed, failed and were skipped,
// and why they were skipped, e.g. "Superato: 8 passi superati, 10 saltati
// perché il cronometraggio era in corso".
QString SintesiCollaudo(const Collaudo &c);
// The colour of the verdict: green only for "Superato".
QString ColoreSintesi(const Collaudo &c);

// The whole report as HTML: summary, decoder, port, times, reply time
// allowed, every step with verdict, latency and decoded line, the passing
// count, the commands left out and why.
QString HtmlRapporto(const Collaudo &c);

// File name proposed for the report, without extension: date and time of
// the run, the port and its device, and the firmware version, e.g.
// "Collaudo_2026-12-13_051233_COM1_ttyUSB0_EMU_1.21".
QString NomeRapporto(const Collaudo &c);
// A device as part of a name: without its folder /dev/, anything but
// letters, digits, '.', '_' and '-' as '_' (ttyUSB0, pts_3, tcp_host_4001).
QString DispositivoInNome(const QString &dispositivo);

// Writes `html` to `percorso` with extension .html and as PDF with extension
// .pdf (whatever extension `percorso` had), both or neither, by the rules of
// salvataggio.h.  False with the reason, in Italian, when they could not be
// written; else `salvati` gets the two paths.
bool SalvaRapporto(const QString &html, const QString &percorso, QString *errore, QStringList *salvati = nullptr);
