// Helpers of the application tests.
//   zelk_testtool song DIR            writes DIR/song.zlk, a song file with its audio inside,
//                                     and DIR/expected.raw, its active mix as the Player
//                                     renders it (16-bit stereo, exactly the mix's length);
//                                     DIR/expected-bass.raw is its second built-in mix, "Bass
//                                     only" (the drums off)
//   zelk_testtool play DIR [unpaced]  writes DIR/export.wav of a short song, then plays the
//                                     same mix through the document on the default output
//                                     device and checks what the GUI thread hears back; with
//                                     "unpaced" (a device that takes buffers as fast as they
//                                     come) the pace is not checked
//   zelk_testtool windowsong DIR      writes DIR/song.zlk for the window's end-to-end test: a
//                                     few seconds long, a save button, a web page that is a URL
//                                     and a banner page that leaves the song's folder
//   zelk_testtool hostilesong DIR     writes DIR/hostile.zlk, "Hostile song": the window
//                                     song with a third track named by 300 characters and a
//                                     band picture of 4000 x 3000 pixels
//   zelk_testtool practicesong DIR    writes DIR/song.zlk for the practice end-to-end test: a
//                                     few seconds long, sections s0, s1, s2, the second built-in
//                                     mix "Bass only", and s1's drums coming in before it and its
//                                     bass ringing on after it; and DIR/loop.wav, the arrangement
//                                     s0, s1 repeated, s2 rendered from s1's start, which is what
//                                     a loop of s1 plays from there, and DIR/loop-bass.wav, the
//                                     same in "Bass only"
//   zelk_testtool quietsong DIR       writes DIR/song.zlk, 6 seconds at about -40 LUFS with a
//                                     loud burst every second (far above the rest once the
//                                     whole is brought up to a normal loudness)
//   zelk_testtool compare REC WAV [FRAMES|all]
//                                     REC: raw 16-bit stereo recorded from the sink's monitor;
//                                     checks that it holds the export's samples from its start,
//                                     at least FRAMES of them (default: all but the last three
//                                     buffers; "all": every one, to the last frame)
//   zelk_testtool compareflip REC A.wav B.wav FRAMES
//                                     checks that REC holds A's samples from its start, then a
//                                     crossfade of a few milliseconds from A's into B's (every
//                                     sample between the two), then B's from that song frame
//                                     on (the crossfade ending at most a buffer later); at least
//                                     FRAMES of A and of B
// Exit code 0 when every check passed.
#include "base/logger.h"
#include "base/zelkerror.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "support/audiofixtures.h"
#include "support/docfixture.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double BUFFER_MS = 4096 * 1000.0 / 44100.0;

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++failures;
}

struct Tick
{
    U32 position;
    qint64 ms;
};

// Adds the built-in mix "Bass only": every section in order, the bass on, the drums off.
void addBassOnly(Song *song)
{
    auto *bassOnly = new Mix("Bass only", "tester", true, nullptr);
    for (Section *section : song->sections()->items())
        bassOnly->mixSections()->append(new MixSection(section->name()));
    song->mixes()->add(bassOnly);
    song->complete();
    for (const MixSection *entry : bassOnly->mixSections()->items()) {
        for (MixPart *part : entry->parts()->find("bass")->items())
            part->setOn(true);
    }
}

void writeWav(const QString &path, const std::int16_t *samples, size_t count)
{
    const auto bytes = U32(count * 2);
    QByteArray wav(44 + qsizetype(bytes), Qt::Uninitialized);
    char *h = wav.data();
    auto put32 = [](char *at, U32 v) { qToLittleEndian(v, at); };
    auto put16 = [](char *at, std::uint16_t v) { qToLittleEndian(v, at); };
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, 44100);
    put32(h + 28, 44100 * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, bytes);
    for (size_t i = 0; i < count; ++i)
        qToLittleEndian(samples[i], h + 44 + 2 * i);
    docfixture::writeFile(path, wav);
}

