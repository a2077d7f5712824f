// Forty entries drawn at random from the rows of every kz_* module (docs/api/results.tsv, seed
// 20261216 of Python's random.sample), each called from a script and its effect checked as its page
// says: a setter read back, a draw's pixels, a creator's object used, a failure value where the
// page gives one. A module whose plug-in is not part of the system answers its pages' failure values.
// Beside them, the entries a review found differing from their pages, checked the same way.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx4.h"
#include "api/scene/ksl_api_vertex_buffer.h"
#include "api/ui/ksl_api_imgui.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node.h"
#include "kstest_models.h"

#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_mesh_data.h"
#include "geometry/ksc_vertex_attrib_array.h"
#include "gpu/ksc_converters.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture_mgr.h"
#include "kernel/ksc_kernel.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_material.h"
#include "objects/ksc_sphere.h"
#include "periphery/ksc_rpi.h"
#include "periphery/ksc_rpi_memory.h"
#include "ui/ksc_imgui.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Rgba = std::array<unsigned char, 4>;

// Run before every row: the checks' helpers and the GPU programs the draws use.
const char* const kPrelude = R"lua(
local problems = {}
local function expect(ok, what) if not ok then problems[#problems + 1] = what end end
local function near(a, b) return type(a) == 'number' and math.abs(a - b) <= 1e-5 * math.max(1, math.abs(b)) end
local function count(...) return select('#', ...) end
local function int(v) return math.type(v) == 'integer' end
local function float(v) return math.type(v) == 'float' end
local VS = [[#version 330
layout(location = 0) in vec4 pos;
void main() { gl_Position = vec4(pos.xy, 0.0, 1.0); }]]
local MESH_VS = [[#version 330
in vec4 ksl3d_Position;
void main() { gl_Position = vec4(ksl3d_Position.xy, 0.0, 1.0); }]]
local GREEN = [[#version 330
out vec4 color;
void main() { color = vec4(0.0, 1.0, 0.0, 1.0); }]]
local DIAGONAL = [[#version 330
uniform mat3 m;
out vec4 color;
void main() { color = vec4(m[0][0], m[1][1], m[2][2], 1.0); }]]
-- A triangle over the whole window, drawn from a vertex buffer with the program bound.
local function cover(program)
  local b = kz_vb.create(24, 1)
  kz_vb.map(b)
  kz_vb.set_value_2f(b, 0, -1, -1) kz_vb.set_value_2f(b, 8, 3, -1) kz_vb.set_value_2f(b, 16, -1, 3)
  kz_vb.unmap(b)
  kz_vb.set_vertex_attrib_data(b, 0, 0, 1, 2, 8, 0)
  kz_gpu_program.bind(program) kz_vb.bind(b) kz_vb.draw_triangles(b, 3, 0, 0) kz_vb.unbind(b)
end
local function open_ui()
  kz_imgui.frame_begin(640, 480, -100, -100, 0, 0, 0)
  kz_imgui.window_begin('sample', 300, 200, 0, 0, 0, 0, 0)
end
local function close_ui() kz_imgui.window_end() kz_imgui.frame_end() end
-- A particle system of `size` particles living `lifetime` seconds, with a point emitter of `rate` a second.
local function particles(size, lifetime, rate)
  local ps = kz_ps.create(size, lifetime)
  kz_ps.emitter_set_particle_rate_and_speed(kz_ps.create_emitter_point(ps), rate, 1)
  return ps
end
)lua";

// Declared ahead because the two types name each other: a SampleRow holds a function that takes
// the fixture by reference, and the fixture's methods take SampleRows. A reference to an
// incomplete type is enough for the std::function signature, so the row can be defined first and
// the tables after both.
class PageSampleTest;

// One drawn entry: the Lua that calls it and checks what its page says (it ends with the problems
// in `problems`), and a check the bench makes after it, when the effect is seen from outside.
struct SampleRow {
    // The module without its kz_ prefix. It is used twice: to find the page (kz_<module>.md) and
    // to build the name shown on failure, so a misspelt module shows up as missing page words only
    // in rows that give page_says.
    const char* module;
    // Has to equal the page's heading text exactly when page_says is set, since the section is
    // found by the whole heading line.
    const char* entry;
    // Runs in one chunk with kPrelude before it and a return statement after it, so it may use the
    // prelude's locals but must not return by itself. Its own locals end with the chunk; an object
    // that `after` needs is therefore left in a Lua global such as QUAD, VB or SPHERE.
    const char* lua;
    // Called with the fixture once the Lua has found no problem and the page words are present; an
    // empty answer is a pass, other text is the failure message. Left at nullptr the function is
    // empty and tests false, so the row ends after the page check.
    std::function<std::string(PageSampleTest&)> after = nullptr;
    // Words the entry's page must hold, where the sample found the page wrong.
    const char* page_says = nullptr;
};

