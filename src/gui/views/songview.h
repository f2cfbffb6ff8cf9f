#pragma once

#include <QFrame>
#include <QScrollArea>

#include <memory>

class BandPhotoFrame;
class EnvelopeCache;
class Grid;
class GridLocatorDisplay;
class GridTrackHeading;
class LinedFrame;
class QGridLayout;
class QLayout;
class QScrollBar;
class QSizeGrip;
class Song;
class TrackList;
class ZelkDoc;

// A scroll area that reports each scroll of its contents as contentsMoving(dx, dy), after
// the contents have moved.
class ZelkScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ZelkScrollArea(QWidget *parent = nullptr);

signals:
    void contentsMoving(int dx, int dy);

protected:
    void scrollContentsBy(int dx, int dy) override;
};

// The song as both windows show it: the banner across the top, the track list with its
// heading at the left and the grid with the section bar above it at the right, the two
// scrolled together. A window composes it and adds its own controls below (setFooter): the
// player its file buttons and transport, the art window its file buttons. The views follow the
// document's signals for tracks, parts and the selection; clicks are the window's to connect.
//
// Threads: GUI thread only. The song given to setSong is not owned; it must be set again (or
// null) before it is destroyed.
class SongView : public QFrame
{
    Q_OBJECT
public:
    // doc must outlive the view.
    explicit SongView(ZelkDoc *doc, QWidget *parent = nullptr);
    ~SongView() override;

    // The window's controls in the row below: left under the track list, right under the grid.
    void setFooter(QLayout *left, QLayout *right);
    // Shows song (the views hidden until the first song; the banner stays once shown).
    void setSong(const Song *song);

    BandPhotoFrame *banner() const { return _banner; }
    LinedFrame *bannerFrame() const { return _bannerFrame; }
    TrackList *trackList() const { return _trackList; }
    Grid *grid() const { return _grid; }
    GridLocatorDisplay *locator() const { return _locator; }
    ZelkScrollArea *gridScrollArea() const { return _gridScrollArea; }
    ZelkScrollArea *trackListScrollArea() const { return _trackListScrollArea; }
    QScrollBar *gridScrollBar() const { return _gridScrollBar; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeSizeGrip();
    void copyGridScroll();
    void copyTrackListScroll();

    ZelkDoc *_doc;
    QGridLayout *_layout = nullptr;
    LinedFrame *_bannerFrame = nullptr;
    BandPhotoFrame *_banner = nullptr;
    LinedFrame *_trackListFrame = nullptr;
    GridTrackHeading *_trackHeading = nullptr;
    ZelkScrollArea *_trackListScrollArea = nullptr;
    TrackList *_trackList = nullptr;
    LinedFrame *_gridFrame = nullptr;
    GridLocatorDisplay *_locator = nullptr;
    ZelkScrollArea *_gridScrollArea = nullptr;
    QScrollBar *_gridScrollBar = nullptr;
    Grid *_grid = nullptr;
    // At the bottom right corner, over whatever lies there.
    QSizeGrip *_sizeGrip = nullptr;
    std::unique_ptr<EnvelopeCache> _envelopes;
    bool _copyingGridScroll = false;
    bool _copyingTrackListScroll = false;
};
