// Colour text editors and memory editors (id-keyed registries), the one file browser, and the node
// editor of the immediate-mode UI. Drawing calls act only inside an open UI frame; a missing id
// answers 0, null or nothing and changes nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kfb {
// Gives callers plain functions over editor objects they never handle directly. Text and memory
// editors are named by an int id: create returns it, the other calls take it, and kill or killall
// ends its use. The file browser has no id because one global pointer and its global filters and
// selection serve every caller. The node editor calls are stateful too: begin and end calls nest
// as editor, node, then title bar or attribute, and questions about hovering, selection and new
// links belong after the editor has ended.
class FileBrowser;
}

namespace ksc {

// Declared by name only, which is enough for the pointers below and keeps the editor libraries'
// headers out of files that include this one.
struct imgui_text_editor_s;
struct imgui_MemoryEditor_s;

// The registries hold pointers, so a growing vector moves the pointers but leaves each record at
// its address.
extern std::vector<imgui_text_editor_s*> g_imgui_text_editors;
extern std::vector<imgui_MemoryEditor_s*> g_imgui_MemoryEditors;
extern kfb::FileBrowser* g_file_browser_ptr;
extern std::vector<std::string> g_file_browser_type_filters;
extern std::filesystem::path g_file_browser_selected;
extern std::string g_file_browser_selected_file;

imgui_text_editor_s* _imgui_color_text_editor_get(int id);
imgui_MemoryEditor_s* memory_editor_get(int id);
// The palette entry of a name, -1 for null or an unlisted name.
int _imgui_color_text_editor_palette_index(const char* name);

namespace imgui {

// ---- Colour text editors ----
int color_text_editor_create();
int color_text_editor_kill(int id);
void color_text_editor_killall();
void color_text_editor_render(int id, const char* title, float width, float height, bool border);
const char* color_text_editor_get_text(int id);
int color_text_editor_set_text(int id, const char* text);
const char* color_text_editor_get_selected_text(int id);
const char* color_text_editor_get_current_line_text(int id);
int color_text_editor_get_total_lines(int id);
// position[0] := column, position[1] := line.
void color_text_editor_get_cursor_position(int id, int* position);
bool color_text_editor_is_text_changed(int id);
int color_text_editor_set_property_bool(int id, const char* name, bool value);
int color_text_editor_set_property_int(int id, const char* name, int value);
int color_text_editor_set_language(int id, const char* name);
int color_text_editor_set_palette(int id, const char* name);
void color_text_editor_palette_set_color(int id, const char* name, const float* rgba);
void color_text_editor_palette_get_color(int id, const char* name, float* rgba);
void color_text_editor_copy_paste_cut(int id, const char* command);
void color_text_editor_selection(int id, const char* command);

// ---- Memory editors: buffers owned by the record, zero-filled when made ----
int memory_editor_create(unsigned int size); // 0 when the size is refused
int memory_editor_kill(int id);
void memory_editor_killall();
int memory_editor_resize(int id, unsigned int size);
int memory_editor_set_data(int id, const unsigned char* source, unsigned int length);
int memory_editor_get_data(int id, unsigned char* destination, unsigned int length);
unsigned int memory_editor_get_data_size(int id);
// Points into storage the record owns: the caller must not free it, and should fetch it again
// after a resize or kill rather than keep the old address.
unsigned char* memory_editor_get_data_buffer(int id);
void memory_editor_set_data_1u8(int id, unsigned int position, unsigned char value);
int memory_editor_draw_window(int id, const char* title);
int memory_editor_draw_contents(int id);

// ---- File browser ----
void file_browser_init(int flags);
void file_browser_set_title(const char* title);
void file_browser_set_current_directory(const char* path);
void file_browser_clear_type_filters();
void file_browser_add_type_filter(const char* text);
void file_browser_open();
void file_browser_close();
void file_browser_display(int width, int height);
bool file_browser_has_selected();
const char* file_browser_get_selected();

// ---- Node editor ----
void imnodes_begin_node_editor();
// Closes the editor scope. imnodes works out hovering and link events here, so ask for them after
// this call in the same frame.
void imnodes_end_node_editor();
void imnodes_begin_node(int id);
void imnodes_end_node();
void imnodes_begin_node_title_bar();
void imnodes_end_node_title_bar();
// The id names the pin, and links refer to pins by it, so it must be unique among the pins of all
// nodes, not just within its own node.
void imnodes_begin_input_attribute(int id, int shape);
void imnodes_end_input_attribute();
void imnodes_begin_output_attribute(int id, int shape);
void imnodes_end_output_attribute();
// Takes pin ids, not node ids. imnodes does not remember links for the caller: submit each one
// again every frame, between the begin and end of the editor.
void imnodes_link(int id, int start_pin, int end_pin);
void imnodes_set_node_draggable(int id, bool draggable);
// Belongs just before imnodes_end_node_editor, when the nodes it has to show are already
// submitted.
void imnodes_minimap(float size_fraction, int location);
bool imnodes_is_editor_hovered();
bool imnodes_is_node_hovered(int* id);
bool imnodes_is_link_hovered(int* id);
bool imnodes_is_pin_hovered(int* id);
int imnodes_num_selected_nodes();
int imnodes_num_selected_links();
void imnodes_get_selected_nodes(int* ids); // room for imnodes_num_selected_nodes ids
void imnodes_get_selected_links(int* ids);
bool imnodes_is_link_started(int* pin);
bool imnodes_is_link_dropped(int* pin, bool including_detached);
// Reports the user's gesture only. The caller stores the new pair and submits it through
// imnodes_link from then on, otherwise nothing stays connected.
bool imnodes_is_link_created(int* start_pin, int* end_pin);
bool imnodes_is_link_created_v2(int* start_node, int* start_pin, int* end_node, int* end_pin);
bool imnodes_is_link_destroyed(int* link);
void imnodes_select_node(int id);
void imnodes_clear_node_selection(int id);
bool imnodes_is_node_selected(int id);
void imnodes_select_link(int id);
void imnodes_clear_link_selection(int id);
bool imnodes_is_link_selected(int id);
void imnodes_clear_nodes_selection();
void imnodes_clear_links_selection();
void imnodes_set_node_screen_space_pos(int id, float x, float y);
// Measured from the editor canvas's upper left corner, so panning changes a node's value.
void imnodes_set_node_editor_space_pos(int id, float x, float y);
// Measured from the grid's origin and unaffected by panning, which makes it the one to use for
// saved layouts.
void imnodes_set_node_grid_space_pos(int id, float x, float y);
void imnodes_get_node_screen_space_pos(int id, float* position);
void imnodes_get_node_editor_space_pos(int id, float* position);
void imnodes_get_node_grid_space_pos(int id, float* position);
// Four floats 0 to 1, each times 255 cut to a byte, red in the low byte.
void imnodes_push_color_style(int kind, const float* rgba);
// Undoes the latest push, so pushes and pops must balance.
void imnodes_pop_color_style();
void imnodes_push_style_var(int kind, float value);
void imnodes_pop_style_var();

} // namespace imgui
} // namespace ksc
