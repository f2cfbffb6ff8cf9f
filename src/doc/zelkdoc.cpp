#include "doc/zelkdoc.h"

#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "doc/wavwriter.h"
#include "model/mix.h"
#include "model/song.h"
#include "songfile/songloader.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

namespace {

int clampToInt(U32 value)
{
    return int(std::min<U32>(value, U32(INT_MAX)));
}

} // namespace

// Keeps renders out while an edit removes or replaces what a render may be holding: the
// document's render lock covers the callback's use of the Player pointer, the Player's own
// lock everything else that renders. Before renders resume, the Player makes room for an
// arrangement the edit lengthened.
class ZelkDoc::RenderExclusion
{
public:
    explicit RenderExclusion(ZelkDoc *doc) : _zelkDoc(doc), _doc(doc->_renderLock)
    {
        if (doc->_player)
            _player = doc->_player->lock();
    }
    ~RenderExclusion()
    {
        if (_zelkDoc->_player)
            _zelkDoc->_player->reserveArrangement();
    }
    RenderExclusion(const RenderExclusion &) = delete;
    RenderExclusion &operator=(const RenderExclusion &) = delete;

private:
    ZelkDoc *_zelkDoc;
    std::unique_lock<std::recursive_mutex> _doc;
    std::unique_lock<std::recursive_mutex> _player;
};

// Marks the document busy for one operation that lets events through; refuses a second.
class ZelkDoc::Busy
{
public:
    Busy(ZelkDoc *doc, const char *operation) : _doc(doc)
    {
        if (doc->_busy)
            throw ZelkError(
                QString("Unable to %1 while the song is being loaded, saved or exported").arg(operation));
        doc->_busy = true;
        emit doc->busyChanged(true);
    }
    ~Busy()
    {
        _doc->_busy = false;
        emit _doc->busyChanged(false);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    ZelkDoc *_doc;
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
    : QObject(parent), _dialogs(dialogs), _log(Logger::getLogger("zelk.doc")),
      _output(std::make_unique<AudioOutput>(this))
{}

ZelkDoc::~ZelkDoc()
{
    _output.reset();
    delete _player;
    delete _song;
    delete _savedMix;
    delete _copySong;
}

void ZelkDoc::initAudio()
{
    _output->open(this);
}

void ZelkDoc::togglePlayback()
{
    ZELK_ASSERT(_song);
    theBufferPool.logStats();
    if (_playing) {
        _log.debug("Stopping Stream\n");
        _output->stop();
    } else {
        // The export drives the same Player; it lets events through while it runs.
        if (_exporting) {
            _log.warn("Playback does not start while audio is being exported");
            return;
        }
        _log.debug("Starting Stream");
        if (position() >= _song->length())
            setPosition(0);
        _output->start();
    }
    _playing = !_playing;
}

void ZelkDoc::setPosition(U32 frame)
{
    ZELK_ASSERT(_song);
    _player->setPosition(frame);
    resetGlitchHistory();
    emit positionChanged(frame);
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
    _output->resetGlitchHistory();
}

bool ZelkDoc::recordCallbackInterval(int milliseconds)
{
    return _output->recordCallbackInterval(milliseconds);
}

bool ZelkDoc::audioCallback(std::int16_t *output, unsigned long frames)
{
    ZELK_ASSERT(frames == BUFFER_SIZE);
    const bool tooSlow = _output->checkTiming();

    float left = 0.0f;
    float right = 0.0f;
    Player::Status status = Player::Status::Skipped;
    U32 afterFrames = 0;
    {
        // An edit that replaces what a render holds keeps this lock for its length: the
        // buffer is then silent instead of late (see tryRender).
        std::unique_lock guard(_renderLock, std::try_to_lock);
        if (guard.owns_lock()) {
            if (!_player) {
                std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
                return false;
            }
            status = _player->tryRender(output, volume(), &left, &right);
            afterFrames = _player->position();
        } else {
            std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
        }
    }

    if (tooSlow)
        _output->reportTooSlow();
    switch (status) {
    case Player::Status::Failed:
        _output->reportError(afterFrames);
        return false;
    case Player::Status::End:
        _output->reportEndOfSong(afterFrames);
        return false;
    case Player::Status::Skipped:
        _skippedBuffers.fetch_add(1, std::memory_order_relaxed);
        _output->reportSkipped();
        return true;
    case Player::Status::Played:
        break;
    }
    _output->reportTick(afterFrames, left, right);
    return true;
}

bool ZelkDoc::event(QEvent *e)
{
    ZELK_ASSERT(e);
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
            emit songRejected(error.message());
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
        streamEnded();
        emit reachedEnd();
        break;
    case AudioEvent::PLAYBACK_ERROR: {
        _log.debug("Error in playback: stopping automatically");
        streamEnded();
        // The callback reports that a loader failed; the message is made here.
        QString message = e->message();
        if (message.isEmpty() && _player)
            message = _player->failureMessage();
        emit playbackError(message);
        break;
    }
    case AudioEvent::SYSTEM_TOO_SLOW:
        if (_dialogs)
            _dialogs->showSlowWarning();
        break;
    default:
        ZELK_ASSERT(false);
    }
}

void ZelkDoc::streamEnded()
{
    _playing = false;
    // Already logged; the stream is over either way.
    try {
        _output->stop();
    } catch (const ZelkError &) {
    }
}

bool ZelkDoc::editable(const char *edit) const
{
    if (_busy)
        _log.warn(QString("Ignored while the song is being loaded, saved or exported: %1").arg(edit));
    return !_busy;
}

void ZelkDoc::cancel()
{
    _cancelled.store(true);
}

void ZelkDoc::loadSong(const QString &file, bool quiet)
{
    Busy busy(this, "load a song");
    load(file, quiet);
}

void ZelkDoc::load(const QString &file, bool quiet)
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
        install(song);
        _songFileName = loader.rootFilename();
        _readFiles = loader.readFiles();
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
    Busy busy(this, "save the song");
    refuseReplacingInputs(file, saveFlags != 0 ? Output::WholeSong : Output::Mix);
    SongLoader loader(saveFlags, _dialogs ? _dialogs->loaderQuestions() : nullptr);
    if (saveFlags != 0) {
        loader.saveSong(_song, file);
        // Tracks read from the file just replaced still name their old places in it; a
        // second save would copy the wrong bytes. Reading it again gives the new ones.
        if (readsAudioFrom(_song, file))
            load(file, false);
        return;
    }
    loader.saveMix(_song, file);
    load(file, false);
}

