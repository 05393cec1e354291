// Watches the X server as a desktop would see a program start: the first top-level window that gets mapped,
// and the first drawing into it (through the DAMAGE extension).
#pragma once

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bench
{

class WindowWatch
{
public:
    using Clock = std::chrono::steady_clock;

    struct Seen {
        std::optional<Clock::time_point> mapped;
        std::optional<Clock::time_point> painted;
        std::string title;
    };

    // Connects to the server that DISPLAY names.
    WindowWatch()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_connection,
            xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_utf8String = atom("UTF8_STRING");
        m_netWmName = atom("_NET_WM_NAME");
        xcb_flush(m_connection);
        m_ok = true;
    }

    ~WindowWatch() { xcb_disconnect(m_connection); }
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    bool ok() const { return m_ok; }

    // What happened to the windows of the program started last, until its first mapped window has been drawn
    // into or the deadline has passed; onMapped runs the moment the window is seen mapped.
    Seen watch(Clock::time_point deadline, const std::function<void()>& onMapped)
    {
        Seen seen;
        xcb_window_t window = XCB_NONE;
        while (!seen.painted && Clock::now() < deadline) {
            while (auto* event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // Every new top-level window is watched from its birth, before it can be drawn into.
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    if (created->parent == m_root)
                        xcb_damage_create(m_connection, xcb_generate_id(m_connection), created->window,
                            XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                } else if (type == XCB_MAP_NOTIFY && !seen.mapped) {
                    seen.mapped = Clock::now();
                    window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                    onMapped();
                } else if (type == m_damageNotify && seen.mapped
                    && reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == window) {
                    seen.painted = Clock::now();
                }
            }
            xcb_flush(m_connection);
            if (seen.painted)
                break;
            pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            poll(&descriptor, 1, int(std::max<long>(0, left.count())));
        }
        if (window != XCB_NONE)
            seen.title = title(window);
        return seen;
    }

    // Drops what is left of the windows of earlier programs.
    void drain()
    {
        roundTrip();
        while (auto* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, uint16_t(std::char_traits<char>::length(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    }

    std::string title(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_netWmName, m_utf8String, 0, 256), nullptr);
        std::string text;
        if (reply)
            text.assign(
                static_cast<const char*>(xcb_get_property_value(reply)), size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageNotify = 0;
    xcb_atom_t m_utf8String = XCB_NONE;
    xcb_atom_t m_netWmName = XCB_NONE;
    bool m_ok = false;
};

} // namespace bench
