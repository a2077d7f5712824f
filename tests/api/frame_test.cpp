// The scripting API's shared frame: how Lua arguments read, what generated wrappers push, module
// registration and listing, and lookups, handles and the creation road against a real window.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_vertex_pool.h"

#include "base/ksc_node.h"

#include <cmath>
#include <cstring>

namespace {

// ---- Probes: C functions with the shapes the families have, and a module made of them ----

int probe_int(lua_State* s) {
    // The probes read argument 1 and push back what the reader made of it. The value returned is
    // the number of results, as Lua expects from a C function.
    return ksl::api::push_int(s, ksl::api::read_int(s, 1));
}
int probe_uint_number(lua_State* s) {
    // The reader reports a refusal by its return value and not by a special number, so 0 stays a
    // valid reading: 'x' gives 0 while -1 gives nil.
    unsigned value = 0;
    if (!ksl::api::read_uint_checked(s, 1, &value)) return 0; // refused: nothing pushed, read as nil
    return ksl::api::push_uint(s, value);
}
int probe_int_number(lua_State* s) {
    // Reads by way of a number, so 2.9 becomes 2, where read_int gives 0 for 3.5, and 1e20 is held
    // at 2147483647 instead of being cut to its low bits.
    return ksl::api::push_int(s, ksl::api::read_int_number(s, 1));
}
int probe_flag(lua_State* s) {
    // The flag goes back as 1 or 0, so an argument of 2 shows as 1.
    return ksl::api::push_int(s, ksl::api::read_flag(s, 1) ? 1 : 0);
}
int probe_float(lua_State* s) {
    return ksl::api::push_float(s, ksl::api::read_float(s, 1));
}
int probe_opt_int(lua_State* s) {
    // None of the cases passes the number 9, so a 9 in a result can only be the default.
    return ksl::api::push_int(s, ksl::api::opt_int(s, 1, 9));
}
int probe_string(lua_State* s) {
    const char* text = ksl::api::read_string(s, 1);
    // Null gets a visible text of its own because pushing it would give an empty string, which
    // could not be told from a real one.
    return ksl::api::push_string(s, text ? text : "<null>");
}
int probe_string_only(lua_State* s) {
    // The strict reader: the number 12 gives null and the string '12' passes, while read_string
    // takes the number too.
    const char* text = ksl::api::read_string_only(s, 1);
    return ksl::api::push_string(s, text ? text : "<null>");
}

// A getter that finds nothing for id 0 (outputs untouched) and answers id, id * 2 otherwise.
int probe_getter(int id, float* a, float* b) {
    // Returns before writing a or b, so the zeros a script sees for id 0 have to come from the
    // wrapper, not from here.
    if (id == 0) return 0;
    *a = static_cast<float>(id);
    *b = static_cast<float>(id * 2);
    return 1;
}
// What probe_action last received. An action pushes nothing, so this is how the test sees its
// arguments; the start values differ from the expected 0, 42 and false, so a call that never
// arrived would show.
int seen_window = -1;
int seen_id = -1;
bool seen_flag = true;
// A window-taking action with a flag.
int probe_action(int window_id, int id, bool flag) {
    seen_window = window_id;
    seen_id = id;
    seen_flag = flag;
    return 1;
}
// A creator and a name getter.
int probe_create(int* id_out, const char* name) {
    // A missing name is the failing case. Otherwise the id is the name's length, so 'four' gives 4
    // and the result shows which string came in.
    if (!name) return 0;
    *id_out = static_cast<int>(strlen(name));
    return 1;
}
int probe_name(int id, char* name) {
    // 200 characters are more than a name may have, which makes the cut to 127 visible. For id 0
    // the buffer is left as the wrapper handed it over.
    return id ? ksl::api::copy_name(name, std::string(200, 'n').c_str()) : 0;
}

// A shape is a template argument, so it has to be an array with static storage; a string literal
// could not be passed directly. The w binds window 0 without reading a script argument, so the
// first argument goes to the id.
constexpr char kWindowFirst[] = "w*";

// Deriving from a template over the class itself gives this module its own static table and count,
// apart from those of the other modules.
class ProbeLib : public ksl::LuaLib<ProbeLib> {
public:
    // Static members with Lua's C function signature, so they can stand in the registration table
    // as plain function pointers.
    static int getter(lua_State* s) { return ksl::api::wrap<&probe_getter>(s); }
    static int action(lua_State* s) { return ksl::api::wrap<&probe_action, kWindowFirst>(s); }
    static int create(lua_State* s) { return ksl::api::wrap<&probe_create>(s); }
    static int name(lua_State* s) { return ksl::api::wrap<&probe_name>(s); }
};

// A module's registration as api/ksl_api_module.inc makes it, the table written out.
int register_probe(lua_State* state, const char* prefix) {
    // Order carries meaning twice here: rows behind _stop_dump_ are registered but not listed, and
    // of two rows with one name the later wins. So getter ends up calling create, although its
    // first row is the one listed.
    static const luaL_Reg table[] = {{"getter", ProbeLib::getter},
                                     {"action", ProbeLib::action},
                                     {"create", ProbeLib::create},
                                     {"_stop_dump_", ProbeLib::_stop_dump_},
                                     {"name", ProbeLib::name},
                                     {"getter", ProbeLib::create}, // a later alias overwrites an earlier one
                                     {nullptr, nullptr}};
    // The prefix and "probe" together name the global table, so "kz_" gives kz_probe. The tests
    // expect a return value of 1.
    return ProbeLib::register_lib(state, prefix, "probe", table);
}

// Adds the reader probes as Lua globals. The module and the shaped wrappers are registered by the
// tests that need them.
class ApiFrameTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        // Has to come first: the probes are put into the Lua state that the base fixture provides.
        kstest::ApiTest::SetUp();
        const luaL_Reg probes[] = {{"probe_int", probe_int},
                                   {"probe_uint_number", probe_uint_number},
                                   {"probe_int_number", probe_int_number},
                                   {"probe_flag", probe_flag},
                                   {"probe_float", probe_float},
                                   {"probe_opt_int", probe_opt_int},
                                   {"probe_string", probe_string},
                                   {"probe_string_only", probe_string_only},
                                   {nullptr, nullptr}};
        // luaL_setfuncs fills the table on top of the stack, so the global table is pushed first
        // and popped afterwards to leave the stack balanced. Names and pointers are taken over
        // during the call, so the local array may go.
        lua_pushglobaltable(state);
        luaL_setfuncs(state, probes, 0);
        lua_pop(state, 1);
    }
};

