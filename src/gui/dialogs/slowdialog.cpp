/*
 * Builds the slow-system warning and remembers the user's wish not to see it again. The
 * constructor reads the stored choice into _disabled, and showWarning() goes by that flag alone.
 * slotDone() sets the flag and writes the choice back to the store.
 */
#include "gui/dialogs/slowdialog.h"

#include "base/settingsstore.h"
#include "prefs/preferences.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const char *const DISABLED_VALUE = "disable_cdrom_message";

} // namespace

SlowDialog::SlowDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), _checkBox(new QCheckBox(tr("Do not show this message again")))
{
    setWindowTitle(tr("System performance problem"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto *label =
        new QLabel(tr("Your system may not be fast enough to keep up with playback.\nIf you hear glitches "
                      "during playback, ensure no other programs\nare running."));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(_checkBox);
    buttons->addStretch(200);
    auto *done = new QPushButton(tr("Done"));
    buttons->addWidget(done);
    layout->addLayout(buttons);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(400, 150);
    setModal(false);
    connect(done, &QPushButton::clicked, this, &SlowDialog::slotDone);

    // The store is read only at construction; with no stored value _disabled stays false and the
    // warning may show.
    Preferences prefs;
    prefs.loadRegistry(PREFS_COMPANY, PREFS_PRODUCT);
    if (const Prefvalue *disabled = prefs.value(DISABLED_VALUE))
        _disabled = disabled->toBool();
}

void SlowDialog::showWarning()
{
    if (_disabled || isVisible())
        return;
    show();
}

void SlowDialog::slotDone()
{
    // The tick counts only when Done is clicked; closing the window in another way stores nothing.
    if (_checkBox->isChecked()) {
        // Set before the store is written, so the warning stays off for this run whatever the
        // write does.
        _disabled = true;
        // Under the store's lock, so that a song registered meanwhile by another process
        // is kept.
        Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [](Preferences &prefs) {
            Prefvalue *disabled = prefs.createValue(DISABLED_VALUE);
            if (!disabled)
                return false;
            disabled->setBool(true);
            return true;
        });
    }
    // Hidden, not deleted, so that showWarning() can show the same dialog again.
    hide();
}
