// Synthesises the demo song's stems and artwork: about a minute of music at 120 BPM in A
// minor, every track one continuous recording of the whole song, so that the manifest
// beside this file can cut it into sections. Deterministic: the same program writes the same
// samples and pictures every time.
//
// Usage: zelk-demosynth OUTPUT_DIR   (writes OUTPUT_DIR/stems/*.flac and OUTPUT_DIR/images/*.png)

#include "synth.h"

#include "base/zelkerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace synth;

// The form of the recording, in bars: a bar of room for the intro's pick-up, then intro,
// verse, chorus, bridge and outro, and a bar for the last chord to ring out.
constexpr int INTRO = 1, VERSE = 5, CHORUS = 13, BRIDGE = 21, OUTRO = 25, END = 29, BARS = 30;

struct Chord
{
    int bass;
    int notes[3];
};

const Chord Am{45, {57, 60, 64}}, F{41, {53, 57, 60}}, C{48, {55, 60, 64}}, G{43, {55, 59, 62}},
    Em{40, {52, 55, 59}}, Dm{38, {50, 53, 57}};

// The chord of each bar of the recording.
const Chord &chordAt(int bar)
{
    static const Chord *verse[4] = {&Am, &F, &C, &G};
    static const Chord *chorus[4] = {&F, &G, &Em, &Am};
    static const Chord *bridge[4] = {&Dm, &Em, &F, &G};
    static const Chord *outro[4] = {&Am, &F, &G, &Am};
    if (bar < CHORUS)
        return *verse[(bar - INTRO + 4) % 4];
    if (bar < BRIDGE)
        return *chorus[(bar - CHORUS) % 4];
    if (bar < OUTRO)
        return *bridge[bar - BRIDGE];
    return *outro[std::min(bar, END - 1) - OUTRO];
}

// Frames of a position in bars and beats from the start of the recording.
long at(double bar, double beat = 0)
{
    return static_cast<long>(std::lround((bar * 4 + beat) * BEAT));
}

void snareRoll(Stereo &out, int bar)
{
    for (int i = 0; i < 4; ++i)
        snare(out, at(bar, 3 + i * 0.25), 0.35f + 0.12f * i);
}

Stereo drums()
{
    Stereo out(at(BARS));
    // The count-in before the intro: the intro's drum part starts a beat early to take it in.
    snareRoll(out, INTRO - 1);
    for (int bar = INTRO; bar < END; ++bar) {
        const bool intro = bar < VERSE, chorus = bar >= CHORUS && bar < BRIDGE,
                   bridge = bar >= BRIDGE && bar < OUTRO;
        if (bar == VERSE || bar == CHORUS || bar == OUTRO || (chorus && (bar - CHORUS) % 4 == 0))
            crash(out, at(bar), 0.5f);
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double beat = eighth * 0.5;
            if (!bridge || eighth % 2 == 0)
                hat(out, at(bar, beat), eighth % 2 ? 0.18f : 0.28f, chorus && eighth % 2 == 1);
        }
        if (bridge) {
            kick(out, at(bar, 0), 0.9f);
            snare(out, at(bar, 2), 0.6f);
            continue;
        }
        kick(out, at(bar, 0), 0.9f);
        kick(out, at(bar, 2), 0.8f);
        if (chorus) {
            kick(out, at(bar, 1.5), 0.6f);
            kick(out, at(bar, 3.5), 0.5f);
        }
        if (!intro) {
            snare(out, at(bar, 1), 0.6f);
            // The fills that lead into the chorus, the bridge and the outro take the fourth beat.
            if (bar == CHORUS - 1 || bar == BRIDGE - 1 || bar == OUTRO - 1)
                snareRoll(out, bar);
            else
                snare(out, at(bar, 3), 0.6f);
        }
    }
    // The last hit rings into the bar after the song.
    kick(out, at(END), 0.9f);
    crash(out, at(END), 0.6f);
    out.pan(0.0f);
    return out;
}

Stereo bass()
{
    Stereo out(at(BARS));
    for (int bar = INTRO; bar < END; ++bar) {
        const int root = chordAt(bar).bass;
        if (bar < VERSE || bar >= OUTRO + 3) {
            bassNote(out, at(bar), at(0, 3.8), root, 0.55f);
            continue;
        }
        const bool bridge = bar >= BRIDGE && bar < OUTRO;
        for (int eighth = 0; eighth < 8; ++eighth) {
            if (bridge && eighth % 2)
                continue;
            const int note = eighth == 6 ? root + 12 : eighth == 7 ? root + 7 : root;
            bassNote(out, at(bar, eighth * 0.5), at(0, bridge ? 0.9 : 0.42), note, eighth % 2 ? 0.4f : 0.5f);
        }
    }
    out.pan(-0.05f);
    return out;
}

