// The node editor's state, drawing and mouse handling. Nodes draw their own widgets between their
// begin and end; each node's background goes under them through a channel split of the node, and
// the links under all nodes through a split of the editor.
#include "kne_node_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kne {

namespace {

// Keeps a graph canvas in an ImGui child region: callers submit nodes, pins and links anew each
// frame, while positions, selection, panning and the current drag stay in a Context.
// BeginNodeEditor clears the frame's lists and draws the grid, end_node measures a node and places
// its pins, and EndNodeEditor then works out hovering, draws the links and turns the mouse into
// drags, selection and Events. The query functions read those Events until the next
// BeginNodeEditor. Scopes nest as editor, node, then title bar or attribute, and a begin or end
// that does not suit the open scope is ignored. The editor stores no links of its own between
// frames: it reports created and destroyed ones, and the caller changes its graph.
enum class Scope { None, Editor, Node, TitleBar, Attribute };
// One gesture runs at a time; interact starts a new one only from None.
enum class Drag { None, Link, Nodes, Box, Pan };

// Made the first time an id is used and kept in the context, so a node that is not drawn for a
// while comes back at its old place.
struct NodeState {
    // Free of panning: the screen position is the canvas origin plus the panning plus this.
    ImVec2 grid_pos = ImVec2(0.0f, 0.0f);
    ImVec2 size = ImVec2(0.0f, 0.0f);
    ImRect rect; // on the screen, in the last scope that drew the node
    float title_height = 0.0f;
    bool draggable = true;
};

// Rebuilt in every editor scope; pos stays (0, 0) from the end of the attribute until end_node
// knows the node's edges.
struct PinState {
    int id;
    int node;
    bool output;
    int shape;
    ImRect attribute; // the attribute's widgets
    ImVec2 pos;       // on the node's edge
};

// Stack heights of the UI library when a scope began, so that its end can close what callers left
// open inside it (the library asserts on unbalanced stacks when the editor's region ends).
struct Marks {
    int ids = 0, groups = 0, colors = 0, vars = 0, fonts = 0, tree_depth = 0, item_flags = 0, disabled = 0;
};

// Take the marks after the scope's own PushID and BeginGroup: those entries then lie below the
// marks, and restore leaves them for the scope's own end to close.
Marks marks_now() {
    ImGuiContext& g = *GImGui;
    Marks m;
    m.ids = g.CurrentWindow->IDStack.Size;
    m.groups = g.GroupStack.Size;
    m.colors = g.ColorStack.Size;
    m.vars = g.StyleVarStack.Size;
    m.fonts = g.FontStack.Size;
    m.tree_depth = g.CurrentWindow->DC.TreeDepth;
    m.item_flags = g.ItemFlagsStack.Size;
    m.disabled = g.DisabledStackSize;
    return m;
}

// Closes from the compound things down to the plain stacks, because ending a table, tab bar or
// tree level also takes entries off the stacks handled further down. It only lowers the stacks;
// entries popped beyond the mark are not put back.
void restore(const Marks& m) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* w = g.CurrentWindow;
    while (g.CurrentTable && g.CurrentTable->OuterWindow == w)
        ImGui::EndTable();
    // A tab bar begun in the scope ends through its own end: with its id popped, the UI library's end of
    // frame would end it again below the window's ids.
    auto begun_in_scope = [&](ImGuiID id) {
        // Looks only above the mark: a bar whose id lies below it was begun before the scope and
        // has to stay open.
        for (int i = w->IDStack.Size - 1; i >= m.ids; --i)
            if (w->IDStack[i] == id) return true;
        return false;
    };
    const bool skip = w->SkipItems; // the bar's end does nothing in a window that skips its items
    // Without this EndTabBar would return at once in a skipping window, and the loop below would
    // not finish.
    w->SkipItems = false;
    while (g.CurrentTabBar && begun_in_scope(g.CurrentTabBar->ID))
        ImGui::EndTabBar();
    w->SkipItems = skip;
    // TreePop takes an id off as well, so tree levels go before the loop that pops leftover ids.
    while (w->DC.TreeDepth > m.tree_depth)
        ImGui::TreePop();
    while (g.GroupStack.Size > m.groups)
        ImGui::EndGroup();
    while (w->IDStack.Size > m.ids)
        ImGui::PopID();
    while (g.FontStack.Size > m.fonts)
        ImGui::PopFont();
    while (g.ColorStack.Size > m.colors)
        ImGui::PopStyleColor();
    while (g.StyleVarStack.Size > m.vars)
        ImGui::PopStyleVar();
    // EndDisabled also removes an item flag, so the flags are evened out after it.
    while (g.DisabledStackSize > m.disabled)
        ImGui::EndDisabled();
    while (g.ItemFlagsStack.Size > m.item_flags)
        ImGui::PopItemFlag();
}

// Holds pin ids, not pointers: the pins are looked up when needed, and a link with an unsubmitted
// pin is not drawn or hit.
struct LinkState {
    int id;
    int start;
    int end;
};

// An id of -1 means that nothing happened, so -1 cannot serve as the id of a node, pin or link
// that is to be reported.
struct Events {
    int hovered_node = -1, hovered_link = -1, hovered_pin = -1;
    bool editor_hovered = false;
    int started = -1;
    int dropped = -1;
    // Tells a drop of a link pulled off an input with Ctrl from the drop of a new one;
    // IsLinkDropped filters on it.
    bool dropped_detached = false;
    int created_start = -1, created_end = -1;
    int destroyed = -1;
};

} // namespace

// Nodes, selection, styles, panning and drag outlive a frame; frame_nodes, pins, links and the
// minimap switch are reset by BeginNodeEditor.
struct Context {
    std::unordered_map<int, NodeState> nodes;
    std::vector<int> frame_nodes; // drawn in this scope, in order
    std::vector<PinState> pins;
    std::vector<LinkState> links;
    std::vector<int> selected_nodes, selected_links;

    ImU32 colors[Col_Count];
    float vars[StyleVar_Count];
    // Each entry is the item's index and the value it had before the push.
    std::vector<std::pair<int, ImU32>> color_stack;
    std::vector<std::pair<int, float>> var_stack;

