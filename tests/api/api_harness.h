// The scripting API's test bench: the engine kernel's own engine core with one small window on a
// real X window of the test display (its GL context current on the test thread, which is therefore
// the window's thread), and a Lua state of the engine's Lua host with the modules registered under
// "kz_". Lua snippets run on the window's thread (or on another thread, to test the window-id rule)
// and give back the values they return; the log and the pixels can be read. Include gtest first.
#pragma once

#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_kmod_lua.h"
#include "ksl_window3d.h"

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_x_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <lua.hpp>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kstest {

// One value a snippet returned.
struct LuaValue {
    int type = LUA_TNIL;
    bool is_integer = false;
    long long integer = 0;
    double number = 0.0;
    std::string text;
    void* pointer = nullptr;

    bool is_nil() const { return type == LUA_TNIL; }
};

class ApiTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 32;

    void SetUp() override {
        display = open_display();
        ASSERT_NE(nullptr, display);
        kernel = ksl::Kernel::get();
        kernel->set_kmod_scripting_module_lib_prefix("kz_");
        ASSERT_EQ(1, kernel->start_core3d());
        core = kernel->get_core3d();
        ASSERT_NE(nullptr, core);
        window = open_window(x);
        ASSERT_NE(nullptr, window);
        lua = std::make_unique<ksl::Kmod_Lua>();
        lua->set_lib_prefix("kz_");
        lua->start();
        state = static_cast<lua_State*>(lua->create_new_script_state());
        ASSERT_NE(nullptr, state);
    }

    // The engine core goes before the X windows: its windows' contexts need them.
    void TearDown() override {
        if (lua) lua->stop();
        lua.reset();
        kernel->cleanup();
        x2.close();
        x.close();
        if (display) XCloseDisplay(display);
    }

    // An engine window on a new X window of the test display, made on (and so owned by) the calling
    // thread; null when it cannot be made.
    ksl::Window3D* open_window(XGlWindow& target) {
        // The engine asks for 16 depth bits (and so 8 stencil bits): the X window has that visual.
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        if (!target.open(display, kWidth, kHeight, attribs)) return nullptr;
        return core->create_window3d(ksc::Thread(), display, target.xid(), false, kWidth, kHeight, 32, 24,
                                     "Off", nullptr, 2, 1, false, false, false);
    }

    // A second engine window, also owned by the test thread; the first window's context is made
    // current again afterwards.
    ksl::Window3D* open_second_window() {
        ksl::Window3D* second = open_window(x2);
        window->apply_ctx(true);
        return second;
    }

    // Runs `snippet` as one chunk on the calling thread. True when it ran; then `results` holds what
    // it returned, else `error` holds the message.
    bool run(const std::string& snippet) {
        results.clear();
        error.clear();
        const int base = lua_gettop(state);
        if (luaL_loadbuffer(state, snippet.data(), snippet.size(), "api_test") != LUA_OK ||
            lua_pcall(state, 0, LUA_MULTRET, 0) != LUA_OK) {
            const char* message = lua_tostring(state, -1);
            error = message ? message : "(no message)";
            lua_settop(state, base);
            return false;
        }
        for (int i = base + 1; i <= lua_gettop(state); ++i)
            results.push_back(read_value(i));
        lua_settop(state, base);
        return true;
    }

    // The same on a thread of its own that owns no window (the state is not used meanwhile).
    bool run_on_other_thread(const std::string& snippet) {
        bool ok = false;
        std::thread other([&] { ok = run(snippet); });
        other.join();
        return ok;
    }

    // The first value of a snippet that must run.
    LuaValue value_of(const std::string& snippet) {
        EXPECT_TRUE(run(snippet)) << error;
        return results.empty() ? LuaValue{} : results[0];
    }
    long long integer_of(const std::string& snippet) { return value_of(snippet).integer; }
    double number_of(const std::string& snippet) { return value_of(snippet).number; }
    std::string text_of(const std::string& snippet) { return value_of(snippet).text; }

    // Numbers a snippet returns, in order.
    std::vector<double> numbers_of(const std::string& snippet) {
        EXPECT_TRUE(run(snippet)) << error;
        std::vector<double> out;
        for (const LuaValue& v : results)
            out.push_back(v.number);
        return out;
    }

    // `scheduled()`: the seconds the calling thread has run or stood ready to run. The clock's time less
    // this is the time a call waited; a busy machine keeps a ready thread from running, which is no
    // wait of the call's.
    static constexpr const char* kScheduledLua = R"lua(
local function scheduled()
  local f = io.open('/proc/thread-self/schedstat')
  if not f then return 0 end
  local ran, queued = f:read('n', 'n')
  f:close()
  return ((ran or 0) + (queued or 0)) * 1e-9
end
)lua";

    // The sweep's objects of other kinds (a camera, a mesh, a GPU program), made by `sweep_objects()`.
    static constexpr const char* kSweepObjects = R"lua(
