// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class RunningProgram;
class StartupNotifier;

// One start of a slot's program, from the user's click until the program's first window shows,
// the program ends, or 30 seconds pass, whichever comes first; then the desktop's startup
// notification ends too. It deletes itself after over().
class ProgramLaunch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds longest{30};

    // id is the start's startup notification id (empty where there is none); program is the
    // running program.
    ProgramLaunch(StartupNotifier &notifier, const QByteArray &id, RunningProgram &program,
                  QObject *parent);
    // Kestrova ends: the desktop's feedback ends with it.
    ~ProgramLaunch() override;

Q_SIGNALS:
    // failure tells how the program ended if it ended with a failure before it showed a
    // window, and errorOutput the last lines it wrote to its standard error; both are empty
    // otherwise.
    void over(const QString &failure, const QString &errorOutput);

private:
    void finish(const QString &failure, const QString &errorOutput = {});

    StartupNotifier &m_notifier;
    QPointer<RunningProgram> m_program;
    QByteArray m_id;
    QTimer *m_deadline;
    bool m_over = false;
};