    Scope scope = Scope::None;
    // The frame in which the scope began; ctx compares it with the current one to find a scope
    // that was left open.
    int scope_frame = -1;
    int node = 0;       // the node being submitted
    ImVec2 node_origin; // its top-left corner on the screen
    float node_title = 0.0f;
    // Index into pins of this node's first pin, so that end_node places only its own; an index
    // stays right when the vector grows.
    size_t node_first_pin = 0;
    int pin = 0; // the attribute being submitted
    bool pin_output = false;
    int pin_shape = PinShape_CircleFilled;
    // Editor channel 0 holds the grid and links, channel 1 the nodes and overlays. The node split
    // works inside editor channel 1, with the background in 0 and the widgets in 1.
    ImDrawListSplitter editor_split, node_split;
    Marks editor_marks, node_marks,
        inner_marks; // inside the canvas; at the node's begin; at a title bar's or attribute's
    ImGuiWindow* canvas = nullptr;
    short canvas_begins = 0; // the canvas's begin count in its frame when this scope began it
    // Canvas corner and size on the screen as of the last BeginNodeEditor; the screen-space
    // position calls use the corner outside a scope too.
    ImVec2 origin, size;
    ImVec2 panning = ImVec2(0.0f, 0.0f);

    Drag drag = Drag::None;
    // Kept as an id because the pin list is rebuilt between the frames of a drag.
    int drag_pin = -1;
    bool drag_detached = false;
    ImVec2 drag_last, box_start;

    bool minimap = false;
    float minimap_fraction = 0.2f;
    int minimap_location = MiniMapLocation_TopLeft;
    void (*minimap_callback)(int, void*) = nullptr;
    void* minimap_user_data = nullptr;

    Events events;
};

namespace {

Context* g_context = nullptr;

bool contains(const std::vector<int>& v, int id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}

void add_unique(std::vector<int>& v, int id) {
    if (!contains(v, id)) v.push_back(id);
}

void remove(std::vector<int>& v, int id) {
    v.erase(std::remove(v.begin(), v.end(), id), v.end());
}

// With duplicate ids the pin submitted first is found. The pointer holds only until pins is added
// to or cleared.
const PinState* find_pin(const Context& c, int id) {
    for (const PinState& p : c.pins)
        if (p.id == id) return &p;
    return nullptr;
}

// The colour and variable arrays have no initialisers, so a new item needs its starting value
// here.
void default_style(Context& c) {
    c.colors[Col_NodeBackground] = IM_COL32(50, 50, 50, 255);
    c.colors[Col_NodeBackgroundHovered] = IM_COL32(75, 75, 75, 255);
    c.colors[Col_NodeBackgroundSelected] = IM_COL32(75, 75, 75, 255);
    c.colors[Col_NodeOutline] = IM_COL32(100, 100, 100, 255);
    c.colors[Col_TitleBar] = IM_COL32(41, 74, 122, 255);
    c.colors[Col_TitleBarHovered] = IM_COL32(66, 150, 250, 255);
    c.colors[Col_TitleBarSelected] = IM_COL32(66, 150, 250, 255);
    c.colors[Col_Link] = IM_COL32(61, 133, 224, 200);
    c.colors[Col_LinkHovered] = IM_COL32(66, 150, 250, 255);
    c.colors[Col_LinkSelected] = IM_COL32(66, 150, 250, 255);
    c.colors[Col_Pin] = IM_COL32(53, 150, 250, 180);
    c.colors[Col_PinHovered] = IM_COL32(53, 150, 250, 255);
    c.colors[Col_BoxSelector] = IM_COL32(61, 133, 224, 30);
    c.colors[Col_BoxSelectorOutline] = IM_COL32(61, 133, 224, 150);
    c.colors[Col_GridBackground] = IM_COL32(40, 40, 50, 200);
    c.colors[Col_GridLine] = IM_COL32(200, 200, 200, 40);
    c.colors[Col_MiniMapBackground] = IM_COL32(25, 25, 25, 150);
    c.colors[Col_MiniMapOutline] = IM_COL32(150, 150, 150, 100);
    c.colors[Col_MiniMapNode] = IM_COL32(200, 200, 200, 100);
    c.colors[Col_MiniMapViewport] = IM_COL32(255, 255, 255, 120);
    c.vars[StyleVar_GridSpacing] = 24.0f;
    c.vars[StyleVar_NodeCornerRounding] = 4.0f;
    c.vars[StyleVar_NodePaddingX] = 8.0f;
    c.vars[StyleVar_NodePaddingY] = 8.0f;
    c.vars[StyleVar_NodeBorderThickness] = 1.0f;
    c.vars[StyleVar_LinkThickness] = 3.0f;
    c.vars[StyleVar_PinRadius] = 4.0f;
    // Larger than the drawn radius of 4, so a pin can be grabbed from a little way off.
    c.vars[StyleVar_PinHoverRadius] = 10.0f;
}

// Gives up a scope that was not ended: the channel splits go back into the editor region's draw
// list (which its next frame clears), so that no buffer is left to two owners.
void abandon(Context& c) {
    if (c.canvas) {
        ImDrawList* dl = c.canvas->DrawList;
        // The node split was opened inside the editor split, so it is merged first. A count above
        // 1 means a split is still open.
        if (c.node_split._Count > 1) c.node_split.Merge(dl);
        if (c.editor_split._Count > 1) c.editor_split.Merge(dl);
    }
    c.scope = Scope::None;
    c.canvas = nullptr;
    // A drag cannot go on either, since the release of the button may have been missed meanwhile.
    c.drag = Drag::None;
}

// A scope left open in an earlier frame (its window was closed around it) is given up.
Context* ctx() {
    Context* c = g_context;
    // Checked on entry to the public calls, so an abandoned scope is cleaned up by whichever call
    // comes next; GImGui is tested first because the frame count needs an ImGui context.
    if (c && GImGui && c->scope != Scope::None && c->scope_frame != ImGui::GetFrameCount()) abandon(*c);
    return c;
}

// The editor's current window is still its canvas (nothing closed it under the editor).
// The scope's own begin of its region: a region ended under the scope and begun again (by its name)
// no longer holds what the scope pushed.
bool in_canvas(Context& c) {
    return c.canvas && GImGui->CurrentWindow == c.canvas && c.canvas->BeginCount == c.canvas_begins;
}

// Uses the same control points as draw_link; change both together, or hovering and box selection
// no longer match the curve on the screen. From (0, 0) to (100, 0) the offset is 50, both control
// points lie at x = 50, and t = 0.5 gives 37.5 + 12.5 = 50.
ImVec2 bezier(const ImVec2& a, const ImVec2& b, float t) {
    // The floor of 30 keeps the ends leaving sideways when the pins are nearly above one another.
    const float d = std::max(std::fabs(b.x - a.x) * 0.5f, 30.0f);
    const ImVec2 p1(a.x + d, a.y), p2(b.x - d, b.y);
    const float u = 1.0f - t;
    return ImVec2(u * u * u * a.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * b.x,
                  u * u * u * a.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * b.y);
}

// The curve leaves a to the right and reaches b from the left, so a has to be the output end.
void draw_link(ImDrawList* dl, const ImVec2& a, const ImVec2& b, ImU32 color, float thickness) {
    const float d = std::max(std::fabs(b.x - a.x) * 0.5f, 30.0f);
    dl->AddBezierCubic(a, ImVec2(a.x + d, a.y), ImVec2(b.x - d, b.y), b, color, thickness);
}

// Measures to 24 straight pieces of the curve. Squared lengths are compared and the root is taken
// once at the end.
float link_distance(const ImVec2& a, const ImVec2& b, const ImVec2& p) {
    float best = FLT_MAX;
    ImVec2 prev = a;
    for (int i = 1; i <= 24; ++i) {
        const ImVec2 next = bezier(a, b, static_cast<float>(i) / 24.0f);
        const ImVec2 closest = ImLineClosestPoint(prev, next, p);
        best = std::min(best, ImLengthSqr(ImVec2(p.x - closest.x, p.y - closest.y)));
        prev = next;
    }
    return std::sqrt(best);
}

// Tests 25 points along the curve, both ends included, rather than the stretches between them.
bool link_in_rect(const ImVec2& a, const ImVec2& b, const ImRect& r) {
    for (int i = 0; i <= 24; ++i)
        if (r.Contains(bezier(a, b, static_cast<float>(i) / 24.0f))) return true;
    return false;
}

void draw_pin(ImDrawList* dl, const ImVec2& p, int shape, ImU32 color, float r) {
    switch (shape) {
    case PinShape_Circle:
        dl->AddCircle(p, r, color, 12, 1.0f);
        break;
    case PinShape_Triangle:
    case PinShape_TriangleFilled: {
        const ImVec2 a(p.x - r, p.y - r), b(p.x + r, p.y), c(p.x - r, p.y + r);
        if (shape == PinShape_Triangle)
            dl->AddTriangle(a, b, c, color, 1.0f);
        else
            dl->AddTriangleFilled(a, b, c, color);
        break;
    }
    case PinShape_Quad:
        dl->AddRect(ImVec2(p.x - r, p.y - r), ImVec2(p.x + r, p.y + r), color);
        break;
    case PinShape_QuadFilled:
        dl->AddRectFilled(ImVec2(p.x - r, p.y - r), ImVec2(p.x + r, p.y + r), color);
        break;
    // Filled circles, and any shape value not listed above.
    default:
        dl->AddCircleFilled(p, r, color, 12);
        break;
    }
}

// Undoes begin_attribute in reverse: leftovers, then the group, then the id. EndGroup makes the
// whole group the last item, which is how its rectangle is read below.
void end_attribute(Context& c) {
    restore(c.inner_marks);
    ImGui::EndGroup();
    ImGui::PopID();
    c.pins.push_back({c.pin, c.node, c.pin_output, c.pin_shape,
                      ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), ImVec2(0.0f, 0.0f)});
    c.scope = Scope::Node;
}

