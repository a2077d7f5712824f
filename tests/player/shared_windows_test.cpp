// Windows on render threads of their own share one window's texture, mesh and object through a
// shared variable, and that window ends first: by its benchmark time, closed or destroyed
// by another X client, or with the others at a stop signal. The others go on drawing with what it
// made. A script thread with a worker window is stopped and joined when its window ends.
#include "kstest.h"
#include "kstest_bmp.h"
#include "kstest_files.h"
#include "kstest_run.h"
#include "player_client_fixture.h"
#include "player_process.h"
#include "player_tcp_client.h"

#include "kestrun_tcp_server.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::count_of;
using kstest::ProgramRun;
using kstest::wait_until;

std::string script(const std::string& name, const std::string& mode, int layer, const std::string& lua) {
    return kstest::layered_script(name, mode, layer, lua);
}

const char* const TITLES[] = {"sharing one", "sharing two", "sharing three"};

// What a window does with the shared nodes: the maker makes them in its INIT, the drawer binds the
// texture, moves the object and draws the mesh with its own GPU program, the reader binds the texture
// and reads the mesh and the object. Only the drawer draws: a mesh drawn in two contexts is a matter
// of its vertex arrays, a program bound in two of a program's link state.
enum class Role { Maker, Drawer, Reader };

// The drawer paints its window orange with the mesh (a quad over the whole viewport), the reader
// clears its window green.
constexpr unsigned long DRAWN = 0xFF8000, READ = 0x00FF00;

// Reports, once a frame, the shared nodes as a window that is not their maker finds them after the
// maker ended (the first 20 frames), and counts those frames. Window 0 names no window once the
// first window ended and this one is the last (the calls then answer nothing): such frames, at the
// very end of a run, are not counted.
const char* const REPORT = R"(
function report(tex, mesh, obj)
  if not drew then
    drew = true
    print(me .. " draws with the shared nodes")
  end
  if kz_utils.shared_variable_get_value_4i("gone") ~= 1 then return end
  local w, h = kz_texture.get_size(tex)
  local x = kz_object.get_position(obj)
  local vertices = kz_object.get_num_vertices(mesh)
  if kz_window.getsize(0) == 0 then return end
  after = after + 1
  if after > 20 then return end
  print(string.format("%s after the maker ended: texture %dx%d, mesh of %d vertices, object at %g", me, w, h,
                      vertices, x))
end
)";

// Three windows at different places, the second and third sharing the first one's context; the
// window `maker` makes the nodes, the first of the others draws with them. With `wait_for_maker`
// each frame of the others waits until the maker ended (20 s at most): windows that end by their own
// time would otherwise draw after the maker only if they happened to get that far before their end.
std::string sharing_scene(int maker, bool wait_for_maker) {
    const int drawer = maker == 0 ? 1 : 0;
    std::string scene = "<norrand>";
    for (int i = 0; i < 3; ++i)
        scene += "<window name=\"w" + std::to_string(i) + "\" title=\"" + TITLES[i] +
                 "\" width=\"96\" height=\"64\" x_offset=\"" + std::to_string(i * 120) + "\" layer=\"" +
                 std::to_string(i + 1) + "\"" + (i > 0 ? " shared_window=\"w0\"" : "") + "/>";
    scene += "<gpu_program name=\"flat\" layer=\"" + std::to_string(drawer + 1) +
             "\"><raw_data_vs><![CDATA[#version 120\nattribute vec4 ksl3d_Position;\n"
             "void main() { gl_Position = vec4(ksl3d_Position.xy, 0.0, 1.0); }]]></raw_data_vs>"
             "<raw_data_ps><![CDATA[#version 120\nuniform vec4 color;\n"
             "void main() { gl_FragColor = color; }]]></raw_data_ps></gpu_program>";
    for (int i = 0; i < 3; ++i) {
        const Role role = i == maker ? Role::Maker : i == drawer ? Role::Drawer : Role::Reader;
        const std::string me = "w" + std::to_string(i);
        std::string init = "me = '" + me + "'\nafter = 0\n";
        if (i == 0)
            init += "kz_utils.shared_variable_create('things')\nkz_utils.shared_variable_create('gone')\n";
        std::string frame = "local tex, mesh, obj = kz_utils.shared_variable_get_value_4i('things')\n";
        std::string end;
        if (role == Role::Maker) {
            init += "local tex = kz_texture.create_2d(8, 8, 3)\nlocal mesh = kz_mesh.create_quad(2, 2)\n"
                    "local obj = kz_object.create()\n"
                    "kz_utils.shared_variable_set_value_4i('things', tex, mesh, obj, 0)\n"
                    "print(me .. ' made the shared nodes')\n";
            frame += "kz_renderer.clear_color_buffer(0, 0, 1, 1)\n";
            end = "kz_utils.shared_variable_set_value_4i('gone', 1, 0, 0, 0)\nprint(me .. ' ends')\n";
        } else {
            init += REPORT;
            if (wait_for_maker)
                frame += "local waited = 0\n"
                         "while kz_utils.shared_variable_get_value_4i('gone') ~= 1 and waited < 120000 do\n"
                         "  kz_utils.thread_sleep(5)\n  waited = waited + 5\nend\n";
            frame += role == Role::Drawer ? "kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)\n"
                                          : "kz_renderer.clear_color_buffer(0, 1, 0, 1)\n";
            frame += "if tex == 0 then return end\nkz_texture.bind(tex, 0)\n";
            if (role == Role::Drawer)
                frame += "local prog = kz_node.getid('flat')\nkz_gpu_program.bind(prog)\n"
                         "kz_gpu_program.gpu_uniform4f(prog, 'color', 1, 0.5, 0, 1)\n"
                         "kz_object.set_position(obj, after, 0, 0)\nkz_object.render(mesh)\n";
            // A frame takes its time, so a maker that ends with the others meets them mid-frame.
            frame += "kz_utils.thread_sleep(30)\nreport(tex, mesh, obj)\n";
            end = "print(me .. ' ends, ' .. after .. ' frames after the maker ended')\n";
        }
        scene += script(me + "_init", "INIT", i + 1, init) + script(me + "_frame", "FRAME", i + 1, frame) +
                 script(me + "_end", "TERMINATE", i + 1, end);
    }
    return scene + "</norrand>";
}