Stereo chords()
{
    Stereo out(at(BARS));
    for (int bar = INTRO; bar < END; ++bar) {
        const Chord &chord = chordAt(bar);
        const bool chorus = bar >= CHORUS && bar < BRIDGE;
        if (bar == END - 1) {
            // The last chord is let go at the end of the outro and rings on through the next bar.
            padChord(out, at(bar), at(1), chord.notes, 0.3f, 2.0);
        } else if (chorus) {
            // Stabs on every beat, the last one of the chorus ringing on into the bridge.
            for (int beat = 0; beat < 4; ++beat) {
                const bool last = bar == BRIDGE - 1 && beat == 3;
                padChord(out, at(bar, beat), at(0, last ? 1 : 0.6), chord.notes, 0.24f, last ? 1.0 : 0.12);
            }
        } else {
            padChord(out, at(bar), at(1), chord.notes, 0.22f, 0.5);
        }
    }
    out.pan(0.2f);
    return out;
}

// Lead A: a square-wave tune over the verse and the chorus, with a pick-up into the verse.
Stereo leadA()
{
    Stereo out(at(BARS));
    // Two eighths on the intro's last beat lead into the verse.
    squareNote(out, at(VERSE - 1, 3), at(0, 0.45), 69, 0.3f);
    squareNote(out, at(VERSE - 1, 3.5), at(0, 0.45), 71, 0.3f);
    static const double rhythm[] = {0, 1, 1.5, 2, 3};
    static const int steps[] = {2, 1, 0, 1, 2};
    for (int bar = VERSE; bar < BRIDGE; ++bar) {
        const Chord &chord = chordAt(bar);
        const bool chorus = bar >= CHORUS;
        for (int i = 0; i < 5; ++i) {
            const int octave = chorus && i % 2 ? 24 : 12;
            const int note = chord.notes[(steps[i] + bar) % 3] + octave;
            const double length = i + 1 < 5 ? rhythm[i + 1] - rhythm[i] : 1.0;
            squareNote(out, at(bar, rhythm[i]), at(0, length * 0.9), note, chorus ? 0.28f : 0.24f);
        }
    }
    out.echo(at(0, 0.75), 0.3f);
    out.pan(-0.3f);
    return out;
}

// Lead B: bells in long notes over the verse, the chorus and the bridge.
Stereo leadB()
{
    Stereo out(at(BARS));
    for (int bar = VERSE; bar < OUTRO; ++bar) {
        const Chord &chord = chordAt(bar);
        static const double rhythm[] = {0, 1.5, 3};
        for (int i = 0; i < 3; ++i)
            bell(out, at(bar, rhythm[i]), chord.notes[(i + bar) % 3] + 24, 0.28f);
    }
    out.echo(at(0, 1.5), 0.35f);
    out.pan(0.35f);
    return out;
}

void writeFlac(const QString &path, const Stereo &audio)
{
    SF_INFO info = {};
    info.samplerate = RATE;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        throw ZelkError("Unable to write " + path + ": " + sf_strerror(nullptr));
    const std::vector<float> frames = audio.interleaved();
    const sf_count_t count = static_cast<sf_count_t>(frames.size() / 2);
    const sf_count_t written = sf_writef_float(file, frames.data(), count);
    sf_close(file);
    if (written != count)
        throw ZelkError("Unable to write " + path);
}

// A 5 × 7 pixel font for the artwork, so that the pictures do not depend on the fonts of
// the machine that builds them.
const char *glyph(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'A':
        return " ### #   ##   #######   ##   ##   #";
    case 'B':
        return "#### #   ##   ##### #   ##   ##### ";
    case 'C':
        return " ### #   ##    #    #    #   # ### ";
    case 'D':
        return "#### #   ##   ##   ##   ##   ##### ";
    case 'E':
        return "######    #    #### #    #    #####";
    case 'H':
        return "#   ##   ##   #######   ##   ##   #";
    case 'K':
        return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L':
        return "#    #    #    #    #    #    #####";
    case 'M':
        return "#   ### ### # ##   ##   ##   ##   #";
    case 'O':
        return " ### #   ##   ##   ##   ##   # ### ";
    case 'R':
        return "#### #   ##   ##### # #  #  # #   #";
    case 'S':
        return " ### #   ##     ###     ##   # ### ";
    case 'U':
        return "#   ##   ##   ##   ##   ##   # ### ";
    case 'Z':
        return "#####    #   #   #   #   #    #####";
    default:
        return "                                   ";
    }
}

