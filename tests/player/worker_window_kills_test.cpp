// A worker with a window of its own (its GL context shares the window's) makes and kills what the
// windows draw, bind and look up by id, over and over: nodes, vertex buffers, mega geometries, GPU
// programs, textures and render targets. No window reads one after it was freed, while it draws or
// when it ends with the worker still killing, and the player ends cleanly.
#include "kstest.h"
#include "kstest_bmp.h"
#include "kstest_run.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kstest::count_of;
using kstest::ProgramRun;
using kstest::wait_until;

std::string script(const std::string& name, const std::string& mode, int layer, const std::string& lua) {
    return kstest::layered_script(name, mode, layer, lua);
}

// `windows` windows sharing the first one's context (layers 1 to windows); each runs `frame` with
// `me` set to its name and `shown` counting the frames that found something to draw.
std::string windows_scene(int windows, const std::string& init, const std::string& frame,
                          const std::string& worker) {
    std::string scene = "<norrand>";
    for (int i = 0; i < windows; ++i) {
        const std::string n = std::to_string(i);
        scene += "<window name=\"w" + n + "\" title=\"drawer " + n +
                 "\" width=\"64\" height=\"48\" x_offset=\"" + std::to_string(80 * i) + "\" layer=\"" +
                 std::to_string(i + 1) + "\"" + (i > 0 ? " shared_window=\"w0\"" : "") + "/>";
        const std::string setup = "me = 'w" + n + "'\nshown = 0\n";
        scene += script("init" + n, "INIT", i + 1, i == 0 ? setup + init : setup);
        scene += script("frame" + n, "FRAME", i + 1,
                        frame + "\nkz_utils.shared_variable_set_value_4i('seen_' .. me, shown, 0, 0, 0)");
    }
    return scene + script("worker", "ZOMBIE", 1, worker) + "</norrand>";
}

// The worker's test, in its loop, of whether every window drew (1) with what it made a while.
std::string all_seen(int windows) {
    std::string lua = "local function all_seen()\n";
    for (int i = 0; i < windows; ++i)
        lua += "  if kz_utils.shared_variable_get_value_4i('seen_w" + std::to_string(i) +
               "') < 30 then return false end\n";
    return lua + "  return true\nend\n";
}

std::string shared_variables(const std::vector<std::string>& names) {
    std::string lua;
    for (const std::string& n : names)
        lua += "kz_utils.shared_variable_create('" + n + "')\n";
    return lua;
}

