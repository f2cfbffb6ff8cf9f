#include "gui/views/gridlocatordisplay.h"

#include "gui/widgets/pictures.h"
#include "gui/widgets/transportbutton.h"
#include "model/song.h"

#include <QApplication>
#include <QBitmap>
#include <QButtonGroup>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

const char *const DROP_ARROW = ":/gui_images/grid/drop_arrow.png";
const char *const MENU_ARROW_OFF = ":/gui_images/grid/menu_arrow_off.png";
const char *const MENU_ARROW_ON = ":/gui_images/grid/menu_arrow_on.png";

// Boxes narrower than this have no menu arrow; the arrow sits 14 px left of the box's end.
const int MIN_ARROW_BOX_WIDTH = 15;
const int ARROW_INSET = 14;
const int ARROW_TOP = 5;
// Boxes this narrow or narrower show no label.
const int MAX_UNLABELLED_WIDTH = 20;
// The bar under a looped run of sections.

QLinearGradient gradient(int height, const QColor &top, const QColor &middle, const QColor &bottom)
{
    QLinearGradient g(0, 0, 0, height - 2);
    g.setColorAt(0, top);
    g.setColorAt(0.5, middle);
    g.setColorAt(1, bottom);
    return g;
}

bool isDeleteOrEscape(const QEvent *event)
{
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Delete || key == Qt::Key_Escape;
}

} // namespace

GridLocatorDisplay::GridLocatorDisplay(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _dropArrow(new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)),
      _buttonGroup(new QButtonGroup(this)), _arrowOff(loadPicture(MENU_ARROW_OFF)),
      _arrowOn(loadPicture(MENU_ARROW_ON))
{
    const QPixmap arrow = loadPicture(DROP_ARROW);
    _dropArrow->setPixmap(arrow);
    _dropArrow->setFixedSize(logicalSize(arrow));
    // The mask in logical pixels, from the picture's small version.
    _dropArrow->setMask(loadPicture(DROP_ARROW, 1.0).mask());
    _dropArrow->setAttribute(Qt::WA_ShowWithoutActivating);
    _dropArrow->hide();

    _buttonGroup->setExclusive(false);
    connect(_buttonGroup, &QButtonGroup::idClicked, this, &GridLocatorDisplay::slotButtonClicked);

    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumHeight(0);
    setMaximumHeight(0);
}

GridLocatorDisplay::~GridLocatorDisplay()
{
    cancelDrag();
    delete _dropArrow;
}

TransportButton *GridLocatorDisplay::sectionButton(int i) const
{
    return (i >= 0 && size_t(i) < _buttons.size()) ? _buttons[size_t(i)] : nullptr;
}

void GridLocatorDisplay::setSong(const Song *song)
{
    cancelDrag();
    ++_generation;
    _song = song;
    _hovered = -1;
    _snapshot = ArrangementSnapshot::of(song);

    for (TransportButton *button : _buttons) {
        _buttonGroup->removeButton(button);
        delete button;
    }
    _buttons.clear();
    for (size_t i = 0; i < _snapshot.sections.size(); ++i) {
        auto *button = new TransportButton(&_arrowOff, &_arrowOff, &_arrowOn, this);
        // The arrow says nothing to a screen reader.
        button->setAccessibleName(tr("Menu of section %1").arg(_snapshot.sections[i].label));
        _buttonGroup->addButton(button, int(i));
        _buttons.push_back(button);
    }
    // The bar is exactly as high as the grid's track heading. Set once the buttons match
    // the new arrangement: a change of height lays them out at once.
    const int height = song ? fontMetrics().height() + 3 : 0;
    setMinimumHeight(height);
    setMaximumHeight(height);
    layoutButtons();
}

void GridLocatorDisplay::setIndents(int left, int right)
{
    if (left == _leftIndent && right == _rightIndent)
        return;
    _leftIndent = left;
    _rightIndent = right;
    layoutButtons();
}

void GridLocatorDisplay::slotSelectionChanged()
{
    // Selection stamps live in the arrangement entries: copy them again before painting.
    _snapshot = ArrangementSnapshot::of(_song);
    // An arrangement that changed without setSong keeps the old boxes until setSong comes.
    if (_snapshot.sections.size() != _buttons.size()) {
        setSong(_song);
        return;
    }
    update();
}

