/*
 * Makes the material that benchmarks play: encoded stems, a file holding them back to back, and a
 * song object pointing into that file. loadOrMakeStems reads the stems from the cache directory
 * and synthesises those it lacks. The byte arrays it returns go to writeSongFile and to makeSong,
 * which works out each track's offset from their sizes alone. Both must get the same list in the
 * same order, or the offsets point at the wrong bytes.
 */
#include "benchstems.h"

#include "encode/vorbisencoder.h"
#include "model/mix.h"
#include "model/song.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <thread>

namespace benchstems {

namespace {

// Not part of the cached file's name, so a new value takes effect on existing caches only with a
// new STEM_VERSION.
constexpr float QUALITY = 0.4f;
// Bump when the synthesis changes, so that old caches are not used.
constexpr int STEM_VERSION = 1;

// A noise-rich stem: low-passed noise, a few partials with a tremolo, and a rhythmic burst,
// different on each side and on each track. Made and encoded one block at a time so that the
// process never holds decoded audio.
QByteArray synthesiseStem(int track)
{
    VorbisEncoder encoder(2, RATE, QUALITY);
    // The track number seeds the generator. Every frame draws four values in a fixed order, even
    // between bursts, so adding or moving a draw changes the whole stem.
    std::mt19937 random(1000 + track);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    const double base = 55.0 * (track + 2);
    float lowLeft = 0, lowRight = 0;
    constexpr U32 BLOCK = 8192;
    std::vector<float> block(BLOCK * 2);
    for (U32 done = 0; done < STEM_FRAMES; done += BLOCK) {
        const U32 n = std::min(BLOCK, STEM_FRAMES - done);
        for (U32 i = 0; i < n; ++i) {
            const double t = double(done + i) / RATE;
            lowLeft += 0.05f * (white(random) - lowLeft);
            lowRight += 0.05f * (white(random) - lowRight);
            const double beat = std::fmod(t * (2.0 + track * 0.25), 1.0);
            const double burst = beat < 0.1 ? (0.1 - beat) * 3.0 : 0.0;
            double tone = 0;
            for (int h = 1; h <= 4; ++h)
                tone += std::sin(2 * std::numbers::pi * base * h * t) / h;
            tone *= 0.08 * (1.0 + 0.3 * std::sin(2 * std::numbers::pi * 0.5 * t));
            block[2 * i] = float(tone + 0.12 * lowLeft + burst * white(random) * 0.2);
            block[2 * i + 1] = float(0.9 * tone + 0.12 * lowRight + burst * white(random) * 0.2);
        }
        encoder.write(block.data(), n);
    }
    return encoder.finish();
}

} // namespace

QString stemPath(const QString &cacheDir, int track)
{
    return QDir(cacheDir).absoluteFilePath(QString("stem-v%1-%2.ogg").arg(STEM_VERSION).arg(track));
}

std::vector<QByteArray> loadOrMakeStems(const QString &cacheDir)
{
    QDir().mkpath(cacheDir);
    std::vector<QByteArray> stems(TRACKS);
    std::vector<int> missing;
    for (int i = 0; i < TRACKS; ++i) {
        QFile file(stemPath(cacheDir, i));
        if (file.open(QIODevice::ReadOnly))
            stems[i] = file.readAll();
        if (stems[i].isEmpty())
            missing.push_back(i);
    }
    if (!missing.empty()) {
        std::printf("Encoding %zu stems of 3 minutes into %s (once) ...\n", missing.size(),
                    qPrintable(cacheDir));
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        // Two at a time: the machine this runs on has two cores.
        for (size_t i = 0; i < missing.size(); i += 2) {
            std::vector<std::thread> workers;
            // Each thread writes only its own element of stems, whose size is fixed beforehand, so
            // no lock is needed. j is captured by value because the loop changes it while threads
            // run.
            for (size_t j = i; j < std::min(missing.size(), i + 2); ++j)
                workers.emplace_back([&, j] { stems[missing[j]] = synthesiseStem(missing[j]); });
            for (std::thread &w : workers)
                w.join();
        }
        for (int i : missing) {
            QFile file(stemPath(cacheDir, i));
            if (!file.open(QIODevice::WriteOnly) || file.write(stems[i]) != stems[i].size())
                std::fprintf(stderr, "warning: could not cache %s\n", qPrintable(file.fileName()));
        }
        std::printf("  encoded in %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return stems;
}

bool writeSongFile(const QString &songFile, const std::vector<QByteArray> &stems)
{
    QFile file(songFile);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(songFile));
        return false;
    }
    // makeSong starts its offsets at 64, so this length and that number change together.
    file.write(QByteArray(64, '\0'));
    for (const QByteArray &s : stems)
        file.write(s);
    return true;
}

Song *makeSong(const QString &songFile, const std::vector<QByteArray> &stems)
{
    auto *song = new Song("bench", "", "bench-uuid", "", "", 0.2f);
    const int tracks = int(stems.size());
    // Running start of each stem in songFile: sizes of 1000 and 2000 bytes put the first three
    // tracks at 64, 1064 and 3064.
    U32 offset = 64;
    for (int i = 0; i < tracks; ++i) {
        auto *track = new Track(QString("track%1").arg(i), songFile, "vorbis", offset, U32(i));
        track->options()->set("file_length", QString::number(stems[i].size()));
        song->tracks()->add(track);
        offset += U32(stems[i].size());
    }
    auto *mix = new Mix("bench mix", "bench", true, nullptr);
    for (int k = 0; k < SECTIONS; ++k) {
        const QString name = QString("section%1").arg(k, 2, 10, QChar('0'));
        // The last section starts at frame 7,258,000 and ends at 7,916,000, which leaves 22,000
        // frames of the stem for parts that ring on.
        auto *section = new Section(name, name, FIRST_POSITION + U32(k) * SECTION_LENGTH, SECTION_LENGTH);
        for (int i = 0; i < tracks; ++i) {
            auto *parts = new ZelkMap<Part>(QString("track%1").arg(i));
            const std::int32_t L = std::int32_t(SECTION_LENGTH);
            // Part bounds count from the section's start, so a negative start is a pick-up and an
            // end beyond L overlaps the next section. The earliest start, -1500, must stay within
            // FIRST_POSITION and the latest end, L + 10000, within those 22,000 frames.
            switch (i % 4) {
            case 0:
                parts->add(new Part("whole", 0, L, QString()));
                break;
            case 1: // rings into the next section's pick-up
                parts->add(new Part("ring", -1500, L + 3000, QString()));
                break;
            case 2:
                parts->add(new Part("first", 0, L / 2 - 2000, QString()));
                parts->add(new Part("second", L / 2, L + 800, QString()));
                break;
            default:
                parts->add(new Part("long", -300, L + 10000, QString()));
                break;
            }
            section->parts()->add(parts);
        }
        song->sections()->add(section);
        mix->mixSections()->append(new MixSection(name));
    }
    song->mixes()->add(mix);
    song->complete();
    song->setActiveMix("bench mix");
    // Nothing in this function fills the mix's part states or its tracks itself; both are looked
    // up only after complete() and setActiveMix().
    for (MixSection *entry : mix->mixSections()->items())
        for (ZelkMap<MixPart> *states : entry->parts()->items())
            for (MixPart *state : states->items())
                state->setOn(true);
    // Even tracks only. The name looked up must match the one given to the Track above.
    for (int i = 0; i < tracks; i += 2) {
        auto *levels = new Levels;
        levels->add(100000, 0.3f);
        levels->add(3000000, 1.0f);
        levels->add(6000000, 0.6f);
        mix->mixTracks()->find(QString("track%1").arg(i))->automations()->find("Volume")->setLevels(levels);
    }
    return song;
}

} // namespace benchstems