// How the maker's window ends.
enum class End { BenchmarkTime, FirstFrame, CloseRequest, Destroyed, Terminate, Hangup };

class SharedWindows : public kstest::PlayerClientTest {
protected:
    // What a window that ended leaves to the others is freed with the scene: nothing leaks.
    void SetUp() override {
        PlayerClientTest::SetUp();
        player.check_leaks_at_exit();
    }

    bool log_has(const std::string& text) const { return log_text().find(text) != std::string::npos; }

    // The top-level window whose title holds `title`, once it shows.
    Window find_window(const char* title) {
        Window found = 0;
        wait_until([&] { return (found = kstest::find_top_level_window(display, title)) != 0; }, 120000);
        return found;
    }

    // Colour of the window's centre pixel as 0xRRGGBB, once it is `expected` (waited for a while: the
    // window may be between frames); the last colour read otherwise.
    unsigned long centre_pixel(Window window, unsigned long expected) {
        unsigned long pixel = 0xFFFFFFFFul;
        wait_until(
            [&] {
                XImage* image = XGetImage(display, window, 48, 32, 1, 1, AllPlanes, ZPixmap);
                if (!image) return false;
                pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                XDestroyImage(image);
                return pixel == expected;
            },
            30000);
        return pixel;
    }

    // Each window that is not the maker found every shared node whole after the maker ended, in as
    // many frames as it says it drew then (the first 20 are logged), and drew at least `at_least`.
    void expect_drawn_after_the_maker(const std::string& log, int window, int at_least) {
        const std::string me = "w" + std::to_string(window);
        const int good = count_of(log, me + " after the maker ended: texture 8x8, mesh of 4 vertices");
        EXPECT_EQ(count_of(log, me + " after the maker ended:"), good) << log;
        EXPECT_GE(good, at_least) << log;
        int frames = 0;
        const size_t at = log.find(me + " ends, ");
        ASSERT_NE(std::string::npos, at) << log;
        EXPECT_EQ(1, sscanf(log.c_str() + at, (me + " ends, %d frames after").c_str(), &frames));
        EXPECT_EQ(good, frames < 20 ? frames : 20) << log;
    }