void GridLocatorDisplay::slotButtonClicked(int id)
{
    QCoreApplication::postEvent(this, new SectionButtonEvent(id, _generation));
}

void GridLocatorDisplay::layoutButtons()
{
    _boxes = sectionBoxes(sectionSpans(_snapshot),
                          TimeScale::locator(width(), _leftIndent, _rightIndent, _snapshot.length()));
    for (size_t i = 0; i < _buttons.size(); ++i) {
        const SectionBox &box = _boxes[i];
        if (box.width() >= MIN_ARROW_BOX_WIDTH) {
            _buttons[i]->move(box.x1 + box.width() - ARROW_INSET, ARROW_TOP);
            _buttons[i]->show();
        } else {
            _buttons[i]->hide();
        }
    }
    update();
}

void GridLocatorDisplay::resizeEvent(QResizeEvent *)
{
    layoutButtons();
}

QString GridLocatorDisplay::shownLabel(int i) const
{
    if (i < 0 || size_t(i) >= _boxes.size() || size_t(i) >= _snapshot.sections.size())
        return QString();
    const SectionBox &box = _boxes[size_t(i)];
    if (box.width() <= MAX_UNLABELLED_WIDTH)
        return QString();
    // From 3 px in to the menu arrow, as painted.
    const int room = (box.x2 - 14) - (box.x1 + 3) + 1;
    return fontMetrics().elidedText(_snapshot.sections[size_t(i)].label, Qt::ElideRight, std::max(room, 0));
}

