/*
 * Passes the scripts' node editor calls to ksc::imgui with the arguments unchanged; apart from the
 * selection reads, it keeps no state and checks nothing on the way. A selection is fetched in two
 * steps: a read call copies the selected ids into a buffer owned by the engine core, then the
 * matching get call hands them out by index. The `links` flag picks the buffer, for the reading
 * and the getting alike. The ids handed out are those of the last read, so a script must read
 * again to see a changed selection.
 */
#include "api/ui/ksl_api_imgui_nodes.h"

#include "ksl_engine_services.h"

#include "ui/ksc_imgui_editors.h"

#include <vector>

namespace im = ksc::imgui;

// In imnodes the scopes nest: nodes are built between this call and imnodes_end_node_editor, and
// attributes between the begin and end of a node.
void ksl_imgui_imnodes_begin_node_editor() {
    im::imnodes_begin_node_editor();
}

void ksl_imgui_imnodes_end_node_editor() {
    im::imnodes_end_node_editor();
}

void ksl_imgui_imnodes_begin_node(int id) {
    im::imnodes_begin_node(id);
}

void ksl_imgui_imnodes_end_node() {
    im::imnodes_end_node();
}

void ksl_imgui_imnodes_begin_output_attribute(int id, int shape) {
    im::imnodes_begin_output_attribute(id, shape);
}

void ksl_imgui_imnodes_end_output_attribute() {
    im::imnodes_end_output_attribute();
}

void ksl_imgui_imnodes_begin_input_attribute(int id, int shape) {
    im::imnodes_begin_input_attribute(id, shape);
}

void ksl_imgui_imnodes_end_input_attribute() {
    im::imnodes_end_input_attribute();
}

// In imnodes the title bar comes first inside a node, ahead of its attributes.
void ksl_imgui_imnodes_begin_node_title_bar() {
    im::imnodes_begin_node_title_bar();
}

void ksl_imgui_imnodes_end_node_title_bar() {
    im::imnodes_end_node_title_bar();
}

void ksl_imgui_imnodes_link(int id, int start_pin, int end_pin) {
    im::imnodes_link(id, start_pin, end_pin);
}

void ksl_imgui_imnodes_set_node_screen_space_pos(int id, float x, float y) {
    im::imnodes_set_node_screen_space_pos(id, x, y);
}

void ksl_imgui_imnodes_set_node_editor_space_pos(int id, float x, float y) {
    im::imnodes_set_node_editor_space_pos(id, x, y);
}

void ksl_imgui_imnodes_set_node_grid_space_pos(int id, float x, float y) {
    im::imnodes_set_node_grid_space_pos(id, x, y);
}

void ksl_imgui_imnodes_get_node_screen_space_pos(int id, float* position) {
    im::imnodes_get_node_screen_space_pos(id, position);
}

void ksl_imgui_imnodes_get_node_editor_space_pos(int id, float* position) {
    im::imnodes_get_node_editor_space_pos(id, position);
}

void ksl_imgui_imnodes_get_node_grid_space_pos(int id, float* position) {
    im::imnodes_get_node_grid_space_pos(id, position);
}

void ksl_imgui_imnodes_set_node_draggable(int id, bool draggable) {
    im::imnodes_set_node_draggable(id, draggable);
}

bool ksl_imgui_imnodes_is_editor_hovered() {
    return im::imnodes_is_editor_hovered();
}

// In imnodes the hover and link event questions are asked after the editor has been ended, when
// its interaction has been worked out.
bool ksl_imgui_imnodes_is_node_hovered(int* id) {
    return im::imnodes_is_node_hovered(id);
}

bool ksl_imgui_imnodes_is_link_hovered(int* id) {
    return im::imnodes_is_link_hovered(id);
}

bool ksl_imgui_imnodes_is_pin_hovered(int* id) {
    return im::imnodes_is_pin_hovered(id);
}

// The live count, which can differ from the number of ids in the buffer if the selection changed
// after the last read.
int ksl_imgui_imnodes_num_selected_nodes() {
    return im::imnodes_num_selected_nodes();
}

int ksl_imgui_imnodes_num_selected_links() {
    return im::imnodes_num_selected_links();
}

// The engine core's buffer is not touched here, so ids read earlier can still be fetched until the
// next read.
void ksl_imgui_imnodes_clear_nodes_selection() {
    im::imnodes_clear_nodes_selection();
}