class WorkerWindowKills : public kstest::PlayerProgramTest {
protected:
    // Plays until the worker says every window drew with what it made, then ends the player while the
    // worker still makes and kills: the windows end with it killing.
    void end_while_killing(const std::string& scene,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::vector<std::pair<std::string, std::string>> folder = files;
        folder.emplace_back("main.xml", scene);
        const std::string demo = kstest::pack_demo_folder(dir, "killer", folder);
        // Frames as fast as they come (a benchmark run), so that windows copy the scene often.
        ASSERT_TRUE(player.start(
            {"/demofile=\"" + demo + "\"", "/demofile_abs_path=1", "/benchmark_duration_ms=600000"}));
        ASSERT_TRUE(
            wait_while_playing([&] { return count_of(log_text(), "worker: all windows drew") == 1; }, 240000))
            << log_text() << player.finish(1000).err;
        ASSERT_TRUE(player.send_signal(SIGTERM));
        const ProgramRun r = player.finish(60000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
};

// Each window moves and draws the box the worker made last; the worker kills it right after.
const char* const kDrawBox = "local id = kz_utils.shared_variable_get_value_4i('box')\n"
                             "if id ~= 0 then\n"
                             "  kz_object.set_position(id, 0, 0, -5)\n"
                             "  kz_object.render(id)\n"
                             "  shown = shown + 1\n"
                             "end";

std::string box_killer(int windows) {
    return all_seen(windows) + "local i = 0\n"
                               "local told = false\n"
                               "while true do\n"
                               "  i = i + 1\n"
                               "  local id = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                               "  kz_utils.shared_variable_set_value_4i('box', id, i, 0, 0)\n"
                               "  if i % 10 == 0 then kz_utils.thread_sleep(1) end\n"
                               "  if kz_node.kill(id) ~= 1 then print('worker: a kill failed') end\n"
                               "  if not told and all_seen() then\n"
                               "    told = true\n"
                               "    print('worker: all windows drew')\n"
                               "  end\n"
                               "end";
}

TEST_F(WorkerWindowKills, TwoWindowsEndWhileTheWorkerKillsTheBoxesTheyDraw) {
    end_while_killing(windows_scene(
        2, shared_variables({"box", "seen_w0", "seen_w1"}) + "kz_utils.exe_script_v2('worker', 1, 1)",
        kDrawBox, box_killer(2)));
    EXPECT_EQ(0, count_of(log_text(), "worker: a kill failed")) << log_text();
}

TEST_F(WorkerWindowKills, ThreeWindowsEndWhileTheWorkerKillsTheBoxesTheyDraw) {
    end_while_killing(windows_scene(3,
                                    shared_variables({"box", "seen_w0", "seen_w1", "seen_w2"}) +
                                        "kz_utils.exe_script_v3('worker', 1, 1)",
                                    kDrawBox, box_killer(3)));
    EXPECT_EQ(0, count_of(log_text(), "worker: a kill failed")) << log_text();
}

// The window binds the worker's vertex buffer and mega geometry many times a frame; the worker kills
// them right after making them.
TEST_F(WorkerWindowKills, AWindowBindsTheVertexBuffersAndMegaGeometriesTheWorkerKills) {
    const std::string bind = "for k = 1, 50 do\n"
                             "  local vb, mega = kz_utils.shared_variable_get_value_4i('buffers')\n"
                             "  if vb ~= 0 then kz_vb.bind(vb) kz_vb.unbind(vb) end\n"
                             "  if mega ~= 0 then\n"
                             "    kz_mesh.mega_geometry_bind(mega)\n"
                             "    kz_mesh.mega_geometry_unbind(mega)\n"
                             "  end\n"
                             "  if k == 1 and vb ~= 0 then shown = shown + 1 end\n"
                             "end";
    const std::string worker = all_seen(1) +
                               "local i = 0\n"
                               "local told = false\n"
                               "while true do\n"
                               "  i = i + 1\n"
                               "  local vb = kz_vb.create(4096, 1)\n"
                               "  local mega = kz_mesh.mega_geometry_create(1000, 1000)\n"
                               "  kz_utils.shared_variable_set_value_4i('buffers', vb, mega, i, 0)\n"
                               "  if i % 10 == 0 then kz_utils.thread_sleep(1) end\n"
                               "  kz_vb.kill(vb)\n"
                               "  kz_mesh.mega_geometry_kill(mega)\n"
                               "  if not told and all_seen() then\n"
                               "    told = true\n"
                               "    print('worker: all windows drew')\n"
                               "  end\n"
                               "end";
    end_while_killing(
        windows_scene(1, shared_variables({"buffers", "seen_w0"}) + "kz_utils.exe_script_v2('worker', 1, 1)",
                      bind, worker));
}

// The window binds the worker's GPU program and texture and draws a box and a text of the worker's
// font with them, and its UI shows the worker's textures; the worker kills them all, and its render
// target, once the window drew with them, and waits while the window draws on with the program it
// left bound.
TEST_F(WorkerWindowKills, AWindowDrawsWithTheProgramsAndTexturesTheWorkerKills) {
    const std::string draw = "local p, t, t2, f = kz_utils.shared_variable_get_value_4i('made')\n"
                             "-- An id of a killed program leaves the program in use as it was.\n"
                             "kz_gpu_program.bind(p)\n"
                             "kz_texture.bind(t, 0)\n"
                             "kz_object.set_position(box, 0, 0, -5)\n"
                             "kz_object.render(box)\n"
                             "kz_font.clear(f)\n"
                             "kz_font.text_2d(f, 2, 10, 1, 1, 1, 1, 'frame ' .. shown)\n"
                             "kz_font.update(f, 0)\n"
                             "kz_font.render(f)\n"
                             "kz_imgui.frame_begin(64, 48, 0, 0, 0, 0, 0.016)\n"
                             "kz_imgui.set_next_window_pos(0, 0, 0)\n"
                             "kz_imgui.set_next_window_size(64, 48, 0)\n"
                             "if kz_imgui.window_begin_v3('made', 0, 1) == 1 then\n"
                             "  kz_imgui.image(t, 16, 16)\n"
                             "  kz_imgui.image(t2, 16, 16)\n"
                             "  kz_imgui.text('frame ' .. shown)\n"
                             "end\n"
                             "kz_imgui.window_end()\n"
                             "kz_imgui.frame_end()\n"
                             "shown = shown + 1";
    const std::string worker =
        all_seen(1) +
        "local vs = 'in vec4 gxl3d_Position; void main() { gl_Position = gxl3d_Position; }'\n"
        "local ps = 'uniform sampler2D tex0; out vec4 c; void main() { c = texture(tex0, vec2(0.5)); }'\n"
        "local function frames() return kz_utils.shared_variable_get_value_4i('seen_w0') end\n"
        "local function wait_frames(n)\n"
        "  local at = frames()\n"
        "  while frames() < at + n do kz_utils.thread_sleep(1) end\n"
        "end\n"
        "local i = 0\n"
        "local told = false\n"
        "while true do\n"
        "  i = i + 1\n"
        "  local p = kz_gpu_program.create('#version 150\\n' .. vs, '#version 150\\n' .. ps, '', '', '', "
        "'')\n"
        "  local t = kz_texture.create_from_file('grey.bmp', 3, 0)\n"
        "  local t2 = kz_texture.create_2d(32, 32, 3)\n"
        "  local rt = kz_render_target.create(32, 32)\n"
        "  local f = kz_font.create_v2('roboto_bold', 16, 128, 128)\n"
        "  kz_render_target.bind(rt)\n"
        "  kz_gpu_program.bind(p)\n"
        "  kz_texture.bind(t, 0)\n"
        "  kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
        "  kz_render_target.unbind(rt)\n"
        "  if p == 0 or t == 0 or t2 == 0 or rt == 0 or f == 0 then print('worker: a creation failed') end\n"
        "  kz_utils.shared_variable_set_value_4i('made', p, t, t2, f)\n"
        "  wait_frames(2)\n"
        "  kz_node.kill(p)\n"
        "  kz_node.kill(t)\n"
        "  kz_node.kill(t2)\n"
        "  kz_node.kill(f)\n"
        "  kz_render_target.kill(rt)\n"
        "  wait_frames(3)\n"
        "  if not told and i >= 10 and all_seen() then\n"
        "    told = true\n"
        "    print('worker: all windows drew')\n"
        "  end\n"
        "end";
    end_while_killing(windows_scene(1,
                                    shared_variables({"made", "seen_w0"}) +
                                        "box = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                                        "kz_imgui.init()\n"
                                        "kz_utils.exe_script_v3('worker', 1, 1, 0)",
                                    draw, worker),
                      {{"grey.bmp", kstest::grey_bmp(16, 16)}});
    EXPECT_EQ(0, count_of(log_text(), "worker: a creation failed")) << log_text();
}

// The worker fills and binds a vertex buffer in its own context, then the window binds and draws it
// in its own: each context binds an array of its own (the worker's array name means nothing in the
// window, and GL answers its bind with an error), and the worker's kills free both.
TEST_F(WorkerWindowKills, AWindowDrawsTheVertexBuffersAWorkerWindowFilledThroughArraysOfItsOwn) {
    const std::string draw = "kz_renderer.get_opengl_error()\n"
                             "local vb = kz_utils.shared_variable_get_value_4i('vb')\n"
                             "if vb ~= 0 then\n"
                             "  kz_vb.bind(vb)\n"
                             "  kz_vb.draw_triangles(vb, 3, 0, 0)\n"
                             "  kz_vb.unbind(vb)\n"
                             "  local e = kz_renderer.get_opengl_error()\n"
                             "  if e ~= 0 then print('window: GL error ' .. e) end\n"
                             "  shown = shown + 1\n"
                             "end";
    const std::string worker = all_seen(1) + "local i = 0\n"
                                             "local told = false\n"
                                             "while true do\n"
                                             "  i = i + 1\n"
                                             "  local vb = kz_vb.create(48, 1)\n"
                                             "  kz_vb.set_vertex_attrib_data(vb, 0, 0, 1, 4, 16, 0)\n"
                                             "  kz_vb.map(vb, 'GL_WRITE_ONLY')\n"
                                             "  kz_vb.set_value_4f(vb, 0, -1, -1, 0, 1)\n"
                                             "  kz_vb.set_value_4f(vb, 16, 3, -1, 0, 1)\n"
                                             "  kz_vb.set_value_4f(vb, 32, -1, 3, 0, 1)\n"
                                             "  kz_vb.unmap(vb)\n"
                                             "  kz_vb.bind(vb)\n"
                                             "  kz_vb.unbind(vb)\n"
                                             "  kz_utils.shared_variable_set_value_4i('vb', vb, i, 0, 0)\n"
                                             "  kz_utils.thread_sleep(2)\n"
                                             "  kz_utils.shared_variable_set_value_4i('vb', 0, i, 0, 0)\n"
                                             "  kz_vb.kill(vb)\n"
                                             "  if not told and all_seen() then\n"
                                             "    told = true\n"
                                             "    print('worker: all windows drew')\n"
                                             "  end\n"
                                             "end";
    end_while_killing(windows_scene(
        1, shared_variables({"vb", "seen_w0"}) + "kz_utils.exe_script_v2('worker', 1, 1)", draw, worker));
    EXPECT_EQ(0, count_of(log_text(), "window: GL error")) << log_text();
}

} // namespace