// Each row is one Lua call and the text of its result, so integers and floats stay apart: "0"
// comes from an integer probe, "0.0" from a float one.
TEST_F(ApiFrameTest, ArgumentsReadWithTheLuaConversions) {
    struct Case {
        const char* call;
        const char* expected; // tostring of the result
    };
    // In Lua ^ gives a float, so 2^32 + 5 is 4294967301.0. It has no fraction and still converts
    // to a 64-bit integer, whose low 32 bits are 5. In the same way 0x7fffffff + 1 is 2147483648,
    // whose low 32 bits read as the lowest int.
    const Case cases[] = {
        {"probe_int(3.0)", "3"},
        {"probe_int(3.5)", "0"},
        {"probe_int('7')", "7"},
        {"probe_int(' 8 ')", "8"},
        {"probe_int('7.5')", "0"},
        {"probe_int(true)", "0"},
        {"probe_int({})", "0"},
        {"probe_int(nil)", "0"},
        {"probe_int()", "0"},
        {"probe_int(-4)", "-4"},
        {"probe_int(2^32 + 5)", "5"}, // cut to 32 bits
        {"probe_int(0x7fffffff + 1)", "-2147483648"},
        {"probe_flag(true)", "0"}, // a flag is an integer: true reads as false
        {"probe_flag(1)", "1"},
        {"probe_flag(2)", "1"},
        {"probe_flag(0)", "0"},
        {"probe_float(1.5)", "1.5"},
        {"probe_float('2.25')", "2.25"},
        {"probe_float(true)", "0.0"},
        {"probe_float()", "0.0"},
        {"probe_float(1e300)", "inf"},
        {"probe_float(-1e300)", "-inf"},
        {"probe_uint_number(3.9)", "3"},
        {"probe_uint_number(-0.5)", "0"}, // truncated toward zero
        {"probe_uint_number(2^32 - 1)", "4294967295"},
        {"probe_uint_number('x')", "0"}, // not a number reads 0, as a missing argument
        // Outside the unsigned range: refused, never reduced onto a valid value.
        {"probe_uint_number(-1)", "nil"},
        {"probe_uint_number(2^32)", "nil"},
        {"probe_uint_number(2^32 + 1)", "nil"},
        {"probe_uint_number(2^40)", "nil"},
        {"probe_uint_number(0/0)", "nil"},
        {"probe_uint_number(math.huge)", "nil"},
        {"probe_int_number(2.9)", "2"}, // truncated toward zero and held to the int range
        {"probe_int_number(-2.9)", "-2"},
        {"probe_int_number('7.5')", "7"},
        {"probe_int_number(1e20)", "2147483647"},
        {"probe_int_number(-1e20)", "-2147483648"},
        {"probe_int_number(0/0)", "0"},
        {"probe_int_number({})", "0"},
        {"probe_opt_int(5)", "5"}, // an optional argument takes its default unless a number
        {"probe_opt_int('5')", "9"},
        {"probe_opt_int(nil)", "9"},
        {"probe_opt_int()", "9"},
        {"probe_string('abc')", "abc"},
        {"probe_string(12)", "12"},
        {"probe_string({})", "<null>"},
        {"probe_string(nil)", "<null>"},
        {"probe_string()", "<null>"},
        {"probe_string_only(12)", "<null>"},
        {"probe_string_only('12')", "12"},
    };
    for (const Case& c : cases) {
        // The infinities are replaced by fixed words because tostring leaves their spelling to the
        // C library. Comparing nil with math.huge is simply false, so a refused value goes on to
        // tostring and gives "nil".
        const std::string got = text_of(std::string("local v = ") + c.call +
                                        "; if v == math.huge then return 'inf' elseif v == -math.huge then "
                                        "return '-inf' end; return tostring(v)");
        EXPECT_EQ(c.expected, got) << c.call;
    }
}

