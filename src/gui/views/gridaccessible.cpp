/*
 * Describes the song grid to screen readers through Qt's accessibility layer: a table with a row
 * per track and a column per section, whose cells tell which parts are on, followed by the open
 * volume lines as extra children. Qt asks the installed factory for an interface when a client
 * wants one; the table then makes its cells on demand and caches them. Cells hold only a row and a
 * column and read the grid's current geometry at each question, so they copy no song data. The
 * announce functions go the other way, telling listening clients about a new shape, changed cells
 * or a moved cursor.
 */
#include "gui/views/gridaccessible.h"

#include "gui/geometry/gridgeometry.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/accessiblewidgets.h"
#include "model/songrecords.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <map>
#include <utility>

namespace {

// Takes the smaller of the two counts so that a row below the result can index both the row layout
// and the track names: with 5 laid-out tracks and 4 names it gives 4. No grid or no geometry gives
// 0.
int rowCountOf(const Grid *grid)
{
    const GridGeometry *g = grid ? grid->geometry() : nullptr;
    return g ? std::min<int>(g->rows().trackCount(), int(g->snapshot().trackNames.size())) : 0;
}

// A count above 0 implies that the geometry exists and that there is at least one row, and the
// loops over columns below rely on that when they dereference geometry() without a check.
int columnCountOf(const Grid *grid)
{
    const GridGeometry *g = grid ? grid->geometry() : nullptr;
    return g && rowCountOf(grid) > 0 ? int(g->snapshot().sections.size()) : 0;
}

// "Verse on, Fill off": the parts of a track in one entry; the words a screen reader says.
QString cellText(const GridGeometry &g, int row, int column)
{
    const SnapshotSection &section = g.snapshot().sections[size_t(column)];
    // A section's list of parts may be shorter than the number of tracks, so a row past its end
    // reads the same as an empty entry. The column gets no such check: callers must pass one
    // within the snapshot's sections.
    if (size_t(row) >= section.parts.size() || section.parts[size_t(row)].empty())
        return QCoreApplication::translate("GridAccessible", "no part");
    QStringList words;
    for (const SnapshotPart &part : section.parts[size_t(row)]) {
        switch (part.state) {
        case PartState::On:
            words << QCoreApplication::translate("GridAccessible", "%1 on").arg(part.name);
            break;
        case PartState::Off:
            words << QCoreApplication::translate("GridAccessible", "%1 off").arg(part.name);
            break;
        case PartState::Missing:
            words << QCoreApplication::translate("GridAccessible", "%1 not in this mix").arg(part.name);
            break;
        }
    }
    return words.join(", ");
}

// One part in state On is enough: a cell reading "Verse off, Fill on" counts as on. Off and
// Missing parts do not count, and a row past the section's list is off.
bool cellOn(const GridGeometry &g, int row, int column)
{
    const SnapshotSection &section = g.snapshot().sections[size_t(column)];
    if (size_t(row) >= section.parts.size())
        return false;
    for (const SnapshotPart &part : section.parts[size_t(row)]) {
        if (part.state == PartState::On)
            return true;
    }
    return false;
}

QString sectionTitle(const GridGeometry &g, int column)
{
    const SnapshotSection &section = g.snapshot().sections[size_t(column)];
    return section.label.isEmpty() ? section.name : section.label;
}

class GridAccessible;

// One cell: made when asked for, kept by the table until its shape changes.
class GridCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface
{
public:
    GridCellAccessible(Grid *grid, int row, int column) : _grid(grid), _row(row), _column(column) {}

