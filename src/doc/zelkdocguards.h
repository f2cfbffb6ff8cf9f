#pragma once

#include "doc/zelkdoc.h"

#include "audio/player.h"
#include "base/zelkerror.h"

#include <QCoreApplication>

#include <mutex>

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
            throw ZelkError(QCoreApplication::translate(
                                "ZelkDoc", "Unable to %1 while the song is being loaded, saved or exported")
                                .arg(QCoreApplication::translate("ZelkDoc", operation)));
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
