// SPDX-License-Identifier: MIT
#pragma once

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

// What the process writes on standard error while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        QVERIFY(m_file.open());
        // Text still in stdio's buffer belongs to the old stream, so it leaves before descriptor 2
        // changes hands.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        QVERIFY(m_saved >= 0 && dup2(m_file.handle(), STDERR_FILENO) >= 0);
    }
    ~StandardErrorCapture() { restore(); }

    QByteArray written()
    {
        // Restoring flushes the last text into the file and ends the capture; the destructor's
        // restore() then does nothing.
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
