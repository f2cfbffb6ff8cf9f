#pragma once

#include "songmaker/sectionplan.h"
#include "stems/stemset.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class SectionStrip;

// Makes a song from stems in the window: reads and analyses them, shows the combined waveform
// under the proposed sections for the producer to edit (SectionStrip) beside the tracks
// (renamed, reordered, recoloured or left out), then builds the song file as zelk-song does and
// reports it with songBuilt(). Analysing and building run on a thread of their own with a
// progress bar and Cancel, so that no stem can hold up the window.
//
// Threads: the worker reads only what it was handed when it started and reports through queued
// calls on this object; the destructor abandons it and waits for it.
class SongBuilderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SongBuilderDialog(const QStringList &inputs, QWidget *parent = nullptr);
    ~SongBuilderDialog() override;

    // Reads and analyses the inputs; analysed() or failed() when done.
    void analyse();
    // Builds the song into output; songBuilt() or failed() when done.
    void build(const QString &output);
    bool busy() const { return _worker.joinable(); }

    SectionStrip *strip() const { return _strip; }
    SectionPlan *plan() const { return _plan.get(); }
    QListWidget *tracks() const { return _tracks; }

signals:
    void analysed();
    void songBuilt(const QString &path);
    void failed(const QString &message);

private:
    void run(std::function<void()> job);
    void showProgress(const QString &label, double fraction);
    void finish();
    void analysisDone(std::shared_ptr<StemSet> stems, std::shared_ptr<StemStructure> structure);
    void refreshSection();
    void renameSection();
    void moveTrack(int by);
    void recolourTrack();
    void save();
    void cancel();
    void setEditing(bool on);

    QStringList _inputs;
    std::shared_ptr<StemSet> _stems;
    std::unique_ptr<SectionPlan> _plan;
    std::vector<float> _envelope;

    QLabel *_status;
    QProgressBar *_progress;
    QPushButton *_cancel;
    QLineEdit *_songName;
    SectionStrip *_strip;
    QLineEdit *_sectionName;
    QPushButton *_split;
    QPushButton *_merge;
    QListWidget *_tracks;
    QPushButton *_up;
    QPushButton *_down;
    QPushButton *_colour;
    QPushButton *_save;

    std::thread _worker;
    std::atomic<bool> _cancelled{false};
};