void ZelkDoc::refuseReplacingInputs(const QString &target, Output output) const
{
    struct Input
    {
        QString file;
        QString description;
        bool song;
    };
    std::vector<Input> inputs;
    for (const QString &read : _readFiles) {
        if (isSameFile(read, _songFileName))
            inputs.push_back({read, "the song file " + read, true});
        else if (read == _readFiles.first())
            inputs.push_back({read, "the mix file " + read + " that was opened", false});
        else
            inputs.push_back({read, "the mix file " + read + " of this song", false});
    }
    for (const Track *track : _song->tracks()->items())
        inputs.push_back(
            {track->audioFile(),
             "the file " + track->audioFile() + " that holds the audio of track " + track->name(), true});

    static const char *const verbs[] = {"export to", "save the mix to", "save the song to"};
    for (const Input &input : inputs) {
        const bool refused = output == Output::Audio || (output == Output::Mix && input.song) ||
                             (output == Output::WholeSong && !input.song);
        if (refused && !input.file.isEmpty() && isSameFile(target, input.file))
            throw ZelkError(QString("Unable to %1 %2: it is %3; choose another file")
                                .arg(verbs[int(output)], target, input.description));
    }
}

void ZelkDoc::setSong(Song *song)
{
    ZELK_ASSERT(song);
    std::unique_ptr<Song> owned(song);
    Busy busy(this, "change the song");
    install(owned.release());
}