// The height runs from the node's top to the title's bottom plus padding. With the node at y =
// 100, padding 8 and text 13 high, the title ends at 121, the bar is 121 - 100 + 8 = 29 high, and
// the content starts at 100 + 29 + 8 = 137.
void end_title_bar(Context& c) {
    restore(c.inner_marks);
    ImGui::EndGroup();
    c.node_title = ImGui::GetItemRectMax().y - c.node_origin.y + c.vars[StyleVar_NodePaddingY];
    ImGui::SetCursorScreenPos(
        ImVec2(ImGui::GetItemRectMin().x, c.node_origin.y + c.node_title + c.vars[StyleVar_NodePaddingY]));
    c.scope = Scope::Node;
}

// Closes an inner scope left open, then measures the node. The background can be drawn only now
// that the size is known, so it goes into the lower channel under widgets already drawn.
void end_node(Context& c) {
    if (c.scope == Scope::Attribute) end_attribute(c);
    if (c.scope == Scope::TitleBar) end_title_bar(c);
    restore(c.node_marks);
    ImGui::EndGroup();
    ImGui::PopID();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    const ImVec2 pad(c.vars[StyleVar_NodePaddingX], c.vars[StyleVar_NodePaddingY]);
    NodeState& n = c.nodes[c.node];
    // A node without content still gets a rectangle of twice the padding, 16 by 16 with the
    // default style, so it can be seen and clicked.
    n.rect = ImRect(c.node_origin, ImVec2(std::max(content_max.x + pad.x, c.node_origin.x + 2 * pad.x),
                                          std::max(content_max.y + pad.y, c.node_origin.y + 2 * pad.y)));
    n.size = n.rect.GetSize();
    n.title_height = c.node_title;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool selected = contains(c.selected_nodes, c.node);
    // The answer of the previous editor scope, carried over by BeginNodeEditor; this frame's
    // hovering needs all nodes and comes later.
    const bool hovered = c.events.hovered_node == c.node;
    const float rounding = c.vars[StyleVar_NodeCornerRounding];
    c.node_split.SetCurrentChannel(dl, 0);
    dl->AddRectFilled(n.rect.Min, n.rect.Max,
                      c.colors[selected  ? Col_NodeBackgroundSelected
                               : hovered ? Col_NodeBackgroundHovered
                                         : Col_NodeBackground],
                      rounding);
    if (n.title_height > 0.0f)
        dl->AddRectFilled(n.rect.Min, ImVec2(n.rect.Max.x, n.rect.Min.y + n.title_height),
                          c.colors[selected  ? Col_TitleBarSelected
                                   : hovered ? Col_TitleBarHovered
                                             : Col_TitleBar],
                          rounding, ImDrawFlags_RoundCornersTop);
    if (c.vars[StyleVar_NodeBorderThickness] > 0.0f)
        dl->AddRect(n.rect.Min, n.rect.Max, c.colors[Col_NodeOutline], rounding, 0,
                    c.vars[StyleVar_NodeBorderThickness]);
    c.node_split.SetCurrentChannel(dl, 1);
    // Outputs sit on the right edge, which depends on the widest content, so pins get their place
    // only after the whole node is measured.
    for (size_t i = c.node_first_pin; i < c.pins.size(); ++i) {
        PinState& p = c.pins[i];
        p.pos =
            ImVec2(p.output ? n.rect.Max.x : n.rect.Min.x, (p.attribute.Min.y + p.attribute.Max.y) * 0.5f);
        draw_pin(dl, p.pos, p.shape, c.colors[c.events.hovered_pin == p.id ? Col_PinHovered : Col_Pin],
                 c.vars[StyleVar_PinRadius]);
    }
    // Has to be merged before the next BeginNode, which splits the same splitter again.
    c.node_split.Merge(dl);
    c.scope = Scope::Editor;
}

