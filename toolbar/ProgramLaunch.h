// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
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
    // window; it is empty otherwise.
    void over(const QString &failure);

private:
    void finish(const QString &failure);

    StartupNotifier &m_notifier;
    QByteArray m_id;
    QTimer *m_deadline;
    bool m_over = false;
};
