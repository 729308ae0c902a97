#!/usr/bin/python3
"""The passings table with a million rows, read as a screen reader reads it:
through the accessibility bus (AT-SPI), one D-Bus call at a time.

Starts build/bench/bench_atspi_passaggi (the passings window filled with a
million records), waits until it is up, and then through AT-SPI:
  - finds the application, its window (a frame or window named "Passaggi")
    and in it the table (role table, named "Passaggi"): the time it takes;
  - reads the table's rows and columns, and walks every child it exposes,
    reading each one's name and role: the time, and how many;
  - moves the window's scroll bar to the middle of the rows (as a screen
    reader sets a value), waits for the table to show them and walks it again.
Prints the figures of each run and their medians; it judges nothing.

It needs a display and a session bus of its own, e.g.:

  export XDG_CONFIG_HOME=$(mktemp -d)
  QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \\
    /work/shared/tools/safe-run xvfb-run -a -s "-screen 0 1280x1024x24" \\
    dbus-run-session -- /usr/bin/python3 bench/atspi_passaggi.py build/bench/bench_atspi_passaggi

Options: --volte N (runs, each with the program started anew; 3),
--anche-qt (also walks as many children of the same rows in a bare Qt
table, Qt's own interface), --schermata FILE (a screenshot of the display
in the first run, with ImageMagick's import).
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402
import pyatspi  # noqa: E402

TITOLO = "Passaggi"
NOME_APPLICAZIONE = "bench_atspi_passaggi"


def adesso():
    return time.perf_counter()


def ms(da):
    return (adesso() - da) * 1000.0


def attendi_pronta(programma, secondi):
    """The program's "pronta ..." line, once its window is up."""
    fine = adesso() + secondi
    while adesso() < fine:
        pronti, _, _ = select.select([programma.stdout], [], [], 1.0)
        if pronti:
            riga = programma.stdout.readline()
            if not riga:
                break
            if riga.startswith("pronta"):
                return dict(p.split("=") for p in riga.split()[1:])
        if programma.poll() is not None:
            break
    raise SystemExit("the program never said it was ready (exit status %s)" % programma.poll())


def trova_applicazione(secondi):
    fine = adesso() + secondi
    while adesso() < fine:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == NOME_APPLICAZIONE:
                return app
        time.sleep(0.05)
    desktop = pyatspi.Registry.getDesktop(0)
    nomi = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
    raise SystemExit("no application %r on the accessibility bus; there are: %r" % (NOME_APPLICAZIONE, nomi))


def trova(radice, ruolo, nome):
    """The first descendant of `radice` with that role and name, depth first;
    a table's cells are not looked into."""
    for i in range(radice.childCount):
        figlio = radice.getChildAtIndex(i)
        if figlio is None:
            continue
        r = figlio.getRole()
        if r == ruolo and (nome is None or figlio.name == nome):
            return figlio
        if r != pyatspi.ROLE_TABLE:
            trovato = trova(figlio, ruolo, nome)
            if trovato is not None:
                return trovato
    return None


def finestra_di(app, titolo):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW) and w.name == titolo:
            return w
    ruoli = [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name) for i in range(app.childCount)]
    raise SystemExit("no frame or window named %r; the application has: %r" % (titolo, ruoli))


def percorri(tabella, quanti=None):
    """Reads name and role of every child (or of the first `quanti`): ms,
    children read, the first data row's texts."""
    Atspi.Accessible.clear_cache(tabella)
    inizio = adesso()
    figli = tabella.childCount
    if quanti is not None:
        figli = min(figli, quanti)
    letti = []
    for i in range(figli):
        c = tabella.getChildAtIndex(i)
        if c is None:
            continue
        letti.append((c.name, c.getRoleName()))
    durata = ms(inizio)
    return durata, len(letti), letti


def prima_riga(letti, colonne):
    return [n for n, _ in letti[colonne:2 * colonne]]