// Takes the same fraction of both canvas sides, 8 pixels in from the edges. A canvas of 1000 by
// 600 at 0.2 gives 200 by 120, and at the bottom right its corner is at (792, 472) from the
// origin. An unknown location falls to the top left.
ImRect minimap_rect(const Context& c) {
    const float f = c.minimap_fraction;
    const ImVec2 size(c.size.x * f, c.size.y * f);
    const float margin = 8.0f;
    const bool right =
        c.minimap_location == MiniMapLocation_BottomRight || c.minimap_location == MiniMapLocation_TopRight;
    const bool bottom =
        c.minimap_location == MiniMapLocation_BottomLeft || c.minimap_location == MiniMapLocation_BottomRight;
    const ImVec2 min(right ? c.origin.x + c.size.x - margin - size.x : c.origin.x + margin,
                     bottom ? c.origin.y + c.size.y - margin - size.y : c.origin.y + margin);
    return ImRect(min, ImVec2(min.x + size.x, min.y + size.y));
}

void draw_minimap(Context& c, ImDrawList* dl) {
    const ImRect area = minimap_rect(c);
    dl->AddRectFilled(area.Min, area.Max, c.colors[Col_MiniMapBackground]);
    dl->AddRect(area.Min, area.Max, c.colors[Col_MiniMapOutline]);
    // What it shows: every drawn node and the editor's view, fitted into the area.
    ImRect world(c.origin, ImVec2(c.origin.x + c.size.x, c.origin.y + c.size.y));
    for (int id : c.frame_nodes)
        world.Add(c.nodes[id].rect);
    // One scale for both directions keeps the proportions: a world of 2000 by 600 in an area of
    // 200 by 120 takes min(0.1, 0.2) = 0.1. The floor of 1 prevents a division by zero.
    const float scale = std::min(area.GetWidth() / std::max(world.GetWidth(), 1.0f),
                                 area.GetHeight() / std::max(world.GetHeight(), 1.0f));
    auto map = [&](const ImVec2& p) {
        return ImVec2(area.Min.x + (p.x - world.Min.x) * scale, area.Min.y + (p.y - world.Min.y) * scale);
    };
    int hovered = -1;
    for (int id : c.frame_nodes) {
        const ImRect& r = c.nodes[id].rect;
        const ImVec2 a = map(r.Min), b = map(r.Max);
        dl->AddRectFilled(a, b, c.colors[Col_MiniMapNode]);
        // Where nodes overlap the later one wins, as it is drawn on top.
        if (ImRect(a, b).Contains(ImGui::GetIO().MousePos)) hovered = id;
    }
    dl->AddRect(map(c.origin), map(ImVec2(c.origin.x + c.size.x, c.origin.y + c.size.y)),
                c.colors[Col_MiniMapViewport]);
    // Runs inside EndNodeEditor while the editor scope is still open and its draw list split.
    // Nodes with negative ids give no callback.
    if (hovered >= 0 && c.minimap_callback) c.minimap_callback(hovered, c.minimap_user_data);
}

// Finds at most one of pin, node and link, in that order. It needs the final rectangles and pin
// positions, so it runs once the last node has ended.
void hover(Context& c) {
    Events& e = c.events;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    e.editor_hovered = ImGui::IsWindowHovered() &&
                       ImRect(c.origin, ImVec2(c.origin.x + c.size.x, c.origin.y + c.size.y)).Contains(mouse);
    e.hovered_node = e.hovered_link = e.hovered_pin = -1;
    if (!e.editor_hovered) return;
    // The minimap covers what lies beneath it.
    if (c.minimap && minimap_rect(c).Contains(mouse)) return;
    // Starts as the reach and shrinks to the nearest pin so far; at equal distance the later pin
    // wins.
    float best = c.vars[StyleVar_PinHoverRadius];
    for (const PinState& p : c.pins) {
        const float d = std::sqrt(ImLengthSqr(ImVec2(mouse.x - p.pos.x, mouse.y - p.pos.y)));
        if (d <= best) {
            best = d;
            e.hovered_pin = p.id;
        }
    }
    // Pins lie on the edge of their node, so they must be decided first, or pressing one would
    // drag the node.
    if (e.hovered_pin != -1) return;
    // Backwards, because nodes drawn later lie on top.
    for (auto it = c.frame_nodes.rbegin(); it != c.frame_nodes.rend(); ++it)
        if (c.nodes[*it].rect.Contains(mouse)) {
            e.hovered_node = *it;
            return;
        }
    for (const LinkState& l : c.links) {
        const PinState *a = find_pin(c, l.start), *b = find_pin(c, l.end);
        // The 4 extra pixels make thin links easier to hit: 7 in all with the default thickness of
        // 3. The first link submitted within reach is taken.
        if (a && b && link_distance(a->pos, b->pos, mouse) < c.vars[StyleVar_LinkThickness] + 4.0f) {
            e.hovered_link = l.id;
            return;
        }
    }
}