void ZelkDoc::install(Song *song)
{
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

void ZelkDoc::selectMix(const QString &name, bool builtIn)
{
    ZELK_ASSERT(_song);
    if (!editable("select a mix"))
        return;
    {
        RenderExclusion exclusion(this);
        _song->setActiveMix(name, builtIn);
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
    if (!editable("revert the mix"))
        return;
    {
        RenderExclusion exclusion(this);
        replaceActiveMix(_savedMix->clone());
    }
    emit songChanged();
}

void ZelkDoc::togglePart(const QString &track, U32 section, const QString &part)
{
    ZELK_ASSERT(_song);
    if (!editable("switch a part"))
        return;
    const PartState state = _song->partState(track, section, part);
    if (state == PartState::Missing)
        return;
    const PartSwitch done = _song->switchPart(track, section, part, state == PartState::Off);
    emit trackChanged(track);
    if (done.rule == PartSwitch::Rule::SwitchedOther)
        emit trackChanged(done.otherTrack);
    emit partSwitched(track, section, part, done);
}

void ZelkDoc::setLevels(Levels *levels, const QString &track)
{
    std::unique_ptr<Levels> owned(levels);
    Mix *m = _song ? _song->activeMix() : nullptr;
    const MixTrack *mixTrack = m ? m->mixTracks()->find(track) : nullptr;
    Automation *volume = mixTrack ? mixTrack->automations()->first() : nullptr;
    if (!volume || !editable("change a volume line"))
        return;
    volume->setLevels(owned.release());
    // A changed line is a changed mix, like a switched part: saved, or asked about.
    m->setModified(true);
    emit trackChanged(track);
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
    if (!editable("select a section"))
        return;
    MixSection *msec = _song->activeMix()->mixSections()->at(section);
    ZELK_ASSERT(msec);
    msec->setSelected(selected);
    emit selectionChanged();
}

void ZelkDoc::clearSelection()
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_song->activeMix());
    if (!editable("clear the selection"))
        return;
    for (MixSection *msec : _song->activeMix()->mixSections()->items())
        msec->setSelected(false);
    emit selectionChanged();
}

void ZelkDoc::insertSection(U32 songSection, U32 at)
{
    ZELK_ASSERT(_song);
    if (!editable("insert a section"))
        return;
    const QString name = _song->sections()->at(songSection)->name();
    {
        RenderExclusion exclusion(this);
        _song->insertSection(name, at);
    }
    emit songChanged();
    setPosition(position());
}

