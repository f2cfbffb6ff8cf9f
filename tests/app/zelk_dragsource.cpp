// A window that drags one file to wherever the pointer is released; for the window tests under
// Xvfb, where xdotool presses and moves the pointer but cannot start a drag of its own.
//   zelk_dragsource FILE
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget
{
public:
    explicit DragSource(const QString &file) : _file(file)
    {
        setWindowTitle("Drag source");
        resize(120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(_file)});
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drop %s\n", action == Qt::CopyAction ? "accepted" : "refused");
        std::fflush(stdout);
    }

private:
    QString _file;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelk_dragsource FILE\n");
        return 2;
    }
    DragSource source(QString::fromLocal8Bit(argv[1]));
    source.move(1100, 650);
    source.show();
    return QApplication::exec();
}
