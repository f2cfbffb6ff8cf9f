#pragma once

#include "audio/player.h"
#include "audio/stretcher.h"
#include "base/loadercallback.h"
#include "base/types.h"
#include "model/partswitch.h"
#include "output/audiooutput.h"
#include "output/audiowriter.h"

#include <QEvent>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Levels;
class ListeningState;
class LoaderQuestions;
class Logger;
class Mix;
class Song;

// The loading window: a LoaderCallback with a label, a maximum and a step count that the
// document resets for each phase of a load. GUI thread.
class LoaderProgress : public LoaderCallback
{
public:
    virtual void setText(const QString &text) = 0;
    virtual void setTotal(U32 total) = 0;
    virtual void resetCount() = 0;
    // The load ended before the count reached the total (it failed): close the window.
    virtual void finish() = 0;
};

// The windows through which the document reaches the user, made by the GUI. A document
// without them (tests, a batch run without a display) shows nothing and asks nobody.
class DocDialogs
{
public:
    virtual ~DocDialogs() = default;

    // The window shown while a song loads, labelled "Loading Song" at first. Borrowed;
    // lives as long as this object.
    virtual LoaderProgress *loaderProgress() = 0;
    // A new progress window for a job that the user may abort; owned by the caller.
    virtual ProgressCallback *createProgress(const QString &label) = 0;
    // The audio side reported that playback cannot keep up; a warning the user may have
    // switched off.
    virtual void showSlowWarning() = 0;
    // Answers the song loader's questions; borrowed, or null when nobody can answer.
    virtual LoaderQuestions *loaderQuestions() = 0;
};

// Hands a song to the document, which installs it as if it had been loaded.
class NewSongEvent : public QEvent
{
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(1001);

    // Takes ownership of song.
    explicit NewSongEvent(Song *song);
    ~NewSongEvent() override;

    // Hands the song over to the caller.
    Song *takeSong();

private:
    Song *_song;
};

// The document: owns the current song, the Player that renders it, the output stream, a copy
// of the active mix to revert to and the section clipboard. Every change that the user
// interface makes to the song or the playback goes through it. Audio is rendered on the
// output's render thread, a buffer ahead of the stream, while the GUI thread edits the same
// song; what happens there comes back through the AudioOutput, emitted as signals on the GUI
// thread. Positions are frames of the active mix's timeline.
//
// Loading, saving, exporting and installing a song let the GUI process events while they run
// (their progress windows do). Meanwhile the document is busy: another of them throws, and
// an edit of the mix is ignored with a warning, so nothing changes the song under them.
//
// Threads: everything is GUI thread only except audioCallback (and what it calls), which
// never waits for the GUI thread: it only tries the render lock (and, through
// Player::tryRender, the Player's and the song's), and when the GUI thread holds one of them
// for an edit it renders nothing and keeps the position: the render thread tries again a
// millisecond later, so that playback goes on with exactly the mix, without a gap unless the
// edit outlasts the buffer rendered ahead. Driven by hand, such a buffer is silence, counted
// (skippedBuffers()) and logged on the GUI thread. The other choice, an immutable render plan
// swapped in after each edit, would copy the arrangement, part states and lines on every edit
// and change what the Player renders from; the locks are held for short edits only, so a
// skipped render is rare. A loader's failure comes back as a status; the message is made on
// the GUI thread.
class ZelkDoc : public QObject, public CancelCallback, public AudioSource
{
    Q_OBJECT
public:
    static constexpr U32 BUFFER_SIZE = AudioOutput::BUFFER_SIZE;
    static constexpr int SAMPLE_RATE = AudioOutput::SAMPLE_RATE;
    static constexpr int GLITCH_HISTORY = AudioOutput::GLITCH_HISTORY;
    static constexpr int GLITCH_SKIP = AudioOutput::GLITCH_SKIP;
    static constexpr int GLITCH_LIMIT_MS = AudioOutput::GLITCH_LIMIT_MS;

    // Takes ownership of dialogs, which may be null.
    explicit ZelkDoc(DocDialogs *dialogs = nullptr, QObject *parent = nullptr);
    // Stops and closes the stream before anything it renders goes.
    ~ZelkDoc() override;