// Replaces track's one part of section by one from start to end (frames from the section's
// start), keeping its name.
void reshapePart(Section *section, const QString &track, std::int32_t start, std::int32_t end)
{
    ZelkMap<Part> *parts = section->parts()->find(track);
    const QString name = parts->first()->name();
    parts->removeAt(0);
    parts->add(new Part(name, start, end, ""));
}

int practiceSong(const QString &dir)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::WARN);
    // s1 is the one looped: short, so that a few seconds hold several wraps. s2 is long enough
    // for a comparison of the two mixes played from the start.
    const docfixture::SongShape shape{{44100, 33075, 132300}, 2205, 4410};
    constexpr std::int32_t overlap = 3000;
    std::unique_ptr<Song> song(docfixture::makeSong(dir, shape));
    // Quieter recordings than the fixture's, which the limiter catches at times: its state,
    // carried from buffer to buffer, would make playback from the middle differ from a render
    // from the start.
    const U32 frames = shape.pickup + shape.lengths[0] + shape.lengths[1] + shape.lengths[2] + shape.tail;
    for (Track *track : song->tracks()->items()) {
        const QByteArray ogg =
            audiofixtures::encode(track->name() == "drums" ? audiofixtures::noise(frames, 2, 7, 0.2f)
                                                           : audiofixtures::stereoSine(frames, 220.0, 0.3f));
        docfixture::writeFile(track->audioFile(), ogg);
        track->options()->set("file_length", QString::number(ogg.size()));
    }
    // In s1 the drums stop early and come in again before the section starts; the bass starts
    // late and rings on after it ends. So every wrap plays the next pass's drum pick-up and
    // this pass's bass ring-out whole, where nothing of the same track overlaps them.
    Section *looped = song->sections()->find("s1");
    const auto length = std::int32_t(looped->length());
    reshapePart(looped, "drums", -overlap, length - 4000);
    reshapePart(looped, "bass", 4000, length + overlap);
    // The volume lines step inside s1 (the drums) and after it, in s2 (both tracks), so that a
    // pass reading them anywhere but at s1's own frames sounds different. Steps keep every
    // stretch of a line level, so a copy of one gives the same gains to the bit.
    const U32 runStart = shape.pickup + shape.lengths[0];
    const U32 runEnd = runStart + shape.lengths[1];
    const auto setLine = [&](const QString &track, const std::vector<std::pair<U32, float>> &points) {
        auto *levels = new Levels;
        for (const auto &[position, value] : points)
            levels->add(position, value);
        modelfixture::volumeOf(song->activeMix(), track)->setLevels(levels);
    };
    setLine("drums", {{0, 0.6f},
                      {runStart + 15000, 0.6f},
                      {runStart + 15000, 0.9f},
                      {runEnd + 5000, 0.9f},
                      {runEnd + 5000, 0.3f}});
    setLine("bass", {{0, 0.8f}, {runEnd + 1000, 0.8f}, {runEnd + 1000, 0.5f}});
    addBassOnly(song.get());
    writeSong(dir + "/song.zlk", song.get(), SAVE_CHAINED);

    // The loop's reference: an arrangement that repeats s1 for longer than the test plays.
    auto *repeated = new Mix("Repeated", "tester", true, nullptr);
    repeated->mixSections()->append(new MixSection("s0"));
    for (int copy = 0; copy < 12; ++copy)
        repeated->mixSections()->append(new MixSection("s1"));
    repeated->mixSections()->append(new MixSection("s2"));
    song->mixes()->add(repeated);
    song->complete();
    for (const MixSection *entry : repeated->mixSections()->items()) {
        for (const ZelkMap<MixPart> *parts : entry->parts()->items()) {
            for (MixPart *part : parts->items())
                part->setOn(true);
        }
    }
    song->setActiveMix("Repeated");
    // Each copy of s1 with s1's stretch of the lines, and s2 with its own.
    const U32 afterCopies = runEnd + 11 * shape.lengths[1];
    std::vector<std::pair<U32, float>> drums{{0, 0.6f}};
    for (U32 copy = 0; copy < 12; ++copy) {
        const U32 start = runStart + copy * shape.lengths[1];
        if (copy > 0)
            drums.emplace_back(start, 0.9f);
        drums.insert(drums.end(), {{start, 0.6f}, {start + 15000, 0.6f}, {start + 15000, 0.9f}});
    }
    drums.insert(drums.end(), {{afterCopies + 5000, 0.9f}, {afterCopies + 5000, 0.3f}});
    setLine("drums", drums);
    setLine("bass", {{0, 0.8f}, {afterCopies + 1000, 0.8f}, {afterCopies + 1000, 0.5f}});
    const std::vector<std::int16_t> samples = docfixture::renderMix(song.get(), song->length());
    // s1 starts after the lead-in and s0.
    const size_t from = size_t(shape.pickup + shape.lengths[0]) * 2;
    writeWav(dir + "/loop.wav", samples.data() + from, samples.size() - from);

    // The same loop in "Bass only" (the mix flipped to inside it): the bass alone, at its
    // level without a line.
    auto *bassOnly = new Mix("Repeated bass", "tester", true, nullptr);
    for (const MixSection *entry : repeated->mixSections()->items())
        bassOnly->mixSections()->append(new MixSection(entry->name()));
    song->mixes()->add(bassOnly);
    song->complete();
    for (const MixSection *entry : bassOnly->mixSections()->items()) {
        for (MixPart *part : entry->parts()->find("bass")->items())
            part->setOn(true);
    }
    song->setActiveMix("Repeated bass");
    const std::vector<std::int16_t> bass = docfixture::renderMix(song.get(), song->length());
    writeWav(dir + "/loop-bass.wav", bass.data() + from, bass.size() - from);
    return 0;
}

