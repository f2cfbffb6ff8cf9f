#include "doc/zelkdoc.h"

#include "audio/player.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/mix.h"
#include "model/song.h"
#include "songfile/songloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <portaudio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr U32 WAV_HEADER_BYTES = 44;
constexpr U32 BYTES_PER_FRAME = 4;
// The largest mix whose data size and RIFF size still fit the header's 32-bit fields.
constexpr U32 WAV_MAX_FRAMES = (0xFFFFFFFFu - (WAV_HEADER_BYTES - 8)) / BYTES_PER_FRAME;

int streamCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags, void *doc)
{
    return static_cast<ZelkDoc *>(doc)->audioCallback(static_cast<std::int16_t *>(output), frames)
               ? paContinue
               : paComplete;
}

QString paText(PaError code)
{
    return QString::fromLatin1(Pa_GetErrorText(code));
}

void putU16(unsigned char *at, std::uint16_t value)
{
    qToLittleEndian(value, at);
}

void putU32(unsigned char *at, U32 value)
{
    qToLittleEndian(value, at);
}

// The canonical 44-byte PCM header for 16-bit stereo at 44,100 Hz.
void makeWavHeader(unsigned char *h, U32 riffSize, U32 dataSize)
{
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, riffSize);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, 2);
    putU32(h + 24, U32(ZelkDoc::SAMPLE_RATE));
    putU32(h + 28, U32(ZelkDoc::SAMPLE_RATE) * BYTES_PER_FRAME);
    putU16(h + 32, BYTES_PER_FRAME);
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataSize);
}

int clampToInt(U32 value)
{
    return int(std::min<U32>(value, U32(INT_MAX)));
}

} // namespace

// Keeps renders out while an edit removes or replaces what a render may be holding: the
// document's render lock covers the callback's use of the Player pointer, the Player's own
// lock everything else that renders.
class ZelkDoc::RenderExclusion
{
public:
    explicit RenderExclusion(ZelkDoc *doc) : _doc(doc->_renderLock)
    {
        if (doc->_player)
            _player = doc->_player->lock();
    }

private:
    std::unique_lock<std::recursive_mutex> _doc;
    std::unique_lock<std::recursive_mutex> _player;
};

NewSongEvent::NewSongEvent(Song *song) : QEvent(TYPE), _song(song) {}

NewSongEvent::~NewSongEvent()
{
    delete _song;
}

Song *NewSongEvent::takeSong()
{
    Song *song = _song;
    _song = nullptr;
    return song;
}

ZelkDoc::ZelkDoc(DocDialogs *dialogs, QObject *parent)
    : QObject(parent), _dialogs(dialogs), _log(Logger::getLogger("zelk.doc"))
{}

ZelkDoc::~ZelkDoc()
{
    if (_stream) {
        if (Pa_IsStreamStopped(_stream) == 0)
            Pa_AbortStream(_stream);
        Pa_CloseStream(_stream);
    }
    if (_paInitialised)
        Pa_Terminate();
    // Events still queued came from the audio thread; see event().
    {
        std::lock_guard guard(_postLock);
    }
    QCoreApplication::removePostedEvents(this);
    delete _player;
    delete _song;
    delete _savedMix;
    delete _copySong;
}

void ZelkDoc::initAudio()
{
    if (_stream)
        return;
    if (!_paInitialised) {
        const PaError code = Pa_Initialize();
        if (code != paNoError) {
            const ZelkError error("Port Audio error initialising device: " + paText(code));
            _log.error(error.message());
            throw error;
        }
        _paInitialised = true;
    }
    PaStream *stream = nullptr;
    const PaError code =
        Pa_OpenDefaultStream(&stream, 0, 2, paInt16, double(SAMPLE_RATE), BUFFER_SIZE, streamCallback, this);
    if (code != paNoError) {
        const ZelkError error("Port Audio error creating audio stream: " + paText(code));
        _log.error(error.message());
        throw error;
    }
    if (!stream)
        throw ZelkError("Port Audio error: null stream");
    _stream = stream;
}

