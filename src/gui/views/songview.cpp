/*
 * Lays out the banner, track list and grid, and keeps them aligned. setSong hands the song to each
 * view in turn, while document signals go straight to the grid and the section bar. Each scroll
 * area announces its movement, and a pair of flags lets one side follow the other without
 * answering back. An event filter on the grid's vertical bar adjusts the section bar's right
 * indent, and the size grip is placed by hand because no layout holds it.
 */
#include "gui/views/songview.h"

#include "doc/zelkdoc.h"
#include "gui/views/envelopecache.h"
#include "gui/views/grid.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/gridtrackheading.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/linedframe.h"
#include "model/song.h"

#include <QEvent>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizeGrip>

namespace {

// Keeps the section bar above the grid as wide as the grid's visible part: the grid's
// vertical scroll bar takes room at the right when it shows.
class ScrollBarMonitor : public QObject
{
public:
    ScrollBarMonitor(GridLocatorDisplay *locator, QScrollBar *bar, QObject *parent)
        : QObject(parent), _locator(locator), _bar(bar)
    {}

    // With a left indent of 5 and a bar 16 wide, Show sets the right indent to 5 + 16 + 1 = 22 and
    // Hide brings it back to 5. An indent that already fits is not set again, and the event still
    // reaches the scroll bar.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const int left = _locator->leftIndent();
        if (e->type() == QEvent::Show) {
            const int right = left + _bar->width() + 1;
            if (_locator->rightIndent() != right)
                _locator->setIndents(left, right);
        } else if (e->type() == QEvent::Hide) {
            if (_locator->rightIndent() != left)
                _locator->setIndents(left, left);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    GridLocatorDisplay *_locator;
    QScrollBar *_bar;
};

} // namespace

ZelkScrollArea::ZelkScrollArea(QWidget *parent) : QScrollArea(parent) {}

void ZelkScrollArea::scrollContentsBy(int dx, int dy)
{
    // The base call comes first so that receivers of the signal find the contents already moved.
    QScrollArea::scrollContentsBy(dx, dy);
    emit contentsMoving(dx, dy);
}

SongView::SongView(ZelkDoc *doc, QWidget *parent)
    : QFrame(parent), _doc(doc), _envelopes(std::make_unique<EnvelopeCache>())
{
    _layout = new QGridLayout(this);
    _layout->setContentsMargins(10, 10, 10, 10);
    _layout->setSpacing(7);
    _layout->setColumnStretch(0, 0);
    _layout->setColumnStretch(1, 20);
    _layout->setRowStretch(0, 0);
    _layout->setRowStretch(1, 20);
    _layout->setRowStretch(2, 0);

    _bannerFrame = new LinedFrame;
    auto *bannerLayout = new QHBoxLayout(_bannerFrame);
    bannerLayout->setContentsMargins(1, 1, 1, 1);
    _banner = new BandPhotoFrame(_bannerFrame);
    bannerLayout->addWidget(_banner);
    _layout->addWidget(_bannerFrame, 0, 0, 1, 2);

    _trackListFrame = new LinedFrame;
    auto *trackListLayout = new QGridLayout(_trackListFrame);
    trackListLayout->setContentsMargins(2, 2, 2, 2);
    trackListLayout->setSpacing(0);
    trackListLayout->setRowStretch(1, 100);
    _trackHeading = new GridTrackHeading;
    trackListLayout->addWidget(_trackHeading, 0, 0);
    _trackListScrollArea = new ZelkScrollArea;
    _trackListScrollArea->setFrameStyle(0);
    _trackListScrollArea->setWidgetResizable(true);
    _trackListScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The policy only hides the bar: its range and value keep working, and copyGridScroll scrolls
    // the track list through them.
    _trackListScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _trackList = new TrackList;
    _trackListScrollArea->setWidget(_trackList);
    trackListLayout->addWidget(_trackListScrollArea, 1, 0);
    _layout->addWidget(_trackListFrame, 1, 0);

    _gridFrame = new LinedFrame;
    auto *gridLayout = new QGridLayout(_gridFrame);
    gridLayout->setContentsMargins(2, 2, 2, 2);
    gridLayout->setSpacing(0);
    gridLayout->setRowStretch(1, 100);
    _locator = new GridLocatorDisplay;
    gridLayout->addWidget(_locator, 0, 0);
    _gridScrollArea = new ZelkScrollArea;
    _gridScrollArea->setFrameStyle(0);
    _gridScrollArea->setWidgetResizable(true);
    _grid = new Grid;
    _grid->setEnvelopeCache(_envelopes.get());
    _gridScrollArea->setWidget(_grid);
    _gridScrollBar = _gridScrollArea->verticalScrollBar();
    _gridScrollBar->installEventFilter(new ScrollBarMonitor(_locator, _gridScrollBar, this));
    gridLayout->addWidget(_gridScrollArea, 1, 0);
    _layout->addWidget(_gridFrame, 1, 1);

    // The scroll areas are no stops of their own: the grid inside takes the keys.
    _gridScrollArea->setFocusPolicy(Qt::NoFocus);
    _trackListScrollArea->setFocusPolicy(Qt::NoFocus);

    connect(_doc, &ZelkDoc::trackChanged, _grid, &Grid::trackChanged);
    connect(_doc, &ZelkDoc::partSwitched, _grid, &Grid::partSwitched);
    connect(_doc, &ZelkDoc::selectionChanged, _locator, &GridLocatorDisplay::slotSelectionChanged);
    // The grid's handler is private: its connection goes by signature.
    connect(_doc, SIGNAL(selectionChanged()), _grid, SLOT(slotSelectionChanged()));
    // An expand request from the grid goes to the track list, not to the grid's own setExpanded;
    // the grid follows the track list's expanded signal.
    connect(_trackList, &TrackList::expanded, _grid, &Grid::setExpanded);
    connect(_grid, &Grid::expandRequested, _trackList, &TrackList::setExpanded);
    connect(_gridScrollArea, &ZelkScrollArea::contentsMoving, this, &SongView::copyGridScroll);
    connect(_trackListScrollArea, &ZelkScrollArea::contentsMoving, this, &SongView::copyTrackListScroll);

    // Without an explicit hide, these children would appear together with the view; setSong shows
    // them.
    for (QWidget *w : {static_cast<QWidget *>(_bannerFrame), static_cast<QWidget *>(_gridFrame),
                       static_cast<QWidget *>(_trackListFrame)})
        w->hide();

    _sizeGrip = new QSizeGrip(this);
    _sizeGrip->resize(_sizeGrip->sizeHint());
    QPalette clear = _sizeGrip->palette();
    clear.setColor(QPalette::Window, QColor(0, 0, 0, 0));
    _sizeGrip->setPalette(clear);
    placeSizeGrip();
    _sizeGrip->raise();
    _sizeGrip->show();
}

void SongView::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    placeSizeGrip();
}

