// Dropped files: the file names of a "text/uri-list" and the drag messages a window takes.
#include "kestrun_x_events.h"
#include "player_demo_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> parse(const std::string& text) {
    return parse_uri_list(text.data(), text.size());
}

TEST(UriList, LocalFileUrisBecomePathsWithTheirEscapesDecoded) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"three lines",
         "file:///tmp/a%20b.xml\r\n# comment\r\nfile://host/tmp/c.bin\r\n",
         {"/tmp/a b.xml", "/tmp/c.bin"}},
        {"line feeds only, no final break", "file:///x\n/plain/path", {"/x", "/plain/path"}},
        {"upper and lower hex", "file:///a%2Fb%2fc%41", {"/a/b/cA"}},
        {"malformed escapes stay literal",
         "file:///a%zzb\r\nfile:///c%2\r\nfile:///d%\r\nfile:///e%4g",
         {"/a%zzb", "/c%2", "/d%", "/e%4g"}},
        {"host without a path", "file://hostonly\r\nfile:///ok", {"/ok"}},
        {"empty lines and comments only", "\r\n\r\n#x\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, parse(c.text)) << c.what;
}

// The length bounds the read: nothing past it is looked at, and a zero byte ends the list.
TEST(UriList, TheGivenLengthBoundsTheText) {
    const std::string text = "file:///first\r\nfile:///second";
    EXPECT_EQ(std::vector<std::string>{"/first"}, parse_uri_list(text.data(), 13));
    const std::string with_zero("file:///a\0file:///b", 19);
    EXPECT_EQ(std::vector<std::string>{"/a"}, parse(with_zero));
    // An escape cut by the length stays literal.
    EXPECT_EQ(std::vector<std::string>{"/x%4"}, parse_uri_list("file:///x%41", 11));
    EXPECT_TRUE(parse_uri_list(nullptr, 10).empty());
}

using kstest::PlayerDemo;

XEvent xdnd_message(Display* d, const char* type, unsigned long target, unsigned long source, long w1,
                    long w2) {
    return kstest::client_message(target, XInternAtom(d, type, False), static_cast<long>(source), w1, w2);
}

// The XdndStatus messages the test's window received.
int statuses(Display* d, Window to) {
    XSync(d, False);
    int n = 0;
    XEvent e;
    while (XCheckTypedWindowEvent(d, to, ClientMessage, &e))
        if (e.xclient.message_type == XInternAtom(d, "XdndStatus", False)) ++n;
    return n;
}

// Drag messages go on only with the source that entered the window: a stranger's position gets no
// status, and its leave does not end the drag.
TEST_F(PlayerDemo, DragMessagesAreTakenOnlyFromTheSourceThatEntered) {
    ASSERT_EQ(1, load("<norrand>" + window("main", "Target") + "</norrand>"));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    Display* player = g_run.x_display;
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 4, 4, 0, 0, 0);
    const Window stranger = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 4, 4, 0, 0, 0);
    XSync(display, False);
    const long uri_list = static_cast<long>(XInternAtom(player, "text/uri-list", False));

    XEvent enter = xdnd_message(player, "XdndEnter", w->x_window, source, 5L << 24, uri_list);
    handle_x_event(&enter, player, w->x_window);
    EXPECT_EQ(source, w->xdnd_source);
    EXPECT_EQ(static_cast<unsigned long>(uri_list), w->xdnd_type);

    XEvent from_stranger = xdnd_message(player, "XdndPosition", w->x_window, stranger, 0, 0);
    handle_x_event(&from_stranger, player, w->x_window);
    XEvent from_source = xdnd_message(player, "XdndPosition", w->x_window, source, 0, 0);
    handle_x_event(&from_source, player, w->x_window);
    XSync(player, False);
    EXPECT_EQ(0, statuses(display, stranger));
    EXPECT_EQ(1, statuses(display, source));

    // A stranger's leave does not end the drag; the source's own does.
    XEvent leave = xdnd_message(player, "XdndLeave", w->x_window, stranger, 0, 0);
    handle_x_event(&leave, player, w->x_window);
    EXPECT_EQ(source, w->xdnd_source);
    leave.xclient.data.l[0] = static_cast<long>(source);
    handle_x_event(&leave, player, w->x_window);
    EXPECT_EQ(0ul, w->xdnd_source);

    XDestroyWindow(display, source);
    XDestroyWindow(display, stranger);
}

} // namespace