int quietSong(const QString &dir)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::WARN);
    const docfixture::SongShape shape{{132300, 132300}, 0, 0};
    std::unique_ptr<Song> song(docfixture::makeSong(dir, shape));
    const U32 frames = shape.lengths[0] + shape.lengths[1];
    for (Track *track : song->tracks()->items()) {
        std::vector<float> audio = track->name() == "drums" ? audiofixtures::noise(frames, 2, 7, 0.01f)
                                                            : audiofixtures::stereoSine(frames, 220.0, 0.01f);
        // 20 ms bursts: the drums' 30 times as loud as the rest.
        if (track->name() == "drums") {
            const std::vector<float> burst = audiofixtures::noise(882, 2, 11, 0.3f);
            for (U32 at = 22050; at + 882 < frames; at += 44100)
                std::copy(burst.begin(), burst.end(), audio.begin() + std::ptrdiff_t(at) * 2);
        }
        const QByteArray ogg = audiofixtures::encode(audio);
        docfixture::writeFile(track->audioFile(), ogg);
        track->options()->set("file_length", QString::number(ogg.size()));
    }
    writeSong(dir + "/song.zlk", song.get(), SAVE_CHAINED);
    return 0;
}

int song(const QString &dir)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::WARN);
    std::unique_ptr<Song> song(docfixture::makeSong(dir, docfixture::SongShape{{10000, 7000}, 300, 500}));
    addBassOnly(song.get());
    writeSong(dir + "/song.zlk", song.get(), SAVE_CHAINED);
    const U32 length = song->length();
    auto writeRender = [&](const QString &name) {
        const std::vector<std::int16_t> samples = docfixture::renderMix(song.get(), length);
        QByteArray raw(qsizetype(samples.size()) * 2, Qt::Uninitialized);
        for (size_t i = 0; i < samples.size(); ++i)
            qToLittleEndian(samples[i], raw.data() + 2 * i);
        docfixture::writeFile(dir + "/" + name, raw);
    };
    writeRender("expected.raw");
    song->setActiveMix("Bass only");
    writeRender("expected-bass.raw");
    std::printf("%u\n", length);
    return 0;
}