void SongView::placeSizeGrip()
{
    // In a view of 800 by 600, a grip of 16 by 16 goes to (784, 584). Raising it again keeps it
    // above widgets that joined the view later, such as those of the footer.
    _sizeGrip->move(width() - _sizeGrip->width(), height() - _sizeGrip->height());
    _sizeGrip->raise();
}

// Members are destroyed before the QWidget base deletes its child widgets, so without this
// explicit delete the grid would outlive _envelopes. Deleting the scroll area deletes the grid
// inside it.
SongView::~SongView()
{
    // The grid borrows the cache; it goes first.
    delete _gridScrollArea;
    _grid = nullptr;
}

void SongView::setFooter(QLayout *left, QLayout *right)
{
    _layout->addLayout(left, 2, 0);
    _layout->addLayout(right, 2, 1);
}

void SongView::setSong(const Song *song)
{
    _trackList->setSong(song);
    // The track list must have the new song before its size hint is read. The 4 covers the frame
    // layout's margins, 2 on each side.
    _trackListFrame->setMinimumWidth(_trackList->sizeHint().width() + 4);
    _locator->setSong(song);
    _trackHeading->setSong(song);
    _banner->setSong(song);
    _grid->setSong(song);
    if (song) {
        _gridFrame->show();
        _trackListFrame->show();
    }
    _bannerFrame->show();
}

// Setting the other bar's value makes that area emit contentsMoving in turn, which calls
// copyTrackListScroll while the flag is still set, so it returns at once. Without the flag a
// clamped value would come back: with the grid at 300 and a track list that ends at 280, the grid
// would be pulled to 280.
void SongView::copyGridScroll()
{
    if (_copyingTrackListScroll)
        return;
    _copyingGridScroll = true;
    _trackListScrollArea->verticalScrollBar()->setValue(_gridScrollBar->value());
    _copyingGridScroll = false;
}

// The mirror image of copyGridScroll, for scrolls that start in the track list; each method checks
// the flag that the other one sets.
void SongView::copyTrackListScroll()
{
    if (_copyingGridScroll)
        return;
    _copyingTrackListScroll = true;
    _gridScrollBar->setValue(_trackListScrollArea->verticalScrollBar()->value());
    _copyingTrackListScroll = false;
}