void ZelkDoc::togglePlayback()
{
    ZELK_ASSERT(_song);
    theBufferPool.logStats();
    if (_playing) {
        _log.debug("Stopping Stream\n");
        const PaError code = Pa_StopStream(_stream);
        if (code != paNoError) {
            _log.error("Port Audio error: %s", Pa_GetErrorText(code));
            throw ZelkError("Unable to stop audio stream: " + paText(code));
        }
    } else {
        // The export drives the same Player; it lets events through while it runs.
        if (_exporting) {
            _log.warn("Playback does not start while audio is being exported");
            return;
        }
        _log.debug("Starting Stream");
        if (position() >= _song->length())
            setPosition(0);
        {
            std::lock_guard guard(_lock);
            _timer.start();
        }
        resetGlitchHistory();
        const PaError code = Pa_StartStream(_stream);
        if (code != paNoError) {
            _log.error("Port Audio error: %s", Pa_GetErrorText(code));
            throw ZelkError("Unable to start audio stream: " + paText(code));
        }
    }
    _playing = !_playing;
}

void ZelkDoc::setPosition(U32 samples)
{
    ZELK_ASSERT(_song);
    _player->setPosition(samples);
    resetGlitchHistory();
    emit positionChanged(samples);
}

U32 ZelkDoc::position() const
{
    return _player ? _player->position() : 0;
}

void ZelkDoc::setVolume(float volume)
{
    // A NaN would reach the limiter's range check.
    if (!(volume >= 0.0f))
        volume = 0.0f;
    _volume.store(std::min(volume, 1.0f), std::memory_order_relaxed);
}

void ZelkDoc::resetGlitchHistory()
{
    std::lock_guard guard(_lock);
    _log.debug("Resetting Glitch History");
    _skipCount = GLITCH_SKIP;
    _historyIndex = 0;
    std::fill(std::begin(_glitchHistory), std::end(_glitchHistory), 0);
}

bool ZelkDoc::recordCallbackInterval(int milliseconds)
{
    std::lock_guard guard(_lock);
    if (_skipCount > 0) {
        --_skipCount;
        return false;
    }
    _glitchHistory[_historyIndex] = milliseconds;
    _historyIndex = (_historyIndex + 1) % GLITCH_HISTORY;
    int sum = 0;
    for (int interval : _glitchHistory)
        sum += interval;
    if (sum <= GLITCH_LIMIT_MS)
        return false;
    _log.warn("SYSTEM TOO SLOW!");
    return true;
}

bool ZelkDoc::audioCallback(std::int16_t *output, unsigned long frames)
{
    ZELK_ASSERT(frames == BUFFER_SIZE);
    int interval = 0;
    {
        std::lock_guard guard(_lock);
        if (_timer.isValid())
            interval = int(std::min<qint64>(_timer.restart(), INT_MAX / GLITCH_HISTORY));
        else
            _timer.start();
    }
    const bool tooSlow = recordCallbackInterval(interval);

    float left = 0.0f;
    float right = 0.0f;
    bool end = false;
    bool failed = false;
    QString failure;
    U32 before = 0;
    U32 after = 0;
    {
        std::lock_guard guard(_renderLock);
        if (!_player) {
            std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
            return false;
        }
        before = _player->position();
        try {
            end = _player->render(output, volume(), &left, &right);
        } catch (const ZelkError &error) {
            failed = true;
            failure = error.message();
        }
        after = _player->position();
    }

    if (tooSlow)
        post(new AudioEvent(AudioEvent::SYSTEM_TOO_SLOW, before));
    if (failed) {
        post(new AudioEvent(AudioEvent::PLAYBACK_ERROR, after, 0.0f, 0.0f, failure));
        return false;
    }
    if (end) {
        post(new AudioEvent(AudioEvent::END_OF_SONG, after));
        return false;
    }
    post(new AudioEvent(AudioEvent::TICK, after, left, right));
    return true;
}

