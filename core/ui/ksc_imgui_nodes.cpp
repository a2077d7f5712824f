// The node editor's operations: its context lives from the UI's init to its terminate; drawing
// operations act inside an open UI frame only.
#include "ui/ksc_imgui_data.h"
#include "ui/ksc_imgui_editors.h"

#include <kne_node_editor.h>

#include <imgui.h>

#include <cmath>

namespace ksc {

namespace {

// Puts the node editor library behind one shared context, made on init and dropped on terminate.
// Operations that draw pass drawing() first and so need an open frame; queries, selection,
// dragging and placement pass nodes_live(), and without it they return false or zero or do
// nothing. A begin operation opens a UI scope only after the library's own begin succeeds, and the
// end operations hand that scope's kind to _imgui_scope_close. An editor encloses nodes, and a
// node encloses its title bar and attributes.
kne::Context* g_imnodes_context = nullptr;

// Stands first in the && chains below, so neither the scope check nor the library call runs
// without an open frame and a context.
bool drawing() {
    return _imgui_in_frame() && g_imnodes_context;
}

// The node editor's context, for the window the UI serves.
bool nodes_live() {
    return _imgui_live() && g_imnodes_context;
}

// A channel times 255, cut to an integer; a value outside 0 to 1 is first held to it so that it
// cannot spill into the next byte.
unsigned int channel(float v) {
    // The negated test also catches NaN, which compares false with everything; it gives 0 here
    // because converting NaN to an integer is undefined.
    if (!(v > 0.0f)) return 0;
    // For example 0.5 gives 127.5 and is cut to 127, while 2.0 is held to 1 and gives 255.
    return static_cast<unsigned int>(std::fmin(v, 1.0f) * 255.0f);
}

} // namespace

void _imgui_nodes_init() {
    // A repeated init keeps the existing context, with the nodes it holds, and just makes it
    // current again.
    if (!g_imnodes_context) g_imnodes_context = kne::CreateContext();
    kne::SetCurrentContext(g_imnodes_context);
}

void _imgui_nodes_terminate() {
    kne::DestroyContext(g_imnodes_context);
    // With the pointer null, drawing() and nodes_live() turn false, so later calls do nothing
    // until an init builds a new context.
    g_imnodes_context = nullptr;
}

namespace imgui {

void imnodes_begin_node_editor() {
    // The scope opens only when the library accepted the begin; a refused editor leaves nothing to
    // close.
    if (drawing() && kne::BeginNodeEditor()) _imgui_scope_open(IMGUI_SCOPE_NODE_EDITOR);
}

void imnodes_end_node_editor() {
    // No library end is called here: the close gets the scope kind, plus this operation's name to
    // report under.
    if (drawing()) _imgui_scope_close(IMGUI_SCOPE_NODE_EDITOR, "imnodes_end_node_editor");
}

void imnodes_begin_node(int id) {
    // The order matters: the frame, then the enclosing scope, then the library call, so BeginNode
    // is not reached outside an editor.
    if (drawing() && _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE_EDITOR), "imnodes_begin_node") &&
        kne::BeginNode(id))
        _imgui_scope_open(IMGUI_SCOPE_NODE);
}

void imnodes_end_node() {
    if (drawing()) _imgui_scope_close(IMGUI_SCOPE_NODE, "imnodes_end_node");
}

void imnodes_begin_node_title_bar() {
    // A title bar needs an open node around it, not merely an editor.
    if (drawing() && _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE), "imnodes_begin_node_title_bar") &&
        kne::BeginNodeTitleBar())
        _imgui_scope_open(IMGUI_SCOPE_TITLE_BAR);
}

void imnodes_end_node_title_bar() {
    if (drawing()) _imgui_scope_close(IMGUI_SCOPE_TITLE_BAR, "imnodes_end_node_title_bar");
}