void GridLocatorDisplay::paintEvent(QPaintEvent *event)
{
    if (!_song)
        return;
    const int h = height();
    const QLinearGradient normal =
        gradient(h, QColor(234, 234, 234), QColor(190, 190, 190), QColor(146, 146, 146));
    const QLinearGradient hovered =
        gradient(h, QColor(210, 227, 236), QColor(171, 187, 197), QColor(131, 148, 157));
    const QLinearGradient selected =
        gradient(h, QColor(149, 166, 175), QColor(179, 196, 205), QColor(207, 223, 233));

    QPainter painter(this);
    painter.setPen(QPen(QColor(80, 80, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // An outline drawn with a 1-px pen covers one pixel more than the rectangle on the
    // right and bottom: shrink by one so that it lies on x1, x2 and height − 2.
    auto outline = [&](const QRect &r, const QBrush &brush) {
        painter.setBrush(brush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    };

    for (size_t i = 0; i < _boxes.size(); ++i) {
        const SectionBox &box = _boxes[i];
        const QRect rect = box.locatorRect(h);
        if (!rect.intersects(event->rect()))
            continue;
        const SnapshotSection &section = _snapshot.sections[i];
        outline(rect, section.selected ? selected : (int(i) == _hovered ? hovered : normal));
        const QString label = shownLabel(int(i));
        if (!label.isEmpty()) {
            const int flags = Qt::AlignLeft | Qt::AlignVCenter;
            painter.save();
            painter.setPen(QColor(255, 255, 255, 75));
            painter.drawText(QRect(QPoint(box.x1 + 3, 4), QPoint(box.x2 - 14, h - 3)), flags, label);
            painter.setPen(Qt::black);
            painter.drawText(QRect(QPoint(box.x1 + 3, 3), QPoint(box.x2 - 14, h - 4)), flags, label);
            painter.restore();
        }
    }
    outline(QRect(QPoint(-1, -1), QPoint(_leftIndent, h - 2)), normal);
    outline(QRect(QPoint(width() - 1 - _rightIndent, -1), QPoint(width(), h - 2)), normal);
    const QRect loop = loopRect();
    if (!loop.isEmpty())
        painter.fillRect(loop, LoopRun::COLOUR);
}

void GridLocatorDisplay::setLoop(int first, int last)
{
    if (!_loop.assign(first, last))
        return;
    update();
}

QRect GridLocatorDisplay::loopRect() const
{
    if (!_loop.isSet() || size_t(_loop.last) >= _boxes.size())
        return QRect();
    // A bar along the bottom of the run's boxes, inside their outlines.
    const int h = height();
    return QRect(QPoint(_boxes[size_t(_loop.first)].x1 + 1, h - 6),
                 QPoint(_boxes[size_t(_loop.last)].x2 - 1, h - 3));
}

void GridLocatorDisplay::mousePressEvent(QMouseEvent *event)
{
    // A second button during a drag neither starts another nor opens the menu.
    if (_pressed >= 0)
        return;
    const int s = sectionAt(event->position().toPoint().x());
    if (s < 0)
        return;
    if (event->button() == Qt::RightButton) {
        emit rightClicked(U32(s));
        return;
    }
    _pressed = s;
    _dragButton = event->button();
    if (!_cursorOverridden) {
        QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
        _cursorOverridden = true;
    }
}

void GridLocatorDisplay::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    if (_pressed >= 0) {
        // The release went elsewhere (another window took the mouse): the drag is over.
        if (!(event->buttons() & _dragButton)) {
            cancelDrag();
            return;
        }
        const int s = sectionAt(x);
        if (s >= 0)
            showDropArrowAt(_boxes[size_t(s)].x1);
        else if (x > width() - _rightIndent)
            showDropArrowAt(width() - _rightIndent);
        return;
    }
    const int s = sectionAt(x);
    if (s != _hovered) {
        _hovered = s;
        update();
    }
}

void GridLocatorDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (_pressed < 0 || event->button() != _dragButton) {
        event->ignore();
        return;
    }
    const int p = _pressed;
    cancelDrag();
    const int x = event->position().toPoint().x();
    const int s = sectionAt(x);
    if (s >= 0 && s != p && s != p + 1)
        emit drag(U32(p), U32(s));
    else if (x <= width() - _rightIndent)
        emit selection(U32(p));
    else
        emit drag(U32(p), U32(_boxes.size()));
}

void GridLocatorDisplay::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (_pressed >= 0)
        return;
    const int s = sectionAt(event->position().toPoint().x());
    if (s >= 0)
        emit doubleClicked(U32(s));
}

void GridLocatorDisplay::leaveEvent(QEvent *)
{
    if (_hovered != -1) {
        _hovered = -1;
        update();
    }
}

void GridLocatorDisplay::focusOutEvent(QFocusEvent *event)
{
    cancelDrag();
    QWidget::focusOutEvent(event);
}

void GridLocatorDisplay::hideEvent(QHideEvent *event)
{
    cancelDrag();
    QWidget::hideEvent(event);
}

void GridLocatorDisplay::keyPressEvent(QKeyEvent *event)
{
    if (_pressed >= 0 && isDeleteOrEscape(event)) {
        cancelDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool GridLocatorDisplay::event(QEvent *event)
{
    if (event->type() == SectionButtonEvent::TYPE) {
        const auto *e = static_cast<SectionButtonEvent *>(event);
        // The arrangement may have changed, or shrunk, since the arrow was clicked.
        const Mix *mix = _song ? _song->activeMix() : nullptr;
        if (e->generation() == _generation && mix && e->section() >= 0 &&
            U32(e->section()) < mix->mixSections()->size())
            emit rightClicked(U32(e->section()));
        return true;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The window's Delete shortcut still runs; the drag must not outlive it.
        if (_pressed >= 0 && isDeleteOrEscape(event))
            cancelDrag();
        break;
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
        cancelDrag();
        break;
    case QEvent::ToolTip: {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int s = sectionAt(help->pos().x());
        if (s >= 0) {
            // Tied to the box, so that it goes when the mouse leaves the section.
            QToolTip::showText(help->globalPos(),
                               _snapshot.sections[size_t(s)].label + "\n" +
                                   tr("Click and drag to re-arrange song sections.") + "\n" +
                                   tr("Right-click to add or remove new sections."),
                               this, _boxes[size_t(s)].locatorRect(height()));
            return true;
        }
        QToolTip::hideText();
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void GridLocatorDisplay::showDropArrowAt(int x)
{
    _dropArrow->move(mapToGlobal(QPoint(x - _dropArrow->width() / 2, -_dropArrow->height())));
    _dropArrow->show();
}

void GridLocatorDisplay::cancelDrag()
{
    _pressed = -1;
    _dragButton = Qt::NoButton;
    _dropArrow->hide();
    if (_cursorOverridden) {
        QApplication::restoreOverrideCursor();
        _cursorOverridden = false;
    }
}
