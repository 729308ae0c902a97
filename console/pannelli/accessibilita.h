#pragma once
// What screen readers and keyboard users find beyond the panes.
//
// The lap grid and screen readers: a screen reader that has read a table
// leaves in Qt's accessibility cache one interface per cell it visited, each
// holding a persistent index of the table's model.  Destroying the table
// drops them one at a time, and each drop costs time in proportion to the
// indexes still held: for the 35 x 200 cells of the grid, a minute or more.
// Emptying the table first resets its model, which lets go of every index
// at once; the cached cells then cost nothing to drop.

class QTableWidget;
class QWidget;

// Empties `tabella` (cells and header labels), so that its cached cells let
// go of the model now, all together.  For a table that is about to go.
void SvuotaPerChiusura(QTableWidget *tabella);

// Makes Qt describe the console's own widgets to screen readers (once per
// program): the windows beside the main one (the passings and acceptance
// windows) as frames with their titles, the rows of command captions as a
// list of page tabs, each caption a page tab that can be pressed, and the
// passings chart as a chart.
void InstallaAccessibilita();

// A window of its own beside the main one: Escape closes it, and screen
// readers see it as a frame with its title.  To be called before its title
// is set (setting it already makes its accessible interface).
void FinestraDiServizio(QWidget *finestra);

class QTableView;

// A table of very many rows: screen readers get the rows in view (a window
// that follows the scrolling, at most kRigheAccessibiliTabella) rather than
// the whole model, and the cells they have looked at are let go as soon as
// the window moves or the model changes, so a million rows answer as fast
// as a hundred.  To be called before anything names the table or asks for
// its accessible interface.
inline constexpr int kRigheAccessibiliTabella = 100;
void AccessibileAFinestra(QTableView *tabella);
