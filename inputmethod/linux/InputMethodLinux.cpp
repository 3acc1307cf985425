#include "inputmethod/InputMethod.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>

#include "inputmethod/linux/BusEnvironmentLinux.h"
#include "inputmethod/linux/InputMethodRules.h"

// Linux: fcitx5 first (switched on, with mozc made current when the user's group holds it),
// else IBus (the mozc engine selected), else nothing. Everything goes over D-Bus without the GUI
// thread ever waiting: connections are made on a worker thread, calls are asynchronous, and no
// message may start a service, so a missing framework stays missing.
namespace {

using inputmethod::BusEnvironment;
using inputmethod::ProcessEnvironment;

const QString kSessionConnection = QStringLiteral("tavro-input-session");
const QString kIBusConnection = QStringLiteral("tavro-input-ibus");

const QString kFcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString kFcitxPath = QStringLiteral("/controller");
const QString kFcitxInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
const QString kMozc = QStringLiteral("mozc");

const QString kIBusService = QStringLiteral("org.freedesktop.IBus");
const QString kIBusPath = QStringLiteral("/org/freedesktop/IBus");
const QString kIBusMozcEngine = QStringLiteral("mozc-jp");

// fcitx5's Qt module creates a window's input context some 100 ms after the window first gets
// the focus, and until then fcitx5 would switch the window focused before. So a request waits,
// this long at most, until fcitx5 sees this program's context focused; it looks often at first,
// then less often: on a busy machine the context may take many seconds to come.
constexpr int kWaitLimitMs = 30000;
constexpr int kQuickPollMs = 1000;
constexpr int kPollIntervalMs = 20;
constexpr int kSlowPollIntervalMs = 100;
constexpr int kIdlePollMs = 5000;
constexpr int kIdlePollIntervalMs = 250;
constexpr int kFocusRepeatMs = 400;
// A call is never waited on; a busy fcitx5 may take seconds to answer.
constexpr int kCallTimeoutMs = 10000;
// Keys typed meanwhile wait this long for fcitx5 to see the context; once it has been told to
// switch, they wait for its answer (mozc may take a few hundred milliseconds to load), but
// never longer than the hold limit.
constexpr int kKeyWaitMs = 300;
constexpr int kKeyHoldLimitMs = 1500;

QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return message;
}

// Connects on the calling (worker) thread; a dead or missing socket fails at once.
bool ConnectNamed(const std::string& address, const QString& name) {
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(QString::fromStdString(address), name).isConnected();
}

int PositionOf(const QString& inputMethod, const QDBusMessage& groupInfo) {
    // InputMethodGroupInfo answers (s default layout, a(ss) items of name and layout).
    if (groupInfo.type() != QDBusMessage::ReplyMessage || groupInfo.arguments().size() < 2) {
        return -1;
    }
    const QDBusArgument items = groupInfo.arguments().at(1).value<QDBusArgument>();
    if (items.currentSignature() != QLatin1String("a(ss)")) {
        return -1;
    }
    int position = 0;
    int found = -1;
    items.beginArray();
    while (!items.atEnd()) {
        QString name;
        QString layout;
        items.beginStructure();
        items >> name >> layout;
        items.endStructure();
        if (found < 0 && name == inputMethod) {
            found = position;
        }
        ++position;
    }
    items.endArray();
    return found;
}

// Holds the X key events of the program's windows before Qt and its input-method module see
// them, and types them again when released: in order, sent to the same windows, spaced as they
// were typed (fcitx5 answers each key before the next arrives, so a Tab moves the focus before
// the key after it is read). Keys typed meanwhile queue behind them: nothing overtakes.
class KeyHold : public QObject, public QAbstractNativeEventFilter {
  public:
    explicit KeyHold(QObject* parent) : QObject(parent) {}