// The text of an entry's section of its module's page, "" when there is none.
std::string sample_page_section(const std::string& module, const std::string& entry) {
    // The page is read again at each call; nothing is cached between rows, so rows that name the
    // same module do not depend on one another here.
    const std::string text = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/kz_" + module + ".md");
    // The newline on both sides makes this match a whole heading line. Looking for create_persp
    // must not stop at the heading of create_persp_v2, which starts with the same letters. Because
    // of the leading newline, a heading on the very first line of a page would not be found.
    const size_t at = text.find("\n### " + entry + "\n");
    // A section that is not there gives empty text, and no page words can be found in that, so
    // check() reports a missing or renamed heading with the same message as a missing phrase.
    if (at == std::string::npos) return "";
    // `at` is the newline in front of the heading, and newline, three hashes and a space are 5
    // characters. Searching from at + 5 steps past this entry's own marker; from `at` itself the
    // search would find the same heading again and give a section of length 0.
    const size_t end = text.find("\n### ", at + 5);
    // The section runs up to the newline before the next heading. The last entry of a page has no
    // next heading, and npos as the length then takes the rest of the text.
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The fixture that turns a SampleRow into one gtest expectation.
// expect_each_does_what_its_page_says walks a table, check() judges a row and problems_of() runs
// its Lua through the harness's run(). The row lambdas are not members, so the short public
// methods at the end hand them the inherited window, engine, log, pixels and script calls.
class PageSampleTest : public kstest::ApiTest {
protected:
    // Runs even after a failed expectation, so it has to cope with a UI frame that is still open.
    // The order goes from the inside out: the open frame, then the UI, then what the base class
    // set up for the test.
    void TearDown() override {
        // A row whose Lua raised between frame_begin and frame_end leaves the level above 0. The
        // loop covers nested frames too, and it relies on frame_end lowering the level, without
        // which it would not end.
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        // Comes before the base class's TearDown, so that whatever that call takes down is still
        // there while the UI is being ended. It also keeps the UI of one test from reaching the
        // next one.
        ksl_imgui_terminate(0);
        kstest::ApiTest::TearDown();
    }

public:
    // The problems a check's Lua found (it runs after the prelude), "" when none.
    std::string problems_of(const std::string& lua) {
        // The newline before the return keeps it a statement of its own even if the row's Lua ends
        // in a comment. The `problems` table is a local made anew by the prelude in each run, so
        // one row's findings cannot leak into the next. Two failed expects come back as one text,
        // 'first; second'.
        const std::string snippet = std::string(kPrelude) + lua + "\nreturn table.concat(problems, '; ')";
        // A syntax or runtime error is told apart from a failed expect by the word in front.
        // Problems collected before the error are lost with the chunk, because the return that
        // would join them is not reached.
        if (!run(snippet)) return "raised: " + error;
        // Guards the access to results[0] that follows: a chunk that returned by itself without a
        // value would otherwise be read past the end of an empty list.
        if (results.empty()) return "the check answered nothing";
        // With no problem recorded table.concat gives an empty text, which is what check() takes
        // as a pass.
        return results[0].text;
    }
    // "" when the row's entry did what its page says, else what it did.
    std::string check(const SampleRow& row) {
        // The three steps run from the cheapest assumption to the strongest: the Lua's own
        // expects, then the page's words, then the look from outside. The lambda in `after` can
        // thus count on the row's Lua having run to its end.
        const std::string found = problems_of(row.lua);
        // The first step that fails decides the message, and the later ones are skipped. That
        // includes clean-up done inside `after`, such as putting the viewport back, so one failing
        // row may disturb rows below it in the same table.
        if (!found.empty()) return found;
        // The words are looked for as one exact piece of the section, with their punctuation and
        // case. A phrase that the page wraps over two lines is not found, since the line break
        // would stand where the row has a space.
        if (row.page_says &&
            sample_page_section(row.module, row.entry).find(row.page_says) == std::string::npos)
            return std::string("the page does not say \"") + row.page_says + "\"";
        // An empty std::function must not be called (it would throw bad_function_call), so rows
        // without an outside check end here as passed.
        return row.after ? row.after(*this) : "";
    }
    // Each row's entry does what its page says; a UI frame a row left open is closed after it.
    template <size_t N> void expect_each_does_what_its_page_says(const SampleRow (&rows)[N]) {
        // N is deduced from the array, so adding a row needs no count kept in step. The rows share
        // one fixture, and so one Lua state, one window and one GL context: bindings, globals and
        // engine settings that a row changes are what the next row starts from. Rows that change
        // such shared settings put them back.
        for (const SampleRow& row : rows) {
            const std::string name = std::string("kz_") + row.module + "." + row.entry;
            // Adds the entry's name to failures raised deeper down, for example by an expectation
            // inside a harness helper, where the message below would not be printed.
            SCOPED_TRACE(name);
            // EXPECT and not ASSERT: a failing row is reported and the loop goes on, so one run
            // lists the whole set of entries that differ. An empty text on the left makes gtest
            // print the problem text itself as the actual value.
            EXPECT_EQ("", check(row)) << name;
            // A row that raises after open_ui() never reaches close_ui(). Without this the next
            // row's frame_begin would start inside the old frame and fail for a reason that is not
            // its own.
            while (ksc::imgui::frame_level() > 0)
                ksc::imgui::frame_end();
        }
    }
    // Pixel (px, py) of the back buffer, counted from the bottom left.
    Rgba at(int px, int py) { return pixel(px, py); }
    // Gives checks the window's own tables, so that an id answered to a script can be followed to
    // the object behind it.
    ksl::Window3D* win() { return window; }
    // For settings that live in the engine and not in a window: the mesh allocation parameters and
    // the data stored for the next scene.
    ksl::Core3D* engine() { return core; }
    // Returned by reference so that a check can clear the log right before the call it wants to
    // watch, as the sphere row does, and then be sure the line came from that call.
    kstest::LogCapture& lines() { return log; }
    // Passes the text on as it stands, without kPrelude, so expect, count and the shader texts are
    // not known in it. A chunk run for its effect alone still ends in `return 0`, because a number
    // is read from the result.
    long long integer(const std::string& lua) { return integer_of(lua); }
    // The same for a chunk that answers text; it is handy when several values are to be compared
    // at once, joined into one string. kPrelude is not added here either.
    std::string text(const std::string& lua) { return text_of(lua); }
};

// Spells a colour for failure messages. std::to_string takes the unsigned chars as int, so opaque
// green reads 0,255,0,255 and not as four raw characters.
std::string rgba_text(const Rgba& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
}

// Run from top to bottom by expect_each_does_what_its_page_says. A row may stop after the last
// field it needs, since `after` and page_says have defaults; a row with page words but no outside
// check writes nullptr between them.
const SampleRow kRows[] = {
    // The UI first: the other UI rows use what it starts.
    {"imgui", "init", R"lua(
local ok = kz_imgui.init()
expect(int(ok) and ok == 1, 'init answered ' .. tostring(ok))
open_ui()
kz_imgui.text('served')
local left, top, right, bottom = kz_imgui.get_item_rect()
close_ui()
expect(right > left, 'the UI it started drew no item')
)lua",
     [](PageSampleTest&) -> std::string {
         // GetIO() needs a current ImGui context. The row's kz_imgui.init has made one by now,
         // because this runs only after its Lua passed. A null name turns off ImGui's own loading
         // and saving of window settings, and it holds for as long as this context lives.
         ImGui::GetIO().IniFilename = nullptr; // no settings file left behind
         return "";
     }},
    {"utils", "spout_send_texture", R"lua(
local t = kz_texture.create_2d(4, 4, 3)
expect(t > 0, 'no texture to send')
local ok = kz_utils.spout_send_texture(0, t)
expect(int(ok) and ok == 0, 'a held texture answered ' .. tostring(ok) .. ' without the plug-in')
expect(kz_utils.spout_send_texture(0, t + 1000) == 0, 'a texture the window does not hold answered 1')
)lua",
     nullptr, "Needs the Spout plug-in, which this system lacks: answers 0."},
    {"gpu_buffer", "sub_data_read_4f", R"lua(
local b = kz_gpu_buffer.create('UNIFORM', 'GL_DYNAMIC_DRAW', 64, '')
kz_gpu_buffer.bind(b)
kz_gpu_buffer.sub_data_write_4f(b, 16, 1.5, -2, 3, 4)
local x, y, z, w = kz_gpu_buffer.sub_data_read_4f(b, 16)
expect(x == 1.5 and y == -2 and z == 3 and w == 4, 'read back ' .. tostring(x) .. ' ' .. tostring(y))
expect(float(x), 'the numbers are not floats')
local a, b2, c, d = kz_gpu_buffer.sub_data_read_4f(b + 1000, 0)
expect(a == 0 and b2 == 0 and c == 0 and d == 0, 'a missing buffer did not read 0, 0, 0, 0')
)lua"},
    {"mesh", "subset_render", R"lua(
local program = kz_gpu_program.create(MESH_VS, GREEN, '', '', '', '')
QUAD = kz_mesh.create_quad(4, 4)
local quad = QUAD
local material = kz_material.create()
kz_material.set_gpu_program(material, program)
kz_object.add_material(quad, material)
expect(kz_mesh.subset_init(quad) == 1, 'the mesh has no subset for its material')
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
expect(count(kz_mesh.subset_render(quad, 5)) == 0, 'subset_render answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The Lua cleared to opaque black and then asked for subset 5 of a mesh that has one.
         // Black in the middle shows that the index past the count drew nothing. This has to be
         // read before the real draw further down paints the same pixel.
         if (t.at(16, 16) != Rgba{0, 0, 0, 255})
             return "a subset past the count drew " + rgba_text(t.at(16, 16));
         // Creators leave the faces without a material: the faces are given the mesh's one here.
         auto* quad =
             static_cast<ksc::Mesh*>(t.win()->fetch_KSC_mesh(static_cast<int>(t.integer("return QUAD"))));
         // The pointers are taken one from the other, each guarded against null, so that a quad
         // the window does not hold ends in a message and not in a crash.
         ksc::GeometryCore* store = quad ? quad->get_mesh_data() : nullptr;
         ksc::Material* material = quad ? quad->get_material_by_index(0) : nullptr;
         int32_t* faces = store ? store->get_face_materials_ptr() : nullptr;
         // The face materials are an optional array as far as this check goes: without it, or
         // without a material at index 0, there is nothing to write and the row fails here.
         if (!faces || !material) return "the quad has no face materials to set";
         // Sets each face to the id of the mesh's material, so that subset 0 has faces to draw.
         // The loop writes straight into the mesh's own array, bounded by its face count.
         for (uint32_t f = 0; f < store->get_num_faces(); ++f)
             faces[f] = material->getid();
         // subset_init is called again because the first call saw the faces before they had a
         // material. The quad is 4 by 4 and MESH_VS passes positions on as clip coordinates, so it
         // reaches from -2 to 2 and covers the whole view of -1 to 1, the middle pixel included.
         t.integer("kz_mesh.subset_init(QUAD) kz_mesh.subset_render(QUAD, 0) return 0");
         return t.at(16, 16) == Rgba{0, 255, 0, 255} ? "" : "the subset drew " + rgba_text(t.at(16, 16));
     }},
    {"imgui", "memory_editor_write_data_to_buffer", R"lua(
local e = kz_imgui.memory_editor_create(8)
kz_imgui.memory_editor_set_value_1u8(e, 2, 77)
kz_imgui.memory_editor_set_value_1u8(e, 6, 99)
local small = kz_utils.buffer_create(4)
expect(count(kz_imgui.memory_editor_write_data_to_buffer(e, small, 8)) == 0, 'it answered something')
expect(kz_utils.buffer_read_byte(small, 2) == 77, 'a smaller buffer did not take what fits')
local whole = kz_utils.buffer_create(8)
kz_imgui.memory_editor_write_data_to_buffer(e, whole, 8)
expect(kz_utils.buffer_read_byte(whole, 6) == 99, 'the bytes were not copied')
)lua"},
    {"imgui", "plot_kill", R"lua(
local p = kz_imgui.plot_create('kill me')
expect(kz_imgui.plot_add_item(p, 'a', 0) ~= 4294967295, 'a live plot refused a series')
expect(count(kz_imgui.plot_kill(p)) == 0, 'plot_kill answered something')
expect(kz_imgui.plot_add_item(p, 'b', 0) == 4294967295, 'the killed plot still takes series')
)lua"},
    {"physx4", "create_actor_mesh_v2", R"lua(
local m = kz_mesh.create_box(1, 1, 1, 1, 1, 1)
local n, actor = count(kz_physx4.create_actor_mesh_v2(0, m, 1, 1, 1, 1, 0, 0)), kz_physx4.create_actor_mesh_v2(0, m, 1, 1, 1, 1, 0, 0)
expect(n == 1 and int(actor) and actor == 0, 'without the plug-in it answered ' .. tostring(actor))
)lua"},
    {"vr", "get_num_controllers", R"lua(
local n = kz_vr.get_num_controllers()
expect(int(n) and n == 0 and count(kz_vr.get_num_controllers()) == 1, 'without the plug-in: ' .. tostring(n))
)lua",
     nullptr, "0 without the plug-in"},
    {"gpu_program", "gpu_uniform_3x3f", R"lua(
local p = kz_gpu_program.create(VS, DIAGONAL, '', '', '', '')
kz_gpu_program.bind(p)
expect(count(kz_gpu_program.gpu_uniform_3x3f(p, 'm', 1, 0, 0, 0, 0, 0, 0, 0, 1)) == 0, 'it answered something')
kz_gpu_program.gpu_uniform_3x3f(p + 1000, 'm', 1, 1, 1, 1, 1, 1, 1, 1, 1)
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
cover(p)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The nine numbers 1,0,0, 0,0,0, 0,0,1 put 1, 0 and 1 on the diagonal, and DIAGONAL
         // paints those as red, green and blue: 255, 0, 255. The second call in the Lua sends nine
         // ones to a program id that is not held; had it reached the bound program, green would be
         // 255 too and the pixel white.
         const Rgba c = t.at(16, 16);
         return c == Rgba{255, 0, 255, 255} ? "" : "the diagonal drew " + rgba_text(c);
     }},
    {"vb", "set_value_1ui", R"lua(
VB = kz_vb.create(16, 1)
kz_vb.map(VB)
expect(count(kz_vb.set_value_1ui(VB, 4, 4000000000)) == 0, 'it answered something')
kz_vb.unmap(VB)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The id comes from the global VB, since the locals of the row's chunk are gone by now.
         const int id = static_cast<int>(t.integer("return VB"));
         // Starts at 0 so that a map that fails without writing a size does not pass the length
         // test below.
         unsigned size = 0;
         // Read back through the C call and not through a script getter, so a setter and a getter
         // with the same mistake cannot hide each other.
         const void* p = ksl_vertex_buffer_map(0, id, "GL_READ_ONLY", &size);
         // Stays 0 when the map fails or is too short, and 0 differs from the value written, so
         // both cases end as a failed row.
         uint32_t value = 0;
         // The setter wrote 4 bytes at offset 4, so at least 8 bytes must be mapped before they
         // are read. memcpy takes the value from raw bytes without asking for an aligned pointer
         // of the right type.
         if (p && size >= 8) memcpy(&value, static_cast<const char*>(p) + 4, sizeof(value));
         // Undone before the answer is judged, so the buffer does not stay mapped whichever way
         // the comparison goes.
         ksl_vertex_buffer_unmap(0, id);
         // 4000000000 lies above 2147483647, the largest signed 32-bit integer. A setter that went
         // through a signed int would not bring it back, which a small number would not show.
         return value == 4000000000u ? "" : "read back " + std::to_string(value);
     }},
    {"renderer", "vk_descriptorset_push_constant_object_matrix", R"lua(
local o = kz_object.create()
expect(count(kz_renderer.vk_descriptorset_push_constant_object_matrix(1, o, 0, 0)) == 0, 'it answered something')
)lua"},
    {"utils", "sphere_update_radius", R"lua(
SPHERE = kz_utils.sphere_create(3, 8, 1, 1, 1, 1)
expect(SPHERE > 0, 'no sphere')
kz_utils.sphere_update_radius(SPHERE, 2)
)lua",
     [](PageSampleTest& t) -> std::string {
         // SPHERE was made with radius 3 and then updated to 2 by the row's Lua, so a radius of 3
         // here would mean that the update did nothing.
         const int id = static_cast<int>(t.integer("return SPHERE"));
         // The cast is unchecked; it holds because the id came from sphere_create. A missing node
         // gives null, which the next line turns into a message.
         auto* sphere = static_cast<ksc::Sphere*>(ksl::api::find_node(0, id));
         if (!sphere) return "the sphere is gone";
         // Compared without a tolerance: 2 is exact as a float, so a radius that was stored
         // unchanged is equal to the bit.
         if (sphere->get_radius() != 2.0f) return "the radius is " + std::to_string(sphere->get_radius());
         // Cleared here so that a line naming the entry, looked for below, must come from the two
         // refused calls and not from the earlier good one.
         t.lines().clear();
         // Two different refusals: -1 is below the range, and 0/0 is NaN, for which every ordered
         // comparison is false. A test written as `radius <= 0` would stop the first and let the
         // second through, so both are tried.
         t.integer(
             "kz_utils.sphere_update_radius(SPHERE, -1) kz_utils.sphere_update_radius(SPHERE, 0/0) return 0");
         // Still 2 after both calls. NaN would be caught here as well, because NaN != 2 is true.
         if (sphere->get_radius() != 2.0f) return "a refused radius changed it";
         if (!t.lines().contains("sphere_update_radius")) return "a refused radius said nothing";
         return "";
     }},
    {"bullet3", "actor_get_linear_speed2", R"lua(
local s = kz_bullet3.actor_get_linear_speed2(1)
expect(float(s) and s == 0, 'without the plug-in: ' .. tostring(s))
)lua"},
    {"vk", "descriptorset_push_constant_4x4f", R"lua(
expect(count(kz_vk.descriptorset_push_constant_4x4f(1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0)) == 0,
       'it answered something')
)lua"},
    {"utils", "buffer_read_byte", R"lua(
local b = kz_utils.buffer_create(8)
kz_utils.buffer_write_byte(b, 3, 200)
local v = kz_utils.buffer_read_byte(b, 3)
expect(int(v) and v == 200, 'read back ' .. tostring(v))
expect(kz_utils.buffer_read_byte(b, 8) == 0, 'a byte past the buffer did not read 0')
)lua"},
    {"nvg", "rect", R"lua(
kz_nvg.init(1)
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
kz_nvg.begin_frame(32, 32, 1)
kz_nvg.begin_path()
expect(count(kz_nvg.rect(4, 4, 8, 8)) == 0, 'it answered something')
kz_nvg.fill_color(1, 0, 0, 1)
kz_nvg.end_frame()
)lua",
     [](PageSampleTest& t) -> std::string {
         // Counted from the top left: (8, 8) is inside, (20, 20) outside.
         if (t.at(8, 31 - 8) != Rgba{255, 0, 0, 255}) return "inside: " + rgba_text(t.at(8, 31 - 8));
         // The rectangle covers 4 to 12 in both directions, counted from the top left, while at()
         // counts rows from the bottom: row y from the top is 31 - y, so 8 becomes 23 and 20
         // becomes 11. Outside, the red channel alone is looked at, as red is the one colour the
         // row draws with.
         if (t.at(20, 31 - 20)[0] != 0) return "outside: " + rgba_text(t.at(20, 31 - 20));
         return "";
     }},
    {"imgui", "set_next_item_width", R"lua(
kz_imgui.init()
open_ui()
kz_imgui.set_next_item_width(120)
kz_imgui.slider_1f('##width', 0.5, 0, 1, 1)
local left, top, right, bottom = kz_imgui.get_item_rect()
close_ui()
expect(right - left == 120, 'the next item is ' .. tostring(right - left) .. ' pixels wide')
)lua"},
    {"texture", "activate_rt_depth", R"lua(
local rt = kz_render_target.create(16, 16)
expect(rt > 0, 'no render target')
expect(count(kz_texture.activate_rt_depth(rt, 3)) == 0, 'it answered something')
local t = kz_texture.create_2d(4, 4, 3)
kz_texture.bind(t, 3)
kz_texture.activate_rt_depth(rt + 1000, 3)
)lua",
     [](PageSampleTest&) -> std::string {
         // -1 is no texture name, so if the query below wrote nothing the check would fail instead
         // of passing on a leftover 0.
         GLint bound = -1;
         // GL_TEXTURE_BINDING_2D is answered for the active unit, so unit 3 has to be chosen
         // before asking. The Lua had bound a plain texture there first; a 0 now shows that the
         // call with a missing target emptied the unit and did not just leave it alone.
         glActiveTexture(GL_TEXTURE3);
         glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
         // Back to unit 0, GL's starting unit, because the active unit is shared state and later
         // rows bind textures in the same context.
         glActiveTexture(GL_TEXTURE0);
         // The texture id left on the unit is put into the message, which tells a call that did
         // nothing (the id of the 4 x 4 texture) from a query that failed (-1).
         return bound == 0 ? "" : "a missing target left texture " + std::to_string(bound) + " on the unit";
     }},
    {"imgui", "input_3f_v2", R"lua(
kz_imgui.init()
open_ui()
local a, b, c = kz_imgui.input_3f_v2('three', 1.5, -2, 3, 0, '%.3f')
close_ui()
expect(a == 1.5 and b == -2 and c == 3, 'an untouched input answered ' .. tostring(a) .. ' ' .. tostring(b) .. ' ' .. tostring(c))
)lua"},
    {"physx3", "gpu_is_arch_sm_supported", R"lua(
local v = kz_physx3.gpu_is_arch_sm_supported('sm_80')
expect(int(v) and v == 0, 'without the plug-in: ' .. tostring(v))
)lua"},
    {"input", "_stop_dump_", R"lua(
expect(count(kz_input._stop_dump_()) == 0, 'it answered something')
)lua"},
    {"utils", "random_poisson", R"lua(
local sum, whole = 0, true
for i = 1, 4000 do
  local v = kz_utils.random_poisson(4)
  whole = whole and float(v) and v >= 0 and v == math.floor(v)
  sum = sum + v
end
expect(whole, 'a draw is not a whole number >= 0 given as a number')
expect(math.abs(sum / 4000 - 4) < 0.3, 'the mean of the draws is ' .. sum / 4000)
)lua"},
    {"physx4", "gpu_is_dedicated", R"lua(
local v = kz_physx4.gpu_is_dedicated()
expect(int(v) and v == 0, 'without the plug-in: ' .. tostring(v))
)lua"},
    {"flex", "shapes_set_box", R"lua(
expect(count(kz_flex.shapes_set_box(1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1)) == 0, 'it answered something')
)lua"},
    {"dl", "julia4d_get_cl_device_config", R"lua(
local a, b = kz_dl.julia4d_get_cl_device_config(0, 0)
expect(int(a) and int(b) and a == 0 and b == 0, 'without the plug-in: ' .. tostring(a) .. ', ' .. tostring(b))
)lua"},
    {"asus_aura", "get_gpu_light_ctrl_num_leds", R"lua(
local n = kz_asus_aura.get_gpu_light_ctrl_num_leds(0)
expect(int(n) and n == 0, 'without the plug-in: ' .. tostring(n))
)lua"},
    {"gpu_buffer", "set_value_1f", R"lua(
local b = kz_gpu_buffer.create('UNIFORM', 'GL_DYNAMIC_DRAW', 32, '')
kz_gpu_buffer.bind(b)
kz_gpu_buffer.map(b, 'GL_READ_WRITE')
expect(count(kz_gpu_buffer.set_value_1f(b, 8, 2.5)) == 0, 'it answered something')
local v = kz_gpu_buffer.get_value_1f(b, 8)
kz_gpu_buffer.unmap(b)
expect(v == 2.5, 'read back ' .. tostring(v))
)lua"},
    {"camera", "set_reflection_matrix_v1", R"lua(
local c = kz_camera.create_persp(60, 1, 1, 100)
kz_camera.set_position(c, 0, 2, 5)
local function det(m) -- the upper 3x3 of a column-major matrix
  return m[1] * (m[6] * m[11] - m[10] * m[7]) - m[5] * (m[2] * m[11] - m[10] * m[3]) + m[9] * (m[2] * m[7] - m[6] * m[3])
end
local before = {kz_camera.get_view_matrix(c)}
kz_camera.set_reflection_matrix_v1(c, 0, 0, 0, 0, 1, 0)
local after = {kz_camera.get_view_matrix(c)}
expect(near(det(before), 1), 'the view was no rotation before: ' .. det(before))
expect(near(det(after), -1), 'the view is not mirrored: ' .. det(after))
)lua"},
    {"bullet3", "actor_clear_forces", R"lua(
expect(count(kz_bullet3.actor_clear_forces(1)) == 0, 'it answered something')
)lua"},
    {"polyline", "set_vertex_position", R"lua(
local p = kz_polyline.create_v2(4, 1)
expect(p > 0, 'no polyline')
expect(count(kz_polyline.set_vertex_position(p, 1, 1, 2, 3, 1)) == 0, 'it answered something')
kz_polyline.set_vertex_position(p, 4, 9, 9, 9, 9)
local x, y, z, w = kz_polyline.get_vertex_position(p, 1)
expect(x == 1 and y == 2 and z == 3 and w == 1, 'read back ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
)lua"},
    {"camera", "create_persp_v2", R"lua(
local vertical = kz_camera.create_persp_v2(60, 1, 2, 1, 100)
local horizontal = kz_camera.create_persp_v2(60, 0, 2, 1, 100)
expect(int(vertical) and vertical > 0 and horizontal > 0, 'no camera')
local f = 1 / math.tan(math.rad(30))
local m = {kz_camera.get_projection_matrix(vertical)}
expect(near(m[6], f), 'the vertical fov gives ' .. tostring(m[6]))
local h = {kz_camera.get_projection_matrix(horizontal)}
expect(near(h[1], f), 'the horizontal fov gives ' .. tostring(h[1]))
)lua"},
    {"gpu_program", "add_shader_from_buffer", R"lua(
local p = kz_gpu_program.create_empty('from buffer')
local b = kz_utils.buffer_create(#VS)
kz_utils.buffer_write_string(b, 0, VS, #VS)
local ok = kz_gpu_program.add_shader_from_buffer(p, b, #VS, 0)
expect(int(ok) and ok == 1, 'a vertex stage answered ' .. tostring(ok))
local bad = kz_utils.buffer_create(8)
kz_utils.buffer_write_string(bad, 0, 'garbage!', 8)
expect(kz_gpu_program.add_shader_from_buffer(kz_gpu_program.create_empty('bad'), bad, 8, 0) == 0,
       'a stage that does not compile answered 1')
)lua"},
    {"gpu_buffer", "get_value_3f", R"lua(
local b = kz_gpu_buffer.create('UNIFORM', 'GL_DYNAMIC_DRAW', 32, '')
kz_gpu_buffer.bind(b)
kz_gpu_buffer.map(b, 'GL_READ_WRITE')
kz_gpu_buffer.set_value_3f(b, 4, 1, -2, 3.5)
local x, y, z = kz_gpu_buffer.get_value_3f(b, 4)
kz_gpu_buffer.unmap(b)
expect(x == 1 and y == -2 and z == 3.5, 'read back ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
local a, b2, c = kz_gpu_buffer.get_value_3f(b, 4)
expect(a == 0 and b2 == 0 and c == 0, 'an unmapped buffer did not read 0, 0, 0')
)lua"},
    {"imgui", "columns", R"lua(
kz_imgui.init()
open_ui()
local whole = kz_imgui.column_get_width(-1)
kz_imgui.columns(2, 1)
local first = kz_imgui.column_get_width(0)
local second = kz_imgui.column_get_width(1)
kz_imgui.columns(1, 0)
close_ui()
expect(near(first, second) and math.abs(first - whole / 2) < whole / 10,
       'two columns of ' .. whole .. ' are ' .. first .. ' and ' .. second)
)lua"},
    {"mesh", "set_vertex_alloc_params", R"lua(
expect(count(kz_mesh.set_vertex_alloc_params(1, 2, 1, 16, 0)) == 0, 'it answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // A copy, taken right after the row's call with (1, 2, 1, 16, 0): standard attributes, 2
         // user attributes, separate arrays, alignment 16, no vertex particles. The settings are
         // the engine's, not a mesh's, which is why no mesh is made to look at them.
         const ksc::GeometryCoreAllocParams p = t.engine()->get_mesh_vertex_alloc_params().alloc_params;
         // Gathers the differences instead of returning at the first, so one run shows which of
         // the parameters went to the wrong place, for instance two that were swapped.
         std::string wrong;
         if (!p.use_std_attribs) wrong += " no standard attributes";
         if (p.get_num_user_attribs() != 2)
             wrong += " user attributes " + std::to_string(p.get_num_user_attribs());
         if (!p.use_separate_arrays) wrong += " not separate arrays";
         // The call has no argument for this one; it is checked because the page says that 32-bit
         // face indices are switched off along the way.
         if (p.force_face_u32) wrong += " 32-bit faces";
         if (p.alignment != 16) wrong += " alignment " + std::to_string(p.alignment);
         if (p.use_vertex_particles) wrong += " vertex particles";
         // Puts the plain settings back whether or not something was wrong. They belong to the
         // engine, and the meshes made by later rows would otherwise be laid out in separate
         // arrays with extra attributes.
         t.integer("kz_mesh.set_vertex_alloc_params(1, 0, 0, 0, 0) return 0");
         return wrong;
     },
     "separate arrays, the alignment and vertex particles; it also switches 32-bit face indices off"},
    {"imgui", "implot_get_mouse_pos_v2", R"lua(
kz_imgui.init()
local x, y = kz_imgui.implot_get_mouse_pos_v2(0, 0)
expect(x == 0 and y == 0 and float(x), 'outside a chart: ' .. tostring(x) .. ', ' .. tostring(y))
open_ui()
if kz_imgui.implot_begin_plot('chart', 'x', 'y', 200, 150, 0, 0, 0, 0, 0) == 1 then
  local px, py = kz_imgui.implot_get_mouse_pos_v2(0, 0)
  expect(float(px) and float(py), 'inside a chart it answered no numbers')
  kz_imgui.implot_end_plot()
else
  expect(false, 'the chart did not show')
end
close_ui()
)lua"},
    {"vk", "raytracing_create_storage_image", R"lua(
local ok = kz_vk.raytracing_create_storage_image(0, 16, 16, 3)
expect(int(ok) and ok == 0, 'the OpenGL renderer answered ' .. tostring(ok))
)lua"},
    {"imgui", "imnodes_is_link_hovered", R"lua(
kz_imgui.init()
open_ui()
kz_imgui.imnodes_begin_node_editor()
kz_imgui.imnodes_end_node_editor()
local hovered, id = kz_imgui.imnodes_is_link_hovered()
close_ui()
expect(hovered == 0 and id == -1, 'with no link: ' .. tostring(hovered) .. ', ' .. tostring(id))
)lua"},
    {"ps", "_stop_dump_", R"lua(
expect(count(kz_ps._stop_dump_()) == 0, 'it answered something')
)lua"},
    {"utils", "buffer_write_4f", R"lua(
local b = kz_utils.buffer_create(16)
expect(count(kz_utils.buffer_write_4f(b, 0, 1, 2, 3, 4.5)) == 0, 'it answered something')
kz_utils.buffer_write_4f(b, 8, 9, 9, 9, 9)
local x, y, z, w = kz_utils.buffer_read_4f(b, 0)
expect(x == 1 and y == 2 and z == 3 and w == 4.5, 'read back ' .. tostring(x) .. ' ' .. tostring(w))
)lua"},
};

// The green of a UI draw list over the cleared window: how many of its pixels are pure green.
std::string green_pixels_at_least(PageSampleTest& t, int least) {
    // Counts exact matches, so blended pixels on an antialiased edge do not count, and the least
    // number a row asks for lies below the shape's full area. The filled rectangle from 4 to 28
    // has 24 x 24 = 576 pixels and asks for 400; the circle of radius 10 has about 314 and asks
    // for 200.
    int green = 0;
    // Goes over the 32 x 32 pixels of the test window, 1024 reads through at(). The shape's exact
    // place does not matter to the count, so a shape that is moved but whole still passes.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            green += t.at(x, y) == Rgba{0, 255, 0, 255} ? 1 : 0;
    // The message gives the number found: 0 points to a wrong colour or no draw, a number just
    // short of the least to a shape that is too small.
    return green >= least ? "" : std::to_string(green) + " pixels of green (0, 255, 0, 255 given)";
}

// A draw-list entry's colour runs from 0 to 255: the call draws in green over the cleared window.
#define KS_DRAW_LIST_ROW(entry, call, least)                                                                 \
    {                                                                                                        \
        "imgui", entry,                                                                                      \
            "kz_imgui.init()\nkz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"                        \
            "kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0)\nkz_imgui.select_draw_list(1)\n" call         \
            "\nkz_imgui.frame_end()\nkz_imgui.select_draw_list(0)",                                          \
            [](PageSampleTest& t) { return green_pixels_at_least(t, least); },                               \
            "red, green, blue and alpha from 0 to 255"                                                       \
    }

// An instance getter answers (0, 0, 0, 1) past the instances made, and 0, 0, 0, 0 for a mesh the
// window does not hold.
#define KS_INSTANCE_GETTER_ROW(entry)                                                                        \
    {                                                                                                        \
        "mesh", entry,                                                                                       \
            "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"                                    \
            "local m = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"                                               \
            "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"                                    \
            "expect(kz_mesh.instancing_init(m, 4) == 1, 'no instances')\n"                                   \
            "local x, y, z, w = kz_mesh." entry "(m, 4)\n"                                                   \
            "expect(x == 0 and y == 0 and z == 0 and w == 1, 'past the count: ' .. x .. y .. z .. w)\n"      \
            "x, y, z, w = kz_mesh." entry "(m + 1000, 0)\n"                                                  \
            "expect(x == 0 and y == 0 and z == 0 and w == 0, 'no mesh: ' .. x .. y .. z .. w)",              \
            nullptr, "(0, 0, 0, 1) for an instance past the count"                                           \
    }

// A vertex getter past a quad's 4 vertices answers its page's default, and the setter of the same value
// changes nothing there: the last vertex keeps what it had.
#define KS_VERTEX_PAST_ROW(getter, read, setter, write, past, words)                                         \
    {                                                                                                        \
        "mesh", getter,                                                                                      \
            "local m = kz_mesh.create_quad(2, 2)\n"                                                          \
            "local before = {kz_mesh." getter "(m, " read "3)}\n"                                            \
            "kz_mesh." setter "(m, " write "4, 0.25, 0.5, 0.75, 0.5)\n"                                      \
            "local after = {kz_mesh." getter "(m, " read "3)}\n"                                             \
            "for i = 1, #before do expect(before[i] == after[i], 'the last vertex changed') end\n"           \
            "local got = {kz_mesh." getter "(m, " read "4)}\n"                                               \
            "expect(table.concat(got, ',') == '" past "', 'past the vertices: ' .. table.concat(got, ','))", \
            nullptr, words                                                                                   \
    }

// A 16-byte buffer written and read at offset 12 with `n` values: from 2 values on, the range passes the
// end, so the write leaves what was there and the read answers zeros.
#define KS_SUB_DATA_ROW(entry, write, read, n, words)                                                        \
    {                                                                                                        \
        "gpu_buffer", entry,                                                                                 \
            "local b = kz_gpu_buffer.create('UNIFORM', 'GL_DYNAMIC_DRAW', 16, '')\n"                         \
            "kz_gpu_buffer.sub_data_write_4f(b, 0, 7, 7, 7, 7)\n"                                            \
            "kz_gpu_buffer." write "(b, 12, 1, 2, 3, 4)\n"                                                   \
            "local got = {kz_gpu_buffer." read "(b, 12)}\n"                                                  \
            "local want = " n " == 1 and 1 or 0\n"                                                           \
            "expect(got[1] == want, 'at byte 12 after a write of " n ": ' .. tostring(got[1]))\n"            \
            "local last = kz_gpu_buffer.sub_data_read_1f(b, 12)\n"                                           \
            "expect(last == (" n " == 1 and 1 or 7), 'the last float is ' .. tostring(last))",               \
            nullptr, words                                                                                   \
    }

// Entries a review found differing from their pages, each called as its page now says and checked by
// its effect, and the words the page must hold. The draw lists come first: they start the UI.
const SampleRow kReviewedRows[] = {
    KS_DRAW_LIST_ROW(
        "add_bezier_curve_to_drawlist",
        "kz_imgui.add_bezier_curve_to_drawlist(0, 16, 10, 16, 22, 16, 32, 16, 0, 255, 0, 255, 8, 0)", 100),
    KS_DRAW_LIST_ROW("add_circle_to_drawlist",
                     "kz_imgui.add_circle_to_drawlist(16, 16, 10, 0, 255, 0, 255, 1, 0, 1)", 200),
    KS_DRAW_LIST_ROW("add_line_to_drawlist",
                     "kz_imgui.add_line_to_drawlist(0, 16, 32, 16, 0, 255, 0, 255, 8)", 100),
    KS_DRAW_LIST_ROW("add_quad_to_drawlist",
                     "kz_imgui.add_quad_to_drawlist(4, 4, 28, 4, 28, 28, 4, 28, 0, 255, 0, 255, 1, 1)", 400),
    KS_DRAW_LIST_ROW("add_rect_to_drawlist",
                     "kz_imgui.add_rect_to_drawlist(4, 4, 28, 28, 0, 255, 0, 255, 0, 1, 1)", 400),
    KS_DRAW_LIST_ROW(
        "add_rect_filled_multicolor_to_drawlist",
        "kz_imgui.add_rect_filled_multicolor_to_drawlist(4, 4, 28, 28, 0, 255, 0, 255, 0, 255, 0, "
        "255, 0, 255, 0, 255, 0, 255, 0, 255)",
        400),
    KS_DRAW_LIST_ROW("add_triangle_to_drawlist",
                     "kz_imgui.add_triangle_to_drawlist(0, 0, 64, 0, 0, 64, 0, 255, 0, 255, 1, 1)", 400),
    KS_DRAW_LIST_ROW("add_text_to_drawlist",
                     "kz_imgui.add_text_to_drawlist(32, 0, 0, 'MWM', 0, 255, 0, 255, 0)", 10),
    {"utils", "project_3d_to_2d_v1", R"lua(
local cam = kz_camera.create_ortho(-1, 1, -1, 1, -1, 1)
kz_camera.set_viewport(cam, 0, 0, 32, 32)
local obj = kz_object.create()
local _, top = kz_utils.project_3d_to_2d_v1(cam, obj, 0, 0.5, 0, 1)
local _, bottom = kz_utils.project_3d_to_2d_v1(cam, obj, 0, -0.5, 0, 1)
expect(near(top, 24) and near(bottom, 8), 'y = 0.5 and -0.5 went to ' .. top .. ' and ' .. bottom)
)lua",
     nullptr, "y counted from the window's bottom edge"},
    {"utils", "project_3d_to_2d_v2", R"lua(
local cam = kz_camera.create_ortho(-1, 1, -1, 1, -1, 1)
kz_camera.set_viewport(cam, 0, 0, 32, 32)
local x, top = kz_utils.project_3d_to_2d_v2(cam, 0.5, 0.5, 0, 1)
expect(near(x, 24) and near(top, 24), 'x, y = 0.5 went to ' .. x .. ', ' .. top)
)lua",
     nullptr, "y counted from the window's bottom edge"},
    {"texture", "update_alpha_channel_smooth", R"lua(
local t = kz_texture.create_2d(2, 1, 3)
kz_texture.set_texel_2d(t, 0, 0, 30, 60, 90, 0)
kz_texture.set_texel_2d(t, 1, 0, 200, 200, 200, 0)
kz_texture.update_alpha_channel_smooth(t, 100)
local _, _, _, dark = kz_texture.get_texel_2d(t, 0, 0)
local _, _, _, light = kz_texture.get_texel_2d(t, 1, 0)
expect(near(dark, 60 / 255) and light == 1, 'threshold 100: alphas ' .. dark .. ', ' .. light)
kz_texture.update_alpha_channel_smooth(t, 0.9)
_, _, _, dark = kz_texture.get_texel_2d(t, 0, 0)
expect(dark == 1, 'threshold 0.9 (whole part 0) left alpha ' .. dark)
)lua",
     nullptr, "on the 0 to 255 scale"},
    {"texture", "update_alpha_channel_binary", R"lua(
local t = kz_texture.create_2d(2, 1, 3)
kz_texture.set_texel_2d(t, 0, 0, 250, 5, 250, 255)
kz_texture.set_texel_2d(t, 1, 0, 240, 0, 255, 0)
kz_texture.update_alpha_channel_binary(t, 255, 0, 255, 10)
local _, _, _, keyed = kz_texture.get_texel_2d(t, 0, 0)
local _, _, _, kept = kz_texture.get_texel_2d(t, 1, 0)
expect(keyed == 0 and kept == 1, 'key 255, 0, 255 within 10: alphas ' .. keyed .. ', ' .. kept)
)lua",
     nullptr, "on the 0 to 255 scale"},
    {"utils", "screenshot_kill_image_saving_thread", R"lua(
expect(count(kz_utils.screenshot_kill_image_saving_thread()) == 0, 'the stop answered something')
local saved, dropped = kz_utils.screenshot_threaded_get_stats()
expect(int(saved) and int(dropped), 'the statistics after a stop are not two integers')
)lua",
     nullptr, "drops the images still queued, unsaved"},
    {"utils", "thread_lock_acquire", R"lua(
local lock = kz_utils.thread_lock_create()
expect(count(kz_utils.thread_lock_acquire(lock)) == 0, 'taking a lock answered something')
expect(count(kz_utils.thread_lock_acquire(lock + 1000)) == 0, 'a lock past the table answered something')
expect(count(kz_utils.thread_lock_release(lock)) == 0, 'giving a lock back answered something')
expect(count(kz_utils.thread_lock_release(lock)) == 0, 'giving back a lock not held answered something')
)lua",
     nullptr, "a script gets no answer"},
    {"utils", "thread_lock_release", "", nullptr, "a script gets no answer"},
    {"utils", "thread_lock_create", "", nullptr, "a script cannot tell them apart"},
    {"utils", "exe_script", R"lua(
expect(count(kz_utils.exe_script('no script of that name', 0)) == 0, 'a missing script answered something')
)lua",
     nullptr, "As exe_script_v2 with `worker_window` set"},
    {"input", "mouse_get_position", "", nullptr, "in pixels from its top-left corner (y grows downwards)"},
    {"input", "mouse_get_position_v2", "", nullptr, "in pixels from its top-left corner (y grows downwards)"},
    {"input", "mouse_set_position", "", nullptr,
     "in pixels from the window's top-left corner (y grows downwards)"},
    {"nvg", "begin_frame", "", nullptr,
     "whose coordinates count from its top-left corner (y grows downwards"},
    KS_VERTEX_PAST_ROW("get_vertex_position", "", "set_vertex_position", "", "0.0,0.0,0.0,1.0",
                       "(0, 0, 0, 1) past the vertices"),
    KS_VERTEX_PAST_ROW("get_vertex_color", "", "set_vertex_color", "", "0.0,0.0,0.0,1.0",
                       "(0, 0, 0, 1) past the vertices"),
    KS_VERTEX_PAST_ROW("get_vertex_normal", "", "set_vertex_normal", "", "0.0,0.0,0.0",
                       "0, 0, 0 past the vertices"),
    KS_VERTEX_PAST_ROW("get_vertex_uv", "", "set_vertex_uv", "", "0.0,0.0,0.0,1.0",
                       "(0, 0, 0, 1) past the vertices"),
    KS_VERTEX_PAST_ROW("get_vertex_attrib_element", "0, ", "set_vertex_attrib_element", "0, ",
                       "0.0,0.0,0.0,1.0", "(0, 0, 0, 1) past the array's elements"),
    {"mesh", "set_vertex_position", "", nullptr, "a vertex past the vertices changes nothing"},
    {"mesh", "set_vertex_color", "", nullptr, "a vertex past the vertices changes nothing"},
    {"mesh", "set_vertex_normal", "", nullptr, "a vertex past the vertices changes nothing"},
    {"mesh", "set_vertex_attrib_element", "", nullptr, "an array the mesh does not have, changes nothing"},
    {"camera", "set_viewport", R"lua(
local cam = kz_camera.create_ortho(-1, 1, -1, 1, -1, 1)
kz_camera.set_viewport(cam, 0, 0, 32, 16)
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
kz_camera.bind(cam)
local program = kz_gpu_program.create(VS, GREEN, '', '', '', '')
cover(program)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The lower half is drawn, counted from the bottom.
         const Rgba low = t.at(16, 4), high = t.at(16, 28);
         // Done after both pixels have been read and before either return, so a failing row
         // restores the viewport as well. The camera's viewport covers 32 x 16 pixels, and a draw
         // made later with it would reach half of the window.
         t.integer("kz_renderer.set_viewport_scissor(0, 0, 32, 32) return 0"); // for the rows after
         // Row 4 lies within the viewport's rows 0 to 15 when these are counted from the bottom.
         // cover() draws a triangle larger than the view, so the whole viewport should be green.
         if (low != Rgba{0, 255, 0, 255}) return "the lower half: " + rgba_text(low);
         // Row 28 is outside. Were the viewport counted from the top, this row would be green and
         // row 4 black, so the two pixels together tell the two conventions apart.
         if (high != Rgba{0, 0, 0, 255}) return "the upper half: " + rgba_text(high);
         return "";
     },
     "in window pixels from the bottom-left corner"},
    KS_SUB_DATA_ROW("sub_data_write_1f", "sub_data_write_1f", "sub_data_read_1f", "1",
                    "a range past the buffer's end writes nothing"),
    KS_SUB_DATA_ROW("sub_data_write_2f", "sub_data_write_2f", "sub_data_read_2f", "2",
                    "a range past the buffer's end writes nothing"),
    KS_SUB_DATA_ROW("sub_data_write_3f", "sub_data_write_3f", "sub_data_read_3f", "3",
                    "a range past the buffer's end writes nothing"),
    KS_SUB_DATA_ROW("sub_data_write_4f", "sub_data_write_4f", "sub_data_read_4f", "4",
                    "a range past the buffer's end writes nothing"),
    KS_SUB_DATA_ROW("sub_data_read_2f", "sub_data_write_2f", "sub_data_read_2f", "2",
                    "a range past the buffer's end reads nothing (a script gets zeros)"),
    KS_SUB_DATA_ROW("sub_data_read_3f", "sub_data_write_3f", "sub_data_read_3f", "3",
                    "a range past the buffer's end reads nothing (a script gets zeros)"),
    KS_SUB_DATA_ROW("sub_data_read_4f", "sub_data_write_4f", "sub_data_read_4f", "4",
                    "a range past the buffer's end reads nothing (a script gets zeros)"),
    {"gpu_buffer", "sub_data_read_1f", "", nullptr, "a range past the buffer's end reads nothing"},
    {"gpu_buffer", "sub_data_read_1ui", "", nullptr, "a range past the buffer's end reads nothing"},
    {"gpu_buffer", "sub_data_write_1ui", "", nullptr, "a range past the buffer's end writes nothing"},
    KS_INSTANCE_GETTER_ROW("instancing_get_position"),
    KS_INSTANCE_GETTER_ROW("instancing_get_orientation"),
    KS_INSTANCE_GETTER_ROW("instancing_get_scale"),
    KS_INSTANCE_GETTER_ROW("instancing_get_color"),
    {"imgui", "combo_box_create", R"lua(
kz_imgui.init()
local refused = kz_imgui.combo_box_create(nil)
expect(int(refused) and refused == -1, 'a box without a label answered ' .. tostring(refused))
local box = kz_imgui.combo_box_create('made')
expect(int(box) and box >= 0, 'a box with its label answered ' .. tostring(box))
expect(kz_imgui.combo_box_create('next') == box + 1, 'the next box is not the next index')
)lua",
     nullptr, "-1 when refused"},
    {"imgui", "combo_box_draw", R"lua(
kz_imgui.init()
local box = kz_imgui.combo_box_create('reviewed box')
kz_imgui.combo_box_add_item(box, 'one')
expect(count(kz_imgui.combo_box_add_item(box + 1000, 'lost')) == 0, 'adding to a missing box answered something')
open_ui()
local drawn = kz_imgui.combo_box_draw(box, 0)
local missing = kz_imgui.combo_box_draw(box + 1000, 0)
local listed = kz_imgui.list_box_draw(box + 1000, 0)
close_ui()
expect(drawn == 0, 'the box drew selection ' .. tostring(drawn))
expect(missing == -1 and listed == -1, 'a missing box answered ' .. tostring(missing) .. ', ' .. tostring(listed))
)lua",
     nullptr, "-1 for a missing combo box"},
    {"imgui", "list_box_draw", "", nullptr, "-1 for a missing box"},
    {"imgui", "combo_box_add_item", "", nullptr, "a missing combo box takes nothing"},
    {"imgui", "plotline_create", R"lua(
kz_imgui.init()
local refused = kz_imgui.plotline_create('none', 0)
expect(int(refused) and refused == -1, 'a plot line of 0 values answered ' .. tostring(refused))
local line = kz_imgui.plotline_create('made', 4)
expect(int(line) and line >= 0, 'a plot line of 4 values answered ' .. tostring(line))
)lua",
     nullptr, "-1 when refused"},
    {"mesh", "ribbon_create", R"lua(
local program = kz_gpu_program.create(MESH_VS, GREEN, '', '', '', '')
RIBBON = kz_mesh.ribbon_create(1)
expect(int(RIBBON) and RIBBON > 0, 'no ribbon')
kz_mesh.ribbon_set_cross_vector(RIBBON, 0, 0, 1)
expect(kz_mesh.ribbon_add_point(RIBBON, -1, 0, 0, 1) == 1, 'the first point did not count 1')
expect(kz_mesh.ribbon_add_point_v2(RIBBON, 1, 0, 0, 1, 1, 1, 1, 1) == 2, 'the second point did not count 2')
expect(kz_object.get_num_vertices(RIBBON) == 0, 'the points made vertices before the build')
kz_mesh.build(RIBBON)
expect(kz_object.get_num_vertices(RIBBON) == 4, 'the build made ' .. kz_object.get_num_vertices(RIBBON) .. ' vertices of 2 points')
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
kz_gpu_program.bind(program)
kz_object.render(RIBBON)
kz_gpu_program.unbind(program)
)lua",
     [](PageSampleTest& t) -> std::string {
         // A band 1 high across the view: its middle row, not its top and bottom.
         if (t.at(16, 16) != Rgba{0, 255, 0, 255})
             return "the ribbon's middle drew " + rgba_text(t.at(16, 16));
         // The band is 1 high around y = 0 in clip space, from -0.5 to 0.5. On 32 rows that is row
         // 8 up to row 23, so row 16 is inside it and row 2 is well below.
         if (t.at(16, 2) != Rgba{0, 0, 0, 255}) return "below the ribbon: " + rgba_text(t.at(16, 2));
         // Built again without a new point: the page says it is left without geometry.
         if (t.integer("kz_mesh.build(RIBBON) return kz_object.get_num_vertices(RIBBON)") != 0)
             return "a build without new points kept the band";
         return "";
     },
     "until kz_mesh.build makes its band"},
    {"utils", "win_registry_write_value_string", R"lua(
local r = kz_utils.win_registry_write_value_string('HKEY_CURRENT_USER', 'Software', 'name', 'some text')
expect(int(r) and r == 0 and count(kz_utils.win_registry_write_value_string('', '', '', '')) == 1,
       'it answered ' .. tostring(r))
)lua",
     nullptr, "There is no registry on this system: does nothing and answers 0."},
    {"utils", "shared_variable_get_array_value_str", R"lua(
kz_utils.shared_variable_create_array('reviewed texts', 'string', 2)
kz_utils.shared_variable_set_array_value_str('reviewed texts', 1, 'second')
expect(kz_utils.shared_variable_get_array_value_str('reviewed texts', 1) == 'second', 'the element set is not read back')
expect(kz_utils.shared_variable_get_array_value_str('reviewed texts', 0) == '', 'an element never set is not ""')
expect(kz_utils.shared_variable_get_array_value_str('reviewed texts', 2) == '', 'past the end is not ""')
kz_utils.shared_variable_create_array('reviewed numbers', 'float', 2)
expect(kz_utils.shared_variable_get_array_value_str('reviewed numbers', 0) == '', 'an array of numbers is not ""')
local plain = kz_utils.shared_variable_create('reviewed plain')
kz_utils.shared_variable_set_value_str('reviewed plain', 'text')
expect(kz_utils.shared_variable_get_array_value_str('reviewed plain', 0) == '', 'a variable without an array is not ""')
expect(kz_utils.shared_variable_get_array_value_str_v2(plain, 0) == '', 'the id form: not ""')
expect(kz_utils.shared_variable_get_array_value_str('no such variable', 0) == nil, 'a missing variable is not nil')
for _, name in ipairs({'reviewed texts', 'reviewed numbers', 'reviewed plain'}) do kz_utils.shared_variable_kill(name) end
)lua",
     nullptr, "\"\" past the array's end"},
    {"ps", "emitter_set_particle_rate_and_speed", R"lua(
local ps = particles(100, 1, 10)
kz_ps.process_particle_emitters(ps, 0.25)
local first = kz_ps.get_num_alive_particles(ps)
kz_ps.process_particle_emitters(ps, 0.25)
local second = kz_ps.get_num_alive_particles(ps)
expect(first == 2 and second == 5, '10 a second gave ' .. first .. ' after a quarter second, ' .. second .. ' after half')
)lua",
     nullptr, "rate in particles per second"},
    {"ps", "create", R"lua(
local ps = particles(10, 0.5, 4)
kz_ps.process_particle_emitters(ps, 1)
kz_ps.update_particles_lifetime(ps, 0.4)
local young = kz_ps.get_num_alive_particles(ps)
kz_ps.update_particles_lifetime(ps, 0.2)
local old = kz_ps.get_num_alive_particles(ps)
expect(young == 4 and old == 0, 'half-second particles: ' .. young .. ' alive at 0.4 s, ' .. old .. ' at 0.6 s')
)lua",
     nullptr, "each living `lifetime` seconds"},
    {"ps", "action_set_gravity", "", nullptr, "in scene units per second per second"},
    {"ps", "process_particle_actions", "", nullptr, "particles move only while a gravity action runs"},
    {"texture", "video_seek_frame", R"lua(
local t = kz_texture.create_2d(2, 2, 3)
expect(count(kz_texture.video_seek_frame(t, 10)) == 0, 'a texture without a video answered something')
expect(kz_texture.video_stream_grab_frame(t) == 0, 'a texture without a video grabbed a frame')
)lua",
     nullptr, "not at the next grab but at a later one"},
    {"texture", "video_seek_frame_time", "", nullptr, "not at the next grab but at a later one"},
    {"utils", "dump_all_funcs", R"lua(
kz_utils.dump_all_funcs(9)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The log is not cleared by this row, so the count covers what the capture holds at this
         // point. In a format that is not known, the module separators must not be written either.
         if (t.lines().count("<br>") != 0) return "an unknown format wrote separators";
         // Refusing the format is not enough: the number asked for has to be named in the log,
         // since the call gives a script no other sign.
         return t.lines().contains("format 9 is unknown") ? "" : "an unknown format said nothing";
     },
     "with a \"&lt;br>\" line between modules in every format"},
};

