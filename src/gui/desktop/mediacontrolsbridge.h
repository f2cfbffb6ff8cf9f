#pragma once

#include "base/types.h"

#include <QObject>

class MeterFrame;
class MprisService;
class QWidget;
class TransportController;
class WindowCommands;
class ZelkDoc;

// The desktop's media controls (MPRIS) tied to the player window: their play, pause, stop,
// next and previous run the window's commands through its table (ignored like any other
// input while a job runs or without a song); seeks go to the transport; the volume is the
// window's volume slider; the song, whether it plays, its position and every jump are told
// to them. A stop is shown as stopped at the start until playback plays or moves again.
//
// Threads: GUI thread only.
class MediaControlsBridge : public QObject
{
    Q_OBJECT
public:
    // Every pointer must outlive the bridge; window owns it and is raised and closed for the
    // controls. It registers the commands the controls run (Play, Pause, Stop).
    MediaControlsBridge(QWidget *window, ZelkDoc *doc, TransportController *transport,
                        WindowCommands *commands, MeterFrame *meter);
    ~MediaControlsBridge() override;

    // controls (borrowed, outliving the window) act on the window from now on.
    void attach(MprisService *controls);

private:
    void registerCommands(WindowCommands *commands);
    void announcePlayback();
    void announceSong();
    void announceJump(U32 frame);

    QWidget *_window;
    ZelkDoc *_doc;
    TransportController *_transport;
    const WindowCommands *_commands;
    MeterFrame *_meter;
    MprisService *_controls = nullptr;
    // A stop is under way: its jump to the start is announced as the stop.
    bool _stopping = false;
};