void imnodes_begin_input_attribute(int id, int shape) {
    // A negative shape picks the filled circle; zero and above go to the library unchanged.
    if (drawing() &&
        _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE), "imnodes_begin_input_attribute") &&
        kne::BeginInputAttribute(id, shape < 0 ? kne::PinShape_CircleFilled : shape))
        _imgui_scope_open(IMGUI_SCOPE_INPUT_ATTRIBUTE);
}

void imnodes_end_input_attribute() {
    if (drawing()) _imgui_scope_close(IMGUI_SCOPE_INPUT_ATTRIBUTE, "imnodes_end_input_attribute");
}

void imnodes_begin_output_attribute(int id, int shape) {
    // Takes the same default shape as an input, but opens its own scope kind, so the end operation
    // must be the output one.
    if (drawing() &&
        _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE), "imnodes_begin_output_attribute") &&
        kne::BeginOutputAttribute(id, shape < 0 ? kne::PinShape_CircleFilled : shape))
        _imgui_scope_open(IMGUI_SCOPE_OUTPUT_ATTRIBUTE);
}

void imnodes_end_output_attribute() {
    if (drawing()) _imgui_scope_close(IMGUI_SCOPE_OUTPUT_ATTRIBUTE, "imnodes_end_output_attribute");
}

void imnodes_link(int id, int start_pin, int end_pin) {
    // Asks for the editor scope, not a node's, and opens none itself, so a link has no matching
    // end.
    if (drawing() && _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE_EDITOR), "imnodes_link"))
        kne::Link(id, start_pin, end_pin);
}

void imnodes_set_node_draggable(int id, bool draggable) {
    if (nodes_live()) kne::SetNodeDraggable(id, draggable);
}

void imnodes_minimap(float size_fraction, int location) {
    // Just -1 stands for the top left corner here, unlike the pin shapes, where any negative value
    // picks the default.
    if (drawing() && _imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_NODE_EDITOR), "imnodes_minimap"))
        kne::MiniMap(size_fraction, location == -1 ? kne::MiniMapLocation_TopLeft : location, nullptr,
                     nullptr);
}

bool imnodes_is_editor_hovered() {
    return nodes_live() && kne::IsEditorHovered();
}

bool imnodes_is_node_hovered(int* id) {
    // When the editor is not live the library is not asked and the id is left unwritten, so
    // callers should read it only after true. The other queries with output pointers work the same
    // way.
    return nodes_live() && kne::IsNodeHovered(id);
}

bool imnodes_is_link_hovered(int* id) {
    return nodes_live() && kne::IsLinkHovered(id);
}

bool imnodes_is_pin_hovered(int* id) {
    return nodes_live() && kne::IsPinHovered(id);
}

int imnodes_num_selected_nodes() {
    return nodes_live() ? kne::NumSelectedNodes() : 0;
}

int imnodes_num_selected_links() {
    return nodes_live() ? kne::NumSelectedLinks() : 0;
}

void imnodes_get_selected_nodes(int* ids) {
    // No length is passed, so the array must have room for as many ids as
    // imnodes_num_selected_nodes() reports.
    if (nodes_live()) kne::GetSelectedNodes(ids);
}

void imnodes_get_selected_links(int* ids) {
    // The array must likewise hold imnodes_num_selected_links() ids.
    if (nodes_live()) kne::GetSelectedLinks(ids);
}

bool imnodes_is_link_started(int* pin) {
    return nodes_live() && kne::IsLinkStarted(pin);
}

bool imnodes_is_link_dropped(int* pin, bool including_detached) {
    return nodes_live() && kne::IsLinkDropped(pin, including_detached);
}

bool imnodes_is_link_created(int* start_pin, int* end_pin) {
    return nodes_live() && kne::IsLinkCreated(start_pin, end_pin, nullptr);
}

bool imnodes_is_link_created_v2(int* start_node, int* start_pin, int* end_node, int* end_pin) {
    // This overload reports the two nodes as well as the two pins, in the order node, pin, node,
    // pin.
    return nodes_live() && kne::IsLinkCreated(start_node, start_pin, end_node, end_pin, nullptr);
}