#undef KS_DRAW_LIST_ROW
#undef KS_INSTANCE_GETTER_ROW
#undef KS_VERTEX_PAST_ROW
#undef KS_SUB_DATA_ROW

// gtest makes a new fixture for every TEST_F, so nothing that the other tables' rows set up,
// neither a started UI nor a Lua global, is there when these rows begin. Within the table the
// order matters, as rows follow one another in one window.
TEST_F(PageSampleTest, EntriesFoundDifferingFromTheirPagesDoWhatTheyNowSay) {
    expect_each_does_what_its_page_says(kReviewedRows);
}

// One test for the whole table rather than one per entry: the rows are cheap, while a fixture
// brings up a window and an engine. The name of a failing entry comes from the trace, not from the
// test's name.
TEST_F(PageSampleTest, FortyDrawnEntriesDoWhatTheirPagesSay) {
    expect_each_does_what_its_page_says(kRows);
}

// A check run with the built-in image codec, which the player's kernel registers and this bench does
// not: for the entries that decode or write pictures.
std::function<std::string(PageSampleTest&)> with_image_codec(const char* lua) {
    // Makes the `after` function of a row, not its Lua text, because check() runs the Lua first,
    // when no codec would be registered yet. The lambda keeps the bare pointer, so the text must
    // outlive the table; string literals do, a temporary string's c_str() would not.
    return [lua](PageSampleTest& t) {
        // Lives on the stack of this call. The texture manager is given its address, so it must be
        // taken out again before the function returns.
        ksc::ImageCodecStb codec;
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
        // Goes through problems_of and not through integer(), so the text may use the prelude's
        // expect, count and near. The answer is kept in a variable and not returned at once, so
        // that the codec can be unregistered in between.
        const std::string found = t.problems_of(lua);
        // Reached when the Lua fails too, since problems_of gives errors back as text. If the
        // codec stayed registered, the manager would hold a pointer to an object that is gone.
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        return found;
    };
}

