// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

// The Qt application as Kestrova runs it, shared by the program and its tests.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

private:
    // SIGTERM, SIGINT and SIGHUP end the event loop, so windows close and Kestrova exits cleanly.
    void quitOnTerminationSignals();
};