int windowSong(const QString &dir)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::WARN);
    std::unique_ptr<Song> song(
        docfixture::makeSong(dir, docfixture::SongShape{{66150, 66150, 66150}, 2205, 4410}));
    Options *options = song->options();
    options->set("Save", "enabled");
    options->set("Microsite", "http://example.invalid/x");
    options->set("BannerSite", "../../etc/passwd");
    writeSong(dir + "/song.zlk", song.get(), SAVE_CHAINED);
    return 0;
}

int hostileSong(const QString &dir)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::WARN);
    std::unique_ptr<Song> song(docfixture::makeSong(dir, docfixture::SongShape{{66150, 66150}, 0, 0}));
    auto *renamed = new Song("Hostile song", "", song->uuid() + "-hostile", "", "", 0.0f);
    renamed->merge(song.get());
    renamed->setActiveMix("Default");
    song.reset(renamed);
    // Plays the drums' recording; it has no parts, only its name matters here.
    const Track *drums = song->tracks()->find("drums");
    auto *track = new Track(QString("Very long track name ").repeated(15).left(300), drums->audioFile(),
                            "vorbis", 0, 2);
    track->options()->set("file_length", drums->options()->get("file_length"));
    song->tracks()->add(track);
    song->images()->add(songfixtures::makeImage("Band", songfixtures::png(4000, 3000, QColor(30, 60, 160))));
    song->options()->set("BandImage", "Band");
    song->complete();
    writeSong(dir + "/hostile.zlk", song.get(), SAVE_CHAINED);
    return 0;
}

int play(const QString &dir, bool paced)
{
    int argc = 1;
    char name[] = "zelk_testtool";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::INFO);

    ZelkDoc doc;
    // About three seconds: lead-in, three sections, a tail.
    doc.setSong(docfixture::makeSong(dir, docfixture::SongShape{{44100, 33075, 44100}, 2205, 4410}));
    const U32 length = doc.song()->length();
    doc.setVolume(1.0f);
    doc.exportWav(dir + "/export.wav");
    doc.initAudio();

    QThread *gui = QThread::currentThread();
    bool offThread = false;
    std::vector<Tick> ticks;
    std::vector<char> order; // p: position, l: levels, e: end
    QElapsedTimer clock;
    QObject::connect(&doc, &ZelkDoc::positionChanged, [&](U32 position) {
        offThread |= QThread::currentThread() != gui;
        ticks.push_back({position, clock.elapsed()});
        order.push_back('p');
    });
    QObject::connect(&doc, &ZelkDoc::levelsChanged, [&](float, float) {
        offThread |= QThread::currentThread() != gui;
        order.push_back('l');
    });
    bool ended = false;
    QObject::connect(&doc, &ZelkDoc::reachedEnd, [&] {
        offThread |= QThread::currentThread() != gui;
        order.push_back('e');
        ended = true;
        app.quit();
    });
    QString playbackError;
    QObject::connect(&doc, &ZelkDoc::playbackError, [&](const QString &e) {
        playbackError = e;
        app.quit();
    });
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);

    clock.start();
    doc.togglePlayback();
    check(doc.isPlaying(), "playing after togglePlayback");
    app.exec();

    check(ended, "reachedEnd arrived");
    check(playbackError.isEmpty(), "no playback error");
    check(!doc.isPlaying(), "not playing after the end");
    check(!offThread, "every signal on the GUI thread");

    // A tick as each buffer reaches the device (position heard, then levels), then the end:
    // the positions heard move forward through the mix, up to its end. A device that takes
    // buffers faster than they play (unpaced) gets several between two looks of the GUI.
    const size_t buffers = (length + 4095) / 4096;
    bool ordered = ticks.size() >= (paced ? buffers / 2 : 1) && order.size() == 2 * ticks.size() + 1 &&
                   order.back() == 'e';
    for (size_t i = 0; ordered && i < ticks.size(); ++i)
        ordered = (i == 0 || ticks[i].position >= ticks[i - 1].position) && ticks[i].position <= length &&
                  order[2 * i] == 'p' && order[2 * i + 1] == 'l';
    std::printf("     %zu ticks for %zu buffers of a %u-frame mix\n", ticks.size(), buffers, length);
    check(ordered, "positions heard move forward, each followed by its levels, then the end");

    // The device may take a few buffers at once to fill its queue; after that, one per 92.9 ms.
    if (!paced) {
        std::printf("     %lld ms for the whole mix\n", ticks.empty() ? 0LL : (long long)ticks.back().ms);
    } else if (ticks.size() > 12) {
        const Tick &from = ticks[5];
        const Tick &to = ticks[ticks.size() - 2];
        const double perBuffer = double(to.ms - from.ms) / double(ticks.size() - 2 - 5);
        std::printf("     %.1f ms per buffer (real time %.1f)\n", perBuffer, BUFFER_MS);
        check(perBuffer > BUFFER_MS * 0.8 && perBuffer < BUFFER_MS * 1.25, "callbacks at real-time pace");
    } else {
        check(false, "enough ticks to measure the pace");
    }

    // Starting again at the end rewinds to the start first.
    ticks.clear();
    doc.togglePlayback();
    check(!ticks.empty() && ticks[0].position == 0, "starting at the end rewinds to 0");
    doc.togglePlayback();
    check(!doc.isPlaying(), "stopped again");
    return failures == 0 ? 0 : 1;
}