// Pins are given as output first.
void ordered(const Context& c, int a, int b, int* out_start, int* out_end) {
    // Looking at one pin is enough, as interact passes two of opposite kind: dragging from input 7
    // to output 3 gives start 3 and end 7.
    const PinState* pa = find_pin(c, a);
    const bool a_output = pa && pa->output;
    *out_start = a_output ? a : b;
    *out_end = a_output ? b : a;
}

// A press chooses the gesture, and the switch below then advances it, already in the frame of the
// press. Results go into Events for the caller to act on.
void interact(Context& c, ImDrawList* dl) {
    ImGuiIO& io = ImGui::GetIO();
    Events& e = c.events;
    const ImVec2 mouse = io.MousePos;
    // The nodes' widgets have run by now, so a press on a slider or button has made it active and
    // does not start a drag here.
    if (c.drag == Drag::None && e.editor_hovered && io.MouseClicked[0] && !ImGui::IsAnyItemActive()) {
        c.drag_last = mouse;
        const PinState* pin = e.hovered_pin != -1 ? find_pin(c, e.hovered_pin) : nullptr;
        if (pin) {
            c.drag = Drag::Link;
            c.drag_pin = pin->id;
            c.drag_detached = false;
            // Ctrl on an input pulls off the first link that ends there. The link is reported as
            // destroyed and the drag goes on from its other end, as if begun at that pin; only the
            // link's end is compared, not its start.
            if (!pin->output && io.KeyCtrl)
                for (const LinkState& l : c.links)
                    if (l.end == pin->id) {
                        e.destroyed = l.id;
                        c.drag_pin = l.start;
                        c.drag_detached = true;
                        break;
                    }
            // After a detach this is the pin at the far end, not the one pressed.
            e.started = c.drag_pin;
        } else if (e.hovered_node != -1) {
            // Pressing a node that is already selected leaves the selection alone, so that the
            // whole group can be dragged.
            if (!contains(c.selected_nodes, e.hovered_node)) {
                if (!io.KeyCtrl) {
                    c.selected_nodes.clear();
                    c.selected_links.clear();
                }
                c.selected_nodes.push_back(e.hovered_node);
            }
            c.drag = Drag::Nodes;
        } else if (e.hovered_link != -1) {
            if (!io.KeyCtrl) {
                c.selected_nodes.clear();
                c.selected_links.clear();
            }
            // Selecting a link starts no drag.
            add_unique(c.selected_links, e.hovered_link);
        } else if (!(c.minimap && minimap_rect(c).Contains(mouse))) {
            if (!io.KeyCtrl) {
                c.selected_nodes.clear();
                c.selected_links.clear();
            }
            c.drag = Drag::Box;
            c.box_start = mouse;
        }
    } else if (c.drag == Drag::None && e.editor_hovered && io.MouseClicked[2]) {
        // The middle button pans from anywhere on the canvas, over nodes as well.
        c.drag = Drag::Pan;
        c.drag_last = mouse;
    }

    // Measured from the last position seen here; a press sets drag_last to the mouse, so a gesture
    // starts with a movement of zero.
    const ImVec2 delta(mouse.x - c.drag_last.x, mouse.y - c.drag_last.y);
    c.drag_last = mouse;
    switch (c.drag) {
    case Drag::Link: {
        // Null when the pin's node was not submitted this frame: no line is drawn then, and a
        // release counts as a drop.
        const PinState* from = find_pin(c, c.drag_pin);
        const PinState* to = e.hovered_pin != -1 ? find_pin(c, e.hovered_pin) : nullptr;
        // A link needs an output and an input on two different nodes; otherwise the line follows
        // the mouse instead of snapping to the pin.
        const bool fits = from && to && to->output != from->output && to->node != from->node;
        if (from) {
            const ImVec2 end = fits ? to->pos : mouse;
            if (from->output)
                draw_link(dl, from->pos, end, c.colors[Col_Link], c.vars[StyleVar_LinkThickness]);
            else
                draw_link(dl, end, from->pos, c.colors[Col_Link], c.vars[StyleVar_LinkThickness]);
        }
        if (!io.MouseDown[0]) {
            // Only reports the pair; the link appears once the caller submits it through Link.
            if (fits) {
                ordered(c, from->id, to->id, &e.created_start, &e.created_end);
            } else {
                e.dropped = c.drag_pin;
                e.dropped_detached = c.drag_detached;
            }
            c.drag = Drag::None;
        }
        break;
    }
    case Drag::Nodes:
        if (!io.MouseDown[0]) {
            c.drag = Drag::None;
            break;
        }
        for (int id : c.selected_nodes) {
            NodeState& n = c.nodes[id];
            // A fixed node can be selected along with others but stays where it is.
            if (!n.draggable) continue;
            n.grid_pos.x += delta.x;
            n.grid_pos.y += delta.y;
        }
        break;
    case Drag::Box: {
        // Sorted corners, so the box may be pulled in any direction from its start.
        ImRect box(ImMin(c.box_start, mouse), ImMax(c.box_start, mouse));
        dl->AddRectFilled(box.Min, box.Max, c.colors[Col_BoxSelector]);
        dl->AddRect(box.Min, box.Max, c.colors[Col_BoxSelectorOutline]);
        // Without Ctrl the selection is rebuilt on every frame of the drag, so items drop out when
        // the box shrinks. With Ctrl the box only adds.
        if (!io.KeyCtrl) {
            c.selected_nodes.clear();
            c.selected_links.clear();
        }
        for (int id : c.frame_nodes)
            if (box.Overlaps(c.nodes[id].rect)) add_unique(c.selected_nodes, id);
        for (const LinkState& l : c.links) {
            const PinState *a = find_pin(c, l.start), *b = find_pin(c, l.end);
            if (a && b && link_in_rect(a->pos, b->pos, box)) add_unique(c.selected_links, l.id);
        }
        if (!io.MouseDown[0]) c.drag = Drag::None;
        break;
    }
    case Drag::Pan:
        if (!io.MouseDown[2]) {
            c.drag = Drag::None;
            break;
        }
        // Moves the view, not the nodes: their grid positions stay, and the next BeginNodeEditor
        // and BeginNode use the new offset.
        c.panning.x += delta.x;
        c.panning.y += delta.y;
        break;
    case Drag::None:
        break;
    }
}

} // namespace

