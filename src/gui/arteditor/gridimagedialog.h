#pragma once

#include "gui/arteditor/picturedialog.h"

class QCheckBox;

// "Grid Background": the picture behind the grid and whether it is dark (dark backgrounds
// get darker off blocks and lighter outlines).
//
// Threads: GUI thread only.
class GridImageDialog : public PictureDialog
{
    Q_OBJECT

public:
    explicit GridImageDialog(QWidget *parent = nullptr);

    // Shows the song's "BackgroundImage" and ticks the box when "DarkBackground" is "true".
    // The song must not be null.
    void setSong(const Song *song);

    bool isDark() const;
    // Borrowed, for tests.
    QCheckBox *darkBox() const { return _dark; }

private:
    QCheckBox *_dark;
};