std::vector<std::int16_t> readSamples(const QString &path, qint64 skip)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll().mid(skip);
    std::vector<std::int16_t> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<std::int16_t>(bytes.constData() + 2 * i);
    return samples;
}

constexpr size_t EVERY_FRAME = SIZE_MAX - 1;
constexpr size_t NOT_FOUND = SIZE_MAX;

// The server starts the stream after a delay of its own: where in rec (a sample index) the
// reference starts, found by matching its first 2000 frames; NOT_FOUND when it is not there.
size_t findStart(const std::vector<std::int16_t> &rec, const std::vector<std::int16_t> &ref)
{
    const size_t probe = 2000 * 2;
    if (ref.size() < probe)
        return NOT_FOUND;
    for (size_t at = 0; at + probe <= rec.size(); at += 2) {
        if (std::equal(ref.begin(), ref.begin() + probe, rec.begin() + at))
            return at;
    }
    return NOT_FOUND;
}

// How far rec holds ref: e and r are the sample indexes in ref and in rec where it stopped.
struct Followed
{
    size_t e;
    size_t r;
    int gaps;
};

// Follows ref from sample e in rec from sample r, in order and unchanged. A server that ran dry
// (a loaded machine) plays silence and then goes on with the stream: such gaps are counted,
// not failed. Stops at the first frame that differs (e and r at its start) or at either end.
Followed follow(const std::vector<std::int16_t> &rec, size_t r, const std::vector<std::int16_t> &ref,
                size_t e)
{
    int gaps = 0;
    while (e < ref.size() && r < rec.size()) {
        if (rec[r] == ref[e]) {
            ++e;
            ++r;
            continue;
        }
        // Resume where the next stretch of the reference starts, if only silence lies between.
        const size_t back = e % 2; // to the start of the frame
        e -= back;
        r -= back;
        const size_t stretch = std::min<size_t>(500 * 2, ref.size() - e);
        const size_t limit = std::min(rec.size(), r + 2 * 44100 * 2);
        const auto resumesAt = [&](size_t at) {
            return std::equal(ref.begin() + e, ref.begin() + e + stretch, rec.begin() + at);
        };
        size_t resume = r;
        while (resume + stretch <= limit && rec[resume] == 0 && rec[resume + 1] == 0 && !resumesAt(resume))
            resume += 2;
        if (resume + stretch > limit || resume == r || !resumesAt(resume))
            break;
        ++gaps;
        r = resume;
    }
    return {e, r, gaps};
}