void ZelkDoc::deleteSelectedSections()
{
    ZELK_ASSERT(_song);
    if (!editable("delete sections"))
        return;
    {
        RenderExclusion exclusion(this);
        _song->removeSelectedSections(1);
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
    if (!editable("paste sections"))
        return;
    clearSelection();
    {
        RenderExclusion exclusion(this);
        ZELK_ASSERT(_copySong);
        _song->pasteSections(*_copySong, at);
    }
    emit songChanged();
}

void ZelkDoc::moveSelectedSections(U32 to)
{
    ZELK_ASSERT(_song);
    if (!editable("move sections"))
        return;
    Song *kept = _copySong;
    _copySong = nullptr;
    copySelectedSections();
    {
        // One exclusion for the whole move, so that no render sees the arrangement half moved.
        RenderExclusion exclusion(this);
        _song->removeSelectedSections(0);
        for (MixSection *msec : _song->activeMix()->mixSections()->items())
            msec->setSelected(false);
        _song->pasteSections(*_copySong, to);
    }
    delete _copySong;
    _copySong = kept;
    emit selectionChanged();
    emit songChanged();
}

void ZelkDoc::restoreMix(const Mix &state)
{
    ZELK_ASSERT(_song);
    if (!editable("restore the mix"))
        return;
    {
        RenderExclusion exclusion(this);
        const Mix *m = _song->activeMix();
        ZELK_ASSERT(m);
        auto *copy = new Mix(m->name(), m->creator(), m->isBuiltIn(), &state);
        copy->setModified(m->isModified());
        replaceActiveMix(copy);
    }
    emit selectionChanged();
    emit songChanged();
    setPosition(std::min(position(), _song->length()));
}

void ZelkDoc::replaceActiveMix(Mix *replacement)
{
    Mix *m = _song->activeMix();
    ZELK_ASSERT(m);
    const std::vector<Mix *> mixes = _song->mixes()->items();
    const auto found = std::find(mixes.begin(), mixes.end(), m);
    ZELK_ASSERT(found != mixes.end());
    _song->mixes()->removeAt(U32(found - mixes.begin()));
    _song->mixes()->add(replacement);
    _song->setActiveMix(replacement->name(), replacement->isBuiltIn());
}

void ZelkDoc::setMixModified(bool modified)
{
    if (Mix *m = _song ? _song->activeMix() : nullptr)
        m->setModified(modified);
}

void ZelkDoc::exportWav(const QString &file)
{
    exportAudio(file, ExportFormat());
}

void ZelkDoc::exportAudio(const QString &file, const ExportFormat &format)
{
    ZELK_ASSERT(_song);
    Busy busy(this, "export audio");
    // Playback would render the same Player between the export's blocks.
    if (_playing)
        togglePlayback();
    const U32 length = _song->length();
    if (format.kind == ExportFormat::Wav && length > WavWriter::MAX_FRAMES)
        throw ZelkError(QString("Mix too long for the WAV file %1: %2 frames").arg(file).arg(length));
    if (!AudioWriter::isStandardOutput(file))
        refuseReplacingInputs(file, Output::Audio);
    writeAudio(file, format);
}

void ZelkDoc::writeAudio(const QString &file, const ExportFormat &format)
{
    AudioTags tags;
    tags.title = _song->name();
    if (const Mix *m = _song->activeMix()) {
        tags.album = m->name();
        tags.artist = m->creator();
        tags.comment = m->creator().isEmpty() ? m->name() : m->name() + " by " + m->creator();
    }
    const std::unique_ptr<AudioWriter> out =
        AudioWriter::open(file, format, tags, SAMPLE_RATE, _song->length());

    // Whatever happens below: the position and the playback guard restored.
    struct Restore
    {
        ZelkDoc *doc;
        U32 positionFrames;
        ~Restore()
        {
            doc->_player->setPosition(positionFrames);
            doc->_exporting = false;
        }
    } restore{this, _player->position()};
    _exporting = true;
    _player->setPosition(0);

    _cancelled.store(false);
    std::unique_ptr<ProgressCallback> progress(_dialogs ? _dialogs->createProgress("Exporting audio")
                                                        : nullptr);
    if (progress) {
        progress->setCancelCallback(this);
        progress->setTotal(clampToInt(_song->length()));
        progress->setProgress(0);
    }

    // Rendered on every core, written in large pieces while the workers render on; the
    // progress window (and the events it lets through) a few times a second only. Edits are
    // refused while the document is busy, so the render may go on while events are handled.
    constexpr U32 BLOCK_BUFFERS = 16;
    constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);
    OfflineRenderer renderer(_player);
    const U32 length = _song->length();
    U32 writtenFrames = 0;
    // The first block's progress shows at once.
    std::chrono::steady_clock::time_point reported;
    if (!_cancelled.load()) {
        std::lock_guard guard(_renderLock);
        renderer.renderBlocks(BLOCK_BUFFERS, 1.0f, [&](std::int16_t *samples, U32 buffers, bool end) {
            U32 frames = buffers * BUFFER_SIZE;
            // The block that reaches the end holds the mix's last frames: keep those.
            if (end)
                frames = length > writtenFrames ? std::min(frames, length - writtenFrames) : 0;
            out->write(samples, frames);
            writtenFrames += frames;
            if (end)
                return false;
            if (progress && std::chrono::steady_clock::now() - reported >= PROGRESS_INTERVAL) {
                reported = std::chrono::steady_clock::now();
                progress->setProgress(clampToInt(writtenFrames));
            }
            return !_cancelled.load();
        });
    }
    // A cancelled export keeps what was written so far, as a whole file.
    if (progress && !_cancelled.load())
        progress->setProgress(clampToInt(writtenFrames));
    out->finish();
}