// ---- Contexts ----

Context* CreateContext() {
    // The first context made becomes current by itself; later ones need SetCurrentContext. The
    // caller ends each with DestroyContext.
    Context* c = new Context;
    default_style(*c);
    if (!g_context) g_context = c;
    return c;
}

void DestroyContext(Context* context) {
    if (!context) return;
    // Leaves no current context, so later calls find null in ctx and do nothing.
    if (g_context == context) g_context = nullptr;
    context->editor_split.ClearFreeMemory();
    context->node_split.ClearFreeMemory();
    delete context;
}

void SetCurrentContext(Context* context) {
    g_context = context;
}

Context* GetCurrentContext() {
    return g_context;
}

// ---- Scopes ----

bool BeginNodeEditor() {
    Context* c = ctx();
    // False means that nothing was opened. After true, EndNodeEditor has to follow, in the same
    // frame.
    if (!c || c->scope != Scope::None || !GImGui || !GImGui->CurrentWindow) return false;
    c->frame_nodes.clear();
    c->pins.clear();
    c->links.clear();
    c->minimap = false;
    // Hovering is worked out at the end of the scope; the colours of this scope use the last one.
    const Events last = c->events;
    // One-time events such as created or dropped are cleared here, so they can be read from
    // EndNodeEditor up to this point of the next frame.
    c->events = Events();
    c->events.hovered_node = last.hovered_node;
    c->events.hovered_pin = last.hovered_pin;
    c->events.hovered_link = last.hovered_link;

    // Both styles are meant for the region alone and are popped right after its begin, so widgets
    // in nodes keep the caller's padding and background.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, c->colors[Col_GridBackground]);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("##kne_editor", ImVec2(0.0f, 0.0f), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    c->canvas = GImGui->CurrentWindow;
    c->canvas_begins = c->canvas->BeginCount;
    c->origin = ImGui::GetWindowPos();
    c->size = ImGui::GetWindowSize();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    c->editor_split.Split(dl, 2);
    c->editor_split.SetCurrentChannel(dl, 0);
    // The floor keeps a zero, negative or tiny spacing from stalling or flooding the grid loop.
    const float step = std::max(c->vars[StyleVar_GridSpacing], 4.0f);
    // Only the grid lines inside the clip rectangle: a canvas far larger than the screen (a script may
    // size its window so) costs no more than the screen's lines.
    const ImVec2 clip_min = dl->GetClipRectMin(), clip_max = dl->GetClipRectMax();
    auto grid = [step](float pan, float lo, float hi, auto line) {
        if (!std::isfinite(pan) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(step)) return;
        float v = std::fmod(pan, step);
        // Jumps to the first line inside the range: panning -10 with step 24 gives -10, and one
        // step brings it to 14.
        if (v < lo) v += std::ceil((lo - v) / step) * step;
        for (int n = 0; v < hi && n < 16384; ++n, v += step)
            line(v);
    };
    grid(c->panning.x, std::max(0.0f, clip_min.x - c->origin.x),
         std::min(c->size.x, clip_max.x - c->origin.x), [&](float x) {
             dl->AddLine(ImVec2(c->origin.x + x, c->origin.y),
                         ImVec2(c->origin.x + x, c->origin.y + c->size.y), c->colors[Col_GridLine]);
         });
    grid(c->panning.y, std::max(0.0f, clip_min.y - c->origin.y),
         std::min(c->size.y, clip_max.y - c->origin.y), [&](float y) {
             dl->AddLine(ImVec2(c->origin.x, c->origin.y + y),
                         ImVec2(c->origin.x + c->size.x, c->origin.y + y), c->colors[Col_GridLine]);
         });
    c->editor_split.SetCurrentChannel(dl, 1);
    // Taken after the style pops and the begin of the region, so restoring to it leaves the region
    // itself open for EndChild.
    c->editor_marks = marks_now();
    c->scope = Scope::Editor;
    c->scope_frame = ImGui::GetFrameCount();
    return true;
}

void EndNodeEditor() {
    Context* c = ctx();
    if (!c || c->scope == Scope::None) return;
    if (!in_canvas(*c)) { // something closed the editor's region under it
        abandon(*c);
        return;
    }
    // A node, title bar or attribute left open is closed here on the caller's behalf.
    if (c->scope != Scope::Editor) end_node(*c);
    restore(c->editor_marks);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Comes before the links are drawn, so their hover colour is this frame's, while nodes and
    // pins show the last one's.
    hover(*c);
    c->editor_split.SetCurrentChannel(dl, 0);
    for (const LinkState& l : c->links) {
        const PinState *a = find_pin(*c, l.start), *b = find_pin(*c, l.end);
        if (!a || !b) continue;
        // The caller may give the two pins in either order; the curve is drawn from the output.
        const ImVec2 from = a->output ? a->pos : b->pos, to = a->output ? b->pos : a->pos;
        const ImU32 color = contains(c->selected_links, l.id) ? c->colors[Col_LinkSelected]
                            : c->events.hovered_link == l.id  ? c->colors[Col_LinkHovered]
                                                              : c->colors[Col_Link];
        draw_link(dl, from, to, color, c->vars[StyleVar_LinkThickness]);
    }
    c->editor_split.SetCurrentChannel(dl, 1);
    // In the upper channel, so the dragged link and the selection box lie over the nodes.
    interact(*c, dl);
    if (c->minimap) draw_minimap(*c, dl);
    c->editor_split.Merge(dl);
    // The selection holds what this scope drew.
    c->selected_nodes.erase(std::remove_if(c->selected_nodes.begin(), c->selected_nodes.end(),
                                           [c](int id) { return !contains(c->frame_nodes, id); }),
                            c->selected_nodes.end());
    // With this pruning a removed link or node does not linger in the selection, and the counts
    // match what was submitted.
    c->selected_links.erase(std::remove_if(c->selected_links.begin(), c->selected_links.end(),
                                           [c](int id) {
                                               for (const LinkState& l : c->links)
                                                   if (l.id == id) return false;
                                               return true;
                                           }),
                            c->selected_links.end());
    ImGui::EndChild();
    c->canvas = nullptr;
    c->scope = Scope::None;
}