    // Playback.
    // Opens the default output device; throws a message on failure.
    void initAudio();
    // Starts or stops the stream; throws a message on failure and then keeps the state.
    void togglePlayback();
    bool isPlaying() const { return _playing; }
    // A seek outside the loop ends it.
    void setPosition(U32 frame);
    // The song frame being heard: while the stream plays, the frame at the speaker (the
    // stream's latency and the buffer rendered ahead taken off); otherwise where playback
    // goes on from (after a pause, the frame after the last one heard). 0 without a song.
    U32 position() const;
    // Tempo and pitch of playback, moved into their ranges: listening state, never a mix
    // edit. A tempo change within a stretch takes effect with the next buffer; a pitch change,
    // and leaving or entering 100 % and 0 semitones (where the stretcher is left out and the
    // output is the Player's, sample for sample), start again from the frame rendered last.
    void setTempoPitch(const TempoPitch &tempoPitch);
    TempoPitch tempoPitch() const { return _tempoPitch; }
    // Clamped to [0, 1]; the next buffer uses it.
    void setVolume(float volume);
    float volume() const { return _volume.load(std::memory_order_relaxed); }
    void resetGlitchHistory();

    // Songs and files.
    Song *song() const { return _song; }
    QString songFileName() const { return _songFileName; }
    // Throws a message on failure, leaving the current song and playback as they were.
    void loadSong(const QString &file, bool quiet);
    // With saveFlags (SaveFlag bits), the whole song; otherwise the active mix as a mix file,
    // which is then loaded again. Throws a message on failure.
    //
    // Saves and exports never replace a file the song was read from with something else: an
    // export refuses every one of them, a mix save the song file and the files holding the
    // tracks' audio, a whole-song save the mix files (onto its own song file it is allowed: it
    // is written beside and renamed, and read again).
    void saveSong(const QString &file, int saveFlags);
    // Renders the whole active mix into a 16-bit stereo WAV file. Returns when the file is
    // complete or the user cancelled (the file then holds what was rendered so far); throws a
    // message on a file or render error, and then leaves an existing file as it was. Leaves
    // the Player's position as it was.
    void exportWav(const QString &file);
    // What an export renders: the active mix as it is, or as the listener hears it (the
    // tracks muted and soloed left out). A loop and the other mix of an A/B comparison are
    // never exported.
    enum class Rendering { PlainMix, AsHeard };
    // As exportWav, in format, at tempoPitch (valid; the playback's setting plays no part);
    // tagged with the song's name (title), the mix's name (album) and its creator (artist)
    // where the format carries tags. The encoding runs on a thread of its own beside the
    // render.
    //
    // With targetLufs (STREAMING_LUFS for "Normalise loudness to -14 LUFS") the mix is
    // rendered once into a temporary file while its integrated loudness (EBU R128) is
    // measured, then written from there with the gain that brings it to targetLufs, through a
    // limiter that holds the true peaks at or below PEAK_CEILING_DBTP; the gain is raised by
    // what the limiter takes (a few quick passes over the stored mix), so the file measures
    // targetLufs. Silence is exported as it is. Where the format carries tags, the file says
    // its gain: REPLAYGAIN_TRACK_GAIN and _PEAK in FLAC, Ogg Vorbis and MP3, R128_TRACK_GAIN in
    // Opus; none in WAV or on standard output. Cancelled, it leaves the target as it was.
    // Throws a message when the temporary folder cannot hold the mix (8 bytes a frame).
    void exportAudio(const QString &file, const ExportFormat &format,
                     Rendering rendering = Rendering::PlainMix, const TempoPitch &tempoPitch = {},
                     std::optional<double> targetLufs = std::nullopt);
    // The loudness that streaming services play music at, and the true-peak ceiling of a
    // normalised export.
    static constexpr double STREAMING_LUFS = -14.0;
    static constexpr double PEAK_CEILING_DBTP = -1.0;
    // One file per track of the active mix in folder, in format, rendered in one pass: each
    // track with its parts and volume line applied, before the mix's limiter. The files are
    // named after the tracks, mapped by SafeFileNames' rules (a refused name becomes
    // "track N"); returns their paths in track order. Cancelling and failures as exportWav.
    QStringList exportTracks(const QString &folder, const ExportFormat &format);
    // Takes ownership of song in every case: installs it, or destroys it and throws the
    // message when its audio cannot be loaded (the current song then stays).
    void setSong(Song *song);
    // True while a load, save, export or song installation runs (see above).
    bool isBusy() const { return _busy; }

