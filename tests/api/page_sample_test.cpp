// Forty entries drawn at random from the rows of every kz_* module (docs/api/results.tsv, seed
// 20261216 of Python's random.sample), each called from a script and its effect checked as its page
// says: a setter read back, a draw's pixels, a creator's object used, a failure value where the
// page gives one. A module whose plug-in is not part of the system answers its pages' failure values.
// Beside them, the entries a review found differing from their pages, checked the same way.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/scene/ksl_api_vertex_buffer.h"
#include "api/ui/ksl_api_imgui.h"

#include "ksl_engine_services.h"

#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_material.h"
#include "objects/ksc_sphere.h"
#include "ui/ksc_imgui.h"

#include <imgui.h>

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
)lua";

class PageSampleTest;

// One drawn entry: the Lua that calls it and checks what its page says (it ends with the problems
// in `problems`), and a check the bench makes after it, when the effect is seen from outside.
struct SampleRow {
    const char* module;
    const char* entry;
    const char* lua;
    std::function<std::string(PageSampleTest&)> after = nullptr;
    // Words the entry's page must hold, where the sample found the page wrong.
    const char* page_says = nullptr;
};

// The text of an entry's section of its module's page, "" when there is none.
std::string sample_page_section(const std::string& module, const std::string& entry) {
    const std::string text = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/kz_" + module + ".md");
    const size_t at = text.find("\n### " + entry + "\n");
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n### ", at + 5);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class PageSampleTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        ksl_imgui_terminate(0);
        kstest::ApiTest::TearDown();
    }

public:
    // "" when the row's entry did what its page says, else what it did.
    std::string check(const SampleRow& row) {
        const std::string snippet = std::string(kPrelude) + row.lua + "\nreturn table.concat(problems, '; ')";
        if (!run(snippet)) return "raised: " + error;
        if (results.empty()) return "the check answered nothing";
        if (!results[0].text.empty()) return results[0].text;
        if (row.page_says &&
            sample_page_section(row.module, row.entry).find(row.page_says) == std::string::npos)
            return std::string("the page does not say \"") + row.page_says + "\"";
        return row.after ? row.after(*this) : "";
    }
    // Each row's entry does what its page says; a UI frame a row left open is closed after it.
    template <size_t N> void expect_each_does_what_its_page_says(const SampleRow (&rows)[N]) {
        for (const SampleRow& row : rows) {
            const std::string name = std::string("kz_") + row.module + "." + row.entry;
            SCOPED_TRACE(name);
            EXPECT_EQ("", check(row)) << name;
            while (ksc::imgui::frame_level() > 0)
                ksc::imgui::frame_end();
        }
    }
    // Pixel (px, py) of the back buffer, counted from the bottom left.
    Rgba at(int px, int py) { return pixel(px, py); }
    ksl::Window3D* win() { return window; }
    ksl::Core3D* engine() { return core; }
    kstest::LogCapture& lines() { return log; }
    long long integer(const std::string& lua) { return integer_of(lua); }
};

std::string rgba_text(const Rgba& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
}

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
         if (t.at(16, 16) != Rgba{0, 0, 0, 255})
             return "a subset past the count drew " + rgba_text(t.at(16, 16));
         // Creators leave the faces without a material: the faces are given the mesh's one here.
         auto* quad =
             static_cast<ksc::Mesh*>(t.win()->fetch_KSC_mesh(static_cast<int>(t.integer("return QUAD"))));
         ksc::GeometryCore* store = quad ? quad->get_mesh_data() : nullptr;
         ksc::Material* material = quad ? quad->get_material_by_index(0) : nullptr;
         int32_t* faces = store ? store->get_face_materials_ptr() : nullptr;
         if (!faces || !material) return "the quad has no face materials to set";
         for (uint32_t f = 0; f < store->get_num_faces(); ++f)
             faces[f] = material->getid();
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
         const int id = static_cast<int>(t.integer("return VB"));
         unsigned size = 0;
         const void* p = ksl_vertex_buffer_map(0, id, "GL_READ_ONLY", &size);
         uint32_t value = 0;
         if (p && size >= 8) memcpy(&value, static_cast<const char*>(p) + 4, sizeof(value));
         ksl_vertex_buffer_unmap(0, id);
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
         const int id = static_cast<int>(t.integer("return SPHERE"));
         auto* sphere = static_cast<ksc::Sphere*>(ksl::api::find_node(0, id));
         if (!sphere) return "the sphere is gone";
         if (sphere->get_radius() != 2.0f) return "the radius is " + std::to_string(sphere->get_radius());
         t.lines().clear();
         t.integer(
             "kz_utils.sphere_update_radius(SPHERE, -1) kz_utils.sphere_update_radius(SPHERE, 0/0) return 0");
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
         GLint bound = -1;
         glActiveTexture(GL_TEXTURE3);
         glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
         glActiveTexture(GL_TEXTURE0);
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
         const ksc::GeometryCoreAllocParams p = t.engine()->get_mesh_vertex_alloc_params().alloc_params;
         std::string wrong;
         if (!p.use_std_attribs) wrong += " no standard attributes";
         if (p.get_num_user_attribs() != 2)
             wrong += " user attributes " + std::to_string(p.get_num_user_attribs());
         if (!p.use_separate_arrays) wrong += " not separate arrays";
         if (p.force_face_u32) wrong += " 32-bit faces";
         if (p.alignment != 16) wrong += " alignment " + std::to_string(p.alignment);
         if (p.use_vertex_particles) wrong += " vertex particles";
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
    int green = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            green += t.at(x, y) == Rgba{0, 255, 0, 255} ? 1 : 0;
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
    {"imgui", "combo_box_create", R"lua(
kz_imgui.init()
local refused = kz_imgui.combo_box_create(nil)
expect(int(refused) and refused == -1, 'a box without a label answered ' .. tostring(refused))
local box = kz_imgui.combo_box_create('made')
expect(int(box) and box >= 0, 'a box with its label answered ' .. tostring(box))
expect(kz_imgui.combo_box_create('next') == box + 1, 'the next box is not the next index')
)lua",
     nullptr, "-1 when refused"},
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
};

#undef KS_DRAW_LIST_ROW

TEST_F(PageSampleTest, EntriesFoundDifferingFromTheirPagesDoWhatTheyNowSay) {
    expect_each_does_what_its_page_says(kReviewedRows);
}

TEST_F(PageSampleTest, FortyDrawnEntriesDoWhatTheirPagesSay) {
    expect_each_does_what_its_page_says(kRows);
}

} // namespace
