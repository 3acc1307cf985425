/*
 * Talks to the X server over Qt's own XCB connection, asking for monitor and window geometry and
 * sending moves and hints. Each public function first gets the connection and, where it takes a
 * window, the native id. Queries block until the server answers, and their replies are held in
 * ReplyPtr. The two functions that change a window only queue a request and flush it, so true
 * means sent, not obeyed. MoveFrame builds on FrameOf when the window's gravity is static.
 */
#include "toolkit/FormLookX11.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace x11 {
namespace {

// XCB allocates replies with malloc and leaves freeing them to the caller, so unique_ptr's default
// delete would not do.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Null under another platform plugin, such as Wayland. The connection stays Qt's and must not be
// closed here.
xcb_connection_t* Connection() {
    auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return application != nullptr ? application->connection() : nullptr;
}

// The native window of a window that Qt has created, on X11.
xcb_window_t NativeWindow(const QWindow* window) {
    // winId() would create a missing native window; testing handle() first keeps a mere question
    // from doing that.
    if (window == nullptr || window->handle() == nullptr)
        return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(window->winId());
}

// The 0 lets the server make an atom for an unknown name, so XCB_ATOM_NONE means that the request
// failed. Each call costs a round trip.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
        nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
    const ReplyPtr<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (reply == nullptr)
        return {};
    // The name in the reply has no terminating NUL, so its length must go with it.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

// The first screen's root, whichever screen the connection prefers.
xcb_window_t RootWindow(xcb_connection_t* connection) {
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return roots.rem > 0 ? roots.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The window gravity in the window's WM_NORMAL_HINTS; north-west where it names none.
uint32_t NormalHintsGravity(xcb_connection_t* connection, xcb_window_t id) {
    // flags, then 17 fields, the last the gravity (ICCCM 4.1.2.3)
    constexpr uint32_t kFields = 18, kGravityField = 17, kGravityGiven = 1u << 9;
    // The request counts in 32-bit units, the length test below in bytes: 18 fields are 72 bytes.
    // A shorter property is refused before field 17 is read.
    const ReplyPtr<xcb_get_property_reply_t> hints(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, kFields),
                               nullptr));
    if (hints == nullptr || hints->format != 32 ||
        xcb_get_property_value_length(hints.get()) < static_cast<int>(kFields * 4))
        return XCB_GRAVITY_NORTH_WEST;
    const auto* fields = static_cast<const uint32_t*>(xcb_get_property_value(hints.get()));
    return (fields[0] & kGravityGiven) != 0 ? fields[kGravityField]
                                            : uint32_t{XCB_GRAVITY_NORTH_WEST};
}

}  // namespace

std::optional<QRect> ScreenGeometry(const QScreen* screen) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || screen == nullptr)
        return std::nullopt;
    // This reply is cached by the connection and belongs to it: it must not be freed, hence no
    // ReplyPtr.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr == nullptr || !randr->present)
        return std::nullopt;
    const ReplyPtr<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // Monitors came with RandR 1.5.
    if (version == nullptr || (version->major_version == 1 && version->minor_version < 5))
        return std::nullopt;
    const ReplyPtr<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, RootWindow(connection), 1), nullptr));
    if (monitors == nullptr)
        return std::nullopt;
    // Qt names its screens after the monitors, and keeps their corners in device pixels; only
    // the size it gives is scaled (and rounded, so that two sizes may give the same).
    const QString name = screen->name();
    const QPoint corner = screen->geometry().topLeft();
    // Mirrored monitors share a corner, so a corner only decides, the first match winning, when no
    // name matches.
    std::optional<QRect> atCorner;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const QRect geometry(it.data->x, it.data->y, it.data->width, it.data->height);
        if (QString::fromStdString(AtomName(connection, it.data->name)) == name)
            return geometry;
        if (geometry.topLeft() == corner && !atCorner)
            atCorner = geometry;
    }
    return atCorner;
}

std::optional<Frame> FrameOf(const QWindow* window) {
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (connection == nullptr || id == XCB_WINDOW_NONE)
        return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(connection, id);
    const auto extentsCookie = xcb_get_property(
        connection, 0, id, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    // Taken before geometry is tested, so that an early return leaves no reply unclaimed on the
    // connection.
    const ReplyPtr<xcb_get_property_reply_t> extents(
        xcb_get_property_reply(connection, extentsCookie, nullptr));
    if (geometry == nullptr)
        return std::nullopt;
    Frame frame{QSize(geometry->width, geometry->height), QMargins(), false};
    if (extents != nullptr && extents->format == 32 &&
        xcb_get_property_value_length(extents.get()) == 4 * 4) {
        // left, right, top, bottom
        const auto* edges = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        // QMargins wants left, top, right, bottom, hence the order 0, 2, 1, 3. Edges 4, 4, 24, 4
        // around an 800 x 600 client give a size of 808 x 628.
        frame.extents = QMargins(static_cast<int>(edges[0]), static_cast<int>(edges[2]),
                                 static_cast<int>(edges[1]), static_cast<int>(edges[3]));
        frame.size = frame.size.grownBy(frame.extents);
        // Four zeros count as not framed, and MoveFrame then uses the earlier extents.
        frame.framed = !frame.extents.isNull();
    }
    return frame;
}

bool MoveFrame(const QWindow* window, QPoint position, const QMargins& earlierExtents) {
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (connection == nullptr || id == XCB_WINDOW_NONE)
        return false;
    if (NormalHintsGravity(connection, id) == XCB_GRAVITY_STATIC) {
        const std::optional<Frame> frame = FrameOf(window);
        const QMargins extents = frame && frame->framed ? frame->extents : earlierExtents;
        // For a frame corner at (100, 50) with a left edge of 4 and a top edge of 24, the client
        // area is sent to (104, 74).
        position += QPoint(extents.left(), extents.top());
    }
    // The values must follow the order of the mask's bits, x before y. The cast keeps a negative
    // coordinate's bits, which the server reads as signed again.
    const uint32_t values[] = {static_cast<uint32_t>(position.x()),
                               static_cast<uint32_t>(position.y())};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
    return true;
}

bool OfferOnlyMoveAndClose(const QWindow* window) {
    xcb_connection_t* connection = Connection();
    const xcb_window_t id = NativeWindow(window);
    if (connection == nullptr || id == XCB_WINDOW_NONE)
        return false;
    // The Motif window-manager hints: flags, functions, decorations, input mode, status.
    constexpr uint32_t kFunctions = 1u << 0, kDecorations = 1u << 1;
    // Bit 0, "all", stays out: with it, the functions listed would be the ones taken away.
    constexpr uint32_t kFunctionMove = 1u << 2, kFunctionClose = 1u << 5;
    constexpr uint32_t kDecorBorder = 1u << 1, kDecorTitle = 1u << 3, kDecorMenu = 1u << 4;
    // Comes to 3, 36, 26, 0, 0; the flags make only the second and third fields count.
    const uint32_t hints[5] = {kFunctions | kDecorations, kFunctionMove | kFunctionClose,
                               kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    const xcb_atom_t atom = Atom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return false;
    // The property's type is the same atom as its name, and replacing drops any hints set before.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom, atom, 32, 5, hints);
    xcb_flush(connection);
    return true;
}

}  // namespace x11