    // Mix editing, on the active mix; ignored while busy.
    // builtIn chooses between a built-in and a saved mix of the same name.
    void selectMix(const QString &name, bool builtIn = true);
    void revertMix();
    void togglePart(const QString &track, U32 section, const QString &part);
    // Takes ownership of levels; marks the mix modified and reports the track as changed.
    void setLevels(Levels *levels, const QString &track);
    void selectSection(U32 section);
    void deselectSection(U32 section);
    void clearSelection();
    // Inserts song section number songSection (of the song's sections) at arrangement index at.
    void insertSection(U32 songSection, U32 at);
    // Never removes the last remaining entry.
    void deleteSelectedSections();
    void copySelectedSections();
    void cutSelectedSections();
    void pasteSections(U32 at);
    void moveSelectedSections(U32 to);
    // Undo and redo: the active mix takes a copy of state's arrangement, part states, lines
    // and options; its name, creator, built-in and modified flags stay. Ignored while busy.
    void restoreMix(const Mix &state);
    // Undo back to the state last saved clears the flag, redo away from it sets it again.
    void setMixModified(bool modified);
    // The section clipboard: a copy of the song whose active mix holds the copied entries;
    // null until the first copy. Borrowed.
    Song *copySong() const { return _copySong; }

    // Listening state (see ListeningState, which listening() gives): mute and solo, the loop and
    // the A/B comparison; each change emits listeningChanged, a change of the mix heard also
    // heardMixChanged.
    ListeningState *listening() const { return _listening.get(); }
    void setTrackMuted(const QString &track, bool muted);
    void setTrackSoloed(const QString &track, bool soloed);
    bool isTrackMuted(const QString &track) const;
    bool isTrackSoloed(const QString &track) const;
    const QSet<QString> &mutedTracks() const;
    const QSet<QString> &soloedTracks() const;
    bool isTrackAudible(const QString &track) const;
    // A seek (setPosition) outside the loop's sections ends the loop.
    bool setLoop(U32 first, U32 last);
    void clearLoop();
    bool hasLoop() const;
    U32 loopFirst() const;
    U32 loopLast() const;
    bool setCompareMix(const QString &name, bool builtIn);
    void clearCompareMix();
    const Mix *compareMix() const;
    void setPlayingCompareMix(bool b);
    void flipMix();
    bool isPlayingCompareMix() const;
    // The mix heard: the compare mix on side B, else the active mix; null without a song.
    const Mix *heardMix() const;

    // Sets the cancelled flag that the export polls.
    void cancel() override;

    // Called on the output's render thread for each buffer of the stream (tests call it
    // directly): the slow-system check, then the render into output (frames × 2 samples).
    // Returns true to go on, false when the stream is to end after this buffer. Allocates,
    // frees, logs and waits on nothing; its reports post nothing while a stream plays (driven
    // by hand, one wake-up event).
    bool audioCallback(std::int16_t *output, unsigned long frames) override;
    // The slow-system check for one callback interval in milliseconds; true when the last
    // GLITCH_HISTORY intervals sum to more than GLITCH_LIMIT_MS. Rendering thread.
    bool recordCallbackInterval(int milliseconds);
    // The output stream; tests drive its render-ahead without a device.
    AudioOutput &output() { return *_output; }
    // Buffers played as silence because the GUI thread held a lock the render needs (driven
    // by hand; the output's render thread tries again instead).
    unsigned long skippedBuffers() const { return _skippedBuffers.load(std::memory_order_relaxed); }

signals:
    // In frames.
    void positionChanged(U32 samples);
    void tempoPitchChanged(int tempo, int pitch);
    void playbackError(QString);
    void reachedEnd();
    void songChanged();
    // A song handed over in a NewSongEvent could not be installed; the previous one stays.
    void songRejected(QString message);
    void trackChanged(QString track);
    // After togglePart switched a part (and reported its tracks changed): what the switch
    // and the part's group rule did.
    void partSwitched(QString track, U32 section, QString part, PartSwitch what);
    void levelsChanged(float left, float right);
    void selectionChanged();
    // A load, save, export or song installation started or ended.
    void busyChanged(bool busy);
    // Mute, solo, the loop or the A/B side changed.
    void listeningChanged();
    // The mix heard is another one (heardMix): a flip, or side B's mix chosen or dropped.
    void heardMixChanged();

protected:
    bool event(QEvent *e) override;

private:
    class Busy;
    class RenderExclusion;