    // Plays the three windows until the maker ends as `end` says, and then the others.
    void play_sharing_demo(End end) {
        unlink(dir.file("_kestrun_log.txt").c_str());
        // A closed window other than the first ends alone; the first window's end ends the run.
        const bool closed = end == End::CloseRequest || end == End::Destroyed;
        const int maker = closed ? 1 : 0;
        const std::string demo =
            pack("sharing" + std::to_string(maker) + (end == End::BenchmarkTime ? "b" : ""),
                 sharing_scene(maker, end == End::BenchmarkTime));
        ProgramRun r;
        if (end == End::BenchmarkTime || end == End::FirstFrame) {
            // Each window's benchmark time runs from its own start; the others' frames wait for the
            // maker's end, so they draw after it however far each got by then. With one frame the first
            // window ends before the others are even made.
            r = player.run(
                {demo, end == End::FirstFrame ? "/benchmark_max_frames=1" : "/benchmark_duration_ms=1000"});
        } else {
            ASSERT_TRUE(player.start({demo}));
            ASSERT_TRUE(wait_until(
                [&] {
                    return log_has("w" + std::to_string(maker == 0 ? 1 : 0) +
                                   " draws with the shared nodes") &&
                           log_has("w2 draws with the shared nodes");
                },
                120000))
                << log_text();
            if (closed) {
                const Window window = find_window(TITLES[maker]);
                ASSERT_NE(0ul, window);
                if (end == End::CloseRequest)
                    kstest::send_close_request(display, window);
                else
                    XDestroyWindow(display, window);
                XFlush(display);
                ASSERT_TRUE(wait_until(
                    [&] {
                        const std::string log = log_text();
                        return count_of(log, "w0 after the maker ended") >= 5 &&
                               count_of(log, "w2 after the maker ended") >= 5;
                    },
                    120000))
                    << log_text() << player.finish(1000).err;
                // Both still draw: the drawer the maker's mesh, the reader its clear colour.
                EXPECT_EQ(DRAWN, centre_pixel(find_window(TITLES[0]), DRAWN));
                EXPECT_EQ(READ, centre_pixel(find_window(TITLES[2]), READ));
                kstest::send_close_request(display, find_window(TITLES[0]));
            } else {
                ASSERT_TRUE(player.send_signal(end == End::Terminate ? SIGTERM : SIGHUP));
            }
            r = player.finish(30000);
        }
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        expect_every_window_ended(log);
        if (end != End::BenchmarkTime && !closed) return;
        // The maker ended first; the others drew with its nodes after that.
        const size_t maker_end = log.find("w" + std::to_string(maker) + " ends");
        for (int other : {0, 1, 2}) {
            if (other == maker) continue;
            SCOPED_TRACE(other);
            EXPECT_LT(maker_end, log.find("w" + std::to_string(other) + " ends")) << log;
            // A window that ends by its own time may find it gone by its first frame: on a busy machine
            // its setup alone can take the whole benchmark time.
            expect_drawn_after_the_maker(log, other, end == End::BenchmarkTime ? 0 : 1);
        }
    }

    // Every window ran its TERMINATE script and the player closed its log.
    void expect_every_window_ended(const std::string& log) {
        for (const char* me : {"w0 ends", "w1 ends", "w2 ends"})
            EXPECT_EQ(1, count_of(log, me)) << me << "\n" << log;
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
};

TEST_F(SharedWindows, TheOthersDrawOnWithTheNodesOfAWindowThatEnds) {
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"benchmark time", End::BenchmarkTime},
        {"benchmark of one frame", End::FirstFrame},
        {"close request", End::CloseRequest},
        {"window destroyed", End::Destroyed},
        {"SIGTERM", End::Terminate},
        {"SIGHUP", End::Hangup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play_sharing_demo(c.end);
    }
}