    // A client may still hold a cell after the song was closed or became shorter, or after the
    // grid was destroyed, which the QPointer turns into null. Methods that reach into the geometry
    // ask this first; the lower bounds need no test because cellAt() makes cells from non-negative
    // indexes only.
    bool isValid() const override
    {
        return _grid && _row < rowCountOf(_grid) && _column < columnCountOf(_grid);
    }
    // A cell has no QObject behind it. That is why events about cells are built from the
    // interface, and why the table recognises a cell by role, parent and indexes instead of by
    // object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return _grid && _grid->window() ? _grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Qt keeps one interface per object, so this returns the same table that made the cell, and
    // indexOfChild() can compare the pointers.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_grid); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const GridGeometry &g = *_grid->geometry();
        switch (t) {
        case QAccessible::Name:
            return cellText(g, _row, _column);
        case QAccessible::Description:
            return QCoreApplication::translate("GridAccessible", "%1, %2")
                .arg(g.snapshot().trackNames[size_t(_row)], sectionTitle(g, _column));
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const GridGeometry &g = *_grid->geometry();
        const GridLane *lane = _row < _grid->lanes().size() ? _grid->lanes()[_row] : nullptr;
        if (!lane)
            return {};
        QRect area;
        // A section can hold several blocks of one track, so the cell's area is the rectangle
        // around all of them. Blocks are in lane coordinates and are mapped to the screen at the
        // end, since accessibility rectangles are global.
        for (const Block &block : g.blocks(_row)) {
            if (int(block.section) == _column)
                area |= block.rect(lane->height());
        }
        // Without a block in this section there is nothing to show, and the empty result is what
        // state() reports as invisible.
        if (area.isEmpty())
            return {};
        return QRect(lane->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const GridGeometry &g = *_grid->geometry();
        s.focusable = true;
        s.checkable = true;
        s.checked = cellOn(g, _row, _column);
        s.selectable = true;
        // Selection belongs to whole sections, so every cell of a selected column reports itself
        // selected.
        s.selected = g.snapshot().sections[size_t(_column)].selected;
        const Grid::Cursor &cursor = _grid->cursor();
        // The cursor names a block, not a section, so its block is looked up to find the column.
        // With the cursor on block 5 and that block in section 2, the cell in column 2 of the row
        // is focused. The size test guards against an index the current geometry does not have.
        if (_grid->hasFocus() && !cursor.onVolume && cursor.track == _row && cursor.block >= 0 &&
            size_t(cursor.block) < g.blocks(_row).size() &&
            int(g.blocks(_row)[size_t(cursor.block)].section) == _column)
            s.focused = true;
        s.invisible = rect().isEmpty();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // The table cell.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return _column; }
    int rowIndex() const override { return _row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // The action: a click on the cell's first block.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        // Press is accepted as well as the advertised toggle, so a client asking for either gets
        // the same click.
        if (name != toggleAction() && name != pressAction())
            return;
        if (!isValid())
            return;
        const std::vector<Block> &blocks = _grid->geometry()->blocks(_row);
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (int(blocks[b].section) == _column) {
                // Goes through the grid's own click path, so the switch is made by whoever handles
                // clicked(), as for a mouse click. The return keeps a section with several blocks
                // from being clicked more than once.
                _grid->clickBlock(_row, int(b));
                return;
            }
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {QStringLiteral("Return")}; }

private:
    QPointer<Grid> _grid;
    int _row;
    int _column;
};

// The grid's table interface. Child indexes run through the cells row by row and then the visible
// volume lines, and child() and indexOfChild() must keep to that one order. Cells belong to Qt's
// registry once registered; this class keeps their ids and deletes them when the shape changes,
// when the model changes or when it goes away itself.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(Grid *grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~GridAccessible() override { clearCells(); }

    Grid *grid() const { return static_cast<Grid *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins; the generic one is only a fallback.
        if (t == QAccessible::Name && grid()->accessibleName().isEmpty())
            return QCoreApplication::translate("GridAccessible", "Parts");
        return QAccessibleWidget::text(t);
    }

    // The cells row by row, then the open volume lines.
    int childCount() const override { return rowCount() * columnCount() + int(volumeLines().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const int cells = rowCount() * columnCount();
        if (index < 0)
            return nullptr;
        // With 3 rows and 4 columns, index 6 is row 1, column 2, and index 12 is the first open
        // volume line. An empty table has 0 cells, so this branch is not entered and nothing is
        // divided by a column count of 0.
        if (index < cells)
            return cellAt(index / columnCount(), index % columnCount());
        const std::vector<GridController *> lines = volumeLines();
        return size_t(index - cells) < lines.size()
                   ? QAccessible::queryAccessibleInterface(lines[size_t(index - cells)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // The inverse of child(): row 1, column 2 of a table 4 columns wide gives 1 * 4 + 2 = 6.
        // The parent test keeps out cells of another table.
        if (child->role() == QAccessible::Cell && child->parent() == this) {
            auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
            if (cell)
                return cell->rowIndex() * columnCount() + cell->columnIndex();
        }
        const std::vector<GridController *> lines = volumeLines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (child->object() == lines[i])
                return rowCount() * columnCount() + int(i);
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Tests the children one after another in screen coordinates. Cells without blocks have an
        // empty rectangle, which contains no point, so they are never hit; a point outside every
        // child gives null.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (!grid()->hasFocus())
            return nullptr;
        const Grid::Cursor &cursor = grid()->cursor();
        const GridGeometry *g = grid()->geometry();
        // A cursor on a volume line is not on a cell, so it yields null here, as does an index
        // left over from a larger geometry.
        if (!g || cursor.track < 0 || cursor.onVolume || cursor.block < 0 ||
            size_t(cursor.block) >= g->blocks(cursor.track).size())
            return nullptr;
        return cellAt(cursor.track, int(g->blocks(cursor.track)[size_t(cursor.block)].section));
    }

    // The table.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const int rows = rowCount(), columns = columnCount();
        if (row < 0 || column < 0 || row >= rows || column >= columns)
            return nullptr;
        // Drops the cells when either count has changed since the last request, even if no model
        // change was announced. Interface pointers handed out earlier are deleted by this, so
        // don't keep one across a change of shape. With equal counts the cells can stay, because
        // they read names and states afresh.
        if (rows != _rows || columns != _columns) {
            clearCells();
            _rows = rows;
            _columns = columns;
        }
        const auto key = std::make_pair(row, column);
        const auto found = _cells.find(key);
        if (found != _cells.end())
            return QAccessible::accessibleInterface(found->second);
        auto *cell = new GridCellAccessible(grid(), row, column);
        // Registering hands the cell to Qt, which owns it from here on; it must be freed through
        // its id, not with delete. The map keeps the id so that later requests return the same
        // interface.
        _cells[key] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        // Collected column by column, top to bottom. Since a selected section covers every track,
        // 2 selected sections over 3 tracks give 6 cells, and those not asked for before are
        // created here.
        for (int c : selectedColumns()) {
            for (int r = 0; r < rowCount(); ++r)
                cells << cellAt(r, c);
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return column >= 0 && column < columnCount() ? sectionTitle(*grid()->geometry(), column) : QString();
    }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rowCount() ? grid()->geometry()->snapshot().trackNames[size_t(row)]
                                            : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return columnCountOf(grid()); }
    int rowCount() const override { return rowCountOf(grid()); }
    // The selected sections.
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        for (int c = 0; c < columnCount(); ++c) {
            if (grid()->geometry()->snapshot().sections[size_t(c)].selected)
                columns << c;
        }
        return columns;
    }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int) const override { return false; }
    // The selection is the window's (the section bar sets it), not the table's.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt calls this when a table model change is sent through updateAccessibility(), so
    // announceGridReset() empties the cache by way of it.
    void modelChange(QAccessibleTableModelChangeEvent *) override { clearCells(); }

private:
    std::vector<GridController *> volumeLines() const
    {
        std::vector<GridController *> lines;
        for (GridController *controller : grid()->controllers()) {
            // Only visible lines are children, so their indexes shift as lines open and close:
            // after 12 cells, with the lines of tracks 0 and 2 open, index 13 is that of track 2.
            if (controller->isVisible())
                lines.push_back(controller);
        }
        return lines;
    }
    void clearCells() const
    {
        for (const auto &[key, id] : _cells)
            QAccessible::deleteAccessibleInterface(id);
        _cells.clear();
    }

    // Mutable because Qt's table methods are const, yet cellAt() fills the cache. _rows and
    // _columns are the shape for which the cached cells were made.
    mutable std::map<std::pair<int, int>, QAccessible::Id> _cells;
    mutable int _rows = 0;
    mutable int _columns = 0;
};

// A track's expand button: a check box, checked while the volume line is open.
class ExpandButtonAccessible : public QAccessibleWidget
{
public:
    explicit ExpandButtonAccessible(ExpandButton *button)
        : QAccessibleWidget(button, QAccessible::CheckBox,
                            QCoreApplication::translate("GridAccessible", "Volume line"))
    {}

