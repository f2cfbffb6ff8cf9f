#pragma once

#include "audio/player.h"
#include "base/loadercallback.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "model/mix.h"
#include "model/song.h"
#include "support/audiofixtures.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Songs with real audio for the document and export tests, and scripted dialogs.
namespace docfixture {

// Events posted by the audio callback need an application object to be delivered.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_core";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Keeps the song registry that loads and saves write away from the developer's own store. Each
// call starts an empty store, so that what one test's window remembered (its open volume rows,
// recent files) does not reach the next test run in the same process. Earlier stores stay until
// the process ends: something may still hold their path.
inline QString isolatedStore()
{
    static QTemporaryDir base;
    static int stores = 0;
    const QString path = base.path() + "/store-" + QString::number(++stores);
    QDir().mkpath(path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path + "/system");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    return path;
}

using songfixtures::writeFile;

// Spoils 64 bytes in the middle of a file: in a track's stream, the decoder meets a hole there.
inline void damageMiddle(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw ZelkError("Cannot open " + path);
    QByteArray bytes = file.readAll();
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64 && i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    file.seek(0);
    file.write(bytes);
}

const char *const TRACKS[] = {"drums", "bass"};

struct SongShape
{
    // The sections' lengths in frames; sections "s0", "s1", ... follow each other in the
    // recordings and are arranged in that order in the one mix, "Default".
    std::vector<U32> lengths;
    // How far the drums' part of s0 starts before the section (the mix's lead-in).
    U32 pickup = 0;
    // How far the bass's part of the last section rings on after it (the mix's tail).
    U32 tail = 0;
    // Puts both tracks' parts of every section into a group of at most one part on.
    bool radioGroup = false;
    // Frames of audio in each track's recording; 0: as long as the sections need. Frames
    // beyond the recording play as silence.
    U32 audioFrames = 0;
};

// A completed song with every part on; its audio files go to dir. The caller owns it.
inline Song *makeSong(const QString &dir, const SongShape &shape)
{
    U32 total = shape.pickup + shape.tail;
    for (U32 length : shape.lengths)
        total += length;
    if (shape.audioFrames != 0)
        total = shape.audioFrames;
    auto *song = new Song("Test song", "", "song-doc", "", "", 0.0f);
    for (int t = 0; t < 2; ++t) {
        const QString file = dir + "/" + TRACKS[t] + ".ogg";
        const std::vector<float> audio =
            t == 0 ? audiofixtures::noise(total, 2, 7, 0.4f) : audiofixtures::stereoSine(total, 220.0, 0.5f);
        const QByteArray ogg = audiofixtures::encode(audio);
        writeFile(file, ogg);
        auto *track = new Track(TRACKS[t], file, "vorbis", 0, U32(t));
        track->options()->set("file_length", QString::number(ogg.size()));
        song->tracks()->add(track);
    }
    U32 position = shape.pickup;
    auto *mix = new Mix("Default", "tester", true, nullptr);
    for (size_t i = 0; i < shape.lengths.size(); ++i) {
        const QString name = QString("s%1").arg(i);
        auto *section = new Section(name, "Section " + QString::number(i), position, shape.lengths[i]);
        const bool last = i + 1 == shape.lengths.size();
        for (int t = 0; t < 2; ++t) {
            auto *parts = new ZelkMap<Part>(TRACKS[t]);
            const std::int32_t start = (i == 0 && t == 0) ? -std::int32_t(shape.pickup) : 0;
            const std::int32_t end =
                std::int32_t(shape.lengths[i]) + ((last && t == 1) ? std::int32_t(shape.tail) : 0);
            parts->add(new Part("main", start, end, shape.radioGroup ? "g" : ""));
            section->parts()->add(parts);
        }
        if (shape.radioGroup)
            section->groups()->add(new Group("g", 0, 1));
        song->sections()->add(section);
        mix->mixSections()->append(new MixSection(name));
        position += shape.lengths[i];
    }
    song->mixes()->add(mix);
    song->setActiveMix("Default");
    song->complete();
    for (const MixSection *entry : mix->mixSections()->items()) {
        for (const ZelkMap<MixPart> *parts : entry->parts()->items()) {
            for (MixPart *part : parts->items())
                part->setOn(true);
        }
    }
    return song;
}

// What a fresh Player renders of the song's active mix from frame 0: the first `frames`
// frames, at full volume.
inline std::vector<std::int16_t> renderMix(Song *song, U32 frames)
{
    Player player(song, ZelkDoc::BUFFER_SIZE);
    player.init(nullptr);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    while (out.size() < size_t(frames) * 2) {
        player.render(block.data(), 1.0f, nullptr, nullptr);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(size_t(frames) * 2);
    return out;
}

// A progress window that records what it was told and can run a step at a given value.
class ScriptedProgress : public ProgressCallback
{
public:
    void setCancelCallback(CancelCallback *callback) override { cancel = callback; }
    void setTotal(int t) override { total = t; }
    void setProgress(int p) override
    {
        values.push_back(p);
        if (onProgress)
            onProgress(p);
    }

    CancelCallback *cancel = nullptr;
    int total = -1;
    std::vector<int> values;
    std::function<void(int)> onProgress;
};

class ScriptedLoaderProgress : public LoaderProgress
{
public:
    void step() override { log.push_back("step"); }
    void setText(const QString &text) override { log.push_back("text " + text.toStdString()); }
    void setTotal(U32 total) override { log.push_back("total " + std::to_string(total)); }
    void resetCount() override { log.push_back("reset"); }
    void finish() override { log.push_back("finish"); }

    std::vector<std::string> log;
};

// Dialogs that tests look into. The progress windows made for exports stay owned by the
// export; lastProgress lends the latest one while it lives.
class ScriptedDialogs : public DocDialogs
{
public:
    LoaderProgress *loaderProgress() override { return &loader; }
    ProgressCallback *createProgress(const QString &label) override
    {
        progressLabel = label;
        auto *progress = new ScriptedProgress;
        if (onProgress)
            progress->onProgress = onProgress;
        lastProgress = progress;
        return progress;
    }
    void showSlowWarning() override { ++slowWarnings; }
    LoaderQuestions *loaderQuestions() override { return nullptr; }

    ScriptedLoaderProgress loader;
    QString progressLabel;
    ScriptedProgress *lastProgress = nullptr;
    std::function<void(int)> onProgress;
    int slowWarnings = 0;
};

// A document over a test song in a temporary folder; the dialogs stay inspectable.
class DocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
    }

    void install(const SongShape &shape)
    {
        dialogs = new ScriptedDialogs;
        doc = std::make_unique<ZelkDoc>(dialogs);
        doc->setSong(makeSong(dir.path(), shape));
    }

    QTemporaryDir dir;
    ScriptedDialogs *dialogs = nullptr;
    std::unique_ptr<ZelkDoc> doc;
};

} // namespace docfixture
