#pragma once

#include <QApplication>

class SongFileWindow;

// The one application object of the process. With a window, it loads the files that an
// OpenFileEvent names (a drop on the window posts one, so that the load runs after the drop).
class ZelkApplication : public QApplication
{
    Q_OBJECT
public:
    ZelkApplication(int &argc, char **argv);
    ~ZelkApplication() override;

    static ZelkApplication *instance();

    // Not owned; set while the window lives, null otherwise.
    void setWindow(SongFileWindow *window) { _window = window; }
    SongFileWindow *window() const { return _window; }

protected:
    void customEvent(QEvent *event) override;

private:
    SongFileWindow *_window = nullptr;
};
