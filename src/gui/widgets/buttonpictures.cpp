/*
 * Loads a button's state pictures into a list that the object owns and builds the TransportButton
 * from pointers into it, so this object has to outlive its buttons.
 */
#include "gui/widgets/buttonpictures.h"

#include "gui/widgets/pictures.h"
#include "gui/widgets/transportbutton.h"

QPixmap *ButtonPictures::picture(const QString &path)
{
    _pictures.push_back(loadPicture(path));
    // Later push_backs never move a list's elements.
    return &_pictures.back();
}

TransportButton *ButtonPictures::makeButton(const QString &folder, const QString &name, const QString &ext,
                                            bool hover, const QString &tip)
{
    const QString base = ":/gui_images/" + folder + "/" + name;
    auto *button = new TransportButton(picture(base + "_active." + ext), picture(base + "_inactive." + ext),
                                       hover ? picture(base + "_highlighted." + ext) : nullptr);
    button->setToolTip(tip);
    return button;
}