// A second draw of forty entries (seed 20261218 of Python's random.sample over docs/api/results.tsv,
// leaving out the listing stops and the modules whose plug-in is not part of the system), each called
// from a script and checked by its effect as its page says.
const SampleRow kSecondDrawRows[] = {
    {"app", "get_data_str256", R"lua(
local long = string.rep('a', 200) .. string.rep('b', 100)
kz_app.set_data_str('page text', long)
local got = kz_app.get_data_str256('page text')
expect(got == long:sub(1, 255), 'read back ' .. #got .. ' bytes')
expect(kz_app.get_data_str256('no such text') == '', 'a missing name is not ""')
expect(kz_app.get_data_str256(7) == '', 'a number for the name is not ""')
)lua"},
    {"camera", "update_ortho", R"lua(
local c = kz_camera.create_persp(60, 1, 1, 100)
expect(count(kz_camera.update_ortho(c, -2, 2, -1, 1, 1, 10)) == 0, 'it answered something')
local m = {kz_camera.get_projection_matrix(c)}
expect(near(m[1], 0.5) and near(m[6], 1) and near(m[11], -2 / 9) and near(m[15], -11 / 9) and near(m[16], 1)
       and near(m[12], 0), 'the projection is not orthographic: ' .. table.concat(m, ' '))
kz_camera.update_ortho(c + 1000, -1, 1, -1, 1, 1, 2)
)lua"},
    {"camera", "update_persp", R"lua(
local c = kz_camera.create_ortho(-1, 1, -1, 1, 1, 10)
expect(count(kz_camera.update_persp(c, 90, 2, 1, 10)) == 0, 'it answered something')
local m = {kz_camera.get_projection_matrix(c)}
expect(near(m[1], 0.5) and near(m[6], 1) and near(m[11], -11 / 9) and near(m[12], -1) and near(m[15], -20 / 9)
       and near(m[16], 0), 'the projection is not a 90 degree perspective: ' .. table.concat(m, ' '))
kz_camera.update_persp(c + 1000, 60, 1, 1, 10)
)lua"},
    {"gpu_program", "create_from_file", R"lua(
local dir = kz_utils.get_demo_dir()
local name = 'page_sample_program.glsl'
local f = io.open(dir .. name, 'w')
f:write('[Vertex_Shader]\n', VS, '\n[Pixel_Shader]\n', GREEN, '\n')
f:close()
local p = kz_gpu_program.create_from_file(name, 0)
os.remove(dir .. name)
expect(int(p) and p > 0, 'the file made no program: ' .. tostring(p))
expect(kz_gpu_program.create_from_file('no_such_program.glsl', 0) == 0, 'a missing file answered an id')
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
cover(p)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The program was made from a file written by the row itself, with a [Vertex_Shader] and
         // a [Pixel_Shader] section, and the file was deleted before the draw. A green middle
         // shows that both sections were found, compiled and linked, which an id above 0 would not
         // prove.
         return t.at(16, 16) == Rgba{0, 255, 0, 255} ? "" : "the program drew " + rgba_text(t.at(16, 16));
     },
     "[Vertex_Shader]"},
    {"gpu_program", "get_uniform_array_stride", R"lua(
local p = kz_gpu_program.create(VS, [[#version 330
layout(std140) uniform Weights { vec4 rows[3]; float scalars[2]; };
out vec4 color;
void main() { color = rows[2] + vec4(scalars[1]); }]], '', '', '', '')
kz_gpu_program.bind(p)
local rows, scalars = kz_gpu_program.get_uniform_array_stride(p, 'rows[0]'), kz_gpu_program.get_uniform_array_stride(p, 'scalars[0]')
expect(int(rows) and rows == 16 and scalars == 16, 'std140 strides ' .. tostring(rows) .. ' and ' .. tostring(scalars))
expect(kz_gpu_program.get_uniform_array_stride(p, 'nothing') == 0, 'a missing uniform answered a stride')
expect(kz_gpu_program.get_uniform_array_stride(p + 1000, 'rows[0]') == 0, 'a missing program answered a stride')
)lua"},
    {"imgui", "color_edit_rgba_v2", R"lua(
kz_imgui.init()
open_ui()
local r, g, b, a = kz_imgui.color_edit_rgba_v2('edit', 0.25, 0.5, 0.75, 1, 0)
close_ui()
expect(near(r, 0.25) and near(g, 0.5) and near(b, 0.75) and near(a, 1) and float(r),
       'an untouched editor answered ' .. tostring(r) .. ' ' .. tostring(g) .. ' ' .. tostring(b) .. ' ' .. tostring(a))
local n = count(kz_imgui.color_edit_rgba_v2('outside', 1, 1, 1, 1, 0))
local z = {kz_imgui.color_edit_rgba_v2('outside', 1, 1, 1, 1, 0)}
expect(n == 4 and z[1] == 0 and z[4] == 0, 'outside a frame it did not answer 0, 0, 0, 0')
)lua"},
    {"imgui", "color_picker_rgba_v2", R"lua(
kz_imgui.init()
open_ui()
local r, g, b, a = kz_imgui.color_picker_rgba_v2('pick', 1, 0.5, 0, 0.5, 0)
local left, top, right, bottom = kz_imgui.get_item_rect()
close_ui()
expect(near(r, 1) and near(g, 0.5) and near(b, 0) and near(a, 0.5),
       'an untouched picker answered ' .. tostring(r) .. ' ' .. tostring(g) .. ' ' .. tostring(b) .. ' ' .. tostring(a))
expect(right > left and bottom > top, 'the picker drew nothing')
)lua"},
    {"imgui", "get_mouse_pos", R"lua(
kz_imgui.init()
kz_imgui.frame_begin(640, 480, 37, 42, 0, 0, 0)
local x, y = kz_imgui.get_mouse_pos()
kz_imgui.frame_end()
expect(float(x) and x == 37 and y == 42, 'the mouse is at ' .. tostring(x) .. ', ' .. tostring(y))
)lua"},
    {"imgui", "imnodes_is_link_hovered", R"lua(
kz_imgui.init()
local ok, id = kz_imgui.imnodes_is_link_hovered()
expect(ok == 0 and id == -1, 'outside an editor it answered ' .. tostring(ok) .. ', ' .. tostring(id))
open_ui()
kz_imgui.imnodes_begin_node_editor()
kz_imgui.imnodes_end_node_editor()
ok, id = kz_imgui.imnodes_is_link_hovered()
close_ui()
expect(int(ok) and ok == 0 and id == -1, 'an editor without links answered ' .. tostring(ok) .. ', ' .. tostring(id))
)lua"},
    {"imgui", "implot_draw_plotbars", R"lua(
kz_imgui.init()
local bars = kz_imgui.implot_create_dataplot(4)
for v = 1, 4 do kz_imgui.implot_add_data(bars, v, v) end
open_ui()
if kz_imgui.implot_begin_plot('bars', 'x', 'y', 200, 150, 0, 0, 0, 0, 0) == 1 then
  for _, c in ipairs({{4, 0}, {-1, -1}, {99, 0}, {0, 0}, {2, 7}}) do
    expect(count(kz_imgui.implot_draw_plotbars(bars, 'b', c[1], c[2], 0.5, 1)) == 0, 'it answered something')
  end
  kz_imgui.implot_draw_plotbars(bars + 1000, 'missing', -1, 0, 0.5, 0)
  kz_imgui.implot_end_plot()
else
  expect(false, 'the chart did not show')
end
close_ui()
)lua"},
    {"imgui", "plot_kill", R"lua(
local p = kz_imgui.plot_create('killed plot')
expect(kz_imgui.plot_add_item(p, 'a', 0) ~= 4294967295, 'a live plot refused a series')
expect(count(kz_imgui.plot_kill(p)) == 0, 'plot_kill answered something')
expect(kz_imgui.plot_add_item(p, 'b', 0) == 4294967295, 'the killed plot still takes series')
kz_imgui.plot_kill(p)
)lua"},
    {"imgui", "set_next_window_bg_alpha", R"lua(
kz_imgui.init()
)lua",
     [](PageSampleTest& t) -> std::string {
         // The window's background over a red clear: its middle pixel, at an opacity of 0 and of 1.
         auto middle = [&](const char* alpha) {
             // Makes a whole frame in one chunk. The opacity is set between frame_begin and
             // window_begin because it applies to the next window begun and is used up by it; set
             // after window_begin, it would miss this window. The red clear comes first in each
             // call, so the second frame does not start from the first one's pixels.
             t.integer(std::string("kz_renderer.clear_color_depth_buffers(1, 0, 0, 1, 1)\n"
                                   "kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0)\n"
                                   "kz_imgui.set_next_window_bg_alpha(") +
                       alpha +
                       ")\nkz_imgui.window_begin('bg', 32, 32, 0, 0, 0, 1, 1)\nkz_imgui.window_end()\n"
                       "kz_imgui.frame_end() return 0");
             // Counted from the bottom left, in a window of 32 x 32 that covers the display, so
             // the pixel shows nothing but the window's background over the clear.
             return t.at(16, 12);
         };
         // The two calls run in the order written, as declarators of one declaration are evaluated
         // one after the other. Each leaves its pixel in a variable, since the later frame
         // overwrites the window.
         const Rgba clear = middle("0"), opaque = middle("1");
         // At opacity 0 the clear has to come through untouched, so this is compared exactly.
         if (clear != Rgba{255, 0, 0, 255}) return "at 0 the background drew " + rgba_text(clear);
         // At opacity 1 the background's colour is the style's and is not fixed here. It is enough
         // that the red of 255 is gone; 100 leaves room for a dark style colour with some red in
         // it.
         if (opaque[0] > 100) return "at 1 the red shows through: " + rgba_text(opaque);
         return "";
     }},
    {"light", "set_index", R"lua(
local l = kz_light.create(0)
kz_light.set_diffuse(l, 0, 1, 0, 1)
expect(count(kz_light.set_index(l, 2)) == 0, 'it answered something')
kz_light.set_index(l + 1000, 5)
kz_light.bind(l)
)lua",
     [](PageSampleTest&) -> std::string {
         // Filled with -1, which the row does not set, so a query that writes nothing cannot be
         // mistaken for the green it looks for.
         GLfloat diffuse[4] = {-1, -1, -1, -1};
         // The light was given index 2 before it was bound, so its values should be in GL_LIGHT0 +
         // 2. This asks the fixed-function state directly, which shows where the bind wrote and
         // not just what the light object remembers.
         glGetLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
         // Exact comparison is fine, as 0 and 1 are stored exactly. A light 2 that was not written
         // would have GL's default diffuse of 0, 0, 0 and fail on the second value.
         if (diffuse[0] != 0.0f || diffuse[1] != 1.0f || diffuse[2] != 0.0f)
             return "light 2's diffuse is " + std::to_string(diffuse[0]) + " " + std::to_string(diffuse[1]);
         return "";
     },
     "GL_LIGHT0 plus the index"},
    {"mesh", "copy_face_data", R"lua(
local function square(faces)
  local m = kz_mesh.create_v2()
  for _, v in ipairs({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) do kz_mesh.user_geometry_add_vertex(m, v[1], v[2], 0) end
  for _, f in ipairs(faces) do kz_mesh.user_geometry_add_face(m, f[1], f[2], f[3]) end
  kz_mesh.build(m)
  return m
end
local src = square({{0, 1, 2}, {2, 3, 0}})
local dst = square({{3, 2, 1}})
expect(count(kz_mesh.copy_face_data(src, dst, 0)) == 0, 'it answered something')
local a, b, c = kz_mesh.get_face_vertex_indices(dst, 0)
expect(kz_object.get_num_faces(dst) == 1 and a == 3 and b == 2 and c == 1, 'faces of another count were copied without reallocating')
kz_mesh.copy_face_data(src, dst, 1)
a, b, c = kz_mesh.get_face_vertex_indices(dst, 1)
expect(kz_object.get_num_faces(dst) == 2 and a == 2 and b == 3 and c == 0, 'the reallocated copy has ' .. kz_object.get_num_faces(dst) .. ' faces')
kz_mesh.copy_face_data(src + 1000, dst, 1)
expect(kz_object.get_num_faces(dst) == 2, 'a missing source changed the target')
)lua",
     nullptr, "as many faces as the source"},
    {"mesh", "create_ellipse_v2", R"lua(
local warned = kz_mesh.create_ellipse_v2(2, 1, 12, 2, 360)
local plain = kz_mesh.create_ellipse(2, 1, 12, 2, 360)
expect(int(warned) and warned > 0, 'no mesh: ' .. tostring(warned))
expect(kz_object.get_num_vertices(warned) == kz_object.get_num_vertices(plain) and
       kz_object.get_num_faces(warned) == kz_object.get_num_faces(plain), 'it made another mesh than create_ellipse')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The meshes were already found alike in the Lua; what is left is the warning. The whole
         // line is compared, the names of both replacement calls included, so a change of its
         // wording has to be made here too.
         return t.lines().contains(
                    "kz_mesh.create_ellipse_v2() is DEPRECATED - use kz_mesh.set_vertex_alloc_params() + "
                    "kz_mesh.create_ellipse().")
                    ? ""
                    : "no warning";
     }},
    {"mesh", "create_terrain_v2", R"lua(
local map = kz_texture.create_2d(4, 4, 3)
local warned = kz_mesh.create_terrain_v2(map, 4, 1, 2, 0)
local plain = kz_mesh.create_terrain(map, 4, 1, 2, 0)
expect(int(warned) and warned > 0, 'no terrain: ' .. tostring(warned))
expect(kz_object.get_num_vertices(warned) == kz_object.get_num_vertices(plain), 'it made another mesh than create_terrain')
expect(kz_mesh.create_terrain_v2(map + 1000, 4, 1, 2, 0) == 0, 'a missing height map made a terrain')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The Lua calls create_terrain_v2 twice, once with a height map and once with an id that
         // is not held, and create_terrain once. Two lines therefore mean that the refused call
         // warned as well and that the plain one did not; 1 or 3 would fail.
         return t.lines().count(
                    "kz_mesh.create_terrain_v2() is DEPRECATED - use kz_mesh.set_vertex_alloc_params() + "
                    "kz_mesh.create_terrain().") == 2
                    ? ""
                    : "not one warning a call";
     }},
    {"mesh", "user_geometry_set_vertex_normal", R"lua(
local m = kz_mesh.create_v2()
for i = 0, 2 do kz_mesh.user_geometry_add_vertex(m, i, i % 2, 0) end
expect(count(kz_mesh.user_geometry_set_vertex_normal(m, 1, 0, 0, -1)) == 0, 'it answered something')
kz_mesh.user_geometry_add_face(m, 0, 1, 2)
kz_mesh.build(m)
local x, y, z = kz_mesh.get_vertex_normal(m, 1)
expect(near(x, 0) and near(y, 0) and near(z, -1), 'the normal is ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
)lua"},
    {"nvg", "demo_eyes_draw", R"lua(
kz_nvg.init(1)
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
kz_nvg.begin_frame(32, 32, 1)
expect(count(kz_nvg.demo_eyes_draw(0, 0, 16, 32, 8, 16, 0)) == 0, 'it answered something')
kz_nvg.end_frame()
)lua",
     [](PageSampleTest& t) -> std::string {
         // The eyes fill the left half; the right half stays clear.
         int lit_left = 0, lit_right = 0;
         // Adds up the light pixels of columns 0 to 15 and 16 to 31 apart. Red above 100 stands
         // for light here, as the window was cleared to black and only the eyes are drawn; darker
         // shades at the edges are left out.
         for (int y = 0; y < 32; ++y)
             for (int x = 0; x < 32; ++x)
                 (x < 16 ? lit_left : lit_right) += t.at(x, y)[0] > 100 ? 1 : 0;
         // The eyes were given a box 16 wide and 32 high at the origin. 50 of the left half's 512
         // pixels are enough to show that something light was drawn, while a single light pixel on
         // the right means that it left its box.
         if (lit_left < 50 || lit_right != 0)
             return std::to_string(lit_left) + " light pixels left, " + std::to_string(lit_right) + " right";
         return "";
     }},
    {"nvg", "text_params", R"lua(
kz_nvg.init(1)
kz_nvg.load_font('sans', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')
kz_nvg.font_params(10, 'sans', 0)
expect(count(kz_nvg.text_params(1 + 8, 0, 1)) == 0, 'it answered something')
local l1, t1, r1, b1 = kz_nvg.text_bounds(20, 5, 'Hi')
kz_nvg.text_params(4 + 8, 0, 1)
local l2, t2, r2, b2 = kz_nvg.text_bounds(20, 5, 'Hi')
kz_nvg.text_params(1 + 8, 4, 1)
local l3, t3, r3, b3 = kz_nvg.text_bounds(20, 5, 'Hi')
expect(near(l1, 20) and r1 > 20, 'left aligned: ' .. tostring(l1) .. ' to ' .. tostring(r1))
expect(near(r2, 20) and l2 < 20, 'right aligned: ' .. tostring(l2) .. ' to ' .. tostring(r2))
expect(r3 - l3 > r1 - l1, 'letter spacing did not widen the text')
kz_nvg.terminate()
)lua"},
    {"object", "setpos", R"lua(
local o = kz_object.create()
expect(count(kz_object.setpos(o, 1.5, -2, 3)) == 0, 'it answered something')
local x, y, z = kz_object.get_position(o)
expect(x == 1.5 and y == -2 and z == 3, 'the position is ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
)lua"},
    {"render_target", "create_ex_v2", R"lua(
local rt = kz_render_target.create_ex_v2(16, 8, 3, 1, 1, 0)
expect(int(rt) and rt > 0, 'no target: ' .. tostring(rt))
local ms = kz_render_target.create_ex_v2(16, 8, 3, 1, 1, 4)
expect(int(ms) and ms > 0, 'no multisampled target: ' .. tostring(ms))
expect(kz_render_target.create_ex_v2(0, 8, 3, 1, 1, 0) == 0, 'a target 0 pixels wide answered an id')
kz_render_target.bind(rt)
kz_render_target.clear_color_buffer(rt, 0, 0, 1, 0, 1)
kz_render_target.unbind(rt)
local t = kz_texture.create_2d_from_rt(rt, 0)
local w, h = kz_texture.get_size(t)
expect(w == 16 and h == 8, 'its colour is ' .. tostring(w) .. ' x ' .. tostring(h))
)lua"},
    {"render_target", "unbind", R"lua(
local rt = kz_render_target.create(16, 16)
kz_render_target.bind(rt)
expect(kz_render_target.get_current() == rt, 'the target is not bound')
expect(count(kz_render_target.unbind(rt)) == 0, 'it answered something')
expect(kz_render_target.get_current() == 0, 'the window is not current again')
kz_renderer.clear_color_depth_buffers(0, 1, 0, 1, 1)
)lua",
     [](PageSampleTest& t) -> std::string {
         // The window is cleared to green after the unbind. If the render target were still bound,
         // the green would go into it, and the pixel read from the window would keep what an
         // earlier row had left there.
         return t.at(16, 16) == Rgba{0, 255, 0, 255} ? ""
                                                     : "the window's clear drew " + rgba_text(t.at(16, 16));
     }},
    {"renderer", "command_list_create_bundle", R"lua(
local id = kz_renderer.command_list_create_bundle()
expect(int(id) and id == 0 and count(kz_renderer.command_list_create_bundle()) == 1, 'OpenGL answered ' .. tostring(id))
)lua"},
    {"renderer", "conservative_rasterization_get_properties_nv", R"lua(
local x, y, bias = kz_renderer.conservative_rasterization_get_properties_nv()
expect(int(x) and x == 0 and y == 0 and bias == 0, 'without the extension: ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(bias))
)lua"},
    {"renderer", "vk_command_buffer_reset", R"lua(
expect(count(kz_renderer.vk_command_buffer_reset(1)) == 0, 'it answered something')
expect(count(kz_renderer.vk_command_buffer_reset(0)) == 0, 'list 0 answered something')
)lua"},
    {"renderer", "vk_gpu_get_heap_size", R"lua(
local s = kz_renderer.vk_gpu_get_heap_size(0, 0)
expect(int(s) and s == 0 and count(kz_renderer.vk_gpu_get_heap_size(0, 0)) == 1, 'without Vulkan: ' .. tostring(s))
)lua"},
    {"rpi", "gpio_set_gpio_clock", "",
     [](PageSampleTest& t) -> std::string {
         // Keeps what the GPIO calls set in memory, so that the pin can be read back without a
         // board. It has to be in place before the entry is called, which is why the call is made
         // here and not in the row's own Lua.
         ksc::rpi::MemoryGpioBackend board;
         ksc::rpi::gpio::set_backend(&board);
         // select('#', ...) counts the results of the call: 0 for an entry that answers nothing,
         // while a nil would count as 1. Pin 4 is set to a clock of 1000 by the same call.
         const long long answered = t.integer("return select('#', kz_rpi.gpio_set_gpio_clock(4, 1000))");
         const int clock = board.clock_of(4);
         // Undone before the first return: `board` ends with this function, and the gpio module
         // would be left with a pointer to it.
         ksc::rpi::gpio::set_backend(nullptr);
         if (answered != 0) return "it answered something";
         return clock == 1000 ? "" : "the pin's clock is " + std::to_string(clock);
     }},
    {"rpi", "rgbmatrix_terminate", "",
     [](PageSampleTest& t) -> std::string {
         // As with the GPIO board, a backend in memory stands in for the panels and must not stay
         // set after this function.
         ksc::rpi::MemoryLedMatrixBackend panels;
         ksc::rpi::rgbmatrix::set_backend(&panels);
         // The first terminate makes the start the same whether or not a matrix was already open.
         // Then init(32, 1) should give a width of 32, terminate should answer 0 results, and the
         // size read after it should be 0 and 0.
         const std::string found = t.text("kz_rpi.rgbmatrix_terminate()\n"
                                          "kz_rpi.rgbmatrix_init(32, 1)\n"
                                          "local w = kz_rpi.rgbmatrix_get_num_pixels()\n"
                                          "local n = select('#', kz_rpi.rgbmatrix_terminate())\n"
                                          "local w2, h2 = kz_rpi.rgbmatrix_get_num_pixels()\n"
                                          "return w .. ' ' .. n .. ' ' .. w2 .. ' ' .. h2");
         // Taken out before the comparison, because the return below ends the life of `panels`.
         ksc::rpi::rgbmatrix::set_backend(nullptr);
         // Comparing the text also checks the kind of the numbers: Lua writes an integer as 32 and
         // a float as 32.0, so float answers would not match '32 0 0 0'.
         return found == "32 0 0 0" ? "" : "open width, results, then size: " + found;
     }},
    {"texture", "create_from_buffer", "", with_image_codec(R"lua(
local dir = kz_utils.get_demo_dir()
local t = kz_texture.create_2d(2, 2, 3)
kz_texture.set_texel_2d(t, 1, 0, 0, 255, 0, 255)
kz_texture.write_to_file_v5(t, dir .. 'page_sample_buffer.png', 0, 'png', '', 0)
local f = io.open(dir .. 'page_sample_buffer.png', 'rb')
local bytes = f and f:read('a') or ''
if f then f:close() end
os.remove(dir .. 'page_sample_buffer.png')
local copy = kz_texture.create_from_buffer(bytes, #bytes, 0, 3, 0, 0, '')
expect(int(copy) and copy > 0, 'the encoded picture made no texture')
local r, g = kz_texture.get_texel_2d(copy, 1, 0)
expect(r == 0 and g == 1, 'the decoded texel is ' .. tostring(r) .. ' ' .. tostring(g))
local uploaded = kz_texture.create_from_buffer(bytes, #bytes, 1, 3, 0, 0, '')
expect(uploaded > 0 and kz_texture.get_texel_2d(uploaded, 1, 0) == 0, 'the upload kept the CPU copy')
expect(kz_texture.create_from_buffer('not a picture', 13, 1, 3, 0, 0, '') == 0, 'garbage made a texture')
)lua"),
     "An upload frees the CPU copy"},
    {"texture", "create_from_file_v6", "", with_image_codec(R"lua(
local dir = kz_utils.get_demo_dir()
local t = kz_texture.create_2d(4, 2, 3)
kz_texture.write_to_file_v5(t, dir .. 'page_sample_v6.png', 0, 'png', '', 0)
local loaded = kz_texture.create_from_file_v6('page_sample_v6.png', 3, 0, '')
os.remove(dir .. 'page_sample_v6.png')
expect(int(loaded) and loaded > 0, 'the file made no texture: ' .. tostring(loaded))
local w, h = kz_texture.get_size(loaded)
expect(w == 4 and h == 2, 'the texture is ' .. tostring(w) .. ' x ' .. tostring(h))
expect(kz_texture.create_from_file_v6('page_sample_none.png', 3, 0, '') == 0, 'a missing file made a texture')
)lua")},
    {"texture", "video_time_to_frame", R"lua(
local t = kz_texture.create_2d(2, 2, 3)
local f = kz_texture.video_time_to_frame(t, 1000)
expect(int(f) and f == 0 and count(kz_texture.video_time_to_frame(t, 1000)) == 1, 'a texture without a video answered ' .. tostring(f))
)lua"},
    {"texture", "write_to_file_v5", "", with_image_codec(R"lua(
local dir = kz_utils.get_demo_dir()
local t = kz_texture.create_2d(1, 2, 3)
kz_texture.set_texel_2d(t, 0, 0, 255, 0, 0, 255)
kz_texture.set_texel_2d(t, 0, 1, 0, 0, 255, 255)
local function written(flip)
  local path = dir .. 'page_sample_v5.png'
  expect(count(kz_texture.write_to_file_v5(t, path, flip, 'png', '', 0)) == 0, 'it answered something')
  local f = io.open(path, 'rb')
  local bytes = f and f:read('a') or ''
  if f then f:close() end
  os.remove(path)
  local copy = kz_texture.create_from_buffer(bytes, #bytes, 0, 3, 0, 0, '')
  local r = kz_texture.get_texel_2d(copy, 0, 0)
  return r
end
expect(written(0) == 1, 'the file does not start with the first row')
expect(written(1) == 0, 'the flipped file starts with the first row')
expect(kz_texture.get_texel_2d(t, 0, 0) == 1, 'the flip stayed on the texture')
)lua")},
    {"utils", "file_size", R"lua(
local path = os.tmpname()
local f = io.open(path, 'wb')
f:write(string.rep('x', 1234))
f:close()
local n = kz_utils.file_size('', path)
os.remove(path)
expect(int(n) and n == 1234, 'the file is ' .. tostring(n) .. ' bytes')
expect(kz_utils.file_size('', path) == 0, 'a missing file has a size')
expect(kz_utils.file_size(path .. '.zip', 'x') == 0, 'a missing archive has a size')
)lua"},
    {"utils", "ftgl_font_create", R"lua(
local t = kz_texture.create_2d(2, 2, 3)
local id = kz_utils.ftgl_font_create(t)
expect(int(id) and id == 0 and count(kz_utils.ftgl_font_create(t)) == 1, 'without the plug-in: ' .. tostring(id))
)lua"},
    {"utils", "set_new_scene_data", R"lua(
expect(count(kz_utils.set_new_scene_data('next/demo.zip', 800, 600, 1, '4x')) == 0, 'it answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The engine writes into these arrays and is not told how large they are, so they have to
         // be big enough for the name and the msaa text that the row stored. They start empty, and
         // a field left unwritten shows up as missing in the message.
         char file[1024] = "", msaa[64] = "";
         int w = 0, h = 0, full = 0;
         // Reads the stored values in the same way as code that is about to load the next scene
         // would, so the row checks that the five arguments arrive together and in their places.
         t.engine()->load_new_scene_get_data(file, &w, &h, &full, msaa);
         // Joined in the order of the script call's arguments. A swapped width and height would
         // read 600 800 here and be visible in the message.
         const std::string got = std::string(file) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
                                 std::to_string(full) + " " + msaa;
         return got == "next/demo.zip 800 600 1 4x" ? "" : "stored " + got;
     },
     "set_new_scene_data(filename, width, height, fullscreen, msaa)"},
    {"utils", "shared_variable_get_id", R"lua(
local made = kz_utils.shared_variable_create('page id')
local id = kz_utils.shared_variable_get_id('page id')
expect(int(id) and id == made and id > 0, 'the id is ' .. tostring(id) .. ', made ' .. tostring(made))
kz_utils.shared_variable_set_value_4i_v2(id, 7, 0, 0, 0)
expect(kz_utils.shared_variable_get_value_4i('page id') == 7, 'the id does not reach the variable')
expect(kz_utils.shared_variable_get_id('no such variable') == 0, 'a missing name answered an id')
kz_utils.shared_variable_kill('page id')
)lua"},
    {"utils", "twbar_kill", R"lua(
expect(count(kz_utils.twbar_kill(1)) == 0, 'it answered something')
)lua",
     [](PageSampleTest&) -> std::string {
         // The answer alone does not tell whether the call tried to start the tweak-bar plug-in.
         // The kernel's pointer does: it has to be null still after the entry was called.
         return ksl::Kernel::get()->get_plugin_twbar() == nullptr ? "" : "the call loaded the plug-in";
     }},
    {"vk", "gpu_get_api_version", R"lua(
local major, minor, patch = kz_vk.gpu_get_api_version(0)
expect(int(major) and major == 0 and minor == 0 and patch == 0, 'without Vulkan: ' .. tostring(major))
)lua"},
    {"vk", "gpu_get_limit_4ui32", R"lua(
local a, b, c, d = kz_vk.gpu_get_limit_4ui32(0, 'maxImageDimension2D')
expect(int(a) and a == 0 and b == 0 and c == 0 and d == 0, 'the OpenGL window answered ' .. tostring(a))
)lua"},
    {"vk", "gpu_get_num_extensions", R"lua(
local n = kz_vk.gpu_get_num_extensions(0)
expect(int(n) and n == 0 and count(kz_vk.gpu_get_num_extensions(0)) == 1, 'without Vulkan: ' .. tostring(n))
)lua"},
};

TEST_F(PageSampleTest, FortyEntriesOfASecondDrawDoWhatTheirPagesSay) {
    expect_each_does_what_its_page_says(kSecondDrawRows);
}

// The kernel's model loaders, started for one check as the player starts them, and stopped after it.
struct KernelLoaders {
    // Starting in the constructor ties the loaders to the scope of one check. A check declares
    // this first, so that it is destroyed last, after the temporary folder and the other locals.
    KernelLoaders() { ksc::Kernel::get()->start(); }
    // Runs on every way out of a check, the early returns with a message included, so the loaders
    // do not stay on for the rows that follow.
    ~KernelLoaders() { ksc::Kernel::get()->stop(); }
    // A copy would stop the kernel a second time when it is destroyed, so copying and assigning
    // are ruled out.
    KernelLoaders(const KernelLoaders&) = delete;
    KernelLoaders& operator=(const KernelLoaders&) = delete;
};

// An entry whose page gives 0 as its one answer here (no plug-in, no explicit API): `call` answers
// exactly one integer, 0.
#define KS_ONE_ZERO_ROW(module, entry, call)                                                                 \
    {                                                                                                        \
        module, entry,                                                                                       \
            "local v = " call "\nexpect(int(v) and v == 0 and count(" call ") == 1, 'it answered ' .. "      \
            "tostring(v))"                                                                                   \
    }

// A third draw of forty entries (at random with a fixed seed from every entry of the kz_* pages, plug-in
// modules included), each called from a script and checked by its effect as its page says.
const SampleRow kThirdDrawRows[] = {
    {"physx4", "scene_sync_3d_objects_v2", R"lua(
expect(count(kz_physx4.scene_sync_3d_objects_v2(1)) == 0, 'it answered something')
)lua",
     [](PageSampleTest&) -> std::string {
         // The entry answers nothing to a script with or without the plug-in, so the plug-in
         // pointer is looked at as well: an entry called without a scene must leave it null.
         return ksl_physx4_peek_plugin() == nullptr ? "" : "the call loaded the plug-in";
     }},
    {"audio", "sound_spectrum_get_value", R"lua(
local v = kz_audio.sound_spectrum_get_value(1, 0, 0)
expect(float(v) and v == 0 and count(kz_audio.sound_spectrum_get_value(1, 0, 0)) == 1, 'no sound: ' .. tostring(v))
expect(kz_audio.sound_spectrum_get_value(1, -1, 0) == 0 and kz_audio.sound_spectrum_get_value(1, 0, -1) == 0,
       'a refused index or channel answered something else than 0')
)lua"},
    {"utils", "grid_create", R"lua(
GRID = kz_utils.grid_create()
expect(int(GRID) and GRID > 0, 'no grid: ' .. tostring(GRID))
expect(kz_utils.grid_create() ~= GRID, 'a second grid has the same id')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The id is followed into the window's own table, since a number above 0 does not prove
         // that an object was registered under it.
         ksl::SceneNode* node =
             t.win()->fetch_scene_node_from_cache(static_cast<int>(t.integer("return GRID")));
         // The null test comes first, as an unknown id may give no node. The node's type tag is
         // compared instead of casting, which keeps the check right even if the id belonged to
         // another kind of node.
         return node && node->get_type() == ksl::SCENE_NODE_TYPE_GRID ? "" : "the window holds no grid";
     }},
    {"mesh", "instancing_attrib_buffer_update_needed", R"lua(
kz_mesh.set_vertex_alloc_params(1, 1, 0, 0, 0)
MESH = kz_mesh.create_quad(1, 1)
kz_mesh.set_vertex_alloc_params(1, 0, 0, 0, 0)
expect(count(kz_mesh.instancing_attrib_buffer_update_needed(MESH, 0)) == 0, 'it answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The quad was made while the allocation parameters asked for one user attribute, and the
         // Lua set them back right after. The attribute array at index 0 is therefore this mesh's
         // one user array, and index 1 is past it.
         auto* mesh =
             static_cast<ksc::Mesh*>(t.win()->fetch_KSC_mesh(static_cast<int>(t.integer("return MESH"))));
         ksc::GeometryCore* store = mesh ? mesh->get_mesh_data() : nullptr;
         ksc::VertexAttribArray* a = store ? store->get_vertex_attrib_array(0) : nullptr;
         if (!a) return "the quad has no attribute array";
         // The row's Lua has already marked the array, so the mark is taken off first. From here
         // on a set mark can only come from the calls below.
         a->update_needed(false);
         // Index 1 has no array on this quad. The call must neither fail nor fall back on array 0,
         // and it comes before the good call, whose mark would hide such a mistake.
         t.integer("kz_mesh.instancing_attrib_buffer_update_needed(MESH, 1) return 0");
         if (a->is_update_needed()) return "another array's mark reached array 0";
         // The same entry with the index that exists, so the pair shows that the index is used and
         // that the mark really is set.
         t.integer("kz_mesh.instancing_attrib_buffer_update_needed(MESH, 0) return 0");
         return a->is_update_needed() ? "" : "array 0 is not marked";
     }},
    {"mesh", "vertices_to_gpu_buffer", R"lua(
local m = kz_mesh.create_quad(2, 4)
local b = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 16 + 4 * 64, '')
local ok = kz_mesh.vertices_to_gpu_buffer(m, b, 16, 0)
expect(int(ok) and ok == 1, 'the copy answered ' .. tostring(ok))
for v = 0, 3 do
  local x, y, z = kz_mesh.get_vertex_position(m, v)
  local bx, by, bz = kz_gpu_buffer.sub_data_read_4f(b, 16 + v * 64)
  expect(bx == x and by == y and bz == z, 'vertex ' .. v .. ' reads ' .. tostring(bx) .. ' ' .. tostring(by))
end
expect(kz_mesh.vertices_to_gpu_buffer(m, b + 1000, 0, 0) == 0, 'a missing buffer answered 1')
expect(kz_mesh.vertices_to_gpu_buffer(m, b, -4, 0) == 0, 'a negative offset answered 1')
)lua"},
    KS_ONE_ZERO_ROW("box2d", "world_create_actor_quad",
                    "kz_box2d.world_create_actor_quad(1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 'quad', 1, 0.5, 0)"),
    {"mesh", "alloc_params_set_vertex_attrib_dim", R"lua(
expect(count(kz_mesh.alloc_params_set_vertex_attrib_dim(1, 2)) == 0, 'it answered something')
kz_mesh.alloc_params_set_vertex_attrib_dim(16, 3)
kz_mesh.alloc_params_set_vertex_attrib_dim(-1, 3)
)lua",
     [](PageSampleTest& t) -> std::string {
         // A copy and not a reference, which matters here: the next line sets attribute 1 back to
         // 4 in the engine, and the checks below still have to see the 2 that the row gave it.
         const ksc::GeometryCoreAllocParams p = t.engine()->get_mesh_vertex_alloc_params().alloc_params;
         // The dimensions are the engine's and shape the meshes made after this, so the usual 4 is
         // restored before anything is judged and not after a possible failure.
         t.integer("kz_mesh.alloc_params_set_vertex_attrib_dim(1, 4) return 0");
         std::string wrong;
         // Attribute 1 is the one the row changed, from 4 to 2.
         if (p.vertex_attrib_dim[1] != 2)
             wrong += " attribute 1 has " + std::to_string(p.vertex_attrib_dim[1]);
         // The others must still have 4. The row also sent the dimension 3 to the indices 16 and
         // -1; if one of these had been wrapped or clamped to a slot in the array, that slot would
         // hold a 3 and be named here.
         for (int i = 0; i < ksc::GeometryCoreAllocParams::MAX_VERTEX_ATTRIBS; ++i)
             if (i != 1 && p.vertex_attrib_dim[i] != 4)
                 wrong += " attribute " + std::to_string(i) + " changed";
         return wrong;
     }},
    {"renderer", "clear_depth_f", R"lua(
kz_renderer.clear_depth_buffer(0.75)
expect(count(kz_renderer.clear_depth_f(0.25)) == 0, 'it answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // Starts outside the range 0 to 1 of depth values, so a read that fails shows up as a
         // wrong depth.
         float depth = -1.0f;
         // The Lua cleared the buffer to 0.75 and then called clear_depth_f(0.25). That call may
         // change the value used by the next clear but not the buffer, so the pixel must still
         // read 0.75.
         glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
         std::string wrong;
         // The tolerance allows for the rounding of a depth buffer, which commonly stores
         // fixed-point numbers. It is far smaller than the distance of 0.5 between the two values
         // told apart.
         if (std::fabs(depth - 0.75f) > 1e-3f)
             wrong += " the call cleared the depth buffer to " + std::to_string(depth);
         // A plain GL clear, made here and not through the script, because
         // kz_renderer.clear_depth_buffer takes a depth of its own and would hide the stored one.
         // After it the same pixel should read 0.25.
         glClear(GL_DEPTH_BUFFER_BIT);
         glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
         if (std::fabs(depth - 0.25f) > 1e-3f) wrong += " the next clear gave " + std::to_string(depth);
         // 1 is GL's default clear depth. With 0.25 left in place, a later plain clear would make
         // geometry behind that depth fail a usual less-than depth test.
         t.integer("kz_renderer.clear_depth_f(1) return 0");
         return wrong;
     },
     "clears nothing"},
    {"vertex_pool", "vertices_from_gpu_buffer", R"lua(
local pool = kz_vertex_pool.create(2)
local b = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 128, '')
expect(kz_vertex_pool.vertices_to_gpu_buffer(pool, b) == 1, 'the pool did not go to the buffer')
kz_gpu_buffer.sub_data_write_4f(b, 64, 1.5, -2, 3, 1)
kz_gpu_buffer.sub_data_write_4f(b, 112, 0.25, 0.5, 0.75, 1)
local ok = kz_vertex_pool.vertices_from_gpu_buffer(pool, b)
expect(int(ok) and ok == 1, 'the copy answered ' .. tostring(ok))
local x, y, z = kz_vertex_pool.vertex_get_position(pool, 1)
expect(x == 1.5 and y == -2 and z == 3, 'vertex 1 is at ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
local r, g, bl = kz_vertex_pool.vertex_get_color(pool, 1)
expect(r == 0.25 and g == 0.5 and bl == 0.75, 'vertex 1 has the colour ' .. tostring(r) .. ' ' .. tostring(g))
local small = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 64, '')
expect(kz_vertex_pool.vertices_from_gpu_buffer(pool, small) == 0, 'a buffer smaller than the pool answered 1')
expect(kz_vertex_pool.vertex_get_position(pool, 1) == 1.5, 'the refused copy changed the pool')
local separate = kz_vertex_pool.create_v2(2, 1, 4)
expect(kz_vertex_pool.vertices_from_gpu_buffer(separate, b) == 0, 'a pool of separate arrays answered 1')
)lua"},
    KS_ONE_ZERO_ROW("renderer", "vk_gpu_get_num_layers", "kz_renderer.vk_gpu_get_num_layers(0)"),
    KS_ONE_ZERO_ROW("vk", "shader_core_properties_amd_get_value",
                    "kz_vk.shader_core_properties_amd_get_value(0, 'shaderEngineCount')"),
    {"imgui", "select_draw_list", "",
     [](PageSampleTest& t) -> std::string {
         // A window over the right half of a 32 x 32 display (its least size), a green rectangle over
         // all of it from the list chosen: the window's own list stays inside it, the one behind shows
         // beside it only.
         const auto draw = [&](const std::string& choice) {
             // Draws one full frame for a choice. The choice is made inside the open window,
             // before the rectangle, and is set back to 0 at the end, so every case starts from
             // the default list. The cases with a refused number depend on this: they set a good
             // list first and the bad one after it in the same frame.
             t.integer("kz_imgui.init()\nkz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                       "kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0)\n"
                       "kz_imgui.window_begin('lists', 32, 32, 16, 0, 1 + 2 + 4 + 8 + 256, 0, 0)\n" +
                       choice +
                       "\nkz_imgui.add_rect_to_drawlist(0, 0, 32, 32, 0, 255, 0, 255, 0, 1, 1)\n"
                       "kz_imgui.window_end()\nkz_imgui.frame_end()\nkz_imgui.select_draw_list(0)\nreturn 0");
             // Two letters stand for two pixels. x = 24 is inside the window, which begins at x =
             // 16, and x = 8 is beside it; G means green, a dash means something else.
             return std::string(t.at(24, 16) == Rgba{0, 255, 0, 255} ? "G" : "-") +
                    (t.at(8, 16) == Rgba{0, 255, 0, 255} ? "G" : "-");
         };
         // The list behind the windows gives '-G', since the window covers it on the right. The
         // one in front gives 'GG'. The last two cases ask for 3 and -1 after a good choice and
         // expect the picture of that earlier choice, so a refused number must leave the list as
         // it was.
         const struct {
             const char* choice;
             const char* seen; // the window's middle, then beside it
         } cases[] = {
             {"kz_imgui.select_draw_list(0)", "G-"},
             {"kz_imgui.select_draw_list(1)", "-G"},
             {"kz_imgui.select_draw_list(2)", "GG"},
             {"kz_imgui.select_draw_list(1) kz_imgui.select_draw_list(3)", "-G"},
             {"kz_imgui.select_draw_list(2) kz_imgui.select_draw_list(-1)", "GG"},
         };
         std::string wrong;
         // Goes through the whole set and collects the differences, as the pattern over several
         // cases says more about a mix-up of lists than the first wrong one does.
         for (const auto& c : cases) {
             const std::string seen = draw(c.choice);
             if (seen != c.seen) wrong += std::string(" ") + c.choice + " showed " + seen;
         }
         return wrong;
     }},
    {"material", "create", R"lua(
local m = kz_material.create()
expect(int(m) and m > 0, 'no material: ' .. tostring(m))
expect(kz_material.create() ~= m, 'a second material has the same id')
local quad = kz_mesh.create_quad(1, 1)
kz_object.add_material(quad, m)
expect(kz_object.get_num_materials(quad) == 1, 'the material does not go on an object')
)lua"},
    KS_ONE_ZERO_ROW("physx4", "create_actor_sphere", "kz_physx4.create_actor_sphere(1, 0, 1, 0, 0.5, 1, 1)"),
    {"renderer", "vk_render_pass_begin_v3", R"lua(
kz_renderer.clear_color_depth_buffers(0, 0, 1, 1, 1)
expect(count(kz_renderer.vk_render_pass_begin_v3(1, 1, 0, 0, 1, 0.5, 0, 1)) == 0, 'it answered something')
)lua",
     [](PageSampleTest& t) -> std::string {
         // The window was cleared to blue before the call, and the call carries other clear
         // colours. Still blue means that the entry left the OpenGL window alone, which its
         // missing answer could not show.
         return t.at(4, 4) == Rgba{0, 0, 255, 255}
                    ? ""
                    : "the OpenGL window was cleared to " + rgba_text(t.at(4, 4));
     }},
    {"render_target", "create_rect", R"lua(
RECT = kz_render_target.create_rect(48, 16)
expect(int(RECT) and RECT > 0, 'no target: ' .. tostring(RECT))
expect(kz_render_target.create_rect(0, 16) == 0 and kz_render_target.create_rect(16, -1) == 0, 'a size of 0 or below made a target')
)lua",
     [](PageSampleTest& t) -> std::string {
         const long long id = t.integer("return RECT");
         // Asks the renderer for the target itself, because the script's answer does not say which
         // kind of texture stands behind the id.
         ksc::GpuRenderTarget* rt = t.win()->get_renderer()->gpu_render_target_get(static_cast<int>(id));
         if (!rt) return "the window holds no target";
         std::string wrong;
         // 48 and 16 differ, so a width and height passed on in the wrong order are caught; a
         // square target would hide that.
         if (rt->width != 48 || rt->height != 16)
             wrong += " its size is " + std::to_string(rt->width) + " x " + std::to_string(rt->height);
         // Both the flag and the GL target are compared, so that they cannot drift apart: code
         // that binds the texture needs the target to be right, whatever the flag says.
         if (!rt->gl.is_rectangle || rt->gl.texture_target != GL_TEXTURE_RECTANGLE)
             wrong += " it is no rectangle texture";
         // GL allows one level for a rectangle texture, so a target that claims mipmaps would be
         // asking for something that cannot exist.
         if (rt->mipmaps) wrong += " it has mipmaps";
         // The number 3 goes through the same conversion from a script's number to a pixel format
         // that the engine has, so this check does not depend on the order of the enum.
         if (rt->pixel_format != ksc::ConvertInt2Pf(3)) wrong += " its format is not 3";
         return wrong;
     }},
    {"imgui", "plot_item_buffer_point", R"lua(
kz_imgui.init()
local p = kz_imgui.plot_create('buffered')
local series = kz_imgui.plot_add_item(p, 'a', 0)
for i = 1, 5 do
  expect(count(kz_imgui.plot_item_buffer_point(p, series, i, i * 2, 3)) == 0, 'it answered something')
end
local n = kz_imgui.plot_item_get_data_size(p, series)
expect(n == 3, 'five points kept at most 3 leave ' .. tostring(n))
kz_imgui.plot_item_buffer_point(p, series, 9, 9, 10)
expect(kz_imgui.plot_item_get_data_size(p, series) == 4, 'a larger bound did not take the point')
kz_imgui.plot_item_buffer_point(p, series, 9, 9, 0)
expect(kz_imgui.plot_item_get_data_size(p, series) == 4, 'a bound of 0 took a point')
kz_imgui.plot_kill(p)
)lua"},
    {"tml", "get_clocks", R"lua(
local core, mem = kz_tml.get_clocks(0)
expect(float(core) and core == 0 and mem == 0 and count(kz_tml.get_clocks(0)) == 2,
       'without the plug-in: ' .. tostring(core) .. ', ' .. tostring(mem))
)lua"},
    KS_ONE_ZERO_ROW("av", "get_duration", "kz_av.get_duration(1)"),
    {"gpu_program", "vk_create_from_spirv_module_zip", R"lua(
local id = kz_gpu_program.vk_create_from_spirv_module_zip('none.zip', 'modules', 'v.spv', 'main', 'p.spv', 'main',
                                                           '', '', '', '', '', '', '', '')
expect(int(id) and id > 0, 'OpenGL did not take the program: ' .. tostring(id))
expect(count(kz_gpu_program.vk_create_from_spirv_module_zip('', '', '', '', '', '', '', '', '', '', '', '', '', '')) == 1,
       'it did not answer one id')
)lua"},
    {"mesh", "update_quad_size", R"lua(
local q = kz_mesh.create_quad(2, 2)
expect(count(kz_mesh.update_quad_size(q, 6, 4)) == 0, 'it answered something')
local far_x, far_y = 0, 0
for v = 0, 3 do
  local x, y = kz_mesh.get_vertex_position(q, v)
  far_x, far_y = math.max(far_x, math.abs(x)), math.max(far_y, math.abs(y))
end
expect(far_x == 3 and far_y == 2, 'the quad reaches ' .. far_x .. ', ' .. far_y .. ' (6 x 4 asked)')
expect(kz_mesh.update_quad_size == kz_mesh.resize_quad, 'it is not the same entry as resize_quad')
)lua"},
    {"model", "create_from_file_loader_assimp", "",
     [](PageSampleTest& t) -> std::string {
         // Needed for the control load below: this bench does not start the kernel, and without
         // its loaders the OBJ file would be refused as well.
         KernelLoaders loaders;
         kstest::TempDir dir;
         // The smallest useful OBJ: three vertices and one face. The face's indices start at 1 in
         // this format, so 1 2 3 names the three vertices above it.
         kstest::write_file(dir.file("tri.obj"), std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
         // Reads the same file with the OBJ loader first. Its good answer shows that the file and
         // the folder are right, so a 0 from the other entry can only be that entry's own refusal.
         const long long obj =
             t.integer("return kz_model.create_from_file_loader_obj('tri.obj', '" + dir.path() + "/', '')");
         const long long id = t.integer("return kz_model.create_from_file_loader_assimp('tri.obj', '" +
                                        dir.path() + "/', '')");
         // Removed before the checks, both of which may return, so that the folder is empty again
         // when `dir` is destroyed.
         remove(dir.file("tri.obj").c_str());
         // Without this a broken test file would look like the expected 0 and the row would pass
         // for the wrong reason.
         if (obj <= 0) return "the file is no model the kernel's loaders read";
         return id == 0 ? "" : "without the loader plug-in it answered " + std::to_string(id);
     }},
    {"imgui", "slider_2f", R"lua(
kz_imgui.init()
open_ui()
local a, b = kz_imgui.slider_2f('pair', 0.25, 0.75, 0, 1, 1)
local n = count(kz_imgui.slider_2f('pair2', 0.25, 0.75, 0, 1, 1))
close_ui()
expect(a == 0.25 and b == 0.75 and float(a), 'untouched it answered ' .. tostring(a) .. ', ' .. tostring(b))
expect(n == 2, 'it answered ' .. n .. ' values')
)lua"},
    {"model", "create_from_file_loader_gltf", "",
     [](PageSampleTest& t) -> std::string {
         KernelLoaders loaders;
         kstest::TempDir dir;
         // Made before the JSON, because the JSON states the length of the binary buffer and takes
         // it from bin.size().
         const kstest::Bytes bin = kstest::gltf_triangle_bin();
         // A folder below the temporary one gives the row a wrong folder that does exist, its
         // parent, to try later.
         mkdir(dir.file("models").c_str(), 0755);
         kstest::write_file(dir.file("models/tri.gltf"), kstest::gltf_triangle_json("tri.bin", bin.size()));
         // Put beside the .gltf file, since the JSON refers to it by the bare name tri.bin, which
         // glTF resolves against the place of the JSON file.
         kstest::write_file(dir.file("models/tri.bin"), bin);
         // The common start of three calls. It ends in the middle of a Lua string; each call below
         // adds the rest of the path and the closing quote.
         const std::string load = "return kz_model.create_from_file_loader_gltf('tri.gltf', '" + dir.path();
         // The good case, with the slash at the end of the folder.
         const long long id = t.integer(load + "/models/', '', '')");
         // The same folder without its slash. The row expects 0: folder and name are put together
         // as they are given, and no slash is added between them.
         const long long unjoined = t.integer(load + "/models', '', '')");
         // The parent folder, with its slash. The file is one level further down, so a loader that
         // searched below the given folder would find it and fail the row.
         const long long elsewhere = t.integer(load + "/', '', '')");
         // The two files go first and the folder after them, because rmdir removes a folder only
         // when it is empty. This is done before the checks, so an early return leaves nothing
         // behind.
         remove(dir.file("models/tri.gltf").c_str());
         remove(dir.file("models/tri.bin").c_str());
         rmdir(dir.file("models").c_str());
         if (id <= 0) return "the model made no node";
         // Looked up with the files already deleted, so the node has to stand on its own data and
         // not on the files.
         ksl::SceneNode* node = t.win()->fetch_scene_node_from_cache(static_cast<int>(id));
         // Tells a model node from a mesh or another node that a loader could have registered
         // under the id.
         if (!node || node->get_type() != ksl::SCENE_NODE_TYPE_MODEL) return "the node is no model";
         if (unjoined != 0) return "a folder without its slash was joined to the name";
         // The two refusals are kept apart in their messages: one is about joining the name, the
         // other about looking in a place that was not asked for.
         return elsewhere == 0 ? "" : "a file not in model_dir loaded";
     }},
    {"polyline", "set_vertex_position", R"lua(
local p = kz_polyline.create_v2(3, 1)
expect(count(kz_polyline.set_vertex_position(p, 2, -1, 0.5, 2, 1)) == 0, 'it answered something')
local x, y, z = kz_polyline.get_vertex_position(p, 2)
expect(x == -1 and y == 0.5 and z == 2, 'the last vertex reads ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
kz_polyline.set_vertex_position(p, 3, 9, 9, 9, 9)
kz_polyline.set_vertex_position(p, -1, 9, 9, 9, 9)
x, y, z = kz_polyline.get_vertex_position(p, 2)
expect(x == -1 and y == 0.5 and z == 2, 'an index out of range moved the last vertex')
)lua"},
    {"mesh", "create_plane_v3", R"lua(
local flat = kz_mesh.create_plane_v3(4, 2, 1, 1, 0, 0, 0)
local turned = kz_mesh.create_plane_v3(4, 2, 1, 1, 90, 0, 0)
expect(int(flat) and flat > 0 and turned > 0, 'no plane')
local fx, fy, fz, tx, ty, tz = 0, 0, 0, 0, 0, 0
for v = 0, 3 do
  local x, y, z = kz_mesh.get_vertex_position(flat, v)
  fx, fy, fz = math.max(fx, math.abs(x)), math.max(fy, math.abs(y)), math.max(fz, math.abs(z))
  x, y, z = kz_mesh.get_vertex_position(turned, v)
  tx, ty, tz = math.max(tx, math.abs(x)), math.max(ty, math.abs(y)), math.max(tz, math.abs(z))
end
expect(near(fx, 2) and fy == 0 and near(fz, 1), 'the flat plane reaches ' .. fx .. ', ' .. fy .. ', ' .. fz)
expect(near(tx, 2) and near(ty, 1) and math.abs(tz) < 1e-5, 'turned 90 degrees about x it reaches ' .. tx .. ', ' .. ty .. ', ' .. tz)
)lua"},
    KS_ONE_ZERO_ROW("renderer", "vk_swapchain_get_buffer_count",
                    "kz_renderer.vk_swapchain_get_buffer_count()"),
    {"utils", "shared_variable_kill", R"lua(
kz_utils.shared_variable_create('page kill')
kz_utils.shared_variable_create('page keep')
expect(kz_utils.shared_variable_get_id('page kill') > 0, 'no variable made')
expect(count(kz_utils.shared_variable_kill('page kill')) == 0, 'it answered something')
expect(kz_utils.shared_variable_get_id('page kill') == 0, 'the variable is still there')
expect(kz_utils.shared_variable_get_id('page keep') > 0, 'another variable went with it')
kz_utils.shared_variable_kill('page kill')
kz_utils.shared_variable_kill('page keep')
)lua"},
    {"object", "average_vertices_normal", R"lua(
-- A box's corners are vertices of each face that meets there, with the faces' normals.
local function normal_text(m, v)
  local x, y, z = kz_mesh.get_vertex_normal(m, v)
  return string.format('%.4f,%.4f,%.4f', x, y, z)
end
-- How many normals the vertices at vertex 0's place have between them.
local function corner_normals(m)
  local x0, y0, z0 = kz_mesh.get_vertex_position(m, 0)
  local seen, n = {}, 0
  for v = 0, kz_object.get_num_vertices(m) - 1 do
    local x, y, z = kz_mesh.get_vertex_position(m, v)
    if x == x0 and y == y0 and z == z0 and not seen[normal_text(m, v)] then
      seen[normal_text(m, v)] = true
      n = n + 1
    end
  end
  return n
end
local box = kz_mesh.create_box(1, 1, 1, 1, 1, 1)
local child = kz_mesh.create_box(1, 1, 1, 1, 1, 1)
kz_node.add_child(box, child)
expect(corner_normals(box) == 3, 'the corner has ' .. corner_normals(box) .. ' normals before')
expect(count(kz_object.average_vertices_normal(box, 0.01)) == 0, 'it answered something')
expect(corner_normals(box) == 1, 'the corner keeps ' .. corner_normals(box) .. ' normals')
expect(corner_normals(child) == 1, 'the child keeps ' .. corner_normals(child) .. ' normals')
)lua"},
    {"imgui", "implot_kill_dataplot", R"lua(
kz_imgui.init()
local d = kz_imgui.implot_create_dataplot(8)
kz_imgui.implot_add_data(d, 1, 2)
expect(kz_imgui.implot_get_data_size_and_offset(d) == 1, 'the series took no point')
expect(count(kz_imgui.implot_kill_dataplot(d)) == 0, 'it answered something')
kz_imgui.implot_add_data(d, 3, 4)
local size, offset = kz_imgui.implot_get_data_size_and_offset(d)
expect(size == 0 and offset == 0, 'the killed series still holds ' .. tostring(size))
)lua"},
    KS_ONE_ZERO_ROW("imagemagick", "texture_create_from_file",
                    "kz_imagemagick.texture_create_from_file('page.png', 3, 0, 0, 1)"),
    {"texture", "heman_generate_planet_map", R"lua(
local n = count(kz_texture.heman_generate_planet_map(64, 1, 2, 0))
local a, b, c = kz_texture.heman_generate_planet_map(64, 1, 2, 2, {{x = 0}, {x = 10}}, {{x = 0, y = 0, z = 0}, {x = 255, y = 0, z = 0}})
expect(n == 3 and int(a) and a == 0 and b == 0 and c == 0, 'without the plug-in: ' .. n .. ' values, ' .. tostring(a))
expect(not pcall(kz_texture.heman_generate_planet_map, 64, 1, 2, 2, 'no table', {}), 'a string for the positions raised nothing')
)lua",
     nullptr, "0, 0, 0 at once without the plug-in"},
    {"utils", "vendor_id_to_vendor_name", R"lua(
expect(kz_utils.vendor_id_to_vendor_name(0x10DE) == 'NVIDIA', 'NVIDIA reads ' .. kz_utils.vendor_id_to_vendor_name(0x10DE))
expect(kz_utils.vendor_id_to_vendor_name(0x1002) == 'AMD', 'AMD reads ' .. kz_utils.vendor_id_to_vendor_name(0x1002))
expect(kz_utils.vendor_id_to_vendor_name(0x1234) == 'unknown', 'an id not held reads ' .. kz_utils.vendor_id_to_vendor_name(0x1234))
)lua"},
    {"imagemagick", "texture_sketch", R"lua(
local t = kz_texture.create_2d(4, 4, 3)
local ok = kz_imagemagick.texture_sketch(t, 1, 2, 3)
expect(int(ok) and ok == 0 and count(kz_imagemagick.texture_sketch(t, 1, 2, 3)) == 1, 'without the plug-in: ' .. tostring(ok))
)lua"},
    {"bullet3", "actor_apply_transform", R"lua(
local o = kz_object.create()
kz_object.setpos(o, 1, 2, 3)
expect(count(kz_bullet3.actor_apply_transform(1, o)) == 0, 'it answered something')
local x, y, z = kz_object.get_position(o)
expect(x == 1 and y == 2 and z == 3, 'without the plug-in the object moved')
)lua"},
    {"physx4", "set_max_depenetration_velocity", R"lua(
expect(count(kz_physx4.set_max_depenetration_velocity(2)) == 0, 'it answered something')
)lua"},
    {"utils", "webcam_stop", R"lua(
expect(count(kz_utils.webcam_stop(1)) == 0, 'it answered something')
)lua"},
    {"utils", "sha512", R"lua(
local abc = 'ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f'
expect(kz_utils.sha512('abc') == abc, 'abc digests to ' .. kz_utils.sha512('abc'))
expect(kz_utils.sha512(''):sub(1, 16) == 'cf83e1357eefb8bd', 'the empty text digests to ' .. kz_utils.sha512(''))
expect(kz_utils.sha512(12) == kz_utils.sha512('12'), 'a number is not digested as its text')
)lua"},
    {"polyline", "set_vertex_position_color", R"lua(
local p = kz_polyline.create_v2(2, 0)
expect(count(kz_polyline.set_vertex_position_color(p, 1, 1, 2, 3, 1, 0.25, 0.5, 0.75, 1)) == 0, 'it answered something')
local x, y, z = kz_polyline.get_vertex_position(p, 1)
local r, g, b, a = kz_polyline.get_vertex_color(p, 1)
expect(x == 1 and y == 2 and z == 3, 'the position reads ' .. tostring(x) .. ' ' .. tostring(y) .. ' ' .. tostring(z))
expect(r == 0.25 and g == 0.5 and b == 0.75 and a == 1, 'the colour reads ' .. tostring(r) .. ' ' .. tostring(g))
local x0 = kz_polyline.get_vertex_position(p, 0)
expect(x0 ~= 1, 'vertex 0 took the position')
kz_polyline.set_vertex_position_color(p, 2, 9, 9, 9, 9, 9, 9, 9, 9)
expect(kz_polyline.get_vertex_position(p, 1) == 1, 'an index past the vertices changed the last one')
)lua"},
    {"physx3", "run_simulation_step", R"lua(
local ok = kz_physx3.run_simulation_step(1, 0.016)
expect(int(ok) and ok == 0 and count(kz_physx3.run_simulation_step(1, 0.016)) == 1, 'without the plug-in: ' .. tostring(ok))
)lua",
     [](PageSampleTest&) -> std::string {
         // The 0 answered to the script would look the same if the entry had loaded the plug-in
         // and then found no scene. The pointer being null still rules that out.
         return ksl_physx3_peek_plugin() == nullptr ? "" : "the call loaded the plug-in";
     }},
};

#undef KS_ONE_ZERO_ROW

// Plug-in entries are part of this table, and they are checked for their failure values and for
// having no effect. On a system where one of those plug-ins is present, these rows would need
// other expectations.
TEST_F(PageSampleTest, FortyEntriesOfAThirdDrawDoWhatTheirPagesSay) {
    expect_each_does_what_its_page_says(kThirdDrawRows);
}

} // namespace