local function sweep_objects()
  local made = {}
  local function add(f, ...) local ok, id = pcall(f, ...) if ok and type(id) == "number" and id ~= 0 then made[#made + 1] = id end end
  add(kz_camera.create_persp, 60, 1, 1, 100)
  add(kz_mesh.create_box, 1, 1, 1, 1, 1, 1)
  add(kz_gpu_program.create_empty, "hostile_sweep_program")
  return made
end
)lua";

    // Makes the objects of other kinds of each module's sweep before any sweep runs, so that their
    // ids stay small: some calls take an id passed as a count, and after many sweeps' objects an id
    // in the thousands asks for seconds of legitimate work (a torus of that many slices).
    bool reserve_sweep_objects(const std::vector<std::string>& modules) {
        std::string names;
        for (const std::string& m : modules)
            names += "'" + m + "', ";
        return run(std::string(kSweepObjects) +
                   "hostile_sweep_made = hostile_sweep_made or {}\nfor _, m in ipairs({" + names +
                   "}) do hostile_sweep_made[m] = sweep_objects() end");
    }

    // Every function of module kz_<module> (but those in `skip`: calls that end the run, block on
    // purpose or open desktop windows) called with each hostile argument list: nothing, nil, wrong
    // types, huge, negative, wrapping and non-finite numbers, texts holding a NUL byte, and ids of
    // other kinds (a camera, a
    // mesh, a GPU program, the window). Answers what went wrong, one line each: a call that raised a
    // Lua error (but those in `raising`, whose argument checks raise by design), that did seconds of
    // work (the process's processor time, which a busy machine does not stretch as it stretches the
    // clock) or that waited half a minute (the clock's time it was not ready to run). A crash ends the
    // test on its own.
    std::string hostile_sweep(const std::string& module, const std::vector<std::string>& skip = {},
                              const std::vector<std::string>& raising = {}) {
        // Calls of a clipboard read the X selection, which another test process may hold meanwhile.
        const kstest::DisplayTurn turn("clipboard");
        auto lua_set = [](const std::vector<std::string>& names) {
            std::string set;
            for (const std::string& name : names)
                set += "[\"" + name + "\"] = true, ";
            return "{" + set + "}";
        };
        const std::string snippet = "local mod = kz_" + module + "\nlocal module = '" + module +
                                    "'\nlocal skip = " + lua_set(skip) +
                                    "\nlocal raising = " + lua_set(raising) + "\n" + kSweepObjects + R"lua(
local ids = {table.unpack(hostile_sweep_made and hostile_sweep_made[module] or sweep_objects())}
ids[#ids + 1] = 0
local lists = {
  {n = 0}, {n = 1, nil}, {n = 1, "x"}, {n = 1, {}}, {n = 1, true}, {n = 1, print}, {n = 1, 1.5},
  {n = 1, -1}, {n = 1, 2^31}, {n = 1, -2^31}, {n = 1, 2^32 + 5}, {n = 1, 2^53}, {n = 1, 1e308},
  {n = 1, -1e308}, {n = 1, 0/0}, {n = 1, math.huge},
  {n = 8, 0, -1, -1, -1, -1, -1, -1, -1}, {n = 8, 0, 2^31, 2^31, 2^31, 2^31, 2^31, 2^31, 2^31},
  {n = 8, 0, 2^32 + 5, 2^32 + 5, 2^32 + 5, 2^32 + 5, 2^32 + 5, 2^32 + 5, 2^32 + 5},
  {n = 6, 0, 0/0, 0/0, 0/0, 0/0, 0/0}, {n = 6, 0, "x", "y", {}, true, nil}, {n = 4, nil, nil, nil, 7},
  {n = 1, "x\0y"}, {n = 3, 0, "x\0y", "\0"},
}
for _, id in ipairs(ids) do
  lists[#lists + 1] = {n = 1, id}
  lists[#lists + 1] = {n = 2, 0, id}
  lists[#lists + 1] = {n = 4, 0, id, id, id}
  lists[#lists + 1] = {n = 4, id, 2^31, -1, 0/0}
end
local names = {}
for name, f in pairs(mod) do if type(f) == "function" and not skip[name] then names[#names + 1] = name end end
table.sort(names)
)lua" + std::string(kScheduledLua) + R"lua(local problems = {}
for _, name in ipairs(names) do
  for i, a in ipairs(lists) do
    local start, cpu, ready = os.time(), os.clock(), scheduled()
    local ok, err = pcall(mod[name], table.unpack(a, 1, a.n))
    if not ok and not raising[name] then problems[#problems + 1] = name .. " with list " .. i .. ": " .. tostring(err) end
    -- Bounded work of the sanitizer build (a level-6 icosphere, about a second) takes twice that and
    -- more on a busy machine; work without a bound takes minutes.
    if os.clock() - cpu > 5 then
      problems[#problems + 1] = name .. " with list " .. i .. " took seconds of the processor"
    elseif os.difftime(os.time(), start) - (scheduled() - ready) > 30 then
      problems[#problems + 1] = name .. " with list " .. i .. " waited half a minute"
    end
  end
end
return table.concat(problems, "\n"), #names
)lua";
        if (!run(snippet)) return "the sweep did not run: " + error;
        if (results.size() < 2 || results[1].integer == 0) return "kz_" + module + " has no functions";
        return results[0].text;
    }

    // The back buffer of the current window's context, bottom-left origin.
    std::array<unsigned char, 4> pixel(int px, int py) {
        std::array<unsigned char, 4> rgba{};
        glReadBuffer(GL_BACK);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    std::array<unsigned char, 4> center_pixel() { return pixel(kWidth / 2, kHeight / 2); }

    LogCapture log;
    Display* display = nullptr;
    XGlWindow x;
    XGlWindow x2;
    ksl::Kernel* kernel = nullptr;
    ksl::Core3D* core = nullptr;
    ksl::Window3D* window = nullptr;
    std::unique_ptr<ksl::Kmod_Lua> lua;
    lua_State* state = nullptr;
    std::vector<LuaValue> results;
    std::string error;

private:
    LuaValue read_value(int index) {
        LuaValue v;
        v.type = lua_type(state, index);
        switch (v.type) {
        case LUA_TNUMBER:
            v.is_integer = lua_isinteger(state, index) != 0;
            v.number = lua_tonumber(state, index);
            v.integer = v.is_integer ? static_cast<long long>(lua_tointeger(state, index)) : 0;
            break;
        case LUA_TBOOLEAN:
            v.integer = lua_toboolean(state, index);
            v.number = static_cast<double>(v.integer);
            break;
        case LUA_TSTRING:
            v.text = lua_tostring(state, index);
            break;
        case LUA_TLIGHTUSERDATA:
        case LUA_TUSERDATA:
            v.pointer = lua_touserdata(state, index);
            break;
        default:
            break;
        }
        return v;
    }
};

} // namespace kstest
