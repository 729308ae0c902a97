#pragma once
// The report of an acceptance run: HTML text, and its files (HTML and PDF).

#include "collaudo.h"

#include <QString>

// The summary: "Tutti i passi superati" or "N passi falliti" (with the
// reason the run ended early, if it did).
QString SintesiCollaudo(const Collaudo &c);

// The whole report as HTML: summary, decoder, port, times, reply time
// allowed, every step with verdict, latency and decoded line, the passing
// count, the commands left out and why.
QString HtmlRapporto(const Collaudo &c);

// File name proposed for the report, without extension: date and time of
// the run and the firmware version, e.g. "Collaudo_2026-12-13_0512_EMU_1.21".
QString NomeRapporto(const Collaudo &c);

// Writes `html` to `percorso` with extension .html and as PDF with extension
// .pdf (whatever extension `percorso` had).  False with the reason when a
// file cannot be written.
bool SalvaRapporto(const QString &html, const QString &percorso, QString *errore);
