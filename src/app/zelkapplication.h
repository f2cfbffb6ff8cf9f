#pragma once

#include <QApplication>

// The one application object of the process.
class ZelkApplication : public QApplication
{
    Q_OBJECT
public:
    ZelkApplication(int &argc, char **argv);
    ~ZelkApplication() override;

    static ZelkApplication *instance();
};
