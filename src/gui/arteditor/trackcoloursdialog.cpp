/*
 * Edits a track's hue, saturation and value with three sliders and shows the result on two sample
 * blocks. setTrack() turns the track's options into slider positions, and from then on the sliders
 * are the state: hue(), saturationPercent() and valuePercent() read them back. Each slider change
 * runs updatePreviews(), which refreshes the numbers and both blocks. The song and track are read
 * here and not written.
 */
#include "gui/arteditor/trackcoloursdialog.h"

#include "base/zelkassert.h"
#include "gui/arteditor/trackcolourpreview.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

const int MAX_HUE = 360;
const int MAX_PERCENT = 130;
const QSize PREVIEW_SIZE(120, 40);
const int PREVIEW_GAP = 30;

// A factor from the song (anything at all) as a slider's percentage. Rounded, not truncated:
// 0.29f is a little below 0.29, and truncating would take a point off at every edit.
int percentOf(float factor)
{
    // The clamp comes before the conversion and bounds the result to 0..130: 0.29f gives 29, 2.0f
    // gives 130 and -1.0f gives 0.
    return int(std::lround(std::clamp(double(factor), 0.0, MAX_PERCENT / 100.0) * 100));
}

} // namespace

TrackColoursDialog::TrackColoursDialog(QWidget *parent)
    : ArtDialog(parent), _h(new QSlider(Qt::Vertical)), _s(new QSlider(Qt::Vertical)),
      _v(new QSlider(Qt::Vertical)), _hNumber(new QLabel), _sNumber(new QLabel), _vNumber(new QLabel),
      _background(pictureLabel(QSize(400, 100))), _on(new TrackColourPreview(1)),
      _off(new TrackColourPreview(0))
{
    setWindowTitle(tr("Track Colours"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *sliders = new QGridLayout;
    int column = 0;
    struct Row
    {
        QSlider *slider;
        QLabel *number;
        QString name;
        int maximum;
    };
    for (const Row &row : {Row{_h, _hNumber, tr("H"), MAX_HUE}, Row{_s, _sNumber, tr("S"), MAX_PERCENT},
                           Row{_v, _vNumber, tr("V"), MAX_PERCENT}}) {
        auto [slider, number, name, maximum] = row;
        slider->setObjectName(name);
        slider->setRange(0, maximum);
        slider->setMinimumHeight(150);
        // Room for three digits keeps the columns from shifting when a number goes from 99 to 100.
        number->setMinimumWidth(number->fontMetrics().horizontalAdvance("000"));
        number->setAlignment(Qt::AlignHCenter);
        sliders->addWidget(new QLabel(name), 0, column, Qt::AlignHCenter);
        sliders->addWidget(slider, 1, column, Qt::AlignHCenter);
        sliders->addWidget(number, 2, column, Qt::AlignHCenter);
        connect(slider, &QSlider::valueChanged, this, &TrackColoursDialog::updatePreviews);
        ++column;
    }
    top->addLayout(sliders);

    // The two blocks side by side over the grid's background.
    _on->setFixedSize(PREVIEW_SIZE);
    _off->setFixedSize(PREVIEW_SIZE);
    // Giving the layout to _background makes the blocks children of that label, so they are
    // painted on top of its picture.
    auto *blocks = new QHBoxLayout(_background);
    blocks->addStretch(1);
    blocks->addWidget(_on);
    blocks->addSpacing(PREVIEW_GAP);
    blocks->addWidget(_off);
    blocks->addStretch(1);
    top->addWidget(_background, 1);
    layout->addLayout(top);
    addButtons(layout);
}

void TrackColoursDialog::setTrack(const Song *song, const QString &track)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    const Track *t = s->tracks()->find(track);
    ZELK_ASSERT(t);
    const Options *options = t->options();
    // A stored hue out of range is clamped, not wrapped: 400 becomes 360, not 40.
    const int h = std::clamp(options->getInt("track_hue", 255), 0, MAX_HUE);
    const int saturation = percentOf(options->getFloat("track_sat_factor", 1.0f));
    const int value = percentOf(options->getFloat("track_val_factor", 1.0f));
    {
        // Without the blockers each setValue() that changes a slider would run updatePreviews()
        // with some sliders and _dark still from the previous track. The call at the end does it
        // once, when all are set.
        const QSignalBlocker blockH(_h), blockS(_s), blockV(_v);
        _h->setValue(h);
        // Mirrored: a factor of 1.0 is 100 percent and puts the slider at 30, and 130 percent puts
        // it at 0, the bottom of a vertical slider.
        _s->setValue(MAX_PERCENT - saturation);
        _v->setValue(MAX_PERCENT - value);
    }
    // Must be set before updatePreviews() below, which hands it to both blocks.
    _dark = s->options()->get("DarkBackground") == "true";
    const QImage background = songPicture(s, "BackgroundImage");
    showPicture(_background, background, QString());
    updatePreviews();
}

int TrackColoursDialog::hue() const
{
    return _h->value();
}

int TrackColoursDialog::saturationPercent() const
{
    // Undoes the mirroring of setTrack(): a slider at 30 gives 100 again.
    return MAX_PERCENT - _s->value();
}

int TrackColoursDialog::valuePercent() const
{
    return MAX_PERCENT - _v->value();
}

void TrackColoursDialog::updatePreviews()
{
    const int h = hue(), saturation = saturationPercent(), value = valuePercent();
    _hNumber->setNum(h);
    _sNumber->setNum(saturation);
    _vNumber->setNum(value);
    for (TrackColourPreview *preview : {_on, _off})
        preview->setColours(h, saturation / 100.0f, value / 100.0f, _dark);
}