// An id not seen before starts at grid position (0, 0), unless one of the position setters has
// placed it first.
bool BeginNode(int id) {
    Context* c = ctx();
    if (!c || c->scope != Scope::Editor || !in_canvas(*c)) return false;
    NodeState& n = c->nodes[id];
    c->node = id;
    c->node_origin =
        ImVec2(c->origin.x + c->panning.x + n.grid_pos.x, c->origin.y + c->panning.y + n.grid_pos.y);
    c->node_title = 0.0f;
    c->node_first_pin = c->pins.size();
    // An id submitted twice in one scope is listed once, and its stored rectangle is that of the
    // later submission.
    if (!contains(c->frame_nodes, id)) c->frame_nodes.push_back(id);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    c->node_split.Split(dl, 2);
    c->node_split.SetCurrentChannel(dl, 1);
    // Keeps widgets with equal labels in different nodes apart.
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(ImVec2(c->node_origin.x + c->vars[StyleVar_NodePaddingX],
                                     c->node_origin.y + c->vars[StyleVar_NodePaddingY]));
    ImGui::BeginGroup();
    c->node_marks = marks_now();
    c->scope = Scope::Node;
    return true;
}

// Also accepted with a title bar or attribute still open, which end_node then closes.
void EndNode() {
    Context* c = ctx();
    if (!c || (c->scope != Scope::Node && c->scope != Scope::TitleBar && c->scope != Scope::Attribute) ||
        !in_canvas(*c))
        return;
    end_node(*c);
}

// Meant as the first thing in a node: its height is measured from the node's top, and the cursor
// is placed below it afterwards.
bool BeginNodeTitleBar() {
    Context* c = ctx();
    if (!c || c->scope != Scope::Node || !in_canvas(*c)) return false;
    ImGui::BeginGroup();
    c->inner_marks = marks_now();
    c->scope = Scope::TitleBar;
    return true;
}

void EndNodeTitleBar() {
    Context* c = ctx();
    if (!c || c->scope != Scope::TitleBar || !in_canvas(*c)) return;
    end_title_bar(*c);
}

namespace {

bool begin_attribute(int id, int shape, bool output) {
    Context* c = ctx();
    if (!c || c->scope != Scope::Node || !in_canvas(*c)) return false;
    c->pin = id;
    c->pin_output = output;
    c->pin_shape = shape;
    ImGui::PushID(id);
    ImGui::BeginGroup();
    c->inner_marks = marks_now();
    c->scope = Scope::Attribute;
    return true;
}

void end_attribute_checked(bool output) {
    Context* c = ctx();
    // An input's end does not close an output attribute, nor the other way round; the call is
    // ignored and the attribute stays open.
    if (!c || c->scope != Scope::Attribute || c->pin_output != output || !in_canvas(*c)) return;
    end_attribute(*c);
}

} // namespace

bool BeginInputAttribute(int id, int shape) {
    return begin_attribute(id, shape, false);
}

void EndInputAttribute() {
    end_attribute_checked(false);
}

bool BeginOutputAttribute(int id, int shape) {
    return begin_attribute(id, shape, true);
}

void EndOutputAttribute() {
    end_attribute_checked(true);
}

// Allowed only between nodes. The pins are looked up in EndNodeEditor, so a link may come before
// the nodes it joins.
void Link(int id, int start_pin, int end_pin) {
    Context* c = ctx();
    if (!c || c->scope != Scope::Editor) return;
    c->links.push_back({id, start_pin, end_pin});
}

// Makes the entry if needed, so it can be called before the node is first drawn.
void SetNodeDraggable(int id, bool draggable) {
    Context* c = ctx();
    if (c) c->nodes[id].draggable = draggable;
}

// To be called in every editor scope that shows the map, since BeginNodeEditor turns it off. The
// callback and its data must stay valid until EndNodeEditor, which draws the map.
void MiniMap(float size_fraction, int location, void (*hover_callback)(int, void*), void* user_data) {
    Context* c = ctx();
    if (!c || c->scope != Scope::Editor) return;
    c->minimap = true;
    // Only NaN differs from itself; it becomes 0.2, and other values are held between 0.05 and 1.
    c->minimap_fraction =
        size_fraction == size_fraction ? std::max(0.05f, std::min(size_fraction, 1.0f)) : 0.2f;
    c->minimap_location = location;
    c->minimap_callback = hover_callback;
    c->minimap_user_data = user_data;
}

// ---- Answers ----

namespace {

// Leaves out untouched when there is nothing to report, and accepts null from callers who want
// only the yes or no.
bool answer(int value, int* out) {
    if (value == -1) return false;
    if (out) *out = value;
    return true;
}

} // namespace

bool IsEditorHovered() {
    Context* c = ctx();
    return c && c->events.editor_hovered;
}

// Inside an editor scope this is still the last scope's answer; from EndNodeEditor on it is the
// current one.
bool IsNodeHovered(int* id) {
    Context* c = ctx();
    return c && answer(c->events.hovered_node, id);
}

bool IsLinkHovered(int* id) {
    Context* c = ctx();
    return c && answer(c->events.hovered_link, id);
}

bool IsPinHovered(int* id) {
    Context* c = ctx();
    return c && answer(c->events.hovered_pin, id);
}

int NumSelectedNodes() {
    Context* c = ctx();
    return c ? static_cast<int>(c->selected_nodes.size()) : 0;
}

int NumSelectedLinks() {
    Context* c = ctx();
    return c ? static_cast<int>(c->selected_links.size()) : 0;
}

// Copies without a limit, so ids needs room for NumSelectedNodes entries.
void GetSelectedNodes(int* ids) {
    Context* c = ctx();
    if (c && ids) std::copy(c->selected_nodes.begin(), c->selected_nodes.end(), ids);
}

void GetSelectedLinks(int* ids) {
    Context* c = ctx();
    if (c && ids) std::copy(c->selected_links.begin(), c->selected_links.end(), ids);
}

