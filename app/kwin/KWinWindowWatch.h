// SPDX-License-Identifier: MIT
#pragma once

#include "app/desktop/WindowWatch.h"

#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCall;

// KWin's windows, native Wayland ones among them, which XWayland never shows: a KWin script of
// Kestrova's own, loaded through KWin's scripting interface on the session bus, reports each new
// window's process and names, and FirstWindowRule tells which start it ends. The script is loaded
// at the first start, so that the toolbar's first show waits for nothing, and unloaded when
// Kestrova ends; after a crash it unloads itself at the next window. Where KWin's scripting is
// missing or refuses, Kestrova says so once, and a start ends as it does without the watch.
class KWinWindowWatch : public WindowWatch
{
    Q_OBJECT

public:
    // Whether windows may show where X11 cannot see them: a Wayland session.
    static bool inWaylandSession();

    KWinWindowWatch();
    ~KWinWindowWatch() override;

    void watch(const FirstWindowRule::Start &start) override;
    void forget(const QByteArray &id) override;

private:
    class Calls;

    void load();
    void loadScript();
    QDBusMessage kwinCall(const QString &path, const QString &interface, const QString &method,
                          const QList<QVariant> &arguments = {}) const;
    // Calls back with the answer, an error one where the call failed.
    void ask(const QDBusPendingCall &call,
             const std::function<void(const QDBusMessage &)> &onReply);
    void runScript(int id, bool kwin5Path);
    void refused(const QString &why);
    void lookAt(qint64 pid, const QStringList &names);

    bool m_asked = false;
    QString m_kwin;       // KWin's unique bus name: the only caller taken
    QString m_pluginName; // once asked to load it
    std::unique_ptr<QTemporaryFile> m_script;
    std::unique_ptr<Calls> m_calls;
    QList<FirstWindowRule::Start> m_watched;
};
