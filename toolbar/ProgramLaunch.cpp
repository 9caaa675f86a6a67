// SPDX-License-Identifier: MIT
#include "toolbar/ProgramLaunch.h"

#include "app/seams/Desktop.h"
#include "app/seams/RunningProgram.h"

// Three signals lead to finish(): the program's end, the desktop's report of this id, and the
// deadline. The first to arrive ends the notification and emits over().
ProgramLaunch::ProgramLaunch(Desktop &desktop, const QByteArray &id, const QString &windowClass,
                             RunningProgram &program, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_program(&program), m_id(id),
      m_deadline(new QTimer(this))
{
    connect(&program, &RunningProgram::ended, this, &ProgramLaunch::finish);
    connect(&desktop, &Desktop::windowShown, this, [this](const QByteArray &shown) {
        if (shown == m_id)
            finish({});
    });
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { finish({}); });
    m_deadline->start(longest);
    desktop.watch(id, program.pid(), windowClass);
}

ProgramLaunch::~ProgramLaunch()
{
    if (!m_over)
        m_desktop.end(m_id);
}

void ProgramLaunch::finish(const QString &failure, const QString &errorOutput)
{
    if (m_over)
        return;
    // Set before the calls below, so that a finish() they set off returns at once.
    m_over = true;
    m_deadline->stop();
    m_desktop.end(m_id);
    if (m_program)
        m_program->forgetErrorOutput();
    Q_EMIT over(failure, errorOutput);
    // Deferred, because finish() may be running inside a signal of m_deadline, which this object
    // owns.
    deleteLater();
}