// One window starts a loading thread and an endless thread, each with a worker window: the loader's
// texture stays with the window after the loader ended, and a stop signal stops and joins the
// endless one before the window ends. A thread asked for by the window's TERMINATE script is refused.
TEST_F(SharedWindows, ScriptThreadsWithWorkerWindowsEndWithTheirWindow) {
    const std::string scene =
        "<norrand><window name=\"w0\" title=\"threads\" width=\"96\" height=\"64\" layer=\"1\"/>" +
        script("init", "INIT", 1,
               "kz_utils.shared_variable_create('loaded')\nafter = 0\n"
               "kz_utils.exe_script_v2('loader', 1, 1)\nkz_utils.exe_script_v2('spinner', 1, 1)") +
        script("loader", "ZOMBIE", 1,
               "local tex = kz_texture.create_2d(8, 8, 3)\n"
               "kz_utils.shared_variable_set_value_4i('loaded', tex, 0, 0, 0)\n"
               "print('the loader made texture ' .. tex)") +
        script("spinner", "ZOMBIE", 1,
               "print('the spinner runs')\nwhile true do kz_utils.thread_sleep(10) end") +
        script("frame", "FRAME", 1,
               "local tex = kz_utils.shared_variable_get_value_4i('loaded')\n"
               "if tex == 0 then return end\n"
               "local w, h = kz_texture.get_size(tex)\n"
               "-- A node made on another thread is in the window's view from the window's next frame.\n"
               "if w == 0 then return end\n"
               "kz_texture.bind(tex, 0)\n"
               "after = after + 1\n"
               "if after <= 5 then print(string.format('frame with the loaded texture: %dx%d', w, h)) end") +
        script("end", "TERMINATE", 1, "kz_utils.exe_script_v2('spinner', 1, 1)\nprint('w0 ends')") +
        "</norrand>";
    const std::string demo = pack("threads", scene);
    for (int stop : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(stop);
        unlink(dir.file("_kestrun_log.txt").c_str());
        ASSERT_TRUE(player.start({demo}));
        ASSERT_TRUE(wait_until(
            [&] {
                return log_has("the spinner runs") &&
                       count_of(log_text(), "frame with the loaded texture") >= 5;
            },
            120000))
            << log_text() << player.finish(1000).err;
        // The loader's worker window has long ended: the window keeps binding its texture meanwhile.
        kstest::let_time_pass(300);
        ASSERT_TRUE(player.send_signal(stop));
        const ProgramRun r = player.finish(30000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        EXPECT_EQ(5, count_of(log, "frame with the loaded texture: 8x8")) << log;
        EXPECT_EQ(1, count_of(log, "Script thread (spinner) stopped: its window w0 ends.")) << log;
        EXPECT_EQ(1, count_of(log, "Script spinner is not started in a thread: its window w0 ends.")) << log;
        // The spinner was stopped before the window's TERMINATE script ran.
        EXPECT_LT(log.find("Script thread (spinner) stopped"), log.find("w0 ends")) << log;
        EXPECT_EQ(1, count_of(log, "the spinner runs")) << log;
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
}

// The second window kills the first one's texture and object while the first draws with them on its
// own thread: the kills are refused with a line each and the first draws on; its own node the second
// window kills.
TEST_F(SharedWindows, AWindowDoesNotKillTheNodesAnotherLiveWindowDrawsWith) {
    const std::string scene =
        "<norrand><window name=\"w0\" title=\"maker\" width=\"96\" height=\"64\" layer=\"1\"/>"
        "<window name=\"w1\" title=\"killer\" width=\"96\" height=\"64\" x_offset=\"120\" layer=\"2\"/>" +
        script("init0", "INIT", 1,
               "kz_utils.shared_variable_create('made')\nkz_utils.shared_variable_create('tried')\n"
               "local tex = kz_texture.create_2d(8, 8, 3)\nlocal obj = kz_object.create()\n"
               "kz_node.set_name(tex, 'maker texture')\nkz_node.set_name(obj, 'maker object')\n"
               "kz_utils.shared_variable_set_value_4i('made', tex, obj, 0, 0)\nafter = 0") +
        script("frame0", "FRAME", 1,
               "local tex, obj = kz_utils.shared_variable_get_value_4i('made')\n"
               "kz_texture.bind(tex, 0)\nkz_object.set_position(obj, 1, 2, 3)\n"
               "local w, h = kz_texture.get_size(tex)\nlocal x = kz_object.get_position(obj)\n"
               "if kz_utils.shared_variable_get_value_4i('tried') == 1 and after < 5 then\n"
               "  after = after + 1\n"
               "  print(string.format('w0 after the kills: texture %dx%d, object at %g', w, h, x))\n"
               "end") +
        script("frame1", "FRAME", 2,
               "if done then return end\ndone = true\n"
               "local tex, obj = kz_utils.shared_variable_get_value_4i('made')\n"
               "print('w1 kills: ' .. kz_node.kill(tex) .. ' ' .. kz_node.kill(obj))\n"
               "print('w1 kills its own: ' .. kz_node.kill(kz_texture.create_2d(4, 4, 3)))\n"
               "kz_utils.shared_variable_set_value_4i('tried', 1, 0, 0, 0)") +
        "</norrand>";
    ASSERT_TRUE(player.start({pack("killer", scene)}));
    ASSERT_TRUE(wait_until([&] { return count_of(log_text(), "w0 after the kills") >= 5; }, 60000))
        << log_text() << player.finish(1000).err;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(30000);
    kstest::expect_clean(r);
    const std::string log = log_text();
    EXPECT_EQ(1, count_of(log, "w1 kills: 0 0")) << log;
    EXPECT_EQ(1,
              count_of(log, "kz_node.kill - node maker texture belongs to window w0, which lives on: window "
                            "w1 does not kill it."))
        << log;
    EXPECT_EQ(1,
              count_of(log, "kz_node.kill - node maker object belongs to window w0, which lives on: window "
                            "w1 does not kill it."))
        << log;
    EXPECT_EQ(1, count_of(log, "w1 kills its own: 1")) << log;
    EXPECT_EQ(5, count_of(log, "w0 after the kills: texture 8x8, object at 1")) << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
}

// The first window's render thread holds a script lock from its INIT on; its script thread and the
// second window's frame wait for it. At a stop signal the first window's end wakes its script
// thread, whose wait gives up (answering 0), and releases the lock its render thread holds: the second window
// takes it and ends as well, and the player exits instead of waiting for ever.
TEST_F(SharedWindows, AScriptLockWaitEndsWithItsWindowAndTheEndingThreadsLocksGoFree) {
    const std::string scene =
        "<norrand><window name=\"w0\" title=\"holder\" width=\"96\" height=\"64\" layer=\"1\"/>"
        "<window name=\"w1\" title=\"other\" width=\"96\" height=\"64\" x_offset=\"120\" layer=\"2\"/>" +
        script("init", "INIT", 1,
               "local lock = kz_utils.thread_lock_create()\nkz_utils.thread_lock_acquire(lock)\n"
               "print('w0 holds lock ' .. lock)\nkz_utils.exe_script_v2('waiter', 1, 1)") +
        script("waiter", "ZOMBIE", 1,
               "print('the waiter waits')\nkz_utils.thread_lock_acquire(0)\nprint('the waiter passed')\n"
               "while true do kz_utils.thread_sleep(10) end") +
        script("end0", "TERMINATE", 1, "print('w0 ends')") +
        script("frame1", "FRAME", 2,
               "if taken then return end\nprint('w1 waits')\n"
               "kz_utils.thread_lock_acquire(0)\ntaken = true\nprint('w1 took the lock')") +
        script("end1", "TERMINATE", 2, "print('w1 ends')") + "</norrand>";
    const std::string demo = pack("locks", scene);
    for (int stop : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(stop);
        unlink(dir.file("_kestrun_log.txt").c_str());
        ASSERT_TRUE(player.start({demo}));
        ASSERT_TRUE(wait_until([&] { return log_has("the waiter waits") && log_has("w1 waits"); }, 60000))
            << log_text() << player.finish(1000).err;
        ASSERT_TRUE(player.send_signal(stop));
        const ProgramRun r = player.finish(30000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        EXPECT_EQ(1, count_of(log, "w0 holds lock 0")) << log;
        // The waiter gave up its wait and was stopped at its next call.
        EXPECT_EQ(0, count_of(log, "the waiter passed")) << log;
        EXPECT_EQ(1, count_of(log, "Script thread (waiter) stopped: its window w0 ends.")) << log;
        EXPECT_EQ(1, count_of(log, "w1 took the lock")) << log;
        EXPECT_LT(log.find("w0 ends"), log.find("w1 took the lock")) << log;
        EXPECT_EQ(1, count_of(log, "w1 ends")) << log;
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
}

// The vertex stage the command clients check and put back.
const char* const CLIENT_VS = "#version 120\nattribute vec4 ksl3d_Position;\n"
                              "void main() { gl_Position = vec4(ksl3d_Position.xy, 0.0, 1.0); }\n";

// Six command-server clients, as many as the server makes GL windows for with one, each on a thread
// of its own: each reads and replaces the scripts of `windows` windows and the vertex stages of
// `programs` programs in rounds, until the player ends and the connection with it.
class CommandClients {
public:
    CommandClients(unsigned short port, int windows, int programs) : programs_(programs) {
        for (int c = 0; c < 6; ++c)
            clients_.emplace_back([this, port, windows, c] { work(port, windows, c); });
    }
    ~CommandClients() { join(); }
    void join() {
        for (std::thread& t : clients_)
            if (t.joinable()) t.join();
    }
    int rounds() const { return rounds_.load(); }

private:
    void work(unsigned short port, int windows, int c) {
        kstest::TcpClient client(port, nullptr, 30);
        if (!client.connected()) return;
        if (client.ask(kstest::tcp_token_message()) != "OK") return;
        // As many as the server makes GL windows for check the stages.
        const bool checks = c < KSLAPP_TCP_MAX_SERVER_GL_WINDOWS;
        if (checks && client.ask("/init") != "OK") return;
        for (int round = 0;; ++round) {
            const int window = round % windows;
            const std::string info = client.ask("/script_get_info_by_index " + std::to_string(window));
            int id = 0;
            if (info.empty() || sscanf(info.c_str(), "%d_", &id) != 1) return;
            if (client.ask("/script_get_code=" + std::to_string(id)).empty()) return;
            if (client
                    .ask("/script_update=" + std::to_string(id) + "&edited_by = 'c" + std::to_string(c) + "'")
                    .empty())
                return;
            const std::string program =
                client.ask("/gpu_program_get_info_by_index " + std::to_string(round % programs_));
            int program_id = 0;
            if (program.empty() || sscanf(program.c_str(), "%d_", &program_id) != 1) return;
            if (client.ask("/gpu_program_get_code_vs=" + std::to_string(program_id)).empty()) return;
            if (checks && client.ask(std::string("/gpu_program_check_vs=") + CLIENT_VS).empty()) return;
            if (client.ask("/gpu_program_update_vs=" + std::to_string(program_id) + "&" + CLIENT_VS).empty())
                return;
            ++rounds_;
        }
    }

    const int programs_;
    std::atomic<int> rounds_{0};
    std::vector<std::thread> clients_;
};

// A scene of `windows` windows, each clearing blue and saying so once; with `shared`, the others share
// the first one's context, and each draws, with a program of its own that samples it, a texture and
// a quad that the window `maker` makes; without, the first window holds the only program. The
// programs' vertex stage is the clients'.
std::string edited_scene(int windows, bool shared, int maker = 0) {
    std::string scene = "<norrand>";
    for (int i = 0; i < windows; ++i)
        scene += "<window name=\"w" + std::to_string(i) + "\" title=\"edited " + std::to_string(i) +
                 "\" width=\"96\" height=\"64\" x_offset=\"" + std::to_string(i * 120) + "\" layer=\"" +
                 std::to_string(i + 1) + "\"" + (shared && i > 0 ? " shared_window=\"w0\"" : "") + "/>" +
                 script("frame" + std::to_string(i), "FRAME", i + 1,
                        "kz_renderer.clear_color_buffer(0, 0, 1, 1)\n"
                        "if not said then said = true print('w" +
                            std::to_string(i) + " draws') end");
    const std::string fragment = shared
                                     ? "#version 120\nuniform sampler2D tex;\nvoid main() { gl_FragColor = "
                                       "texture2D(tex, vec2(0.5)); }"
                                     : "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }";
    for (int i = 0; i < (shared ? windows : 1); ++i)
        scene += "<gpu_program name=\"flat" + std::to_string(i) + "\" layer=\"" + std::to_string(i + 1) +
                 "\"><raw_data_vs><![CDATA[" + CLIENT_VS + "]]></raw_data_vs><raw_data_ps><![CDATA[" +
                 fragment + "]]></raw_data_ps></gpu_program>";
    if (!shared) return scene + "</norrand>";
    // The maker's context makes the texture and the quad, which each window draws with its program in
    // scripts after those the clients replace.
    scene += script("make", "INIT", maker + 1,
                    "kz_utils.shared_variable_create('things')\n"
                    "kz_utils.shared_variable_set_value_4i('things', kz_texture.create_2d(64, 64, 3), "
                    "kz_mesh.create_quad(2, 2), 0, 0)");
    for (int i = 0; i < windows; ++i)
        scene += script("draw" + std::to_string(i), "FRAME", i + 1,
                        "local tex, quad = kz_utils.shared_variable_get_value_4i('things')\n"
                        "if tex == 0 then return end\n"
                        "kz_gpu_program.bind(kz_node.getid('flat" +
                            std::to_string(i) +
                            "'))\n"
                            "kz_texture.bind(tex, 0)\nkz_object.render(quad)");
    return scene + "</norrand>";
}

// Six command-server clients, four of them with a server GL window, read and replace the scripts and the
// program's stages while the two windows end at a stop signal: the player ends clean.
TEST_F(SharedWindows, CommandClientsEditingScriptsAndStagesWhileTheWindowsEndLeaveARunClean) {
    const std::string demo = pack("edited", edited_scene(2, false));
    kstest::write_token_file(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME), std::string(kstest::TCP_TOKEN) + "\n");
    player.move_command_server();
    ASSERT_TRUE(player.start({demo, "/start_tcpip_server"}));
    const unsigned short port = player.command_server_port(60000);
    ASSERT_NE(0, port) << log_text() << player.finish(1000).err;
    ASSERT_TRUE(wait_until(
        [&] { return log_has("w0 draws") && log_has("w1 draws") && log_has("Tcp server - listening"); },
        60000))
        << log_text() << player.finish(1000).err;

    CommandClients clients(port, 2, 1);
    // The windows end at a stop signal once the clients are at work.
    EXPECT_TRUE(wait_until([&] { return clients.rounds() >= 3; }, 60000));
    EXPECT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(60000);
    clients.join();
    kstest::expect_clean(r);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0, r.signal);
    EXPECT_GT(clients.rounds(), 0);
    EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player.")) << log_text();
}

// Three windows, the second and third sharing the first one's context, while six command clients
// read and replace their scripts and stages: the second and then the third window are closed
// between rounds of the clients, then the first. The second window makes the texture and the quad
// that all three draw, so the others go on drawing them after it ended. Each window ends without a
// fault in the GL driver, in each of several runs: what a context made points to its connection's
// driver state, which a connection closed with its window freed. The driver is built without the
// address sanitizer, so its reads of freed memory show only once that memory is given out again:
// the player reuses freed memory at once.
TEST_F(SharedWindows, SharingWindowsClosedWhileCommandClientsEditTheirScriptsAndStagesEndClean) {
    const std::string demo = pack("edited_shared", edited_scene(3, true, 1));
    kstest::write_token_file(dir.file(KSLAPP_TCP_TOKEN_FILE_NAME), std::string(kstest::TCP_TOKEN) + "\n");
    player.move_command_server();
    player.reuse_freed_memory_at_once();
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        unlink(dir.file("_kestrun_log.txt").c_str());
        // The port the last run bound is not this run's.
        unlink(dir.file("command_server_port").c_str());
        ASSERT_TRUE(player.start({demo, "/start_tcpip_server"}));
        const unsigned short port = player.command_server_port(60000);
        ASSERT_NE(0, port) << log_text() << player.finish(1000).err;
        ASSERT_TRUE(wait_until(
            [&] {
                return log_has("w0 draws") && log_has("w1 draws") && log_has("w2 draws") &&
                       log_has("Tcp server - listening");
            },
            120000))
            << log_text() << player.finish(1000).err;
        CommandClients clients(port, 3, 3);
        for (int closed : {1, 2}) {
            const int from = clients.rounds();
            EXPECT_TRUE(wait_until([&] { return clients.rounds() >= from + 6; }, 120000)) << closed;
            const Window window = find_window(("edited " + std::to_string(closed)).c_str());
            ASSERT_NE(0ul, window) << log_text() << player.finish(1000).err;
            kstest::send_close_request(display, window);
            XFlush(display);
            EXPECT_TRUE(wait_until(
                [&] {
                    return kstest::find_top_level_window(display, "edited " + std::to_string(closed)) == 0;
                },
                120000));
        }
        const int from = clients.rounds();
        EXPECT_TRUE(wait_until([&] { return clients.rounds() >= from + 6; }, 120000));
        kstest::send_close_request(display, find_window("edited 0"));
        XFlush(display);
        const ProgramRun r = player.finish(60000);
        clients.join();
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0, r.signal) << r.err;
        EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player.")) << log_text();
    }
}