void ZelkDoc::post(QEvent *e)
{
    std::lock_guard guard(_postLock);
    QCoreApplication::postEvent(this, e);
}

bool ZelkDoc::event(QEvent *e)
{
    ZELK_ASSERT(e);
    // The event may come from the audio thread. The toolkit's own queue lock is invisible to
    // ThreadSanitizer; taking the lock that post() held shows it the hand-over.
    {
        std::lock_guard guard(_postLock);
    }
    if (e->type() == AudioEvent::TYPE) {
        handleAudioEvent(static_cast<const AudioEvent *>(e));
        return true;
    }
    if (e->type() == NewSongEvent::TYPE) {
        Song *song = static_cast<NewSongEvent *>(e)->takeSong();
        // An exception must not unwind through the event loop; the previous song stays.
        try {
            setSong(song);
        } catch (const ZelkError &error) {
            _log.error("Unable to install the new song: " + error.message());
        }
        return true;
    }
    return QObject::event(e);
}

void ZelkDoc::handleAudioEvent(const AudioEvent *e)
{
    switch (e->kind()) {
    case AudioEvent::TICK:
        emit positionChanged(e->position());
        emit levelsChanged(e->left(), e->right());
        break;
    case AudioEvent::END_OF_SONG:
        _log.debug("End of Song: stopping automatically");
        _playing = false;
        if (_stream)
            Pa_StopStream(_stream);
        emit reachedEnd();
        break;
    case AudioEvent::PLAYBACK_ERROR:
        _log.debug("Error in playback: stopping automatically");
        _playing = false;
        // The stream ended itself; stopping it lets it start again.
        if (_stream)
            Pa_StopStream(_stream);
        emit playbackError(e->message());
        break;
    case AudioEvent::SYSTEM_TOO_SLOW:
        if (_dialogs)
            _dialogs->showSlowWarning();
        break;
    default:
        ZELK_ASSERT(false);
    }
}

void ZelkDoc::cancel()
{
    _cancelled.store(true);
}

void ZelkDoc::loadSong(const QString &file, bool quiet)
{
    _log.info("Attempting to load new song: " + file);
    LoaderProgress *progress = _dialogs ? _dialogs->loaderProgress() : nullptr;
    if (progress) {
        progress->setTotal(1000);
        progress->resetCount();
        progress->step();
    }
    try {
        // Save flags steer saving only; a load reads whatever the file holds.
        SongLoader loader(0, _dialogs ? _dialogs->loaderQuestions() : nullptr);
        Song *song = loader.load(file, quiet);
        if (Mix *m = song->activeMix()) {
            if (MixSection *first = m->mixSections()->first())
                first->setSelected(true);
        }
        setSong(song);
        _songFileName = loader.rootFilename();
    } catch (const ZelkError &) {
        if (progress) {
            progress->setTotal(100);
            progress->step();
            progress->finish();
        }
        throw;
    }
}

namespace {

bool readsAudioFrom(const Song *song, const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    for (const Track *track : song->tracks()->items()) {
        if (QFileInfo(track->audioFile()).canonicalFilePath() == target)
            return true;
    }
    return false;
}

} // namespace

void ZelkDoc::saveSong(const QString &file, int saveFlags)
{
    ZELK_ASSERT(_song);
    SongLoader loader(saveFlags, _dialogs ? _dialogs->loaderQuestions() : nullptr);
    if (saveFlags != 0) {
        loader.saveSong(_song, file);
        // Tracks read from the file just replaced still name their old places in it; a
        // second save would copy the wrong bytes. Reading it again gives the new ones.
        if (readsAudioFrom(_song, file))
            loadSong(file, false);
        return;
    }
    loader.saveMix(_song, file);
    loadSong(file, false);
}