// Runs the module's wrappers as a script would: creators push an id or 0, name getters a string,
// actions nothing, and none of them takes the window as an argument.
TEST_F(ApiFrameTest, GeneratedWrappersPushZerosOnFailureAndBindWindowZero) {
    ASSERT_EQ(1, register_probe(state, "kz_"));
    // The alias after _stop_dump_ replaced `getter` with the creator; the first entry still lists.
    EXPECT_EQ(4, integer_of("return kz_probe.getter('four')"));
    // The nil is read as the name because the id parameter before it is an output. The table that
    // follows is an extra argument and plays no part.
    EXPECT_EQ(0, integer_of("return kz_probe.create(nil, {})")); // creation failed: 0 is pushed
    EXPECT_EQ(5, integer_of("return kz_probe.create('hello')")) << "an output takes no argument position";

    ASSERT_TRUE(run("return kz_probe.name(1)")) << error;
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(std::string(127, 'n'), results[0].text) << "names come back cut to 127 characters";
    ASSERT_TRUE(run("return kz_probe.name(0)")) << error;
    // The getter returned 0 without writing its buffer, yet the script gets an empty string and no
    // leftover characters.
    EXPECT_EQ("", results[0].text);

    // 42 lands in the id although the C function takes the window first. The true reads as false,
    // since a flag is read as an integer.
    ASSERT_TRUE(run("return kz_probe.action(42, true)")) << error;
    EXPECT_TRUE(results.empty()) << "actions push nothing";
    EXPECT_EQ(0, seen_window);
    EXPECT_EQ(42, seen_id);
    EXPECT_FALSE(seen_flag);
    // select('#') counts values, which tells returning nothing from returning nil. The entry that
    // ends the listing can therefore be called, with any arguments, to no effect.
    EXPECT_EQ(0, integer_of("return select('#', kz_probe._stop_dump_(1, 2))"));
}