    ~KeyHold() override {
        if (installed_ && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    // Not on X11 nothing is held.
    bool Install() {
        if (installed_) {
            return true;
        }
        auto* x11 = qGuiApp != nullptr
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr;
        connection_ = x11 != nullptr ? x11->connection() : nullptr;
        if (connection_ == nullptr) {
            return false;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
        return true;
    }

    void Start() {
        if (Install()) {
            holding_ = true;
            tentative_ = false;
        }
    }

    void Release() {
        tentative_ = false;
        if (!holding_) {
            return;
        }
        holding_ = false;
        settling_.start();
        if (!held_.empty()) {
            TypeNext();
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_FOCUS_IN) {
            HoldAtFocus(*reinterpret_cast<const xcb_focus_in_event_t*>(event));
            return false;
        }
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
            return false;
        }
        if ((event->response_type & 0x80) != 0) {
            if (underway_ > 0) {
                --underway_;  // one of ours, typed again
            }
            return false;
        }
        // A lost event must not keep later keys on the detour for ever.
        if (underway_ > 0 && settling_.isValid() && settling_.elapsed() > kKeyHoldLimitMs) {
            underway_ = 0;
        }
        if (holding_ || !held_.empty()) {
            held_.push_back(*reinterpret_cast<const xcb_key_press_event_t*>(event));
            return true;
        }
        if (underway_ > 0) {
            TypeAgain(*reinterpret_cast<const xcb_key_press_event_t*>(event));
            xcb_flush(connection_);
            return true;
        }
        return false;
    }

  private:
    // Qt reads the keys that follow a focus change before it tells the widgets of it, so the
    // hold starts here; it lasts only if the focused widget asks for the input method soon.
    void HoldAtFocus(const xcb_focus_in_event_t& focus) {
        constexpr int kAskWithinMs = 50;
        if (holding_ || focus.mode == XCB_NOTIFY_MODE_GRAB ||
            focus.mode == XCB_NOTIFY_MODE_UNGRAB || focus.detail == XCB_NOTIFY_DETAIL_POINTER) {
            return;
        }
        holding_ = true;
        tentative_ = true;
        QTimer::singleShot(kAskWithinMs, this, [this] {
            if (tentative_) {
                Release();
            }
        });
    }

    void TypeNext() {
        const xcb_key_press_event_t key = held_.front();
        held_.pop_front();
        TypeAgain(key);
        xcb_flush(connection_);
        if (!held_.empty()) {
            constexpr xcb_timestamp_t kLongestGapMs = 100;
            const xcb_timestamp_t gap = std::min(held_.front().time - key.time, kLongestGapMs);
            QTimer::singleShot(static_cast<int>(gap), this, [this] {
                if (!held_.empty()) {
                    TypeNext();
                }
            });
        }
    }

    void TypeAgain(const xcb_key_press_event_t& key) {
        const bool press = (key.response_type & 0x7F) == XCB_KEY_PRESS;
        xcb_send_event(connection_, false, key.event,
                       press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
        ++underway_;
    }

    xcb_connection_t* connection_ = nullptr;
    bool installed_ = false;
    bool holding_ = false;
    bool tentative_ = false;  // held at a focus change, not yet asked for
    int underway_ = 0;
    QElapsedTimer settling_;
    std::deque<xcb_key_press_event_t> held_;
};

class InputMethodSwitch : public QObject {
  public:
    static InputMethodSwitch* Instance() {
        static QPointer<InputMethodSwitch> instance;
        if (!instance && QCoreApplication::instance() != nullptr) {
            instance = new InputMethodSwitch(QCoreApplication::instance());
        }
        return instance;
    }

    ~InputMethodSwitch() override { workers_.waitForDone(); }

    void HoldKeysAtFocus() { keyHold_->Install(); }

    void Request(bool holdKeys) {
        Settle(generation_);
        ++generation_;
        if (holdKeys) {
            keyHold_->Start();
            QTimer::singleShot(kKeyWaitMs, this, [this, generation = generation_] {
                if (switching_ != generation) {
                    Settle(generation);
                }
            });
            QTimer::singleShot(kKeyHoldLimitMs, this,
                               [this, generation = generation_] { Settle(generation); });
        }
        focusObject_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                           ? QGuiApplication::focusObject()
                           : nullptr;
        requested_.start();
        focusRepeats_ = 0;
        if (!sessionTried_) {
            sessionTried_ = true;
            if (const std::optional<std::string> address =
                    inputmethod::SessionBusAddress(ProcessEnvironment(false))) {
                sessionConnecting_ = true;
                RunOnWorker(
                    [address = *address] { return ConnectNamed(address, kSessionConnection); },
                    [this](bool connected) {
                        sessionConnecting_ = false;
                        sessionConnected_ = connected;
                        Continue(generation_);
                    });
                return;
            }
        }
        if (!sessionConnecting_) {
            Continue(generation_);
        }
    }

  private:
    explicit InputMethodSwitch(QObject* parent)
        : QObject(parent), program_(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) {
        workers_.setMaxThreadCount(1);
    }

    // A request is dropped once a newer one came or the focus moved on.
    bool Current(quint64 generation) const {
        if (generation != generation_) {
            return false;
        }
        if (focusObject_.isNull() ||
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return true;
        }
        return QGuiApplication::focusObject() == focusObject_;
    }

    // The request is over: switched, or it will not be (soon enough). Held keys go on.
    void Settle(quint64 generation) {
        if (generation == generation_) {
            keyHold_->Release();
        }
    }

    void Continue(quint64 generation) {
        if (!Current(generation)) {
            Settle(generation);
            return;
        }
        if (sessionConnected_ && QDBusConnection(kSessionConnection).isConnected()) {
            AskFcitx(generation);
        } else {
            TryIBus(generation);
        }
    }

    void AskFcitx(quint64 generation) {
        const QDBusConnection bus(kSessionConnection);
        Send(bus, Call(kFcitxService, kFcitxPath, kFcitxInterface, "CurrentInputMethodGroup"),
             [this, generation](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     TryIBus(generation);  // no fcitx5 on this bus
                     return;
                 }
                 const QDBusConnection bus(kSessionConnection);
                 Send(bus,
                      Call(kFcitxService, kFcitxPath, kFcitxInterface, "InputMethodGroupInfo",
                           {reply.arguments().value(0).toString()}),
                      [this, generation](const QDBusMessage& groupInfo) {
                          // The group's first entry is its "off" input method.
                          const bool selectMozc = PositionOf(kMozc, groupInfo) > 0;
                          WaitForOwnFocus(generation, selectMozc);
                      });
             });
    }

    void WaitForOwnFocus(quint64 generation, bool selectMozc) {
        if (!Current(generation)) {
            Settle(generation);
            return;
        }
        const QDBusConnection bus(kSessionConnection);
        Send(
            bus, Call(kFcitxService, kFcitxPath, kFcitxInterface, "DebugInfo"),
            [this, generation, selectMozc](const QDBusMessage& reply) {
                // No answer in time is not "no fcitx5": ask again while there is time.
                const bool late =
                    reply.type() == QDBusMessage::ErrorMessage &&
                    reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
                if (!Current(generation) || (reply.type() != QDBusMessage::ReplyMessage && !late)) {
                    Settle(generation);
                    return;
                }
                const std::string info =
                    late ? std::string() : reply.arguments().value(0).toString().toStdString();
                if (inputmethod::FocusedContextBelongsTo(info, program_.toStdString())) {
                    SwitchFcitxOn(generation, selectMozc);
                } else if (requested_.elapsed() < kWaitLimitMs) {
                    RepeatFocusToInputContext();
                    const qint64 waited = requested_.elapsed();
                    const int interval = waited < kQuickPollMs  ? kPollIntervalMs
                                         : waited < kIdlePollMs ? kSlowPollIntervalMs
                                                                : kIdlePollIntervalMs;
                    QTimer::singleShot(interval, this, [this, generation, selectMozc] {
                        WaitForOwnFocus(generation, selectMozc);
                    });
                } else {
                    Settle(generation);
                }
            });
    }

    // fcitx5's Qt module sometimes creates a new window's context without ever telling fcitx5
    // that it has the focus (it does so at the next key press, too late for us). Announcing the
    // unchanged focus object again makes it send the focus. On a busy machine the context may
    // come after any fixed number of tries, so they go on while waiting, ever less often: at
    // 0.4, 0.8, 1.6, 3.2 s and so on.
    void RepeatFocusToInputContext() {
        if (focusRepeats_ >= 16 ||
            requested_.elapsed() < (qint64{kFocusRepeatMs} << focusRepeats_)) {
            return;
        }
        ++focusRepeats_;
        QWindow* window = QGuiApplication::focusWindow();
        if (window != nullptr && window->focusObject() != nullptr &&
            window->focusObject() == focusObject_) {
            emit window->focusObjectChanged(window->focusObject());
        }
    }

    // Both act on the context fcitx5 saw focused last, which was just seen to be ours. fcitx5
    // handles a connection's calls in order, so State answers for the context as switched.
    void SwitchFcitxOn(quint64 generation, bool selectMozc) {
        switching_ = generation;
        QDBusConnection bus(kSessionConnection);
        bus.send(Call(kFcitxService, kFcitxPath, kFcitxInterface, "Activate"));
        if (selectMozc) {
            bus.send(Call(kFcitxService, kFcitxPath, kFcitxInterface, "SetCurrentIM", {kMozc}));
        }
        Send(bus, Call(kFcitxService, kFcitxPath, kFcitxInterface, "State"),
             [this, generation](const QDBusMessage&) { Settle(generation); });
    }

    void TryIBus(quint64 generation) {
        Settle(generation);
        if (!Current(generation)) {
            return;
        }
        if (ibusConnected_ && QDBusConnection(kIBusConnection).isConnected()) {
            SelectIBusMozc();
            return;
        }
        if (ibusConnecting_ || !IBusMayRun()) {
            return;
        }
        ibusConnecting_ = true;
        RunOnWorker(
            [] {
                const std::optional<std::string> address =
                    inputmethod::IBusAddress(ProcessEnvironment(true));
                return address && ConnectNamed(*address, kIBusConnection);
            },
            [this, generation](bool connected) {
                ibusConnecting_ = false;
                ibusConnected_ = connected;
                if (connected && Current(generation)) {
                    SelectIBusMozc();
                }
            });
    }

    // Where IBus has never run, nothing more is done: no thread, no connection.
    static bool IBusMayRun() {
        const BusEnvironment environment = ProcessEnvironment(true);
        if (environment.ibusAddress && !environment.ibusAddress->empty()) {
            return true;
        }
        const std::optional<std::string> file = inputmethod::IBusAddressFilePath(environment);
        struct stat status {};
        return file && ::stat(file->c_str(), &status) == 0;
    }

    // ibus-daemon refuses an engine that is not installed; nothing else is changed.
    void SelectIBusMozc() {
        QDBusConnection(kIBusConnection)
            .send(
                Call(kIBusService, kIBusPath, kIBusService, "SetGlobalEngine", {kIBusMozcEngine}));
    }

    void Send(const QDBusConnection& bus, const QDBusMessage& message,
              std::function<void(const QDBusMessage&)> onReply) {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [onReply = std::move(onReply)](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    onReply(finished->reply());
                });
    }

    void RunOnWorker(std::function<bool()> work, std::function<void(bool)> then) {
        workers_.start([this, work = std::move(work), then = std::move(then)] {
            const bool result = work();
            QMetaObject::invokeMethod(
                this, [then, result] { then(result); }, Qt::QueuedConnection);
        });
    }

    const QString program_;
    quint64 generation_ = 0;
    quint64 switching_ = 0;  // the request that fcitx5 has been told to switch for
    KeyHold* keyHold_ = new KeyHold(this);
    QPointer<QObject> focusObject_;
    QElapsedTimer requested_;
    int focusRepeats_ = 0;
    bool sessionTried_ = false;
    bool sessionConnecting_ = false;
    bool sessionConnected_ = false;
    bool ibusConnecting_ = false;
    bool ibusConnected_ = false;
    QThreadPool workers_;
};

}  // namespace

void inputmethod::HoldKeysAtFocus() {
    if (InputMethodSwitch* inputMethod = InputMethodSwitch::Instance()) {
        inputMethod->HoldKeysAtFocus();
    }
}

void inputmethod::OpenNativeFullWidthInput(bool holdKeys) {
    if (InputMethodSwitch* inputMethod = InputMethodSwitch::Instance()) {
        inputMethod->Request(holdKeys);
    }
}
