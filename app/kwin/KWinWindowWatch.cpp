// SPDX-License-Identifier: MIT
#include "app/kwin/KWinWindowWatch.h"

#include "app/desktop/ProcessTree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The script text spells out the interface and the member WindowAdded again and is given only the
// path, so callsInterface and windowAdded must change together with it, or handleMessage turns its
// calls down.
const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString scriptInterface = QStringLiteral("org.kde.kwin.Script");
const QString callsPath = QStringLiteral("/org/kestrova/FirstWindowWatch");
const QString callsInterface = QStringLiteral("org.kestrova.FirstWindowWatch");
const QString windowAdded = QStringLiteral("WindowAdded");

// KWin 6 names the signal windowAdded, KWin 5 clientAdded. NameHasOwner answers only while
// Kestrova's connection lives: once it is gone, the script asks KWin to unload it.
constexpr char script[] = R"js((function () {
    const kestrova = %1, path = %2, plugin = %3;
    const added = workspace.windowAdded || workspace.clientAdded;
    added.connect(function (window) {
        callDBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "NameHasOwner", kestrova, function (present) {
            if (!present)
                callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                         "unloadScript", plugin);
        });
        callDBus(kestrova, path, "org.kestrova.FirstWindowWatch", "WindowAdded",
                 window.pid || 0, String(window.resourceName || ""),
                 String(window.resourceClass || ""), String(window.desktopFileName || ""));
    });
})();
)js";

QString quoted(const QString &text)
{
    // A JSON string also serves as a JavaScript literal, quotes and escapes included.
    // QJsonDocument holds only an array or an object at its top, so the text goes in as ["text"]
    // and the outer brackets are cut off again.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

// The script's calls. Taken only from KWin's own connection: any other client could otherwise
// end a start by naming its process.
class KWinWindowWatch::Calls : public QDBusVirtualObject
{
public:
    explicit Calls(KWinWindowWatch &watch) : m_watch(watch) {}

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        // The sender is compared by unique bus name, which the bus itself fills in. The four
        // arguments are the process and the three names the script sends; false leaves the message
        // unhandled.
        if (message.service() != m_watch.m_kwin || message.interface() != callsInterface ||
            message.member() != windowAdded || arguments.size() != 4)
            return false;
        // QtDBus sends no reply by itself for a virtual object.
        if (message.isReplyRequired())
            connection.send(message.createReply());
        m_watch.lookAt(arguments[0].toLongLong(),
                       {arguments[1].toString(), arguments[2].toString(), arguments[3].toString()});
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

private:
    KWinWindowWatch &m_watch;
};

bool KWinWindowWatch::inWaylandSession()
{
    // A variable that is set but empty counts as no Wayland session.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Defined here because Calls is complete only in this file, and the unique_ptr to it needs the
// complete type.
KWinWindowWatch::KWinWindowWatch() = default;

// Kestrova ends: its script must not outlive it. The call waits, briefly, so that it is sent
// before the connection closes.
KWinWindowWatch::~KWinWindowWatch()
{
    // The name is set as soon as loading is asked for, so a script whose load or run is still
    // unanswered is unloaded too. It is empty when nothing was asked or the load failed. The wait
    // ends after 2000 ms at the latest.
    if (!m_pluginName.isEmpty())
        QDBusConnection::sessionBus().call(kwinCall(scriptingPath, scriptingInterface,
                                                    QStringLiteral("unloadScript"), {m_pluginName}),
                                           QDBus::Block, 2000);
    if (m_calls)
        QDBusConnection::sessionBus().unregisterObject(callsPath);
}

void KWinWindowWatch::watch(const FirstWindowRule::Start &start)
{
    // The start is kept before the script is there: a window reported once it runs is matched
    // against the starts made during loading too.
    m_watched.append(start);
    // Never set back, so a load that failed is not tried again and its message is printed only
    // once.
    if (!m_asked) {
        m_asked = true;
        // After the click's own work: connecting to the bus may take a round trip.
        QMetaObject::invokeMethod(this, &KWinWindowWatch::load, Qt::QueuedConnection);
    }
}

void KWinWindowWatch::forget(const QByteArray &id)
{
    m_watched.removeIf([&id](const FirstWindowRule::Start &start) { return start.id == id; });
}

void KWinWindowWatch::load()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no session bus, so no KWin
    // The later steps run as replies from the bus come in, so no click waits for KWin: the owner's
    // name, then loadScript, then runScript.
    ask(bus.interface()->asyncCall(QStringLiteral("GetNameOwner"), kwinService),
        [this](const QDBusMessage &reply) {
            // Another compositor's session: nothing to say.
            if (reply.type() != QDBusMessage::ReplyMessage)
                return;
            m_kwin = reply.arguments().value(0).toString();
            loadScript();
        });
}

void KWinWindowWatch::loadScript()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection's unique name keeps two running Kestrovas apart: ":1.42" gives
    // "kestrova-first-window-1_42".
    const QString pluginName = QStringLiteral("kestrova-first-window-") +
                               bus.baseService().remove(u':').replace(u'.', u'_');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // A member, not a local, because the file is removed with its object and KWin opens it by name
    // only after this method has returned.
    m_script = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/kestrova-XXXXXX.js"));
    // One arg call with all three texts replaces them in a single pass, so a %1 within an inserted
    // text would stay as it is.
    const QByteArray text =
        QString::fromLatin1(script)
            .arg(quoted(bus.baseService()), quoted(callsPath), quoted(pluginName))
            .toUtf8();
    // Without the flush, KWin could open the file while the text still sits in this process's
    // buffer.
    if (!m_script->open() || m_script->write(text) != text.size() || !m_script->flush()) {
        refused(QStringLiteral("its script cannot be written in %1: %2")
                    .arg(QDir::toNativeSeparators(folder), m_script->errorString()));
        return;
    }
    // The object is registered before the script is loaded, so that the script's first call finds
    // it.
    m_calls = std::make_unique<Calls>(*this);
    if (!bus.registerVirtualObject(callsPath, m_calls.get())) {
        refused(QStringLiteral("the session bus refused its object: %1")
                    .arg(bus.lastError().message()));
        return;
    }
    m_pluginName = pluginName;
    ask(bus.asyncCall(kwinCall(scriptingPath, scriptingInterface, QStringLiteral("loadScript"),
                               {m_script->fileName(), m_pluginName})),
        [this](const QDBusMessage &loaded) {
            // A value that is no number converts to 0, which would pass as an id, so the reply's
            // type is tested as well. A negative id counts as a failed load.
            const int id = loaded.arguments().value(0).toInt();
            if (loaded.type() != QDBusMessage::ErrorMessage && id >= 0)
                return runScript(id, false);
            m_pluginName.clear(); // nothing to unload
            refused(
                loaded.type() == QDBusMessage::ErrorMessage
                    ? QStringLiteral("KWin did not load its script: %1").arg(loaded.errorMessage())
                    : QStringLiteral("KWin did not load its script"));
        });
}

