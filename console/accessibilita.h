#pragma once
// The lap grid and screen readers.
//
// A screen reader that has read a table leaves in Qt's accessibility cache
// one interface per cell it visited, each holding a persistent index of the
// table's model.  Destroying the table drops them one at a time, and each
// drop costs time in proportion to the indexes still held: for the 35 x 200
// cells of the grid, a minute or more.  Emptying the table first resets its
// model, which lets go of every index at once; the cached cells then cost
// nothing to drop.

class QTableWidget;

// Empties `tabella` (cells and header labels), so that its cached cells let
// go of the model now, all together.  For a table that is about to go.
void SvuotaPerChiusura(QTableWidget *tabella);
