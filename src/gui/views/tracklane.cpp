/*
 * Draws one track's row and the small button that opens and closes its volume row. setTrack()
 * comes first: it picks the picture or the name and fixes the height and minimum width from it;
 * until then a lane paints nothing and ignores presses. The same margins and gaps feed
 * chromeWidth(), controlsLeft(), the press test and the painting, so changing one moves them
 * together. An expansion travels from ExpandButton::toggle() through handleExpanded(), which adds
 * the track's name.
 */
#include "gui/views/tracklane.h"

#include "base/zelkassert.h"
#include "gui/geometry/rowlayout.h"
#include "gui/widgets/pictures.h"
#include "model/song.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QImage trackLabelPicture(const Song *song, const Track *track)
{
    const Image *image = song->imageNamed(track->options()->get("image"));
    return image ? image->toImage() : QImage();
}

ExpandButton::ExpandButton(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _expandPicture(loadPicture(":/gui_images/grid/expand.xpm")),
      _collapsePicture(loadPicture(":/gui_images/grid/collapse.xpm"))
{
    // The expand picture alone sets the size; paintEvent() stretches whichever picture is shown to
    // it.
    setFixedSize(logicalSize(_expandPicture));
}

void ExpandButton::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    update();
}

void ExpandButton::toggle()
{
    _expanded = !_expanded;
    update();
    emit expanded(_expanded);
}

void ExpandButton::mousePressEvent(QMouseEvent *)
{
    toggle();
}

void ExpandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), _expanded ? _collapsePicture : _expandPicture);
}

TrackLane::TrackLane(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _button(new ExpandButton(this))
{
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(MIN_LANE_HEIGHT);
    _button->hide();
    connect(_button, &ExpandButton::expanded, this, &TrackLane::handleExpanded);
}

void TrackLane::setTrack(const Song *song, Track *track)
{
    ZELK_ASSERT(track);
    _song = song;
    _track = track;
    _text = track->name();
    // Dropped first, so that a lane given another track does not keep the old picture.
    _label = QPixmap();
    const QImage picture = song ? trackLabelPicture(song, track) : QImage();
    if (!picture.isNull()) {
        // Pictures come from the song at any size: drawn no larger than the label bounds.
        _label = QPixmap::fromImage(
            picture.scaled(labelSize(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    _button->show();

    // A name as long as the song likes must not widen the window: it is cut short with "…"
    // within the width a picture may take, and the whole name is the tool tip.
    const int textWidth = fontMetrics().horizontalAdvance(_text);
    // With a picture, or a name that fits, the tool tip is emptied, which also removes one left by
    // an earlier track.
    setToolTip(_label.isNull() && textWidth > MAX_LABEL_WIDTH ? _text : QString());
    const int contentWidth = _label.isNull() ? std::min(textWidth, MAX_LABEL_WIDTH) : _label.width();
    // At exactly this width shownText() has contentWidth pixels of room, so a name within
    // MAX_LABEL_WIDTH is shown whole.
    setMinimumWidth(contentWidth + chromeWidth());
    setFixedHeight(laneHeight(_label.size()));
    update();
}

QString TrackLane::shownText() const
{
    const int room = std::min(MAX_LABEL_WIDTH, width() - chromeWidth());
    return fontMetrics().elidedText(_text, Qt::ElideRight, std::max(room, 0));
}

int TrackLane::chromeWidth() const
{
    return MARGIN + TEXT_RIGHT_GAP + CONTROLS_WIDTH + CONTROLS_RIGHT_GAP + _button->width() +
           BUTTON_RIGHT_GAP;
}

int TrackLane::controlsLeft() const
{
    return width() - BUTTON_RIGHT_GAP - _button->width() - CONTROLS_RIGHT_GAP - CONTROLS_WIDTH;
}

void TrackLane::handleExpanded(bool on)
{
    if (_track)
        emit expanded(_track->name(), on);
}

void TrackLane::resizeEvent(QResizeEvent *)
{
    _button->move(width() - BUTTON_RIGHT_GAP - _button->width(), height() - _button->height());
}

void TrackLane::mousePressEvent(QMouseEvent *event)
{
    if (!_track)
        return;
    // In a lane 200 wide with a button 13 wide, the button starts at 184: a press at x = 180
    // reports the track, one at 181 toggles. Presses on the button itself go to ExpandButton.
    if (event->position().x() < _button->x() - BUTTON_RIGHT_GAP)
        emit clicked(_track->name());
    else
        _button->toggle();
}

void TrackLane::paintEvent(QPaintEvent *)
{
    if (!_song || !_track)
        return;
    QPainter painter(this);
    // Nothing of the name or picture under the mute and solo buttons.
    painter.setClipRect(0, 0, controlsLeft() - TEXT_RIGHT_GAP, height());
    if (!_label.isNull()) {
        const int y = _label.height() < height() ? (height() - _label.height()) / 2 : 0;
        painter.drawPixmap(MARGIN, y, _label);
    } else {
        painter.setPen(Qt::black);
        // This width equals width() - chromeWidth(), the same room that shownText() starts from
        // when it cuts the name.
        painter.drawText(QRect(MARGIN, 0, controlsLeft() - TEXT_RIGHT_GAP - MARGIN, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }
}
