#!/usr/bin/env python3
"""What a screen reader finds in the player window, through AT-SPI (as Orca reads it).

  atspi_window.py   (the player shows the window test song: tracks drums and bass, three
                     sections, every part "main" on)
Checks that every button and slider has a name, that the play button is found by its name,
and that the grid is a table of tracks by sections whose cells say "main on" and switch, as a
click does, through their action. Prints one line per check; exit 1 when any failed.
"""
import sys
import time

import pyatspi

failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures += 1
    return ok


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        # A table's cells are many; they are asked through the table interface.
        if node.getRole() == pyatspi.ROLE_TABLE:
            break
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find_player(seconds):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and "zelk" in (app.name or "").lower():
                nodes = list(walk(app))
                if any(n.getRole() == pyatspi.ROLE_TABLE for n in nodes):
                    return app, nodes
        time.sleep(0.3)
    return None, []


def wait_for(predicate, seconds=5):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def main():
    app, nodes = find_player(30)
    if not check(app is not None, "the player is on the accessibility bus with its grid"):
        return 1
    buttons = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.getState().contains(pyatspi.STATE_SHOWING)]
    check(len(buttons) >= 9, f"buttons found: {len(buttons)}")
    unnamed = [n for n in buttons if not n.name]
    check(not unnamed, f"every button has a name; without: {[(n.parent.getRoleName(), n.parent.name, n.description) for n in unnamed]}")
    check(any(n.name == "Switch between pause and play" for n in buttons), "the play button by its name")
    sliders = [n for n in nodes if n.getRole() == pyatspi.ROLE_SLIDER]
    check(len(sliders) == 2 and all(s.name for s in sliders), "two named sliders: " + ", ".join(s.name for s in sliders))
    check(any(n.getRole() == pyatspi.ROLE_LIST and n.name == "Tracks" for n in nodes), "the track list")

    table_node = next(n for n in nodes if n.getRole() == pyatspi.ROLE_TABLE)
    check(table_node.name == "Parts", f"the grid's table is named: {table_node.name!r}")
    table = table_node.queryTable()
    check((table.nRows, table.nColumns) == (2, 3), f"tracks by sections: {table.nRows} x {table.nColumns}")
    rows, columns = table.getRowDescription(1), table.getColumnDescription(2)
    check((rows, columns) == ("bass", "Section 2"), f"row and column names: {rows!r}, {columns!r}")
    cell = table.getAccessibleAt(1, 2)
    check(cell is not None and cell.getRole() == pyatspi.ROLE_TABLE_CELL, "a cell of the table")
    check(cell.name == "main on" and cell.getState().contains(pyatspi.STATE_CHECKED), f"the cell says {cell.name!r}")
    action = cell.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(names != [], f"the cell's actions: {names}")
    action.doAction(0)
    cell = table.getAccessibleAt(1, 2)
    check(wait_for(lambda: table.getAccessibleAt(1, 2).name == "main off"), "the action switched the part off")
    check(not table.getAccessibleAt(1, 2).getState().contains(pyatspi.STATE_CHECKED), "no longer checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
