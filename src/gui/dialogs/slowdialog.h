#pragma once

#include <QDialog>

class QCheckBox;

// The warning that the machine may be too slow for smooth playback. Modeless; the user can
// switch it off for good ("disable_cdrom_message" in the preference store).
class SlowDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SlowDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows the dialog unless the user switched it off or it already shows.
    void showWarning();
    bool isDisabled() const { return _disabled; }
    // Borrowed, for tests.
    QCheckBox *checkBox() const { return _checkBox; }

private slots:
    void slotDone();

private:
    QCheckBox *_checkBox;
    bool _disabled = false;
};