TEST_F(ApiFrameTest, GetterPushesEveryOutputEvenWhenTheCallFails) {
    // With no shape given, wrap goes by the C signature: the int is read from the script and the
    // two float pointers become results.
    lua_pushcfunction(state, &ksl::api::wrap<&probe_getter>);
    lua_setglobal(state, "probe_getter");
    EXPECT_EQ((std::vector<double>{3, 6}), numbers_of("return probe_getter(3)"));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return probe_getter(0)"));
    // 'x' is no number and reads as id 0, so it takes the failing path. A script that unpacks two
    // values gets two on each path.
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return probe_getter('x')"));
}

// A row's shape: window 0 and fixed values read no argument, an array takes several, outputs push
// one value each or N, `m` starts at all bits set, #0 hands null over, #-N is a negative constant,
// and the status is pushed where the shape says.
int seen_fixed = -1;
// Starts at 1 so that the 0 expected after a negative argument proves that the value was written.
unsigned seen_clamped = 1;
int probe_mix(int window_id, int fixed, unsigned clamped, const float* v, float* out, int* marker,
              float* none) {
    seen_fixed = fixed;
    seen_clamped = clamped;
    out[0] = v[0] + v[1] + v[2];
    out[1] = static_cast<float>(fixed);
    // One status covers three of the shape's promises at once: window 0, the null pointer and a
    // marker with all bits set. A 0 would mean that at least one is broken, without telling which.
    return window_id == 0 && none == nullptr && *marker == -1;
}
// The doubled id is written even when the text is null, so the output and the returned text can be
// checked apart.
const char* probe_label(int id, int* doubled) {
    *doubled = id * 2;
    return id ? "label" : nullptr;
}
// The second constant arrives as unsigned, so -1 comes in with all bits set, and the cast back to
// int restores it: -12 + -1 is -13.
int probe_negative(int fixed, unsigned fixed_unsigned, int* out) {
    *out = fixed + static_cast<int>(fixed_unsigned);
    return 1;
}
// Matched to probe_mix: w is window_id, #2 is fixed, u is clamped, v3 is v, o2 is out, m is
// marker, #0 is none, and >k pushes the status after the outputs. A script passes four numbers and
// gets four back: two outputs, the marker and the status.
constexpr char kMix[] = "w#2uv3o2m#0>k";
// Both inputs are constants, so no script argument is read; the 5 that the test passes has no
// effect.
constexpr char kNegative[] = "#-12#-1o";
// The same function as in the next shape, with the returned text pushed ahead of the outputs
// instead of behind them.
constexpr char kLabelFirst[] = "r<io";
constexpr char kLabelLast[] = "io>r";

// Each shape is bound to a C function and called with arguments that would show a letter taking
// the wrong place or count.
TEST_F(ApiFrameTest, ShapeLettersPlaceArgumentsFixedValuesOutputsAndTheStatus) {
    const lua_CFunction functions[] = {&ksl::api::wrap<&probe_mix, kMix>,
                                       &ksl::api::wrap<&probe_label, kLabelFirst>,
                                       &ksl::api::wrap<&probe_label, kLabelLast>};
    const char* const names[] = {"probe_mix", "label_first", "label_last"};
    for (int i = 0; i < 3; ++i) {
        lua_pushcfunction(state, functions[i]);
        lua_setglobal(state, names[i]);
    }
    // lua_pushcfunction is a macro, so the comma between the template arguments needs the extra
    // parentheses; without them it would split the macro's argument.
    lua_pushcfunction(state, (&ksl::api::wrap<&probe_negative, kNegative>));
    lua_setglobal(state, "probe_negative");
    EXPECT_EQ((std::vector<double>{-13}), numbers_of("return probe_negative(5)")) << "#-N is the constant -N";
    // -5 goes to u and the other three to v: 1 + 2 + 3 is 6, then come the fixed 2, the untouched
    // marker -1 and the status 1.
    EXPECT_EQ((std::vector<double>{6, 2, -1, 1}), numbers_of("return probe_mix(-5, 1, 2, 3)"));
    EXPECT_EQ(2, seen_fixed);
    EXPECT_EQ(0u, seen_clamped) << "u holds a negative number to 0";
    // 7.9 is cut to 7. The array wants three values and gets one that is no number and two that
    // are absent; all read as 0, so the sum is 0 and the call still goes through.
    EXPECT_EQ((std::vector<double>{0, 2, -1, 1}), numbers_of("return probe_mix(7.9, 'x')"));
    EXPECT_EQ(7u, seen_clamped);
    EXPECT_EQ("label 6", text_of("local s, n = label_first(3) return s .. ' ' .. n"));
    EXPECT_EQ("6 label", text_of("local n, s = label_last(3) return n .. ' ' .. s"));
    // Only the text falls back to empty; the output behind it is still pushed, so both results
    // keep their places.
    EXPECT_EQ("[] 0", text_of("local s, n = label_first(0) return '[' .. s .. '] ' .. n"))
        << "null pushes \"\"";
}