def una_volta(programma_bench, anche_qt, schermata):
    argomenti = [programma_bench] + (["--anche-qt"] if anche_qt else [])
    avvio = adesso()
    programma = subprocess.Popen(argomenti, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        pronta = attendi_pronta(programma, 300)
        f = {"ms_avvio_a_pronta": ms(avvio), "ms_riempimento": float(pronta["ms_riempimento"]),
             "righe_modello": int(pronta["righe"])}

        inizio = adesso()
        app = trova_applicazione(60)
        finestra = finestra_di(app, TITOLO)
        tabella = trova(finestra, pyatspi.ROLE_TABLE, TITOLO)
        if tabella is None:
            raise SystemExit("no table named %r in the window" % TITOLO)
        f["ms_trova_tabella"] = ms(inizio)
        f["ruolo_finestra"] = finestra.getRoleName()

        t = tabella.queryTable()
        f["righe_tabella"], f["colonne_tabella"] = t.nRows, t.nColumns
        f["ms_percorso"], f["figli"], letti = percorri(tabella)
        f["prima_riga"] = prima_riga(letti, t.nColumns)
        f["ruoli"] = sorted({r for _, r in letti})

        if schermata:
            subprocess.run(["import", "-window", "root", schermata], check=True)

        # To the middle of the rows, as a screen reader sets a value.
        barra = trova(finestra, pyatspi.ROLE_SCROLL_BAR, None)
        valore = barra.queryValue()
        inizio = adesso()
        valore.currentValue = valore.maximumValue / 2
        f["valore_barra"] = "%d/%d" % (valore.currentValue, valore.maximumValue)
        prima = f["prima_riga"]
        while True:
            _, _, letti = percorri(tabella, 2 * t.nColumns)
            if prima_riga(letti, t.nColumns) != prima:
                break
            if adesso() - inizio > 30:
                raise SystemExit("the table still shows its first rows 30 s after the scroll bar moved")
            time.sleep(0.01)
        f["ms_scorrimento"] = ms(inizio)
        f["ms_percorso_a_meta"], f["figli_a_meta"], letti = percorri(tabella)
        f["prima_riga_a_meta"] = prima_riga(letti, t.nColumns)
        # Once more where it is: the cells' interfaces are there already.
        f["ms_percorso_a_meta_ancora"], _, _ = percorri(tabella)

        if anche_qt:
            # The bare table is a window of its own: a child of the application.
            qt = trova(app, pyatspi.ROLE_TABLE, "Tabella Qt")
            if qt is None:
                raise SystemExit("no table named \"Tabella Qt\"")
            f["figli_qt_dichiarati"] = qt.childCount
            f["ms_percorso_qt"], f["figli_qt"], _ = percorri(qt, f["figli"])
        return f
    finally:
        programma.stdin.close()
        try:
            programma.wait(30)
        except subprocess.TimeoutExpired:
            programma.kill()
            programma.wait()


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("programma", help="build/bench/bench_atspi_passaggi")
    a.add_argument("--volte", type=int, default=3)
    a.add_argument("--anche-qt", action="store_true")
    a.add_argument("--schermata")
    opzioni = a.parse_args()
    # The first question to a program busy with a million rows can take long.
    Atspi.set_timeout(120000, 120000)

    corse = []
    for n in range(opzioni.volte):
        f = una_volta(os.path.abspath(opzioni.programma), opzioni.anche_qt, opzioni.schermata if n == 0 else None)
        print("run %d: %s" % (n + 1, f), flush=True)
        corse.append(f)
    print("median of %d runs:" % len(corse))
    for chiave, valore in corse[0].items():
        if isinstance(valore, float):
            print("  %-22s %10.1f" % (chiave, statistics.median(c[chiave] for c in corse)))
        elif isinstance(valore, int):
            print("  %-22s %10d" % (chiave, statistics.median(c[chiave] for c in corse)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