// Reads REC and a WAV export; false, with the check failed, when the export is too short to
// tell anything.
bool readRecordingAndExport(const QString &recording, const QString &wav, std::vector<std::int16_t> &rec,
                            std::vector<std::int16_t> &exported)
{
    rec = readSamples(recording, 0);
    exported = readSamples(wav, 44);
    std::printf("     recorded %zu frames, exported %zu\n", rec.size() / 2, exported.size() / 2);
    const bool enough = exported.size() / 2 >= 3 * 4096;
    if (!enough)
        check(false, "the export holds a few buffers");
    return enough;
}

size_t startOfExport(const std::vector<std::int16_t> &rec, const std::vector<std::int16_t> &exported)
{
    const size_t offset = findStart(rec, exported);
    check(offset != NOT_FOUND, "the export's beginning is in the recording");
    if (offset != NOT_FOUND)
        std::printf("     playback starts %.0f ms into the recording\n",
                    double(offset / 2) * 1000.0 / 44100.0);
    return offset;
}

// minimum: exported frames that must arrive; SIZE_MAX for all but the last three buffers,
// EVERY_FRAME for all of them.
int compare(const QString &recording, const QString &wav, size_t minimum)
{
    std::vector<std::int16_t> rec;
    std::vector<std::int16_t> exported;
    if (!readRecordingAndExport(recording, wav, rec, exported))
        return 1;
    const size_t frames = exported.size() / 2;
    const size_t offset = startOfExport(rec, exported);
    if (offset == NOT_FOUND)
        return 1;

    // Every exported frame must arrive. A stream stopped by hand may stop before the server
    // has played what it still holds: up to the buffer that reached the end and the two before
    // it. A song played to its end is heard to its last frame ("all").
    const size_t required = minimum == EVERY_FRAME ? frames * 2 : std::min(frames - 3 * 4096, minimum) * 2;
    const Followed heard = follow(rec, offset, exported, 0);
    std::printf("     %zu of %zu exported frames arrived sample for sample, with %d gaps of silence\n",
                heard.e / 2, frames, heard.gaps);
    check(heard.e >= required, "the sound card received what the export wrote");
    return failures == 0 ? 0 : 1;
}