// The formats themselves are dump_funcs' (tested with the engine's modules); here the module's own
// copy of its table is what gets listed, up to _stop_dump_.
TEST_F(ApiFrameTest, ListingReadsTheRegisteredCopyUpToStopDump) {
    ASSERT_EQ(1, register_probe(state, "kz_"));
    // Six functions and the closing null row make 7.
    EXPECT_EQ(7u, ProbeLib::_num_lua_funcs);
    // Has to hold before the copy is indexed in the next check.
    ASSERT_NE(nullptr, ProbeLib::_lua_funcs);
    // Index 3 is _stop_dump_, so index 4 is the first row the listing leaves out; the copy keeps
    // it all the same.
    EXPECT_STREQ("name", ProbeLib::_lua_funcs[4].name);
    // Cleared after the registration, so that the comparison below sees the listing's lines alone.
    log.clear();
    ProbeLib::dump_functions("kz_", "probe", 1);
    EXPECT_EQ((std::vector<std::string>{"kz_probe.getter()\n", "kz_probe.action()\n", "kz_probe.create()\n"}),
              log.lines());
    EXPECT_TRUE(run("assert(kz_probe.name and kz_probe._stop_dump_)")) << error;
}

// Follows one node from create_node through created to the lookups by id and by handle, then takes
// it back with undo_create and asks the lookups again.
TEST_F(ApiFrameTest, CreationRoadFilesInSceneAndWindowAndUndoes) {
    int id = 0;
    ksl::Window3D* filed_in = nullptr;
    // Window 0 stands for the main window, and the callback makes only the node; create_node does
    // the filing and reports through filed_in which window it used.
    ksl::SceneNodeObject* node = ksl::api::create_node(
        0, true, [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_object(nullptr); },
        &filed_in);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(window, filed_in);
    // created hands out the id through the pointer and returns 1, the success value of a creator.
    EXPECT_EQ(1, ksl::api::created(node, &id));
    EXPECT_EQ(node->getid(), id);
    EXPECT_GE(id, 2);
    EXPECT_EQ(window->getid(), node->get_owner_win3d_id());

    // Kept as a bare handle for the checks on both sides of the undo. After the release it may
    // only be compared or passed to the live_ checks, never followed.
    ksc::Node* object = node->get_KSC_node();
    EXPECT_EQ(object, ksl::api::find_object(0, id));
    EXPECT_EQ(object, ksl::api::find_node(window->getid(), id));
    // The id exists but belongs to another kind, and a typed lookup answers that as it answers an
    // unknown id, with null.
    EXPECT_EQ(nullptr, ksl::api::find_camera(0, id)) << "an object is no camera";
    EXPECT_EQ(nullptr, ksl::api::find_object(0, id + 100000));
    EXPECT_EQ(object, ksl::api::live_object(object));
    // The same pointer that just passed as an object is refused when another type is asked for, so
    // being alive is not enough.
    EXPECT_EQ(nullptr, ksl::api::live_node(object, ksc::NODE_TYPE_TEXTURE, false));
    EXPECT_EQ(nullptr, ksl::api::live_object(node)) << "a scene node is not a core object";
    EXPECT_EQ(window->get_renderer(), ksl::api::live_renderer(window->get_renderer()));
    EXPECT_EQ(nullptr, ksl::api::live_renderer(object));

    // undo_create returns 0, the value a failed creation gives a script. The checks after it show
    // that the node is gone from the window, the scene and the set of live handles.
    EXPECT_EQ(0, ksl::api::undo_create(node));
    EXPECT_EQ(nullptr, ksl::api::find_object(0, id));
    EXPECT_EQ(nullptr, core->get_scene3d()->get_scene_data()->get_node(id));
    EXPECT_EQ(nullptr, ksl::api::live_object(object)) << "a released handle is refused, not read";
}