// The first window asks for the second one's size thousands of times a frame while the second is
// closed and ends: it reads the size until the end and nothing after it, never a window being freed.
TEST_F(SharedWindows, AWindowReadingAnotherWindowWhileThatOneEndsReadsItWholeOrNotAtAll) {
    const std::string scene =
        "<norrand><window name=\"w0\" title=\"alpha\" width=\"96\" height=\"64\" layer=\"1\"/>"
        "<window name=\"w1\" title=\"beta\" width=\"80\" height=\"48\" x_offset=\"120\" layer=\"2\"/>" +
        script("frame0", "FRAME", 1,
               "if gone then return end\nlocal id = kz_node.getid('w1')\n"
               "for i = 1, 3000 do\n"
               "  local w, h = kz_window.getsize(id)\n"
               "  -- The second window is made after the first one's frames began.\n"
               "  if not seen then\n"
               "    if w ~= 80 or h ~= 48 then return end\n"
               "    seen = true\n    print('w0 sees w1 at 80x48')\n  end\n"
               "  if w ~= 80 or h ~= 48 then\n"
               "    if w ~= 0 or h ~= 0 then print(string.format('w0 read %dx%d', w, h)) end\n"
               "    gone = true\n    print('w0 sees w1 gone')\n    return\n  end\n"
               "end") +
        script("frame1", "FRAME", 2, "kz_renderer.clear_color_buffer(0, 1, 0, 1)") + "</norrand>";
    ASSERT_TRUE(player.start({pack("reader", scene)}));
    ASSERT_TRUE(wait_until([&] { return log_has("w0 sees w1 at 80x48"); }, 60000))
        << log_text() << player.finish(1000).err;
    const Window read = find_window("beta");
    ASSERT_NE(0ul, read);
    kstest::send_close_request(display, read);
    XFlush(display);
    ASSERT_TRUE(wait_until([&] { return log_has("w0 sees w1 gone"); }, 60000))
        << log_text() << player.finish(1000).err;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(30000);
    kstest::expect_clean(r);
    EXPECT_EQ(0, count_of(log_text(), "w0 read ")) << log_text();
}

