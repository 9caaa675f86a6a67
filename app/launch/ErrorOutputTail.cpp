// SPDX-License-Identifier: MIT
#include "app/launch/ErrorOutputTail.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// Drains a pipe without blocking whenever the notifier reports data, and keeps only the last bytes
// for lastLines(). In Forwarding mode each block is also written to standard error, even after
// letGo() has stopped the keeping. End of file or a read error closes the pipe and emits
// finished().
ErrorOutputTail::ErrorOutputTail(int fd, Mode mode, QObject *parent)
    : QObject(parent), m_fd(fd), m_mode(mode),
      m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, &ErrorOutputTail::read);
}

ErrorOutputTail::~ErrorOutputTail()
{
    close();
}

void ErrorOutputTail::read()
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            // Closed before the signal, so that isFinished() is already true for its receivers.
            close();
            Q_EMIT finished();
            return;
        }
        if (m_mode == Forwarding) {
            for (ssize_t at = 0, written = 0; at < got && written >= 0; at += written) {
                written = ::write(STDERR_FILENO, buffer + at, static_cast<size_t>(got - at));
                // Zero makes the loop try the same bytes again; any other error drops the rest of
                // this block.
                if (written < 0 && errno == EINTR)
                    written = 0;
            }
        }
        if (!m_keeping)
            continue;
        m_kept.append(buffer, got);
        // With 2000 bytes kept and 500 more read, the oldest 452 go.
        if (m_kept.size() > kept) {
            m_kept.remove(0, m_kept.size() - kept);
            m_cut = true;
        }
    }
}

void ErrorOutputTail::letGo()
{
    m_keeping = false;
    m_kept.clear();
    if (m_mode == Keeping || isFinished()) {
        deleteLater();
        return;
    }
    // A former parent's end must not stop the forwarding.
    setParent(QCoreApplication::instance());
    connect(this, &ErrorOutputTail::finished, this, &QObject::deleteLater);
}

void ErrorOutputTail::close()
{
    if (m_fd < 0)
        return;
    // Disabled first, so that the notifier never watches a closed descriptor.
    m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
}

QString ErrorOutputTail::lastLines() const
{
    QByteArray text = m_kept;
    // Without a line break indexOf gives -1, so nothing is removed.
    if (m_cut)
        text.remove(0, text.indexOf('\n') + 1);
    QStringList all = QString::fromLocal8Bit(text).split(u'\n');
    // Blank lines at the end go before the count, so they use up none of the ten.
    while (!all.isEmpty() && all.constLast().trimmed().isEmpty())
        all.removeLast();
    all = all.mid(qMax(0, all.size() - lines));
    while (!all.isEmpty() && all.constFirst().trimmed().isEmpty())
        all.removeFirst();
    return all.join(u'\n');
}