    void handleAudioEvent(const AudioEvent *e);
    // The callback's render through the stretcher, under the render lock.
    Player::Status renderStretched(std::int16_t *output, float *left, float *right);
    // The stream ended itself: playback is over.
    void streamEnded();
    // False, with a warning, while busy.
    bool editable(const char *edit) const;
    // loadSong and setSong without the busy check, for the operations that use them.
    void load(const QString &file, bool quiet);
    void install(Song *song);
    void setSectionSelected(U32 section, bool selected);
    // Takes ownership of replacement, which takes the active mix's place; the old one is
    // destroyed. Under RenderExclusion.
    void replaceActiveMix(Mix *replacement);
    // The tags of the export of the mix, or of one of its tracks.
    AudioTags tags(const QString &track) const;
    // Renders the active mix from its start into out: the mix (every track, or as heard) into
    // out[0], or (tracks) each track into its own writer; samples of bits (16 or 24) bits.
    // Finishes every writer.
    void writeAudio(const std::vector<std::unique_ptr<AudioWriter>> &out, bool tracks, int bits,
                    const QString &title, Rendering rendering, const TempoPitch &tempoPitch);
    // What renderExport hands on: frames of each output (one pointer per output), in 16 bits
    // or, for bits 24, in 24; the receiver may change the samples.
    struct ExportSink
    {
        std::function<void(std::int16_t *const *outputs, U32 frames)> write16;
        std::function<void(std::int32_t *const *outputs, U32 frames)> write24;
    };
    // writeAudio's render: exactly the frames of the export, into sink. false when cancelled.
    bool renderExport(bool tracks, int bits, const QString &title, Rendering rendering,
                      const TempoPitch &tempoPitch, const ExportSink &sink);
    // exportAudio with a loudness target.
    void exportNormalised(const QString &file, const ExportFormat &format, U32 length, Rendering rendering,
                          const TempoPitch &tempoPitch, double targetLufs);
    // Tells the Player which tracks are heard.
    void updateAudibleTracks();
    // Moves the Player to frame and starts the stretch (when there is one) from there.
    void placePlayer(U32 frame);
    // The song frame the render has reached (the Player's position, or the stretch's).
    U32 renderedPosition() const;
    enum class Output { Audio, Mix, WholeSong };
    // Throws, naming both, when target is a file the song was read from that output of this
    // kind must not replace.
    void refuseReplacingInputs(const QString &target, Output output) const;

    std::unique_ptr<DocDialogs> _dialogs;
    Logger &_log;
    // The destructor stops it first, before what it renders goes.
    std::unique_ptr<AudioOutput> _output;
    Song *_song = nullptr;
    Player *_player = nullptr;
    bool _playing = false;
    bool _busy = false;
    std::atomic<bool> _cancelled{false};
    bool _exporting = false;
    std::atomic<float> _volume{1.0f};
    Mix *_savedMix = nullptr;
    Song *_copySong = nullptr;
    QString _songFileName;
    // Every file the last load read; the first is the one that was opened.
    QStringList _readFiles;
    std::unique_ptr<ListeningState> _listening;

    // Held by the callback around each render and by the GUI thread around every edit that
    // removes or replaces model objects (or the Player) that a render may be holding.
    std::recursive_mutex _renderLock;
    std::atomic<unsigned long> _skippedBuffers{0};

    // Playback's tempo and pitch (GUI thread), and the tempo for the callback, which hands it
    // to the stretcher between buffers. A pitch change restarts the stretch from the GUI
    // thread instead: the library rebuilds its resampler's filter for a new pitch, which
    // allocates and frees (measured), and a restart does that on the GUI thread.
    TempoPitch _tempoPitch;
    std::atomic<int> _callbackTempo{100};
    // Under the render lock: whether the callback renders through the stretcher (written on
    // the GUI thread only, so read there without the lock).
    bool _stretching = false;
    std::unique_ptr<Stretcher> _stretcher;
    // While stretching: the song frame the stretched output has reached.
    std::atomic<U32> _stretchedPosition{0};
};