void ZelkDoc::setSong(Song *song)
{
    ZELK_ASSERT(song);
    if (_exporting) {
        delete song;
        throw ZelkError("Unable to change the song while audio is being exported");
    }
    auto *player = new Player(song, BUFFER_SIZE);
    try {
        if (LoaderProgress *progress = _dialogs ? _dialogs->loaderProgress() : nullptr) {
            progress->setText("Loading data");
            progress->resetCount();
            progress->setTotal(song->tracks()->size() + 1);
            progress->step();
            player->init(progress);
        } else {
            player->init(nullptr);
        }
        if (_playing)
            togglePlayback();
    } catch (...) {
        delete player;
        delete song;
        throw;
    }

    Player *oldPlayer = _player;
    Song *oldSong = _song;
    Mix *oldSavedMix = _savedMix;
    {
        RenderExclusion exclusion(this);
        _song = song;
        _player = player;
        const Mix *m = song->mixes()->size() > 0 ? song->activeMix() : nullptr;
        _savedMix = m ? m->clone() : nullptr;
    }
    emit songChanged();
    _player->setPosition(0);
    resetGlitchHistory();
    emit positionChanged(0);
    delete oldPlayer;
    delete oldSong;
    delete oldSavedMix;
}

void ZelkDoc::selectMix(const QString &name)
{
    ZELK_ASSERT(_song);
    {
        RenderExclusion exclusion(this);
        _song->setActiveMix(name);
        const Mix *m = _song->activeMix();
        delete _savedMix;
        _savedMix = m ? m->clone() : nullptr;
    }
    emit songChanged();
    setPosition(0);
}

void ZelkDoc::revertMix()
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_savedMix);
    {
        RenderExclusion exclusion(this);
        Mix *m = _song->activeMix();
        ZELK_ASSERT(m);
        const std::vector<Mix *> mixes = _song->mixes()->items();
        const auto found = std::find(mixes.begin(), mixes.end(), m);
        ZELK_ASSERT(found != mixes.end());
        _song->mixes()->removeAt(U32(found - mixes.begin()));
        Mix *copy = _savedMix->clone();
        _song->mixes()->add(copy);
        _song->setActiveMix(copy->name());
        copy->setModified(false);
    }
    emit songChanged();
}

void ZelkDoc::togglePart(const QString &track, U32 section, const QString &part)
{
    ZELK_ASSERT(_song);
    const PartState state = _song->partState(track, section, part);
    if (state == PartState::Missing)
        return;
    const QString other = _song->setPartOn(track, section, part, state == PartState::Off);
    emit trackChanged(track);
    if (!other.isEmpty())
        emit trackChanged(other);
}

void ZelkDoc::setLevels(Levels *levels, const QString &track)
{
    const Mix *m = _song ? _song->activeMix() : nullptr;
    const MixTrack *mixTrack = m ? m->mixTracks()->find(track) : nullptr;
    Automation *volume = mixTrack ? mixTrack->automations()->first() : nullptr;
    if (!volume) {
        delete levels;
        return;
    }
    volume->setLevels(levels);
}

void ZelkDoc::selectSection(U32 section)
{
    setSectionSelected(section, true);
}

void ZelkDoc::deselectSection(U32 section)
{
    setSectionSelected(section, false);
}

void ZelkDoc::setSectionSelected(U32 section, bool selected)
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_song->activeMix());
    MixSection *msec = _song->activeMix()->mixSections()->at(section);
    ZELK_ASSERT(msec);
    msec->setSelected(selected);
    emit selectionChanged();
}

void ZelkDoc::clearSelection()
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_song->activeMix());
    for (MixSection *msec : _song->activeMix()->mixSections()->items())
        msec->setSelected(false);
    emit selectionChanged();
}

void ZelkDoc::insertSection(U32 songSection, U32 at)
{
    ZELK_ASSERT(_song);
    const QString name = _song->sections()->at(songSection)->name();
    {
        RenderExclusion exclusion(this);
        _song->insertSection(name, at);
    }
    emit songChanged();
    setPosition(position());
}