void ksl_imgui_imnodes_clear_links_selection() {
    im::imnodes_clear_links_selection();
}

bool ksl_imgui_imnodes_is_link_started(int* pin) {
    return im::imnodes_is_link_started(pin);
}

bool ksl_imgui_imnodes_is_link_dropped(int* pin, bool including_detached) {
    return im::imnodes_is_link_dropped(pin, including_detached);
}

bool ksl_imgui_imnodes_is_link_created(int* start_pin, int* end_pin) {
    return im::imnodes_is_link_created(start_pin, end_pin);
}

bool ksl_imgui_imnodes_is_link_created_v2(int* start_node, int* start_pin, int* end_node, int* end_pin) {
    return im::imnodes_is_link_created_v2(start_node, start_pin, end_node, end_pin);
}

bool ksl_imgui_imnodes_is_link_destroyed(int* link) {
    return im::imnodes_is_link_destroyed(link);
}

// Pushes are undone one at a time by imnodes_pop_color_style, so the two must balance.
void ksl_imgui_imnodes_push_color_style(int kind, const float* rgba) {
    im::imnodes_push_color_style(kind, rgba);
}

void ksl_imgui_imnodes_pop_color_style() {
    im::imnodes_pop_color_style();
}

void ksl_imgui_imnodes_push_style_var(int kind, float value) {
    im::imnodes_push_style_var(kind, value);
}

void ksl_imgui_imnodes_pop_style_var() {
    im::imnodes_pop_style_var();
}

void ksl_imgui_imnodes_select_node(int id) {
    im::imnodes_select_node(id);
}

void ksl_imgui_imnodes_clear_node_selection(int id) {
    im::imnodes_clear_node_selection(id);
}

bool ksl_imgui_imnodes_is_node_selected(int id) {
    return im::imnodes_is_node_selected(id);
}

void ksl_imgui_imnodes_select_link(int id) {
    im::imnodes_select_link(id);
}

void ksl_imgui_imnodes_clear_link_selection(int id) {
    im::imnodes_clear_link_selection(id);
}

bool ksl_imgui_imnodes_is_link_selected(int id) {
    return im::imnodes_is_link_selected(id);
}

// In imnodes the minimap is asked for inside the editor scope, after the nodes and links it has to
// show.
void ksl_imgui_imnodes_minimap(float size_fraction, int location) {
    im::imnodes_minimap(size_fraction, location);
}

namespace {

// Steps of the selection read: the buffer takes the count, then the ids.
void read_selection(bool links) {
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine) return;
    // Held by reference, so the ids stay in the engine core after this function returns.
    std::vector<int>& buffer = engine->imnodes_selection(links);
    const int n = links ? im::imnodes_num_selected_links() : im::imnodes_num_selected_nodes();
    // Sizes the buffer before the fill, which gets a bare pointer and no capacity. A count of 3
    // gives three zeroed slots; a negative count becomes 0, since cast to size_t it would be huge.
    buffer.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
    // Leaves only after the buffer has been emptied, so an empty selection also wipes the ids of
    // the previous read.
    if (n <= 0) return;
    if (links)
        im::imnodes_get_selected_links(buffer.data());
    else
        im::imnodes_get_selected_nodes(buffer.data());
}

// Looks an id up in the last read; on a 0 answer *id keeps its old value.
int selected(bool links, int index, int* id) {
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine) return 0;
    const std::vector<int>& buffer = engine->imnodes_selection(links);
    // After a read of three ids, indexes 0 to 2 pass, while -1 and 3 answer 0. A script can
    // therefore count up from 0 until it gets 0.
    if (index < 0 || static_cast<size_t>(index) >= buffer.size()) return 0;
    // A null id is allowed and merely tests whether the index exists.
    if (id) *id = buffer[static_cast<size_t>(index)];
    return 1;
}

} // namespace

void ksl_imgui_imnodes_read_selected_nodes() {
    read_selection(false);
}

int ksl_imgui_imnodes_get_selected_node(int index, int* id) {
    return selected(false, index, id);
}

void ksl_imgui_imnodes_read_selected_links() {
    read_selection(true);
}

int ksl_imgui_imnodes_get_selected_link(int index, int* id) {
    return selected(true, index, id);
}