bool imnodes_is_link_destroyed(int* link) {
    return nodes_live() && kne::IsLinkDestroyed(link);
}

void imnodes_select_node(int id) {
    if (nodes_live()) kne::SelectNode(id);
}

void imnodes_clear_node_selection(int id) {
    if (nodes_live()) kne::ClearNodeSelection(id);
}

bool imnodes_is_node_selected(int id) {
    return nodes_live() && kne::IsNodeSelected(id);
}

void imnodes_select_link(int id) {
    if (nodes_live()) kne::SelectLink(id);
}

void imnodes_clear_link_selection(int id) {
    if (nodes_live()) kne::ClearLinkSelection(id);
}

bool imnodes_is_link_selected(int id) {
    return nodes_live() && kne::IsLinkSelected(id);
}

void imnodes_clear_nodes_selection() {
    // The overload without an id drops the whole selection; the one with an id drops a single
    // node.
    if (nodes_live()) kne::ClearNodeSelection();
}

void imnodes_clear_links_selection() {
    if (nodes_live()) kne::ClearLinkSelection();
}

void imnodes_set_node_screen_space_pos(int id, float x, float y) {
    // The pair passes through _imgui_extent2 before the library sees it, as in the two setters
    // below.
    if (nodes_live()) kne::SetNodeScreenSpacePos(id, _imgui_extent2(x, y));
}

void imnodes_set_node_editor_space_pos(int id, float x, float y) {
    if (nodes_live()) kne::SetNodeEditorSpacePos(id, _imgui_extent2(x, y));
}

void imnodes_set_node_grid_space_pos(int id, float x, float y) {
    if (nodes_live()) kne::SetNodeGridSpacePos(id, _imgui_extent2(x, y));
}

namespace {

// Writes x then y, so the array needs two floats; a null array is ignored.
void store(ImVec2 p, float* position) {
    if (!position) return;
    position[0] = p.x;
    position[1] = p.y;
}

} // namespace

void imnodes_get_node_screen_space_pos(int id, float* position) {
    // Without a live editor the caller's array keeps its old contents.
    if (nodes_live()) store(kne::GetNodeScreenSpacePos(id), position);
}

void imnodes_get_node_editor_space_pos(int id, float* position) {
    if (nodes_live()) store(kne::GetNodeEditorSpacePos(id), position);
}

void imnodes_get_node_grid_space_pos(int id, float* position) {
    if (nodes_live()) store(kne::GetNodeGridSpacePos(id), position);
}

void imnodes_push_color_style(int kind, const float* rgba) {
    // The array must hold four floats in the order red, green, blue, alpha.
    if (!nodes_live() || !rgba) return;
    // Alpha lands in the top byte and red in the lowest: {1, 0.5, 0, 1} packs to 0xFF007FFF.
    const unsigned int packed =
        channel(rgba[3]) << 24 | channel(rgba[2]) << 16 | channel(rgba[1]) << 8 | channel(rgba[0]);
    kne::PushColorStyle(kind, packed);
}

void imnodes_pop_color_style() {
    if (nodes_live()) kne::PopColorStyle();
}

// Held to the UI's range, as the editor's paddings, roundings and radii become its nodes' corners; its
// corner rounding is one the library can draw.
void imnodes_push_style_var(int kind, float value) {
    // NaN and infinities push nothing.
    if (!nodes_live() || !std::isfinite(value)) return;
    kne::PushStyleVar(kind, kind == kne::StyleVar_NodeCornerRounding ? _imgui_rounding(value)
                                                                     : _imgui_extent(value));
}

void imnodes_pop_style_var() {
    // Takes off one entry, matching the single entry each push adds.
    if (nodes_live()) kne::PopStyleVar(1);
}

} // namespace imgui
} // namespace ksc