void ZelkDoc::removeSelected(U32 keep)
{
    const Mix *m = _song->activeMix();
    ZELK_ASSERT(m);
    const ZelkList<MixSection> *entries = m->mixSections();
    for (U32 i = entries->size(); i-- > 0;) {
        if (entries->size() > keep && entries->at(i)->selection() != 0)
            _song->removeSection(i);
    }
}

void ZelkDoc::deleteSelectedSections()
{
    ZELK_ASSERT(_song);
    {
        RenderExclusion exclusion(this);
        removeSelected(1);
    }
    emit songChanged();
    setPosition(std::min(position(), _song->length()));
}

void ZelkDoc::copySelectedSections()
{
    ZELK_ASSERT(_song);
    Song *copy = _song->clone();
    const Mix *m = copy->activeMix();
    ZELK_ASSERT(m);
    const ZelkList<MixSection> *entries = m->mixSections();
    for (U32 i = entries->size(); i-- > 0;) {
        if (entries->at(i)->selection() == 0)
            copy->removeSection(i);
    }
    delete _copySong;
    _copySong = copy;
}

void ZelkDoc::cutSelectedSections()
{
    copySelectedSections();
    deleteSelectedSections();
}

void ZelkDoc::pasteSections(U32 at)
{
    ZELK_ASSERT(_song);
    clearSelection();
    {
        RenderExclusion exclusion(this);
        paste(at);
    }
    emit songChanged();
}

void ZelkDoc::paste(U32 at)
{
    ZELK_ASSERT(_copySong);
    const Mix *clip = _copySong->activeMix();
    ZELK_ASSERT(clip);
    const Mix *m = _song->activeMix();
    ZELK_ASSERT(m);
    const bool atLast = at + 1 == m->mixSections()->size();

    bool inserted = false;
    const std::vector<MixSection *> clipEntries = clip->mixSections()->items();
    for (auto entry = clipEntries.rbegin(); entry != clipEntries.rend(); ++entry) {
        // The clipboard may come from another song: entries naming a section this song lacks
        // are left out.
        if (!_song->sections()->find((*entry)->name()))
            continue;
        _song->insertSection((*entry)->name(), at);
        inserted = true;
        m->mixSections()->at(at)->setSelected(true);
        for (const ZelkMap<MixPart> *trackParts : (*entry)->parts()->items()) {
            const QString track = trackParts->name();
            for (const MixPart *part : trackParts->items()) {
                if (_song->partState(track, at, part->name()) != PartState::Missing)
                    _song->setPartOn(track, at, part->name(), part->isOn());
            }
        }
    }
    if (!inserted)
        return;

    const U32 start = at != 0 ? U32(_copySong->leadIn()) : 0;
    const U32 end = _copySong->length() - (atLast ? 0 : U32(_copySong->tail()));
    U32 p = 0;
    U32 sectionEnd = 0;
    _song->sectionRange(at, &p, &sectionEnd);

    const std::vector<MixTrack *> clipTracks = clip->mixTracks()->items();
    const std::vector<MixTrack *> tracks = m->mixTracks()->items();
    for (size_t t = 0; t < std::min(clipTracks.size(), tracks.size()); ++t) {
        const std::vector<Automation *> clipLines = clipTracks[t]->automations()->items();
        const std::vector<Automation *> lines = tracks[t]->automations()->items();
        for (size_t a = 0; a < std::min(clipLines.size(), lines.size()); ++a) {
            std::vector<std::pair<U32, float>> points;
            {
                const std::shared_ptr<Levels> from = clipLines[a]->sharedLevels();
                auto guard = from->lock();
                for (U32 i = 0; i < from->size(); ++i) {
                    const U32 position = from->position(i);
                    if (position >= start && position <= end)
                        points.emplace_back(position + p - start, from->value(i));
                }
            }
            // A new list replaces the old one, which a render may still be reading.
            Levels *to = lines[a]->sharedLevels()->clone();
            for (const auto &[position, value] : points)
                to->add(position, value);
            lines[a]->setLevels(to);
        }
    }
}