bool IsLinkStarted(int* start_pin) {
    Context* c = ctx();
    return c && answer(c->events.started, start_pin);
}

// By default of the flag's meaning, a drop after a Ctrl detach stays hidden unless asked for;
// IsLinkDestroyed has reported that link already, at the press.
bool IsLinkDropped(int* start_pin, bool including_detached) {
    Context* c = ctx();
    if (!c || (c->events.dropped_detached && !including_detached)) return false;
    return answer(c->events.dropped, start_pin);
}

bool IsLinkCreated(int* start_pin, int* end_pin, bool* from_snap) {
    Context* c = ctx();
    if (!c || c->events.created_start == -1) return false;
    if (start_pin) *start_pin = c->events.created_start;
    if (end_pin) *end_pin = c->events.created_end;
    // Links are made only when the button is released, not on snapping.
    if (from_snap) *from_snap = false;
    return true;
}

// The pins of the scope that made the link remain listed until the next BeginNodeEditor, which
// clears the event as well, so the nodes can be looked up here.
bool IsLinkCreated(int* start_node, int* start_pin, int* end_node, int* end_pin, bool* from_snap) {
    Context* c = ctx();
    if (!c || c->events.created_start == -1) return false;
    const PinState* a = find_pin(*c, c->events.created_start);
    const PinState* b = find_pin(*c, c->events.created_end);
    if (start_node && a) *start_node = a->node;
    if (end_node && b) *end_node = b->node;
    return IsLinkCreated(start_pin, end_pin, from_snap);
}

bool IsLinkDestroyed(int* link) {
    Context* c = ctx();
    return c && answer(c->events.destroyed, link);
}

// ---- Styles ----

void PushColorStyle(int item, unsigned int color) {
    Context* c = ctx();
    // A refused push stores nothing, so it must not be matched by a pop, which would undo an outer
    // push.
    if (!c || item < 0 || item >= Col_Count) return;
    c->color_stack.emplace_back(item, c->colors[item]);
    c->colors[item] = color;
}

void PopColorStyle() {
    Context* c = ctx();
    if (!c || c->color_stack.empty()) return;
    c->colors[c->color_stack.back().first] = c->color_stack.back().second;
    c->color_stack.pop_back();
}

void PushStyleVar(int item, float value) {
    Context* c = ctx();
    if (!c || item < 0 || item >= StyleVar_Count || !std::isfinite(value)) return;
    c->var_stack.emplace_back(item, c->vars[item]);
    c->vars[item] = value;
}

// Stops early when the stack runs out; a count of zero or less pops nothing.
void PopStyleVar(int count) {
    Context* c = ctx();
    for (int i = 0; c && i < count && !c->var_stack.empty(); ++i) {
        c->vars[c->var_stack.back().first] = c->var_stack.back().second;
        c->var_stack.pop_back();
    }
}

// ---- Selection ----

void SelectNode(int id) {
    // A node may be selected before it is submitted, but EndNodeEditor drops it if that scope did
    // not draw it.
    Context* c = ctx();
    if (c) add_unique(c->selected_nodes, id);
}

void ClearNodeSelection(int id) {
    Context* c = ctx();
    if (c) remove(c->selected_nodes, id);
}

void ClearNodeSelection() {
    Context* c = ctx();
    if (c) c->selected_nodes.clear();
}

bool IsNodeSelected(int id) {
    Context* c = ctx();
    return c && contains(c->selected_nodes, id);
}

void SelectLink(int id) {
    Context* c = ctx();
    if (c) add_unique(c->selected_links, id);
}

void ClearLinkSelection(int id) {
    Context* c = ctx();
    if (c) remove(c->selected_links, id);
}

void ClearLinkSelection() {
    Context* c = ctx();
    if (c) c->selected_links.clear();
}

bool IsLinkSelected(int id) {
    Context* c = ctx();
    return c && contains(c->selected_links, id);
}

// ---- Positions ----

void SetNodeGridSpacePos(int id, const ImVec2& position) {
    Context* c = ctx();
    // A position that is not finite is ignored and the node keeps its old one.
    if (c && std::isfinite(position.x) && std::isfinite(position.y)) c->nodes[id].grid_pos = position;
}

// Editor space counts from the canvas corner, panning included: with a panning of 50, x = 120
// becomes grid x = 70.
void SetNodeEditorSpacePos(int id, const ImVec2& position) {
    Context* c = ctx();
    if (c) SetNodeGridSpacePos(id, ImVec2(position.x - c->panning.x, position.y - c->panning.y));
}

// Takes off the canvas origin and leaves the panning to SetNodeEditorSpacePos. The origin is the
// one from the last BeginNodeEditor.
void SetNodeScreenSpacePos(int id, const ImVec2& position) {
    Context* c = ctx();
    if (c) SetNodeEditorSpacePos(id, ImVec2(position.x - c->origin.x, position.y - c->origin.y));
}

ImVec2 GetNodeGridSpacePos(int id) {
    Context* c = ctx();
    if (!c) return ImVec2(0.0f, 0.0f);
    // Looks up without inserting, so asking for an unknown id makes no node and gives (0, 0).
    auto it = c->nodes.find(id);
    return it == c->nodes.end() ? ImVec2(0.0f, 0.0f) : it->second.grid_pos;
}

ImVec2 GetNodeEditorSpacePos(int id) {
    Context* c = ctx();
    const ImVec2 g = GetNodeGridSpacePos(id);
    return c ? ImVec2(g.x + c->panning.x, g.y + c->panning.y) : g;
}

ImVec2 GetNodeScreenSpacePos(int id) {
    Context* c = ctx();
    const ImVec2 e = GetNodeEditorSpacePos(id);
    return c ? ImVec2(e.x + c->origin.x, e.y + c->origin.y) : e;
}

// Good from the pin's EndNode until the next BeginNodeEditor; false for a pin not submitted in
// that time.
bool GetPinScreenPos(int id, ImVec2* position) {
    Context* c = ctx();
    const PinState* p = c ? find_pin(*c, id) : nullptr;
    if (!p) return false;
    if (position) *position = p->pos;
    return true;
}

} // namespace kne
