#pragma once

#include <QObject>
#include <QString>

class LetterButton;
class QWidget;
class SectionActions;
class SongView;
class TempoPitchPanel;
class WindowCommands;
class WindowDialogs;
class ZelkDoc;

// The practice controls: a loop of the selected sections (following the selection), mute and
// solo of tracks (the track list's buttons, M and S on the focused track), the A/B comparison
// of the mix with another one (the choice of mix, B and the side button to flip) and tempo
// and pitch (the panel and the bracket keys). All of it is listening state kept by the
// document: it never marks the mix modified. It shows that state in the song view (dimmed
// tracks, the loop's mark, the mix heard in the banner) and registers its commands in the
// table.
//
// Threads: GUI thread only.
class PracticeController : public QObject
{
    Q_OBJECT
public:
    // Every pointer must outlive this object; anchor is the control near which the compare
    // menu opens and the notices about comparing show (the mix button); parent owns it.
    PracticeController(ZelkDoc *doc, WindowDialogs *dialogs, WindowCommands *commands, SongView *view,
                       const SectionActions *sections, LetterButton *sideButton, TempoPitchPanel *tempoPitch,
                       QWidget *anchor, QObject *parent);
    ~PracticeController() override;

    // Ends the loop, or loops the selected sections and moves playback into them.
    void toggleLoop();
    // The menu of the other mixes to compare with, and "No comparison".
    void chooseCompareMix();

private:
    void registerCommands(WindowCommands *commands);
    bool hasSong() const;
    // The track of the grid's cursor, or of the track row that has the focus; empty otherwise.
    QString focusedTrack() const;
    void stepTempo(int steps);
    void stepPitch(int steps);
    void followSelection();
    void showListening();

    ZelkDoc *_doc;
    WindowDialogs *_dialogs;
    SongView *_view;
    const SectionActions *_sections;
    LetterButton *_sideButton;
    TempoPitchPanel *_tempoPitch;
    QWidget *_anchor;
};