void ZelkDoc::moveSelectedSections(U32 to)
{
    ZELK_ASSERT(_song);
    Song *kept = _copySong;
    _copySong = nullptr;
    copySelectedSections();
    {
        // One exclusion for the whole move, so that no render sees the arrangement half moved.
        RenderExclusion exclusion(this);
        removeSelected(0);
        for (MixSection *msec : _song->activeMix()->mixSections()->items())
            msec->setSelected(false);
        paste(to);
    }
    delete _copySong;
    _copySong = kept;
    emit selectionChanged();
    emit songChanged();
}

void ZelkDoc::exportWav(const QString &file)
{
    ZELK_ASSERT(_song);
    // Playback would render the same Player between the export's blocks.
    if (_playing)
        togglePlayback();
    const U32 length = _song->length();
    if (length > WAV_MAX_FRAMES)
        throw ZelkError(QString("Mix too long for the WAV file %1: %2 frames").arg(file).arg(length));
    writeWav(file);
}

void ZelkDoc::writeWav(const QString &file)
{
    FILE *f = std::fopen(QFile::encodeName(file).constData(), "wb");
    if (!f)
        throw ZelkError("Unable to open file for writing: " + errnoText());

    // Whatever happens below: the file closed, the position and the playback guard restored.
    struct Restore
    {
        ZelkDoc *doc;
        FILE *&f;
        U32 position;
        ~Restore()
        {
            if (f)
                std::fclose(f);
            doc->_player->setPosition(position);
            doc->_exporting = false;
        }
    } restore{this, f, _player->position()};
    _exporting = true;
    _player->setPosition(0);

    unsigned char header[WAV_HEADER_BYTES];
    makeWavHeader(header, 0, 0);
    if (std::fwrite(header, sizeof header, 1, f) != 1)
        throw ZelkError("Failure writing wave header: " + errnoText());

    _cancelled.store(false);
    std::unique_ptr<ProgressCallback> progress(_dialogs ? _dialogs->createProgress("Exporting audio")
                                                        : nullptr);
    if (progress) {
        progress->setCancelCallback(this);
        progress->setTotal(clampToInt(_song->length()));
        progress->setProgress(0);
    }

    std::vector<std::int16_t> block(size_t(BUFFER_SIZE) * 2);
    U32 written = 0;
    for (;;) {
        const U32 start = _player->position();
        bool end;
        {
            std::lock_guard guard(_renderLock);
            end = _player->render(block.data(), 1.0f, nullptr, nullptr);
        }
        if (_cancelled.load())
            break;
        // The block that reaches the end holds the mix's last frames: keep those.
        U32 frames = BUFFER_SIZE;
        if (end) {
            const U32 length = _song->length();
            frames = length > start ? std::min(BUFFER_SIZE, length - start) : 0;
        }
        written += frames;
        if (progress)
            progress->setProgress(clampToInt(written));
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qToLittleEndian<std::int16_t>(block.data(), qsizetype(frames) * 2, block.data());
        if (frames > 0 && std::fwrite(block.data(), size_t(frames) * BYTES_PER_FRAME, 1, f) != 1)
            throw ZelkError("Failure writing wave data: " + errnoText());
        if (end)
            break;
    }

    const long fileLength = std::ftell(f);
    if (fileLength == -1)
        throw ZelkError("Failure seeking header: " + errnoText());
    makeWavHeader(header, U32(fileLength - 8), U32(fileLength - WAV_HEADER_BYTES));
    if (std::fseek(f, 0, SEEK_SET) != 0)
        throw ZelkError("Error seeking header start: " + errnoText());
    if (std::fwrite(header, sizeof header, 1, f) != 1)
        throw ZelkError("Failure rewriting wave header: " + errnoText());
    FILE *closing = f;
    f = nullptr;
    if (std::fclose(closing) != 0)
        throw ZelkError("Failure closing file: " + file + " - " + errnoText());
}
