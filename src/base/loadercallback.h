#pragma once

// How long jobs report progress and learn that the user wants them stopped, without the
// core knowing the windows that show it. The dialogs in src/gui implement these; tests
// script them.

// Told by a progress window that the user pressed its abort button.
class CancelCallback
{
public:
    virtual ~CancelCallback() = default;
    virtual void cancel() = 0;
};

// Progress of a job the user may abort (the WAV export).
class ProgressCallback
{
public:
    virtual ~ProgressCallback() = default;
    // Not owned; may be null.
    virtual void setCancelCallback(CancelCallback *callback) = 0;
    virtual void setTotal(int total) = 0;
    // May let the toolkit process pending events, so user actions can run inside the call.
    virtual void setProgress(int progress) = 0;
};

// Progress of loading a song: one step per finished piece of work (one track's decoder).
class LoaderCallback
{
public:
    virtual ~LoaderCallback() = default;
    // May let the toolkit process pending events.
    virtual void step() = 0;
};