    ExpandButton *button() const { return static_cast<ExpandButton *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isExpanded();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    // Both actions flip the button, so pressing twice returns to the first state; the checked
    // state is read back from the button, not stored here.
    void doAction(const QString &name) override
    {
        if (name == toggleAction() || name == pressAction())
            button()->toggle();
    }
};

// Qt offers the class name of an object and, if nothing answers, those of its base classes. The
// name is compared before each cast, so a class renamed in the code must be renamed here too. Null
// means that this factory has no answer and Qt goes on looking.
QAccessibleInterface *viewsFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("Grid"))
        return new GridAccessible(static_cast<Grid *>(widget));
    if (className == QLatin1String("TrackList"))
        return new QAccessibleWidget(widget, QAccessible::List,
                                     QCoreApplication::translate("GridAccessible", "Tracks"));
    if (className == QLatin1String("TrackLane")) {
        auto *lane = static_cast<TrackLane *>(widget);
        return new QAccessibleWidget(widget, QAccessible::ListItem,
                                     lane->track() ? lane->track()->name() : QString());
    }
    if (className == QLatin1String("ExpandButton"))
        return new ExpandButtonAccessible(static_cast<ExpandButton *>(widget));
    if (className == QLatin1String("GridController"))
        return new QAccessibleWidget(widget, QAccessible::Graphic,
                                     QCoreApplication::translate("GridAccessible", "Volume line"));
    if (className == QLatin1String("GridLocatorDisplay"))
        return new QAccessibleWidget(widget, QAccessible::Grouping,
                                     QCoreApplication::translate("GridAccessible", "Sections"));
    // Classes not named above are left to the general widgets' factory.
    return widgetAccessible(className, object);
}

} // namespace

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(viewsFactory);
}

