// Every pair of entries that set and get the same value, found by their names in the modules as they
// are registered (set_X and get_X, X_set and X_get, setX and getX), is called: a value is set in the
// units its page gives and read back. A pair whose calls take only the thing's id, indices and the
// value is driven from its entries' argument kinds; the others have rows saying how to call them; a
// pair that cannot be driven here is skipped with its reason. Where the two units differ by design,
// both pages must say so.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "kstest_api_pages.h"

#include "api/ui/ksl_api_imgui.h"

#include "base/ksc_utils.h"
#include "periphery/ksc_rpi.h"
#include "periphery/ksc_rpi_memory.h"
#include "ui/ksc_imgui.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PairsPage = kstest::ApiPage;
using PairsPages = kstest::ApiPages;

// The text of an entry's section of its module's page, "" when there is none.
std::string page_section(const std::string& module, const std::string& entry) {
    // Module pages are named after the Lua table, so module "mesh" reads kz_mesh.md under
    // KESTRUN_API_DOCS_DIR. The file is read again on each call, which is affordable because the
    // test asks only for rows that carry page words.
    const std::string text = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/kz_" + module + ".md");
    // The newline on both sides makes the heading match as a whole line: looking for "set_scroll"
    // cannot stop at "### set_scroll_x" or at a mention in running text.
    const size_t at = text.find("\n### " + entry + "\n");
    // An empty section makes the caller's search for the expected words fail, so a heading that is
    // gone shows up as a test failure and is not passed over.
    if (at == std::string::npos) return "";
    // Starting 5 characters on steps past this heading's own "\n### ", which would otherwise be
    // found again at once and give an empty section.
    const size_t end = text.find("\n### ", at + 5);
    // The section runs from the newline before its heading up to the next heading of the same
    // level; the last section has no next heading and runs to the end of the text. The heading
    // line itself is part of what the caller searches.
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A pair called as this row says (a pair may have several rows). `setup` runs first in the same
// chunk (it makes what the calls name and binds it to locals); then the setter with `set` as its
// arguments, `then`, the getter with `get`, and the getter's answers are compared with `expect`
// (numbers within a millionth).
struct PairRow {
    // The module without its "kz_" prefix, which call() puts back; registered() strips the same
    // prefix, so the two spellings compare equal.
    const char* module;
    // Setter and getter together are the key that ties a row to a pair found by name. Both must be
    // registered entries or the closing loop of the test stops on the row.
    const char* setter;
    const char* getter;
    // Lua statements, pasted on lines of their own ahead of the setter. Locals made here are
    // visible to all the later parts because the whole row runs as one chunk.
    const char* setup;
    // Needed where a value takes effect later than the call, such as a window size that is applied
    // when the window next begins. Empty for pairs that read back at once.
    const char* then; // run between the two calls
    // Lua source for the argument list, pasted between the parentheses, so it can hold literals,
    // expressions or locals from setup. Strings carry their own single quotes.
    const char* set;
    // The getter's argument list in the same form; empty when the getter takes no arguments.
    const char* get;
    // A Lua expression list evaluated after the getter has answered, so it can compute, as in
    // math.rad(30) or 32 / 255, or name a local such as P. The number of values must match the
    // number of answers, not just their contents.
    const char* expect;
    // Where the setter's and the getter's units differ by design: what each page says about it.
    const char* setter_page_says = nullptr;
    // Must be given whenever setter_page_says is: the test checks both pages once the setter's
    // words are present and uses this pointer without a null check of its own.
    const char* getter_page_says = nullptr;
};

// A pair found by name that is not called, and why.
struct PairSkip {
    // The three names are compared exactly with a pair found by the name scan; a skip that matches
    // no such pair fails the test, so an outdated one cannot linger.
    const char* module;
    const char* setter;
    const char* getter;
    // Must not be empty: the test expects some text here for each pair it skips.
    const char* reason;
};

// What the first argument (an integer id) of a module's pairs names: the Lua that makes one. A
// module without a row here is driven only through its rows.
struct PairSubject {
    // Looked up by exact module name. Without a row generic_calls() refuses the pair, which then
    // fails unless it has a PairRow or a PairSkip.
    const char* module;
    // Lua statements that run ahead of the subject's creation, for state the calls rely on; may be
    // empty.
    const char* prepare; // run first
    // A Lua expression, not a statement: it is bound as "local S = ..." and S becomes the first
    // argument of both calls. Empty means there is no subject, and a leading integer is then
    // passed as index 0.
    const char* make;
};

// The subject is made anew for each pair driven this way, so a value set through one pair cannot
// answer for another. "app" has neither text, which still allows its pairs to be driven, unlike a
// module that is not listed.
const PairSubject kSubjects[] = {
    {"app", "", ""},
    {"camera", "", "kz_camera.create_persp(60, 1, 1, 100)"},
    {"gpu_program", "", "kz_gpu_program.create_empty('pairs')"},
    {"light", "", "kz_light.create(0)"},
    {"mesh", "", "kz_mesh.create_box(1, 1, 1, 1, 1, 1)"},
    {"node", "", "kz_object.create()"},
    {"object", "", "kz_object.create()"},
    {"polyline", "", "kz_polyline.create_v2(4, 0)"},
    {"vertex_pool", "", "kz_vertex_pool.create(4)"},
    // The process-wide arrays: the index comes first.
    {"utils",
     "kz_utils.global_array_int_alloc(4) kz_utils.global_array_float_alloc(4) "
     "kz_utils.global_array_char_alloc(4, 64)",
     ""},
};

// A UI frame with one window, which the bench closes after each pair.
#define PAIRS_UI_FRAME "kz_imgui.frame_begin(640, 480, -100, -100, 0, 0, 0) "
// Leaves both the window and the frame open on purpose, since the setter and getter have to run
// inside them. The trailing space lets more Lua be appended directly after it in a row.
#define PAIRS_UI_WINDOW PAIRS_UI_FRAME "kz_imgui.window_begin('w', 300, 200, 10, 10, 0, 0, 0) "
// Draws one complete frame whose 60 lines of text are far taller than the window, so there is
// something to scroll. The rows need this frame finished first, because a scroll position is
// limited by the content the window is known to have.
#define PAIRS_UI_SCROLLED                                                                                    \
    PAIRS_UI_WINDOW                                                                                          \
    "for i = 1, 60 do kz_imgui.text('line ' .. i) end kz_imgui.window_end() kz_imgui.frame_end() "
// Ends the scrolled window's frame and begins the next one.
#define PAIRS_UI_NEXT_SCROLLED                                                                               \
    "for i = 1, 60 do kz_imgui.text('line ' .. i) end kz_imgui.window_end() kz_imgui.frame_end() "
// The separate-arrays setting is switched on just for the creation of M and off again right after
// it, so meshes made by later rows are not affected. Instancing is set up for 4 instances, which
// keeps the rows' index 2 in range.
#define PAIRS_INSTANCED                                                                                      \
    "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1) "                                             \
    "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1) "                                                        \
    "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0) kz_mesh.instancing_init(M, 4)"
// Creates, binds and then maps the buffer, in that order; the mapping stays open for the setter
// and getter that follow. Each row that uses this makes its own buffer B, so the rows do not see
// one another's values.
#define PAIRS_MAPPED                                                                                         \
    "local B = kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '') kz_gpu_buffer.bind(B) "     \
    "kz_gpu_buffer.map(B, 'GL_READ_WRITE')"
// The vb_ entries work on the mapped vertex buffer, so the pool V is mapped here and left so for
// both calls. It has 4 vertices, and the rows use vertex 2.
#define PAIRS_POOL_MAPPED "local V = kz_vertex_pool.create(4) kz_vertex_pool.vb_map(V)"
// Terminates first because the row before may have left a matrix running, so each row starts from
// a new one. The last matrix is ended by TearDown.
#define PAIRS_MATRIX "kz_rpi.rgbmatrix_terminate() kz_rpi.rgbmatrix_init(16, 1)"

// Rows state what the getter really answers, also where that is not the value set: setting GPU 1
// still reads 0. Fractions such as 0.125 are exact in a float, so they survive storage unchanged.
// In 8-bit channels they do not: 0.125 * 255 = 31.875 is kept as 32 and read as 32 / 255, while 51
// gives exactly 0.2. Shared variables are found by name and outlive a chunk, so each row that
// makes one uses a name of its own.
const PairRow kRows[] = {
    // Pairs whose names do not show them.
    {"app", "set_data_str", "get_data_str128", "", "", "'pair_key', 'kestrun pair'", "'pair_key'",
     "'kestrun pair'"},
    {"app", "set_data_str", "get_data_str256", "", "", "'pair_key', 'kestrun pair'", "'pair_key'",
     "'kestrun pair'"},
    {"object", "set_euler_angles", "get_orientation_euler_angles", "local O = kz_object.create()", "",
     "O, 30, 0, 0", "O", "math.rad(30), 0, 0", "in degrees", "in radians"},

    // GPU buffers: the values go through the mapped memory.
    {"gpu_buffer", "set_value_1f", "get_value_1f", PAIRS_MAPPED, "", "B, 16, 0.125", "B, 16", "0.125"},
    {"gpu_buffer", "set_value_2f", "get_value_2f", PAIRS_MAPPED, "", "B, 16, 0.125, -2", "B, 16",
     "0.125, -2"},
    {"gpu_buffer", "set_value_3f", "get_value_3f", PAIRS_MAPPED, "", "B, 16, 0.125, -2, 3", "B, 16",
     "0.125, -2, 3"},
    {"gpu_buffer", "set_value_4f", "get_value_4f", PAIRS_MAPPED, "", "B, 48, 0.125, -2, 3, 4", "B, 48",
     "0.125, -2, 3, 4"},
    {"gpu_buffer", "atomic_counter_set_value", "atomic_counter_get_value",
     "local C = kz_gpu_buffer.create('ATOMIC_COUNTER', 'GL_DYNAMIC_DRAW', 16, '') kz_gpu_buffer.bind(C)", "",
     "C, 2, 77", "C, 2", "77"},

    // The UI: inside a frame, a window, a table or a node editor.
    // A size is applied when the window next begins.
    {"imgui", "set_window_size", "get_window_size", PAIRS_UI_FRAME "kz_imgui.window_begin_v3('v', 0, 1)",
     "kz_imgui.window_end() kz_imgui.frame_end() " PAIRS_UI_FRAME "kz_imgui.window_begin_v3('v', 0, 1)",
     "'v', 220, 120, 0", "", "220, 120", "when the window next begins", "next begin"},
    {"imgui", "set_window_pos", "get_window_pos", PAIRS_UI_WINDOW, "", "'w', 40, 30, 0", "", "40, 30"},
    {"imgui", "set_item_spacing", "get_item_spacing", "", "", "6, 3", "", "6, 3"},
    {"imgui", "set_color", "get_color", "", "", "5, 0.125, 0.25, 0.375, 0.5", "5", "0.125, 0.25, 0.375, 0.5"},
    {"imgui", "set_cur_font_display_offset", "get_cur_font_display_offset", "", "", "3, 4", "", "0, 0",
     "Does nothing", "Answers 0, 0"},
    // The scroll is applied when the window next begins; a negative value leaves its axis.
    {"imgui", "set_scroll", "get_scroll", PAIRS_UI_SCROLLED PAIRS_UI_WINDOW,
     PAIRS_UI_NEXT_SCROLLED PAIRS_UI_WINDOW, "-1, 30", "", "0, 30", "when the window next begins",
     "as the last frame left it"},
    {"imgui", "set_scroll", "get_scroll",
     PAIRS_UI_SCROLLED PAIRS_UI_WINDOW "kz_imgui.set_scroll(0, 50) " PAIRS_UI_NEXT_SCROLLED PAIRS_UI_WINDOW,
     PAIRS_UI_NEXT_SCROLLED PAIRS_UI_WINDOW, "0, -1", "", "0, 50",
     "a negative value leaves that axis as it is", "as the last frame left it"},
    {"imgui", "column_set_width", "column_get_width", PAIRS_UI_WINDOW "kz_imgui.columns(3, 0)", "", "0, 80",
     "0", "80"},
    {"imgui", "column_set_offset", "column_get_offset", PAIRS_UI_WINDOW "kz_imgui.columns(3, 0)", "",
     "1, 120", "1", "120"},
    {"imgui", "table_set_column_index", "table_get_column_index",
     PAIRS_UI_WINDOW "kz_imgui.begin_table('t', 3, 0, 0, 0, 0) kz_imgui.table_next_row(0, 0)", "", "2", "",
     "2"},
    {"imgui", "plotline_set_value1f", "plotline_get_value1f", "local P = kz_imgui.plotline_create('p', 8)",
     "", "P, 5, 0.125", "P, 5", "0.125"},
    {"imgui", "color_text_editor_set_text", "color_text_editor_get_text",
     "local E = kz_imgui.color_text_editor_create()", "", "E, 'kestrun pair'", "E", "'kestrun pair'"},
    // The palette keeps 8 bits a channel.
    {"imgui", "color_text_editor_palette_set_color", "color_text_editor_palette_get_color",
     "local E = kz_imgui.color_text_editor_create()", "", "E, 'Keyword', 0.2, 0.4, 0.6, 1", "E, 'Keyword'",
     "0.2, 0.4, 0.6, 1"},
    {"imgui", "color_text_editor_palette_set_color", "color_text_editor_palette_get_color",
     "local E = kz_imgui.color_text_editor_create()", "", "E, 'Keyword', 0.125, 0.25, 0.375, 0.5",
     "E, 'Keyword'", "32 / 255, 64 / 255, 96 / 255, 128 / 255", "8 bits", "8 bits"},
    {"imgui", "imnodes_set_node_grid_space_pos", "imnodes_get_node_grid_space_pos", "", "", "7, 40, 50", "7",
     "40, 50"},
    {"imgui", "imnodes_set_node_editor_space_pos", "imnodes_get_node_editor_space_pos", "", "", "7, 40, 50",
     "7", "40, 50"},
    {"imgui", "imnodes_set_node_screen_space_pos", "imnodes_get_node_screen_space_pos", "", "", "7, 40, 50",
     "7", "40, 50"},

    // Scene objects.
    {"material", "set_gpu_program", "get_gpu_program",
     "local M = kz_material.create() local P = kz_gpu_program.create_empty('pairs_material')", "", "M, P",
     "M", "P"},
    {"mesh", "instancing_set_position", "instancing_get_position", PAIRS_INSTANCED, "",
     "M, 2, 0.125, 0.25, 0.375", "M, 2", "0.125, 0.25, 0.375, 1"},
    {"mesh", "instancing_set_orientation", "instancing_get_orientation", PAIRS_INSTANCED, "",
     "M, 2, 0.125, 0.25, 0.375", "M, 2", "0.125, 0.25, 0.375, 0"},
    {"mesh", "instancing_set_scale", "instancing_get_scale", PAIRS_INSTANCED, "", "M, 2, 0.125, 0.25, 0.375",
     "M, 2", "0.125, 0.25, 0.375, 1"},
    {"mesh", "instancing_set_color", "instancing_get_color", PAIRS_INSTANCED, "",
     "M, 2, 0.125, 0.25, 0.375, 0.5", "M, 2", "0.125, 0.25, 0.375, 0.5"},
    {"mesh", "set_vertex_attrib_element", "get_vertex_attrib_element",
     "kz_mesh.set_vertex_alloc_params_v2(1, 2, 1, 0, 0, 0) local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1) "
     "kz_mesh.set_vertex_alloc_params_v2(1, 0, 0, 0, 0, 0)",
     "", "M, 4, 3, 0.125, 0.25, 0.375, 0.5", "M, 4, 3", "0.125, 0.25, 0.375, 0.5"},
    {"mesh", "set_vertex_position", "get_vertex_position", "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)",
     "", "M, 3, 0.125, 0.25, 0.375, 0.5", "M, 3", "0.125, 0.25, 0.375, 1", "reads w back as 1",
     "the stored w is not read back"},
    {"mesh", "set_vertex_tangent", "get_vertex_tangent", "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)", "",
     "M, 3, 0.125, 0.25, 0.375, 0.5", "M, 3", "0, 0, 0, 1", "stores no tangents", "stores no tangents"},
    {"mesh", "set_vertex_uv", "get_vertex_uv", "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)", "",
     "M, 3, 0.125, 0.25, 0.375, 0.5, 0", "M, 3, 0", "0.125, 0.25, 0.375, 0.5"},
    {"mesh", "set_vertex_uv", "get_vertex_uv", "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)", "",
     "M, 3, 0.125, 0.25, 0.375, 0.5, 1", "M, 3, 1", "0, 0, 0, 1", "channel 1 is not stored",
     "channel 1 is not stored"},
    {"mesh", "set_vertex_uv", "get_vertex_uv", "local M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)", "",
     "M, 3, 0.125, 0.25, 0.375, 0.5, 0", "M, 3, 2", "0.125, 0.25, 0.375, 0.5",
     "any other channel writes nothing", "any other channel reads channel 0"},
    {"node", "set_render_state", "get_render_state", "local O = kz_object.create()", "", "O, 0, 0", "O", "0"},
    {"node", "set_children_render_state", "get_children_render_state", "local O = kz_object.create()", "",
     "O, 0, 0", "O", "0"},
    {"object", "set_position_ptr", "get_position_ptr", "local O = kz_node.getptr(kz_object.create())", "",
     "O, 0.125, 0.25, 0.375", "O", "0.125, 0.25, 0.375"},
    {"vertex_pool", "vertex_set_position", "vertex_get_position", "local V = kz_vertex_pool.create(4)", "",
     "V, 2, 0.125, 0.25, 0.375, 0.5", "V, 2", "0.125, 0.25, 0.375, 1", "reads w back as 1",
     "the stored w is not read back"},
    {"vertex_pool", "vb_set_vertex_position", "vb_get_vertex_position", PAIRS_POOL_MAPPED, "",
     "V, 2, 0.125, 0.25, 0.375, 0.5", "V, 2", "0.125, 0.25, 0.375, 0.5"},
    {"vertex_pool", "vb_set_vertex_color", "vb_get_vertex_color", PAIRS_POOL_MAPPED, "",
     "V, 2, 0.125, 0.25, 0.375, 0.5", "V, 2", "0.125, 0.25, 0.375, 0.5"},
    {"vertex_pool", "vb_set_vertex_normal", "vb_get_vertex_normal", PAIRS_POOL_MAPPED, "",
     "V, 2, 0.125, 0.25, 0.375, 0.5", "V, 2", "0.125, 0.25, 0.375, 0.5"},
    {"vertex_pool", "vb_set_vertex_tangent", "vb_get_vertex_tangent", PAIRS_POOL_MAPPED, "",
     "V, 2, 0.125, 0.25, 0.375, 0.5", "V, 2", "0, 0, 0, 0", "has no tangent", "has no tangent"},
    {"vertex_pool", "vb_set_vertex_position_ptr", "vb_get_vertex_position_ptr",
     PAIRS_POOL_MAPPED " local P = kz_node.getptr(V)", "", "P, 2, 0.125, 0.25, 0.375, 0.5", "P, 2",
     "0.125, 0.25, 0.375, 0.5"},
    {"vertex_pool", "vb_set_vertex_color_ptr", "vb_get_vertex_color_ptr",
     PAIRS_POOL_MAPPED " local P = kz_node.getptr(V)", "", "P, 2, 0.125, 0.25, 0.375, 0.5", "P, 2",
     "0.125, 0.25, 0.375, 0.5"},

    // Textures: 8-bit formats take 0 to 255 and read back 0 to 1; float formats keep the values.
    {"texture", "set_texel_1d", "get_texel_1d", "local T = kz_texture.create_1d(8, 3)", "",
     "T, 5, 255, 51, 0, 255", "T, 5", "1, 0.2, 0, 1", "0 to 255", "0 to 1"},
    {"texture", "set_texel_1d", "get_texel_1d", "local T = kz_texture.create_1d(8, 6)", "",
     "T, 5, 0.125, 2, -1, 0.5", "T, 5", "0.125, 2, -1, 0.5"},
    {"texture", "set_texel_2d", "get_texel_2d", "local T = kz_texture.create_2d(4, 4, 3)", "",
     "T, 1, 2, 255, 51, 0, 255", "T, 1, 2", "1, 0.2, 0, 1", "0 to 255", "0 to 1"},
    {"texture", "set_texel_2d", "get_texel_2d", "local T = kz_texture.create_2d(4, 4, 6)", "",
     "T, 1, 2, 0.125, 2, -1, 0.5", "T, 1, 2", "0.125, 2, -1, 0.5"},
    {"texture", "set_texel_2d_v2", "get_texel_2d_v2", "local T = kz_texture.create_2d(4, 4, 3)", "",
     "T, 9, 255, 51, 0, 255", "T, 9", "1, 0.2, 0, 1", "0 to 255", "0 to 1"},
    {"texture", "set_texel_2d_v2", "get_texel_2d_v2", "local T = kz_texture.create_2d(4, 4, 6)", "",
     "T, 9, 0.125, 2, -1, 0.5", "T, 9", "0.125, 2, -1, 0.5"},
    {"texture", "set_texel_2d_array", "get_texel_2d_array",
     "local T = kz_texture.create_2d_array(4, 4, 3, 3)", "", "T, 1, 2, 1, 255, 51, 0, 255", "T, 1, 2, 1",
     "1, 0.2, 0, 1", "0 to 255", "0 to 1"},
    {"texture", "set_texel_2d_array", "get_texel_2d_array",
     "local T = kz_texture.create_2d_array(4, 4, 3, 6)", "", "T, 1, 2, 1, 0.125, 2, -1, 0.5", "T, 1, 2, 1",
     "0.125, 2, -1, 0.5"},
    {"texture", "set_texel_2d_array_v2", "get_texel_2d_array_v2",
     "local T = kz_texture.create_2d_array(4, 4, 3, 3)", "", "T, 9, 1, 255, 51, 0, 255", "T, 9, 1",
     "1, 0.2, 0, 1", "0 to 255", "0 to 1"},
    {"texture", "set_texel_2d_array_v2", "get_texel_2d_array_v2",
     "local T = kz_texture.create_2d_array(4, 4, 3, 6)", "", "T, 9, 1, 0.125, 2, -1, 0.5", "T, 9, 1",
     "0.125, 2, -1, 0.5"},

    // The renderer: the OpenGL renderer has one GPU, no virtual screens and no command buffers, and it
    // cannot read the swap interval back.
    {"renderer", "set_vsync", "get_vsync", "", "", "1", "", "-1", "cannot read it back",
     "cannot read it back"},
    {"renderer", "set_virtual_screen", "get_virtual_screen", "", "", "1", "", "0", "no virtual screens",
     "no virtual screens"},
    {"renderer", "set_current_gpu", "get_current_gpu", "", "", "0", "", "0"},
    {"renderer", "set_current_gpu", "get_current_gpu", "", "", "1", "", "0"},
    {"vk", "set_current_gpu", "get_current_gpu", "", "", "0", "", "0"},
    {"vk", "set_current_gpu", "get_current_gpu", "", "", "1", "", "0"},
    {"vk", "frame_set_active_command_buffer_index", "frame_get_active_command_buffer_index", "", "", "2", "",
     "0", "OpenGL renderer does nothing", "0 with the OpenGL renderer"},
    {"window", "set_position", "get_position", "", "", "0, 40, 30", "0", "0, 0", "not settled",
     "Not settled"},

    // The LED matrix (in memory).
    {"rpi", "rgbmatrix_set_pwmbits", "rgbmatrix_get_pwmbits", PAIRS_MATRIX, "", "5", "", "5"},
    {"rpi", "rgbmatrix_set_luminance_correct", "rgbmatrix_get_luminance_correct", PAIRS_MATRIX, "", "1", "",
     "1"},

    // Utilities: shared variables by name and by id, the desktop's clipboard and a user library.
    {"utils", "dylib_set_message", "dylib_get_message", "local D = kz_utils.dylib_load('full.so')", "",
     "D, 'kestrun pair'", "D", "'kestrun pair'"},
    {"utils", "shared_variable_set_value_4f", "shared_variable_get_value_4f",
     "kz_utils.shared_variable_create('pair4f')", "", "'pair4f', 0.125, 0.25, 0.375, 0.5", "'pair4f'",
     "0.125, 0.25, 0.375, 0.5"},
    {"utils", "shared_variable_set_value_4i", "shared_variable_get_value_4i",
     "kz_utils.shared_variable_create('pair4i')", "", "'pair4i', 1, -2, 3, 4", "'pair4i'", "1, -2, 3, 4"},
    {"utils", "shared_variable_set_value_str", "shared_variable_get_value_str",
     "kz_utils.shared_variable_create('pairstr')", "", "'pairstr', 'kestrun pair'", "'pairstr'",
     "'kestrun pair'"},
    {"utils", "shared_variable_set_value_ptr", "shared_variable_get_value_ptr",
     "kz_utils.shared_variable_create('pairptr') local P = kz_node.getptr(kz_object.create())", "",
     "'pairptr', P", "'pairptr'", "P"},
    {"utils", "shared_variable_set_value_buffer", "shared_variable_get_value_buffer",
     "kz_utils.shared_variable_create('pairbuf') local P = kz_utils.buffer_create(32)", "",
     "'pairbuf', P, 32", "'pairbuf'", "P, 32"},
    {"utils", "shared_variable_set_value_4f_v2", "shared_variable_get_value_4f_v2",
     "local V = kz_utils.shared_variable_create('pair4f2')", "", "V, 0.125, 0.25, 0.375, 0.5", "V",
     "0.125, 0.25, 0.375, 0.5"},
    {"utils", "shared_variable_set_value_4i_v2", "shared_variable_get_value_4i_v2",
     "local V = kz_utils.shared_variable_create('pair4i2')", "", "V, 1, -2, 3, 4", "V", "1, -2, 3, 4"},
    {"utils", "shared_variable_set_value_str_v2", "shared_variable_get_value_str_v2",
     "local V = kz_utils.shared_variable_create('pairstr2')", "", "V, 'kestrun pair'", "V", "'kestrun pair'"},
    {"utils", "shared_variable_set_value_ptr_v2", "shared_variable_get_value_ptr_v2",
     "local V = kz_utils.shared_variable_create('pairptr2') local P = kz_node.getptr(kz_object.create())", "",
     "V, P", "V", "P"},
    {"utils", "shared_variable_set_array_value_1f", "shared_variable_get_array_value_1f",
     "kz_utils.shared_variable_create_array('pairs1f', 'float', 4)", "", "'pairs1f', 2, 0.125",
     "'pairs1f', 2", "0.125"},
    {"utils", "shared_variable_set_array_value_1i", "shared_variable_get_array_value_1i",
     "kz_utils.shared_variable_create_array('pairs1i', 'integer', 4)", "", "'pairs1i', 2, -7", "'pairs1i', 2",
     "-7"},
    {"utils", "shared_variable_set_array_value_str", "shared_variable_get_array_value_str",
     "kz_utils.shared_variable_create_array('pairsstr', 'string', 4)", "", "'pairsstr', 2, 'kestrun pair'",
     "'pairsstr', 2", "'kestrun pair'"},
    {"utils", "shared_variable_set_array_value_ptr", "shared_variable_get_array_value_ptr",
     "kz_utils.shared_variable_create_array('pairsptr', 'pointer', 4) "
     "local P = kz_node.getptr(kz_object.create())",
     "", "'pairsptr', 2, P", "'pairsptr', 2", "P"},
    {"utils", "shared_variable_set_array_value_1f_v2", "shared_variable_get_array_value_1f_v2",
     "local V = kz_utils.shared_variable_create_array('pairs1f2', 'float', 4)", "", "V, 2, 0.125", "V, 2",
     "0.125"},
    {"utils", "shared_variable_set_array_value_1i_v2", "shared_variable_get_array_value_1i_v2",
     "local V = kz_utils.shared_variable_create_array('pairs1i2', 'integer', 4)", "", "V, 2, -7", "V, 2",
     "-7"},
    {"utils", "shared_variable_set_array_value_str_v2", "shared_variable_get_array_value_str_v2",
     "local V = kz_utils.shared_variable_create_array('pairsstr2', 'string', 4)", "", "V, 2, 'kestrun pair'",
     "V, 2", "'kestrun pair'"},
    {"utils", "shared_variable_set_array_value_ptr_v2", "shared_variable_get_array_value_ptr_v2",
     "local V = kz_utils.shared_variable_create_array('pairsptr2', 'pointer', 4) "
     "local P = kz_node.getptr(kz_object.create())",
     "", "V, 2, P", "V, 2", "P"},
};

// A skip is looked up before the rows, so a pair listed here is not called even if it also has a
// row. It still counts as a found pair.
const PairSkip kSkips[] = {
    {"input", "mouse_set_position", "mouse_get_position",
     "the getter reads the position the player's X events left, and the bench has no event loop"},
    {"utils", "clipboard_set_text", "clipboard_get_text",
     "the player's window serves the desktop's clipboard and the bench has none; a player test reads a "
     "script's clipboard text from another X client"},
};

// Runs the pairs against the real Lua entries with the outside world replaced: memory backends
// stand in for the GPIO pins and the LED panels, and a temporary folder acts as the demo's
// directory. Each pair becomes one Lua chunk built by call(), and the comparison happens inside
// that chunk, so pointers and other values that have no plain C++ form can be compared too.
class SetGetPairsTest : public kstest::ApiTest {
protected:
    // The base class goes first because the lines after it use what it sets up, such as core and
    // the script runner.
    void SetUp() override {
        kstest::ApiTest::SetUp();
        // The backends are members of this fixture and are handed over by address, so they have to
        // be taken out again in TearDown before the fixture is destroyed.
        ksc::rpi::gpio::set_backend(&board);
        ksc::rpi::rgbmatrix::set_backend(&panels);
        // A user library inside the demo folder, which is where they load from.
        std::filesystem::copy_file(std::string(ksc::utils::get_app_directory()) + "userdylib_full.so",
                                   demo.file("full.so"));
        // The directory is passed with a trailing slash, and the copied library is then loaded by
        // its bare name, 'full.so'.
        core->_set_scenegraph_directory((demo.path() + "/").c_str());
        // The UI has to be initialised before a UI row can open a frame. If this assertion fails,
        // googletest skips the test body but still runs TearDown.
        ASSERT_EQ(1, integer_of("return kz_imgui.init()"));
        // With no ini name Dear ImGui neither loads nor saves window settings, so positions and
        // sizes from an earlier run cannot change what the getters answer. It has to follow the
        // init above, since GetIO needs a context.
        ImGui::GetIO().IniFilename = nullptr;
    }
    // Undoes SetUp in reverse: frames are closed before the UI is ended, the matrix is terminated
    // while its backend is still in place, and the base class goes last because the run() calls
    // here still need it.
    void TearDown() override {
        close_ui_frames();
        ksl_imgui_terminate(0);
        // Ends the matrix that the last LED row left running. This must come before the backend is
        // set to null, so that the shutdown still goes to the memory panels.
        run("kz_rpi.rgbmatrix_terminate()");
        // Drops the pointer to a member that is about to be destroyed; tests after this one would
        // otherwise reach a dead object.
        ksc::rpi::rgbmatrix::set_backend(nullptr);
        ksc::rpi::gpio::set_backend(nullptr);
        // The process-wide arrays start again from zeros for the tests after this one.
        run("kz_utils.global_array_int_alloc(1) kz_utils.global_array_float_alloc(1) "
            "kz_utils.global_array_char_alloc(1, 1)");
        kstest::ApiTest::TearDown();
    }

    // Ends UI frames until none is open. A chunk leaves its frame open by design, and one that
    // raised an error may stop at any depth, so the level is asked for each time and not assumed.
    // With no frame open it does nothing.
    void close_ui_frames() {
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
    }

    // Every registered kz_* function, by module.
    std::map<std::string, std::set<std::string>> registered() {
        // Lua's pairs() gives no fixed order; the sorted map and sets make the test go through
        // modules and entries in the same order on each run.
        std::map<std::string, std::set<std::string>> names;
        // The script walks the global tables whose names start with kz_ and returns one string
        // with a "module.name" line for each function, so kz_mesh.set_vertex_uv comes back as
        // "mesh.set_vertex_uv". Fields that are not functions, such as constants, are left out.
        EXPECT_TRUE(run(R"lua(
local out = {}
for module, functions in pairs(_G) do
  if type(module) == 'string' and module:match('^kz_') and type(functions) == 'table' then
    for name, f in pairs(functions) do
      if type(f) == 'function' then out[#out + 1] = module:sub(4) .. '.' .. name end
    end
  end
end
return table.concat(out, '\n'))lua"))
            << error;
        // If the script gave no result there are no lines and the map stays empty, which the
        // caller's minimum of 40 modules turns into a failure.
        std::istringstream lines(results.empty() ? "" : results[0].text);
        std::string line;
        while (std::getline(lines, line)) {
            // The first dot ends the module name: "imgui.set_scroll" is stored as "set_scroll"
            // under "imgui".
            const size_t dot = line.find('.');
            names[line.substr(0, dot)].insert(line.substr(dot + 1));
        }
        return names;
    }

    // Calls one pair; "" when the getter answered what was expected, else what it answered.
    std::string call(const std::string& module, const std::string& setter, const std::string& getter,
                     const std::string& setup, const std::string& then, const std::string& set,
                     const std::string& get, const std::string& expect) {
        // Both the setter and the getter are called through the module's global table, as a script
        // would call them.
        const std::string m = "kz_" + module;
        // The chunk runs setup, setter, `then` and getter, and compares last. table.pack keeps the
        // number of values in n, so a missing or extra answer is noticed even when it is nil.
        // Numbers match within 1e-6 times the larger of 1 and the expected size: 0.125 may be off
        // by 0.000001 and 120 by 0.00012. Values of other kinds must be equal. A match returns an
        // empty string, a mismatch both lists, with floats shown to nine digits.
        const std::string snippet = setup + "\n" + m + "." + setter + "(" + set + ")\n" + then + "\n" + R"lua(
local got = table.pack()lua" + m + "." +
                                    getter + "(" + get + R"lua())
local want = table.pack()lua" + expect +
                                    R"lua()
local function shown(v)
  if math.type(v) == 'float' then return string.format('%.9g', v) end
  if type(v) == 'string' then return string.format('%q', v) end
  return tostring(v)
end
local function same(a, b)
  if type(a) == 'number' and type(b) == 'number' then
    return a == b or math.abs(a - b) <= 1e-6 * math.max(1, math.abs(b))
  end
  return a == b
end
local ok = got.n == want.n
for i = 1, math.max(got.n, want.n) do ok = ok and same(got[i], want[i]) end
if ok then return '' end
local g, w = {}, {}
for i = 1, got.n do g[i] = shown(got[i]) end
for i = 1, want.n do w[i] = shown(want[i]) end
return 'answered ' .. table.concat(g, ', ') .. '; expected ' .. table.concat(w, ', ')
)lua";
        // The outcome is kept so that the frames can be closed before it is looked at; error and
        // results are those of this run.
        const bool ran = run(snippet);
        // Done on success and on failure alike. A frame left open here would still be open when
        // the next pair begins its own.
        close_ui_frames();
        // A Lua error is reported as a wrong answer with its message, so one raising pair does not
        // stop the pairs after it.
        if (!ran) return "raised: " + error;
        // The chunk returns a string on each of its paths, so an empty result list is itself
        // reported and cannot pass for the "" that means success.
        return results.empty() ? "answered nothing" : results[0].text;
    }
    // Spreads a row over the general form above. The row's page words are not part of the call;
    // the test checks them separately.
    std::string call(const PairRow& r) {
        return call(r.module, r.setter, r.getter, r.setup, r.then, r.set, r.get, r.expect);
    }

    // Handed to the GPIO code by address in SetUp and withdrawn in TearDown, as is the panel
    // backend below.
    ksc::rpi::MemoryGpioBackend board;
    ksc::rpi::MemoryLedMatrixBackend panels;
    // Holds the copy of the user library and serves as the scene graph directory, which keeps the
    // test's files out of the real demo folders.
    kstest::TempDir demo;
};

// The value of the k-th value argument of a kind: distinct, exact in a float and inside the units of
// colours, positions and flags.
std::string value_of_kind(char kind, int k) {
    // Numbers step by eighths: k = 0, 1, 2, 3 gives 0.125, 0.25, 0.375, 0.5, and 1 is reached at k
    // = 7. Eighths have exact binary forms, and std::to_string's six decimals write them without
    // loss.
    if (kind == 'n') return std::to_string(0.125 * (k + 1));
    // The quotes are part of the text because it is pasted into Lua source. A string argument gets
    // the same value whatever its place.
    if (kind == 's') return "'kestrun pair'";
    // The integer-like kinds count from 1, so the value set differs from a zero that an untouched
    // slot might hold.
    return std::to_string(k + 1);
}

// The calls of a pair whose getter takes the setter's first arguments and answers as many values as
// the setter takes after them; false when the pair is not of that form.
bool generic_calls(const PairSubject* subject, const PairsPage& set, const PairsPage& get, std::string* setup,
                   std::string* set_args, std::string* get_args, std::string* expect) {
    // The getter's kinds must be a leading part of the setter's. With a setter of "innn" and a
    // getter of "i" the shared prefix is the id and the values are "nnn". A setter with fewer
    // arguments than the getter fails the comparison as well.
    if (!subject || set.args.compare(0, get.args.size(), get.args) != 0) return false;
    const std::string values = set.args.substr(get.args.size());
    // Types lists the ways an entry can answer, split by semicolons; only the first is used.
    // Without a semicolon find gives npos and the whole text is taken.
    const std::string way = get.types.substr(0, get.types.find(';'));
    // Values are separated by commas, so "n,n,n" has two commas and three results, while "-"
    // stands for no result.
    const size_t results = way == "-" ? 0 : size_t(std::count(way.begin(), way.end(), ',') + 1);
    // Refused when there is nothing to set, when the getter answers a different number of values
    // than were set, or when a value is of a kind that value_of_kind() has no text for.
    if (values.empty() || values.size() != results || values.find_first_not_of("nihrs") != std::string::npos)
        return false;
    // Tells a module whose first integer is the id of a thing from one whose first integer is a
    // plain index, as in the process-wide arrays.
    const bool has_subject = *subject->make != '\0';
    *setup = std::string(subject->prepare) + (has_subject ? std::string("\nlocal S = ") + subject->make : "");
    // The arguments both calls share. They must be the same text in each, or the getter would read
    // another slot than the one that was set.
    std::string prefix;
    for (size_t k = 0; k < get.args.size(); ++k) {
        const char kind = get.args[k];
        std::string arg;
        if (k == 0 && has_subject && kind == 'i')
            arg = "S";
        else if (kind == 'i' || kind == 'h' || kind == 'r')
            arg = "0";
        else if (kind == 's')
            arg = "'pair_key'";
        else
            return false;
        // Commas go in only between arguments, so a getter without arguments ends up with an empty
        // list, which is a valid call.
        prefix += (prefix.empty() ? "" : ", ") + arg;
    }
    *get_args = prefix;
    // One list serves both as the values to set and as the answers expected. For kinds "nnn" it is
    // 0.125000, 0.250000, 0.375000, and with a subject the setter is called as (S, 0.125000,
    // 0.250000, 0.375000).
    std::string list;
    for (size_t k = 0; k < values.size(); ++k)
        list += (list.empty() ? "" : ", ") + value_of_kind(values[k], int(k));
    *set_args = prefix + (prefix.empty() ? "" : ", ") + list;
    *expect = list;
    // The output strings are meaningful only on true; a refusal part way through may already have
    // written setup.
    return true;
}

// Works in two passes. The first finds pairs by name and skips each one, calls its rows or drives
// it from its argument kinds. The second goes over the tables, calls the rows the name scan did
// not reach, checks the pages' words and makes sure that no table entry is out of date.
TEST_F(SetGetPairsTest, EveryPairReadsBackWhatItsSetterTookInThePagesUnits) {
    // The pages supply the argument kinds and result types that generic_calls() works from, keyed
    // as "module.entry".
    const PairsPages pages = kstest::read_api_pages();
    // Without this lower limit a missing or cut table would show up later as a long list of pairs
    // that cannot be driven, hiding the one real cause.
    ASSERT_GE(pages.size(), 2800u) << "docs/api/results.tsv is missing or short (run tools/gen-api-docs)";
    const std::map<std::string, std::set<std::string>> modules = registered();
    // Guards against an empty or partial list of modules, with which the loops below would have
    // little to check.
    ASSERT_GE(modules.size(), 40u);

    // The modules whose plug-in is not part of the system answer failure to everything.
    auto working = [&](const std::string& module) {
        // The first page found for the module decides for all of its entries. The dot is part of
        // the comparison, so "vk" does not match a longer module name that starts the same way.
        for (const auto& [name, page] : pages)
            if (name.compare(0, module.size() + 1, module + ".") == 0) return !page.absent;
        // A module with no pages counts as working, so its pairs are still looked at and fail as
        // undriven if they have no row or skip.
        return true;
    };
    // Returns a pointer into the static table, or null when the pair is not skipped. The cast on
    // the last return is needed because a lambda's return statements must all deduce the same
    // type.
    auto find_skip = [&](const std::string& module, const std::string& setter, const std::string& getter) {
        for (const PairSkip& s : kSkips)
            if (module == s.module && setter == s.setter && getter == s.getter) return &s;
        return static_cast<const PairSkip*>(nullptr);
    };
    auto find_subject = [&](const std::string& module) {
        for (const PairSubject& s : kSubjects)
            if (module == s.module) return &s;
        return static_cast<const PairSubject*>(nullptr);
    };

    // Holds "module.setter/getter" for each pair the name scan has dealt with, skipped ones
    // included. The second pass uses it to avoid calling rows twice and to find skips that match
    // nothing.
    std::set<std::string> called;
    size_t pairs = 0;
    for (const auto& [module, names] : modules) {
        if (!working(module)) continue;
        for (const std::string& setter : names) {
            // Each name part that starts with "set" names the getter with "get" in its place.
            std::vector<std::string> parts;
            // Splits the name at underscores: "table_set_column_index" becomes table, set, column,
            // index.
            std::istringstream in(setter);
            for (std::string part; std::getline(in, part, '_');)
                parts.push_back(part);
            // Each part is tried by itself, so a name with two parts starting with "set" can lead
            // to two getters.
            for (size_t k = 0; k < parts.size(); ++k) {
                // Tests only the first three letters, which covers both the part "set" and a
                // joined form such as "setX". A part like "settings" gets through too, but its
                // "gettings" form is dropped below unless such an entry exists.
                if (parts[k].compare(0, 3, "set") != 0) continue;
                std::string getter;
                // Rebuilds the name with only part k changed: part 1 of table, set, column, index
                // gives "table_get_column_index", and "setX" gives "getX".
                for (size_t j = 0; j < parts.size(); ++j)
                    getter += (j ? "_" : "") + (j == k ? "get" + parts[j].substr(3) : parts[j]);
                // A setter without a getter of the matching name is not a pair, and is passed over
                // without a message.
                if (!names.count(getter)) continue;
                // Counted before the skip check, so the total at the end covers the pairs found
                // and not just the pairs called.
                ++pairs;
                const std::string pair = module + "." + setter + "/" + getter;
                SCOPED_TRACE(pair);
                if (const PairSkip* skip = find_skip(module, setter, getter)) {
                    EXPECT_STRNE("", skip->reason) << pair << " is skipped without a reason";
                    // Recorded as well, because the last loop takes a skip that is not in this set
                    // to name no pair.
                    called.insert(pair);
                    continue;
                }
                // All rows for the pair are collected, since one pair can have several cases, such
                // as an 8-bit and a float texture.
                std::vector<const PairRow*> rows;
                for (const PairRow& r : kRows)
                    if (module == r.module && setter == r.setter && getter == r.getter) rows.push_back(&r);
                called.insert(pair);
                // Rows take the place of the generic form and are not run in addition to it, so
                // they can describe pairs whose answer differs from the value set.
                if (!rows.empty()) {
                    for (const PairRow* r : rows) {
                        const std::string wrong = call(*r);
                        // A non-fatal failure, so the remaining rows and pairs still run and one
                        // run lists all mismatches.
                        if (!wrong.empty()) ADD_FAILURE() << pair << " (" << r->set << ") " << wrong;
                    }
                    continue;
                }
                std::string setup, set, get, expect;
                const auto s = pages.find(module + "." + setter);
                const auto g = pages.find(module + "." + getter);
                // The missing-page checks come first because generic_calls() reads through both
                // iterators. A pair that ends up here fails, so a newly registered pair has to be
                // given a row, a subject or a skip.
                if (s == pages.end() || g == pages.end() ||
                    !generic_calls(find_subject(module), s->second, g->second, &setup, &set, &get, &expect)) {
                    ADD_FAILURE() << pair << " is neither driven (a row, or an id and values) nor skipped";
                    continue;
                }
                // No `then` step: a pair driven from its kinds has to read back at once. One that
                // takes effect later needs a row.
                const std::string wrong = call(module, setter, getter, setup, "", set, get, expect);
                if (!wrong.empty()) ADD_FAILURE() << pair << " (" << set << ") " << wrong;
            }
        }
    }
    // Keeps a change in naming or registration from quietly shrinking what the scan covers.
    EXPECT_GE(pairs, 90u);

    // The rows whose names do not show the pair are called too; every row and skip names entries that
    // are there, and where a row's units differ by design both pages say so.
    for (const PairRow& r : kRows) {
        const std::string pair = std::string(r.module) + "." + r.setter + "/" + r.getter;
        SCOPED_TRACE(pair);
        const auto m = modules.find(r.module);
        // Fatal, unlike the mismatches, so the test stops at the first row that names an entry not
        // registered. The module is checked first because the iterator is used right after.
        ASSERT_TRUE(m != modules.end() && m->second.count(r.setter) && m->second.count(r.getter))
            << pair << " names an entry that is not there";
        // Calls just the rows that the scan missed, such as app's set_data_str with
        // get_data_str128, where swapping "set" for "get" gives a different name.
        const std::string wrong = called.count(pair) ? "" : call(r);
        if (!wrong.empty()) ADD_FAILURE() << pair << " (" << r.set << ") " << wrong;
        // The words are searched for exactly, including case, which is why window's row has "not
        // settled" for one page and "Not settled" for the other.
        if (r.setter_page_says) {
            EXPECT_NE(std::string::npos, page_section(r.module, r.setter).find(r.setter_page_says))
                << r.setter << "'s page does not say \"" << r.setter_page_says << "\"";
            EXPECT_NE(std::string::npos, page_section(r.module, r.getter).find(r.getter_page_says))
                << r.getter << "'s page does not say \"" << r.getter_page_says << "\"";
        }
    }
    // A skip whose entries were renamed or removed, or whose module is not working here, is absent
    // from the set and fails.
    for (const PairSkip& s : kSkips)
        EXPECT_TRUE(called.count(std::string(s.module) + "." + s.setter + "/" + s.getter))
            << "the skip of " << s.module << "." << s.setter << "/" << s.getter << " names no pair";
}

} // namespace
