#pragma once

class Grid;
class GridGeometry;

// What screen readers see of the window's own widgets. The grid is a table: a row per track, a
// column per arrangement entry; a cell names its parts with their states ("Verse on") and is
// checked while one of them is on; its action switches the cell's first part as a click does.
// The grid's volume lines follow the cells as the table's further children. The drawn widgets
// (sliders, counter, meters, track rows, section bar) get the roles and values of the
// controls they look like.
//
// Threads: GUI thread only, as every accessibility call is.

// Installs the interfaces with Qt's accessibility; once, before the first window shows.
void installAccessibility();

// Reports to assistive tools, when any listen: the table's content was replaced (a new song,
// other rows or columns).
void announceGridReset(Grid *grid);
// The cells of a track whose states differ between two geometries (a switch, an undo).
void announceGridCells(Grid *grid, const GridGeometry &before, const GridGeometry &after);
// The keyboard cursor moved onto another cell.
void announceGridCursor(Grid *grid);