// For a change of tracks or sections as a whole: clients must read the table again, and the cached
// cells are dropped. Costs nothing while no assistive client is active.
void announceGridReset(Grid *grid)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

// Compares the spoken text of each cell in both geometries and announces only those that differ,
// so switching one part does not make a reader go through the whole song. Clients answering the
// events read the grid's current geometry, so the grid must already hold the new one when this is
// called.
void announceGridCells(Grid *grid, const GridGeometry &before, const GridGeometry &after)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid);
    QAccessibleTableInterface *table = iface ? iface->tableInterface() : nullptr;
    if (!table)
        return;
    // Cells can be compared by index only if both snapshots have the same tracks and number of
    // sections. This test also keeps the indexes used below within the older snapshot.
    if (before.snapshot().trackNames != after.snapshot().trackNames ||
        before.snapshot().sections.size() != after.snapshot().sections.size()) {
        announceGridReset(grid);
        return;
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (cellText(before, r, c) == cellText(after, r, c))
                continue;
            QAccessibleInterface *cell = table->cellAt(r, c);
            if (!cell)
                continue;
            QAccessible::State changed;
            // The flag says which state may have changed, not its new value; the client asks the
            // cell for that. The name event follows because the spoken text holds the part names
            // and states.
            changed.checked = true;
            QAccessibleStateChangeEvent state(cell, changed);
            QAccessible::updateAccessibility(&state);
            QAccessibleEvent name(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&name);
        }
    }
}

// Moves the reader's focus to the cell under the keyboard cursor. Nothing is sent while the grid
// lacks the focus, which would pull the reader away from another widget, or while focusChild()
// finds no cell.
void announceGridCursor(Grid *grid)
{
    if (!QAccessible::isActive() || !grid->hasFocus())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid);
    QAccessibleInterface *cell = iface ? iface->focusChild() : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}