QDBusMessage KWinWindowWatch::kwinCall(const QString &path, const QString &interface,
                                       const QString &method,
                                       const QList<QVariant> &arguments) const
{
    // Addressed to the unique name found by load, the same one handleMessage compares the sender
    // with.
    QDBusMessage call = QDBusMessage::createMethodCall(m_kwin, path, interface, method);
    call.setArguments(arguments);
    return call;
}

void KWinWindowWatch::ask(const QDBusPendingCall &call,
                          const std::function<void(const QDBusMessage &)> &onReply)
{
    // With the watch as parent and as context, a reply that comes after its destruction calls
    // nothing.
    auto *answer = new QDBusPendingCallWatcher(call, this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [answer, onReply] {
        // Deleted later, since this runs inside the watcher's own signal and the next line still
        // reads from it.
        answer->deleteLater();
        onReply(answer->isError() ? QDBusMessage::createError(answer->error()) : answer->reply());
    });
}

// KWin 6 puts a loaded script at /Scripting/Script<id>, KWin 5 at /<id>.
void KWinWindowWatch::runScript(int id, bool kwin5Path)
{
    // For id 3 the first try is "/Scripting/Script3", the second "/3".
    const QString path = (kwin5Path ? QStringLiteral("/") : QStringLiteral("/Scripting/Script")) +
                         QString::number(id);
    ask(QDBusConnection::sessionBus().asyncCall(
            kwinCall(path, scriptInterface, QStringLiteral("run"))),
        [this, id, kwin5Path](const QDBusMessage &ran) {
            if (ran.type() != QDBusMessage::ErrorMessage) {
                m_script.reset(); // KWin has read it
            } else if (!kwin5Path &&
                       ran.errorName() == u"org.freedesktop.DBus.Error.UnknownObject") {
                // Only an unknown object hints at the other path; passing true limits this to one
                // more try.
                runScript(id, true);
            } else {
                refused(QStringLiteral("KWin did not run its script: %1").arg(ran.errorMessage()));
            }
        });
}

void KWinWindowWatch::refused(const QString &why)
{
    // This deletes the temporary file. After a failed run m_pluginName stays set, so the
    // destructor still unloads the loaded script.
    m_script.reset();
    std::fprintf(stderr,
                 "kestrova: KWin's windows cannot be followed: %s. A start whose program shows a "
                 "native Wayland window ends only when the program ends or after 30 seconds.\n",
                 qUtf8Printable(why));
}

void KWinWindowWatch::lookAt(qint64 pid, const QStringList &names)
{
    // Both startup ids stay empty here, so the rule decides by process first and then by class.
    // With a pid of 0 the process list is empty too, and only the names can match.
    FirstWindowRule::Window window;
    if (pid > 0)
        window.processes = ProcessTree::ancestry(pid);
    for (const QString &name : names) {
        if (!name.isEmpty())
            window.classNames << name;
    }
    // The loop runs over a list of its own, so a receiver may call forget and change m_watched
    // meanwhile.
    for (const QByteArray &id : FirstWindowRule::startsEndedBy(window, m_watched))
        Q_EMIT windowShown(id);
}