void drawText(QPainter &painter, const QString &text, int x, int y, int scale, const QColor &colour)
{
    for (QChar c : text) {
        const char *bits = glyph(c);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (bits[row * 5 + column] == '#')
                    painter.fillRect(x + column * scale, y + row * scale, scale, scale, colour);
            }
        }
        x += 6 * scale;
    }
}

int textWidth(const QString &text, int scale)
{
    return static_cast<int>(text.size()) * 6 * scale - scale;
}

QLinearGradient bannerGradient(int height)
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, QColor(40, 24, 72));
    gradient.setColorAt(1, QColor(12, 8, 28));
    return gradient;
}

void save(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG"))
        throw ZelkError("Unable to write " + path);
}

void paintArtwork(const QString &dir)
{
    const int bannerHeight = 64;
    {
        QImage band(360, bannerHeight, QImage::Format_RGB32);
        QPainter p(&band);
        p.fillRect(band.rect(), bannerGradient(bannerHeight));
        p.setRenderHint(QPainter::Antialiasing);
        // A waveform behind the name.
        QPainterPath wave;
        for (int x = 0; x <= band.width(); ++x) {
            const double y = bannerHeight / 2.0 + 18 * std::sin(x / 14.0) * std::exp(-x / 260.0);
            x == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.setPen(QPen(QColor(120, 90, 200), 2));
        p.drawPath(wave);
        p.setRenderHint(QPainter::Antialiasing, false);
        drawText(p, "ZELK", 14, 12, 4, QColor(255, 210, 120));
        drawText(p, "DEMO", 14 + textWidth("ZELK", 4) + 16, 24, 2, QColor(220, 220, 255));
        save(band, dir + "/band.png");
    }
    {
        QImage tile(16, bannerHeight, QImage::Format_RGB32);
        QPainter p(&tile);
        p.fillRect(tile.rect(), bannerGradient(bannerHeight));
        p.setPen(QColor(70, 50, 110));
        p.drawLine(0, bannerHeight - 6, 15, bannerHeight - 6);
        p.drawPoint(7, bannerHeight / 2);
        save(tile, dir + "/bandtiling.png");
    }
    {
        QImage background(640, 360, QImage::Format_RGB32);
        QPainter p(&background);
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor(24, 26, 40));
        gradient.setColorAt(1, QColor(10, 12, 20));
        p.fillRect(background.rect(), gradient);
        p.setPen(QColor(34, 38, 58));
        for (int x = 0; x < 640; x += 32)
            p.drawLine(x, 0, x, 359);
        for (int y = 0; y < 360; y += 32)
            p.drawLine(0, y, 639, y);
        save(background, dir + "/background.png");
    }
    {
        QImage list(180, 360, QImage::Format_RGB32);
        QPainter p(&list);
        QLinearGradient gradient(0, 0, 180, 0);
        gradient.setColorAt(0, QColor(30, 30, 46));
        gradient.setColorAt(1, QColor(16, 16, 26));
        p.fillRect(list.rect(), gradient);
        save(list, dir + "/tracklist.png");
    }
}

void paintLabel(const QString &dir, const QString &file, const QString &text, int hue)
{
    QImage label(100, 26, QImage::Format_ARGB32);
    label.fill(Qt::transparent);
    QPainter p(&label);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor::fromHsv(hue, 200, 120));
    p.setBrush(QColor::fromHsv(hue, 140, 230));
    p.drawRoundedRect(QRectF(0.5, 0.5, 98, 24), 6, 6);
    p.setRenderHint(QPainter::Antialiasing, false);
    drawText(p, text, 8, 6, 2, QColor::fromHsv(hue, 220, 60));
    save(label, dir + "/" + file);
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are painted into images in memory: no display, no fonts.
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: zelk-demosynth OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    try {
        if (!QDir().mkpath(out + "/stems") || !QDir().mkpath(out + "/images"))
            throw ZelkError("Unable to make the directories in " + out);
        writeFlac(out + "/stems/drums.flac", drums());
        writeFlac(out + "/stems/bass.flac", bass());
        writeFlac(out + "/stems/chords.flac", chords());
        writeFlac(out + "/stems/lead-a.flac", leadA());
        writeFlac(out + "/stems/lead-b.flac", leadB());
        paintArtwork(out + "/images");
        paintLabel(out + "/images", "drums_label.png", "DRUMS", 20);
        paintLabel(out + "/images", "bass_label.png", "BASS", 210);
        paintLabel(out + "/images", "chords_label.png", "CHORDS", 130);
        paintLabel(out + "/images", "lead_a_label.png", "LEAD A", 280);
        paintLabel(out + "/images", "lead_b_label.png", "LEAD B", 45);
    } catch (const ZelkError &error) {
        std::fprintf(stderr, "zelk-demosynth: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