// The first window refills a large texture red and blue in turn every frame and binds it, the
// upload going to whichever window binds it first after the edit; the two others, sharing its
// context, draw it over their whole window and save each frame's picture. Every picture shows one
// edit whole: one colour, never both.
TEST_F(SharedWindows, ATextureEditedEveryFrameShowsWholeInEveryPictureOfTheOtherWindows) {
    constexpr int PICTURES = 300, SIDE = 192;
    std::string scene = "<norrand>";
    for (int i = 0; i < 3; ++i)
        scene += "<window name=\"w" + std::to_string(i) + "\" title=\"edited texture " + std::to_string(i) +
                 "\" width=\"" + std::to_string(SIDE) + "\" height=\"" + std::to_string(SIDE) +
                 "\" x_offset=\"" + std::to_string(i * (SIDE + 20)) + "\" layer=\"" + std::to_string(i + 1) +
                 "\"" + (i > 0 ? " shared_window=\"w0\"" : "") + "/>";
    for (int i = 1; i < 3; ++i)
        scene += "<gpu_program name=\"show" + std::to_string(i) + "\" layer=\"" + std::to_string(i + 1) +
                 "\"><raw_data_vs><![CDATA[#version 120\nattribute vec4 ksl3d_Position;\n"
                 "attribute vec4 ksl3d_TexCoord0;\nvarying vec2 uv;\n"
                 "void main() { uv = ksl3d_TexCoord0.xy; gl_Position = vec4(ksl3d_Position.xy, 0.0, 1.0); "
                 "}]]></raw_data_vs><raw_data_ps><![CDATA[#version 120\nuniform sampler2D tex;\n"
                 "varying vec2 uv;\nvoid main() { gl_FragColor = texture2D(tex, uv); }]]></raw_data_ps>"
                 "</gpu_program>";
    scene +=
        script("w0_init", "INIT", 1,
               "kz_utils.shared_variable_create('edited')\nkz_utils.shared_variable_create('saved')\n"
               "edits = 0\ntex = kz_texture.create_2d(1024, 1024, 3)\n"
               "kz_utils.shared_variable_set_value_4i('edited', tex, 0, 0, 0)") +
        script("w0_frame", "FRAME", 1,
               "edits = edits + 1\nlocal red = edits % 2\n"
               "kz_texture.fill_with_noise(tex, 0, 0, red, 0, 1 - red, 1, 0, 0, 0, 0)\n"
               "kz_texture.bind(tex, 0)\nkz_utils.shared_variable_set_value_4i('edited', tex, edits, 0, 0)\n"
               "local a, b = kz_utils.shared_variable_get_value_4i('saved')\n"
               "if a >= " +
                   std::to_string(PICTURES) + " and b >= " + std::to_string(PICTURES) +
                   " then kz_app.stop_demo() end");
    for (int i = 1; i < 3; ++i) {
        const std::string me = std::to_string(i);
        scene += script("w" + me + "_init", "INIT", i + 1, "saved = 0\nquad = kz_mesh.create_quad(2, 2)") +
                 script("w" + me + "_frame", "FRAME", i + 1,
                        "kz_renderer.clear_color_depth_buffers(0, 1, 0, 1, 1)\n"
                        "local tex, edits = kz_utils.shared_variable_get_value_4i('edited')\n"
                        "-- Pictures of the edits only: the texture is made empty.\n"
                        "if edits < 2 or saved >= " +
                            std::to_string(PICTURES) +
                            " then return end\n"
                            "local prog = kz_node.getid('show" +
                            me +
                            "')\nkz_gpu_program.bind(prog)\n"
                            "kz_texture.bind(tex, 0)\nkz_gpu_program.gpu_uniform1i(prog, 'tex', 0)\n"
                            "kz_object.render(quad)\nsaved = saved + 1\n"
                            "kz_utils.do_screenshot_v4(string.format('" +
                            dir.file("w" + me) + "_%03d.bmp', saved), 0, 0, " + std::to_string(SIDE) + ", " +
                            std::to_string(SIDE) +
                            ", 0, 'bmp', '')\n"
                            "local a, b = kz_utils.shared_variable_get_value_4i('saved')\n"
                            "if " +
                            me +
                            " == 1 then a = saved else b = saved end\n"
                            "kz_utils.shared_variable_set_value_4i('saved', a, b, 0, 0)");
    }
    scene += "</norrand>";
    // The duration only bounds a run that goes wrong, and the wait outlasts it: a slow build on a busy
    // machine draws the pictures at a few frames a second.
    ASSERT_TRUE(player.start({pack("edited_texture", scene), "/benchmark_duration_ms=300000"}));
    const ProgramRun r = player.finish(360000);
    kstest::expect_clean(r);
    int torn = 0;
    std::string first_torn;
    for (int i = 1; i < 3; ++i)
        for (int n = 1; n <= PICTURES; ++n) {
            char name[32];
            snprintf(name, sizeof(name), "w%d_%03d.bmp", i, n);
            const kstest::Picture picture = kstest::Picture::from_bmp(kstest::read_file(dir.file(name)));
            ASSERT_EQ(SIDE, picture.width) << name << "\n" << log_text();
            int red = 0, blue = 0, other = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const kstest::Picture::Rgb c = picture.at(x, y);
                    if (c.r == 255 && c.g == 0 && c.b == 0)
                        ++red;
                    else if (c.r == 0 && c.g == 0 && c.b == 255)
                        ++blue;
                    else
                        ++other;
                }
            EXPECT_EQ(0, other) << name;
            if (red && blue && torn++ == 0)
                first_torn = std::string(name) + ": " + std::to_string(red) + " red and " +
                             std::to_string(blue) + " blue pixels";
        }
    EXPECT_EQ(0, torn) << "of " << 2 * PICTURES << " pictures; the first " << first_torn;
}

