#pragma once

#include <QPixmap>
#include <QString>

#include <list>

class TransportButton;

// The compiled-in pictures of a window's buttons, kept for the buttons' lifetime (they borrow
// them), and the buttons made from them.
//
// Threads: GUI thread only.
class ButtonPictures
{
public:
    // A picture kept here; its address stays valid while this object lives.
    QPixmap *picture(const QString &path);
    // A button from ":/gui_images/folder/name_active.ext", "_inactive" and, with hover,
    // "_highlighted".
    TransportButton *makeButton(const QString &folder, const QString &name, const QString &ext, bool hover,
                                const QString &tip);

private:
    // Stable addresses: the buttons hold pointers to these.
    std::list<QPixmap> _pictures;
};