TEST_F(ApiFrameTest, CreationThatNeedsAWindowMakesNothingWithoutOne) {
    // The callback counts its runs, which tells "never made" from "made and taken back": both
    // would return null, but only the first leaves 0.
    int made = 0;
    auto make = [&made](ksl::CoreServices* c) {
        ++made;
        return c->_scene_graph_create_default_node_object(nullptr);
    };
    // No window has the id 987654. With true a window is required, so the call must give up before
    // it runs the callback.
    EXPECT_EQ(nullptr, ksl::api::create_node(987654, true, make));
    EXPECT_EQ(0, made);
    // With false the same missing window is no obstacle: the node is made but filed in no window,
    // so the window lookup misses it while the kernel still knows its core object.
    ksl::SceneNodeObject* loose = ksl::api::create_node(987654, false, make);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(nullptr, ksl::api::find_object(0, loose->getid())) << "filed only in the engine scene";
    EXPECT_NE(nullptr, kernel->fetch_KSC_object(loose->getid()));
}

// Window 0 depends on the calling thread, so the same lookup runs on a new thread, first with one
// window open and then with two.
TEST_F(ApiFrameTest, WindowZeroFromAForeignThreadFindsNothingWithTwoWindows) {
    int id = 0;
    ksl::SceneNodeObject* node = ksl::api::create_node(
        0, true, [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_object(nullptr); });
    ASSERT_NE(nullptr, node);
    id = node->getid();
    ksc::Node* found_elsewhere = nullptr;
    // Joining at once means the result is read only after the thread has ended, so the shared
    // variable needs no lock.
    std::thread([&] { found_elsewhere = ksl::api::find_object(0, id); }).join();
    EXPECT_EQ(node->get_KSC_node(), found_elsewhere) << "one window: id 0 is it from any thread";

    ASSERT_NE(nullptr, open_second_window());
    // Set to a valid node first, so that the null expected below has to be written by the second
    // thread.
    found_elsewhere = node->get_KSC_node();
    std::thread([&] { found_elsewhere = ksl::api::find_object(0, id); }).join();
    EXPECT_EQ(nullptr, found_elsewhere) << "two windows: a thread that owns neither resolves to none";
}

} // namespace