// The second window cannot be set up (its renderer is not built here): the player shows why, and once
// the message is closed it ends with the demo not loaded instead of waiting for the window for ever.
TEST_F(SharedWindows, AWindowWhoseSetUpFailsEndsTheLoad) {
    const std::string scene =
        "<norrand><window name=\"w0\" title=\"fine\" width=\"96\" height=\"64\" layer=\"1\"/>"
        "<window name=\"w1\" title=\"broken\" width=\"96\" height=\"64\" layer=\"2\" "
        "renderer_type=\"Vulkan\"/>" +
        script("frame", "FRAME", 1, "x = 1") + "</norrand>";
    ASSERT_TRUE(player.start({pack("broken", scene)}));
    // Exactly the box's title: the demo's window carries the player's name in its own.
    Window box = 0;
    ASSERT_TRUE(wait_until(
        [&] { return (box = kstest::find_top_level_window(display, "Kestrun Player", true)) != 0; }, 120000))
        << log_text();
    kstest::send_key_press(display, box, XK_space);
    const ProgramRun r = player.finish(30000);
    EXPECT_NE(0, r.status) << r.err;
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("Unable to initialize the 3d window w1 (renderer type: Vulkan)"))
        << log;
    EXPECT_NE(std::string::npos, log.find("*** Cannot load the demo file")) << log;
}

} // namespace