// The recording of a mix flipped to another while it played: mix a's export up to the flip,
// then b's from the same song frame, at least minimum frames of each.
int compareFlip(const QString &recording, const QString &wavA, const QString &wavB, size_t minimum)
{
    std::vector<std::int16_t> rec;
    std::vector<std::int16_t> a;
    std::vector<std::int16_t> b;
    if (!readRecordingAndExport(recording, wavA, rec, a) || !readRecordingAndExport(recording, wavB, rec, b))
        return 1;
    const size_t offset = startOfExport(rec, a);
    if (offset == NOT_FOUND)
        return 1;
    // The flip is where the recording leaves mix A; where the two mixes sound alike, B may
    // have taken over before that.
    const Followed before = follow(rec, offset, a, 0);
    std::printf("     mix A for %zu frames (%.0f ms of the song), with %d gaps of silence\n", before.e / 2,
                double(before.e / 2) * 1000.0 / 44100.0, before.gaps);
    check(before.e >= minimum * 2, "the recording holds mix A up to the flip");
    if (before.r >= rec.size() || before.e >= a.size()) {
        check(false, "the recording leaves mix A before it ends");
        return 1;
    }
    // The crossfade into B starts where the recording leaves A (or a few frames before, where
    // the mixes still round alike) and lasts a fade; from its end on the recording holds B,
    // from the same song frame, at least a fade later or up to a buffer after that.
    constexpr size_t fade = 256 * 2;
    constexpr size_t slack = 4096 * 2;
    size_t late = NOT_FOUND;
    Followed after{};
    for (size_t shift = 0; shift <= fade + slack && before.e + shift < b.size() && late == NOT_FOUND;
         shift += 2) {
        after = follow(rec, before.r + shift, b, before.e + shift);
        if (after.e - (before.e + shift) >= minimum * 2)
            late = shift;
    }
    check(late != NOT_FOUND,
          "from the crossfade's end on, the recording holds mix B from the same song frame");
    if (late == NOT_FOUND)
        return 1;
    std::printf("     mix B from %zu frames after leaving mix A: %zu frames, with %d gaps of silence\n",
                late / 2, (after.e - before.e - late) / 2, after.gaps);
    // In between, a crossfade and not a cut: long enough, every sample between the two mixes',
    // most of them strictly between where the mixes differ.
    check(late >= fade / 2 && late <= fade, "the flip crossfades over a few milliseconds");
    size_t outside = 0;
    size_t within = 0;
    size_t apart = 0;
    for (size_t k = 0; k < late && before.e + k < std::min(a.size(), b.size()); ++k) {
        const int x = a[before.e + k];
        const int y = b[before.e + k];
        const int r = rec[before.r + k];
        outside += r < std::min(x, y) - 2 || r > std::max(x, y) + 2;
        if (std::abs(x - y) > 64) {
            ++apart;
            within += r > std::min(x, y) + 2 && r < std::max(x, y) - 2;
        }
    }
    std::printf("     crossfade: %zu samples outside the two mixes', %zu of %zu strictly between\n", outside,
                within, apart);
    check(outside == 0 && within * 4 >= apart * 3, "the crossfade's samples lie between the two mixes'");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 3 && QByteArray(argv[1]) == "song")
            return song(QFile::decodeName(argv[2]));
        if (argc == 3 && QByteArray(argv[1]) == "windowsong")
            return windowSong(QFile::decodeName(argv[2]));
        if (argc == 3 && QByteArray(argv[1]) == "quietsong")
            return quietSong(argv[2]);
        if (argc == 3 && QByteArray(argv[1]) == "practicesong")
            return practiceSong(QFile::decodeName(argv[2]));
        if (argc == 3 && QByteArray(argv[1]) == "hostilesong")
            return hostileSong(QFile::decodeName(argv[2]));
        if (argc == 3 && QByteArray(argv[1]) == "play")
            return play(QFile::decodeName(argv[2]), true);
        if (argc == 4 && QByteArray(argv[1]) == "play" && QByteArray(argv[3]) == "unpaced")
            return play(QFile::decodeName(argv[2]), false);
    } catch (const ZelkError &error) {
        std::fprintf(stderr, "zelk_testtool: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    if (argc == 6 && QByteArray(argv[1]) == "compareflip") {
        bool ok = false;
        const uint minimum = QByteArray(argv[5]).toUInt(&ok);
        if (ok)
            return compareFlip(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
                               QFile::decodeName(argv[4]), minimum);
    }
    if (argc == 4 && QByteArray(argv[1]) == "compare")
        return compare(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), SIZE_MAX);
    if (argc == 5 && QByteArray(argv[1]) == "compare" && QByteArray(argv[4]) == "all")
        return compare(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), EVERY_FRAME);
    if (argc == 5 && QByteArray(argv[1]) == "compare") {
        bool ok = false;
        const uint minimum = QByteArray(argv[4]).toUInt(&ok);
        if (ok)
            return compare(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), minimum);
    }
    std::fprintf(
        stderr,
        "usage: zelk_testtool song DIR | windowsong DIR | practicesong DIR | play DIR [unpaced] | compare "
        "RECORDING WAV [FRAMES|all] | compareflip RECORDING A.wav B.wav FRAMES\n");
    return 2;
}