namespace {

// Sends each default creator through the same creation road and checks the scene node against the
// core node it wraps.
TEST_F(ApiFrameTest, DefaultCreatorsWrapACoreNodeOfTheirKind) {
    using Make = ksl::SceneNode* (*)(ksl::Core3D*);
    struct Case {
        const char* kind;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        Make make;
        // The scene and the core number their kinds in separate enumerations, so each case states
        // both and neither is derived from the other.
        int scene_kind;
        int core_type;
    };
    // The lambdas spell out their return type because a function pointer needs an exact match; a
    // deduced type would follow the creator's own return type.
    const Case cases[] = {
        {"object",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_object(nullptr);
         },
         ksl::SCENE_NODE_TYPE_OBJECT, ksc::NODE_TYPE_OBJECT},
        {"camera",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_camera(nullptr);
         },
         ksl::SCENE_NODE_TYPE_CAMERA, ksc::NODE_TYPE_CAMERA},
        {"gpu buffer",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_gpu_buffer(nullptr);
         },
         ksl::SCENE_NODE_TYPE_GPU_BUFFER, ksc::NODE_TYPE_GPU_BUFFER},
        {"material",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_material(nullptr);
         },
         ksl::SCENE_NODE_TYPE_MATERIAL, ksc::NODE_TYPE_MATERIAL},
        {"mesh",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_mesh(17, nullptr);
         },
         ksl::SCENE_NODE_TYPE_MESH, ksc::NODE_TYPE_MESH},
        {"polyline",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_polyline(nullptr);
         },
         ksl::SCENE_NODE_TYPE_POLYLINE, ksc::NODE_TYPE_POLYLINE},
        {"spline",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_spline(nullptr);
         },
         ksl::SCENE_NODE_TYPE_SPLINE, ksc::NODE_TYPE_MINI_SPLINE},
        {"skybox",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_skybox(nullptr);
         },
         ksl::SCENE_NODE_TYPE_SKYBOX, ksc::NODE_TYPE_SKYBOX},
        {"model",
         [](ksl::Core3D* c) -> ksl::SceneNode* { return c->_scene_graph_create_default_node_model(nullptr); },
         ksl::SCENE_NODE_TYPE_MODEL, ksc::NODE_TYPE_MODEL},
        {"vertex pool",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_vertex_pool(nullptr);
         },
         ksl::SCENE_NODE_TYPE_VERTEX_POOL, ksc::NODE_TYPE_VERTEX_POOL},
        {"particle system",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_particle_system(nullptr);
         },
         ksl::SCENE_NODE_TYPE_PARTICLE_SYSTEM, ksc::NODE_TYPE_PARTICLE_SYSTEM},
        {"light",
         [](ksl::Core3D* c) -> ksl::SceneNode* { return c->_scene_graph_create_default_node_light(nullptr); },
         ksl::SCENE_NODE_TYPE_LIGHT, ksc::NODE_TYPE_LIGHT},
        {"led bar",
         [](ksl::Core3D* c) -> ksl::SceneNode* {
             return c->_scene_graph_create_default_node_led_bar(nullptr);
         },
         ksl::SCENE_NODE_TYPE_LED_BAR, ksc::NODE_TYPE_MAD_LED_BAR},
        {"grid",
         [](ksl::Core3D* c) -> ksl::SceneNode* { return c->_scene_graph_create_default_node_grid(nullptr); },
         ksl::SCENE_NODE_TYPE_GRID, ksc::NODE_TYPE_GRID},
    };
    for (const Case& c : cases) {
        // The engine's own creators, some of which the families never call.
        ksl::SceneNode* node = ksl::api::create_node(
            0, true, [&](ksl::CoreServices* engine) { return c.make(static_cast<ksl::Core3D*>(engine)); });
        ASSERT_NE(nullptr, node) << c.kind;
        EXPECT_EQ(c.scene_kind, node->get_type()) << c.kind;
        // Stops the test before the lines below read through the core node.
        ASSERT_NE(nullptr, node->get_KSC_node()) << c.kind;
        EXPECT_EQ(c.core_type, node->get_KSC_node()->get_type()) << c.kind;
        // Scene node and core node share one id, so an id taken from either side finds the same
        // object.
        EXPECT_EQ(node->get_KSC_node()->getid(), node->getid()) << c.kind;
        EXPECT_EQ(node->get_KSC_node(), ksl::api::find_node(0, node->getid())) << c.kind;
    }
}

} // namespace

namespace {

TEST_F(ApiFrameTest, WindowZeroIsNothingOnceTheMainWindowIsGone) {
    // Opened while the main window still exists, so it is a second window from the start and
    // remains after the first is gone.
    ksl::Window3D* second = open_second_window();
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(core->kill_window3d(window));
    // The fixture's pointer now refers to a killed window, so it is cleared to keep later code
    // from using it.
    window = nullptr;
    // Makes the remaining window current on this thread. Window 0 depends on the calling thread,
    // so it is asked for where the second window would be most likely to answer.
    second->apply_ctx(true);
    // Its own id still finds it, so the null for window 0 is not caused by a lost window.
    EXPECT_EQ(second, ksl::api::window(second->getid()));
    EXPECT_EQ(nullptr, ksl::api::window(0)) << "the remaining window never becomes the main window";
}

} // namespace
