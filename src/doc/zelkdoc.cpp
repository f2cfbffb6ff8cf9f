/*
 * Replaces the document's song as a whole: loading, saving and handed-over songs all end in
 * install, which prepares a new Player completely before it touches the current one. A failure up
 * to that point therefore leaves the old song in place and reaches the caller as an exception. The
 * public operations take the Busy guard and then call load or install, which do not take it, so
 * that one operation can use another. Song, Player and saved mix are owned through raw pointers,
 * which makes the order of swapping and deleting matter.
 */
#include "doc/zelkdoc.h"

#include "doc/listeningstate.h"
#include "doc/zelkdocguards.h"

#include "audio/player.h"
#include "base/logger.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/mix.h"
#include "model/song.h"
#include "songfile/songloader.h"

#include <QFileInfo>

#include <vector>

NewSongEvent::NewSongEvent(Song *song) : QEvent(TYPE), _song(song) {}

NewSongEvent::~NewSongEvent()
{
    // Frees a song that nobody took, as when the event is destroyed undelivered; after takeSong
    // the pointer is null and this does nothing.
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
      _output(std::make_unique<AudioOutput>(this)), _listening(std::make_unique<ListeningState>(_exporting))
{
    connect(_listening.get(), &ListeningState::listeningChanged, this, &ZelkDoc::listeningChanged);
    connect(_listening.get(), &ListeningState::heardMixChanged, this, &ZelkDoc::heardMixChanged);
}

ZelkDoc::~ZelkDoc()
{
    // The render thread uses the Player and the song, so the output has to go before they are
    // deleted.
    _output.reset();
    delete _player;
    delete _song;
    delete _savedMix;
    delete _copySong;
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
            // setSong owns the song from here on and destroys it on failure, so the handler must
            // not delete it.
            setSong(song);
        } catch (const ZelkError &error) {
            _log.error("Unable to install the new song: " + error.message());
            emit songRejected(error.message());
        }
        return true;
    }
    return QObject::event(e);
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
    Busy busy(this, QT_TRANSLATE_NOOP("ZelkDoc", "load a song"));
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
        // The file name and the list of files read are set only after install succeeds; when it
        // throws they still describe the song that stays.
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
    // Canonical paths resolve links and relative parts, so two spellings of one file match. The
    // path of a file that does not exist is empty, so target should exist already, as it does
    // after a save.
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
    Busy busy(this, QT_TRANSLATE_NOOP("ZelkDoc", "save the song"));
    // Checked before anything is written, since the loader would otherwise overwrite a file that
    // the song still needs.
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
    // The files read come before the tracks, and the first match is reported: when a track's audio
    // lies in the song file itself, the message names the song file.
    std::vector<Input> inputs;
    for (const QString &read : _readFiles) {
        if (isSameFile(read, _songFileName))
            inputs.push_back({read, tr("the song file %1").arg(read), true});
        else if (read == _readFiles.first())
            inputs.push_back({read, tr("the mix file %1 that was opened").arg(read), false});
        else
            inputs.push_back({read, tr("the mix file %1 of this song").arg(read), false});
    }
    for (const Track *track : _song->tracks()->items())
        inputs.push_back(
            {track->audioFile(),
             tr("the file %1 that holds the audio of track %2").arg(track->audioFile(), track->name()),
             true});

    // Whole sentences, so that a translation may order them as its language wants.
    static const char *const refusals[] = {
        QT_TRANSLATE_NOOP("ZelkDoc", "Unable to export to %1: it is %2; choose another file"),
        QT_TRANSLATE_NOOP("ZelkDoc", "Unable to save the mix to %1: it is %2; choose another file"),
        QT_TRANSLATE_NOOP("ZelkDoc", "Unable to save the song to %1: it is %2; choose another file")};
    for (const Input &input : inputs) {
        // For example, saving a mix onto the song file is refused (song is true), while saving it
        // onto a mix file passes; for a whole song it is the other way round.
        const bool refused = output == Output::Audio || (output == Output::Mix && input.song) ||
                             (output == Output::WholeSong && !input.song);
        if (refused && !input.file.isEmpty() && isSameFile(target, input.file))
            throw ZelkError(
                QCoreApplication::translate("ZelkDoc", refusals[int(output)]).arg(target, input.description));
    }
}

void ZelkDoc::setSong(Song *song)
{
    ZELK_ASSERT(song);
    // Owned before Busy is constructed, so that the song is destroyed if the guard throws; install
    // then takes over and deletes it on its own failures.
    std::unique_ptr<Song> owned(song);
    Busy busy(this, QT_TRANSLATE_NOOP("ZelkDoc", "change the song"));
    install(owned.release());
}

void ZelkDoc::install(Song *song)
{
    auto *player = new Player(song, BUFFER_SIZE);
    try {
        if (LoaderProgress *progress = _dialogs ? _dialogs->loaderProgress() : nullptr) {
            progress->setText(tr("Loading data"));
            progress->resetCount();
            // One more than the tracks, for the step taken right here: with 8 tracks the total is
            // 9.
            progress->setTotal(song->tracks()->size() + 1);
            progress->step();
            player->init(progress);
        } else {
            player->init(nullptr);
        }
        // Stops playback while the old Player is still in place. It may throw, so it stays inside
        // the try, before anything is swapped.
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
        // Keeps the render out while the pointers change, so that it never sees the new Player
        // with the old song. The slow work is done before, and the deleting after, to hold the
        // lock briefly.
        RenderExclusion exclusion(this);
        _song = song;
        _player = player;
        // activeMix() is asked only when there is a mix; a song without one gets no saved copy to
        // revert to.
        const Mix *m = song->mixes()->size() > 0 ? song->activeMix() : nullptr;
        _savedMix = m ? m->clone() : nullptr;
    }
    // Runs before the old Player is deleted, because reset still asks it which side was heard, and
    // before songChanged, so that its slots find no mutes or loop state of the old song.
    _listening->reset(song, player);
    emit songChanged();
    placePlayer(0);
    resetGlitchHistory();
    emit positionChanged(0);
    // Deleted last: by now the render, the listening state and the slots of songChanged have moved
    // on to the new objects.
    delete oldPlayer;
    delete oldSong;
    delete oldSavedMix;
}
