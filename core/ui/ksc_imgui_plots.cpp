// The plot registries and the quaternion gizmo over our plot and gizmo layers. Counts, offsets and
// indices from callers are held to each record's data here, so the layers only ever read what exists;
// tooltip and label formats reach the layers only when they hold exactly the float conversions the
// values fill.
#include "ui/ksc_imgui_plots.h"

#include "base/ksc_utils.h"
#include "ui/ksc_imgui_data.h"

#include <ksgizmo.h>
#include <ksplot.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksc {

// Keeps three lists of plot records, each record found by an id from utils::gen_id, and turns
// calls by id into checked reads and writes. Create operations append a record, setters look it up
// and change it, draws hand its data to the layers, and kills unlink and free it. A failed lookup
// gives null, which the operations turn into a zero result. The chart context must exist before a
// frame starts or a chart is drawn, and it outlives the records on shutdown. Chart series belong
// between a successful implot_begin_plot and its implot_end_plot.
std::vector<imgui_plot2_s*> g_imgui_plots2;
std::vector<imgui_plot_s*> g_imgui_plots;
std::vector<implot_data_s*> g_implot_data;
// One quaternion shared by all gizmo calls, with the scalar part last; it starts as the identity
// rotation.
float ImGuizmoQuat_qRot[4] = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {

// Holds two float conversions, the same number a caller's tooltip format must have to replace it.
const char* const kTooltipFormat = "x=%.2f, y=%.2f";
// Room a chart record reserves at creation; the rest comes as points arrive.
constexpr int kReservedPoints = 4096;

// A linear search that gives null both for an unknown id and when the registry check fails, so
// callers need a single test.
template <class T> T* find(const std::vector<T*>& list, int id) {
    if (!_imgui_registry_ok()) return nullptr;
    for (T* r : list)
        if (r->id == id) return r;
    return nullptr;
}

// Only unlinks the record, keeping the order of the others; the caller still owns it and must free
// it.
template <class T> bool remove(std::vector<T*>& list, T* r) {
    auto it = std::find(list.begin(), list.end(), r);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// NaN and both infinities become 0, so positive infinity does not become 1. Finite values are
// clamped: 1.7 gives 1 and -0.2 gives 0.
float unit(float v) {
    return std::isfinite(v) ? std::max(0.0f, std::min(1.0f, v)) : 0.0f;
}

ImVec4 color(float r, float g, float b, float a) {
    return ImVec4(unit(r), unit(g), unit(b), unit(a));
}

// The destination must have 128 bytes. At most 127 characters are kept, always with a terminator,
// and null gives an empty text. The text is passed as an argument to "%s", so percent signs in it
// are not interpreted during the copy.
void copy_text(char* dest, const char* text) {
    std::snprintf(dest, 128, "%s", text ? text : "");
}

// Frees all the record owns, including the arrays its config points into. The record must already
// be off the list, or be cleared from it straight after, as the kill operations do.
void free_plot2(imgui_plot2_s* p) {
    delete[] p->x;
    delete[] p->y;
    // A plot with one curve has no curve table; its values are in y instead.
    if (p->curves)
        for (int i = 0; i < p->curve_count; ++i)
            delete[] p->curves[i];
    delete[] p->curves;
    delete[] p->colors;
    delete p->config;
    delete p;
}

// The interface and the item list belong to the record and go with it.
void free_plot(imgui_plot_s* p) {
    delete p->plot;
    delete p->items;
    delete p;
}

// Accepts a null record so that a lookup can be passed straight in; an unknown id and an axis
// other than 0 (x) or 1 (y) both come out as null.
ksplot::PlotAxis* axis_of(imgui_plot_s* p, int axis) {
    if (!p || (axis != 0 && axis != 1)) return nullptr;
    return axis == 0 ? &p->plot->x_axis : &p->plot->y_axis;
}

bool named(const char* name) {
    return name && name[0];
}

// The points a chart draw reads: the count (-1: all) held to the record's points, the offset (-1: the
// ring's oldest) to an index among them; false when nothing is drawn.
bool series_range(implot_data_s* d, int* count, int* offset) {
    const int size = static_cast<int>(d->points.size());
    if (*count == -1) *count = size;
    // An empty record must stop here, because draw_series takes the address of the first point.
    // Negative counts other than -1 also draw nothing.
    if (*count <= 0 || size == 0) return false;
    *count = std::min(*count, size);
    // Once a ring has wrapped, its oldest point is at the record's offset, so starting there draws
    // the points in order of arrival.
    if (*offset == -1) *offset = d->offset;
    *offset = *offset < 0 || *offset >= size ? 0 : *offset;
    // With 100 points, a count of 250 and an offset of 120 come out as 100 and 0.
    return true;
}

// The chart series read `count` points from the record's first on, starting at the offset and
// wrapping at the count.
template <class F> int draw_series(int id, int count, int offset, F&& draw) {
    // The count and offset are the function's own copies, so series_range can adjust them without
    // the caller seeing it.
    implot_data_s* d = implot_get_dataplot(id);
    if (!d || !series_range(d, &count, &offset)) return 0;
    // x and y are passed as addresses inside the first point; the draw callbacks give the point's
    // size as the stride to step from one point to the next.
    draw(&d->points[0].x, &d->points[0].y, count, offset);
    return 1;
}

} // namespace

imgui_plot2_s* imgui_plot2_get(int id) {
    return find(g_imgui_plots2, id);
}

imgui_plot_s* imgui_plot_get(int id) {
    return find(g_imgui_plots, id);
}

ksplot::PlotItem* imgui_plot_get_item(int id, int index) {
    imgui_plot_s* p = imgui_plot_get(id);
    // A negative index is refused before the cast, which would otherwise turn it into a huge
    // unsigned value.
    if (!p || index < 0 || static_cast<size_t>(index) >= p->items->size()) return nullptr;
    // Points into the vector, so it must not be kept across imgui_plot_add_item, which may move
    // the items.
    return &(*p->items)[static_cast<size_t>(index)];
}

implot_data_s* implot_get_dataplot(int id) {
    return find(g_implot_data, id);
}

void _imgui_plots_init() {
    ksplot::chart::CreateContext();
}

void _imgui_plots_terminate() {
    // The records go first, while the chart context still exists.
    _imgui_plots_free();
    ksplot::chart::DestroyContext();
}

// Empties the three registries but leaves the chart context alone, so new plots can be made
// afterwards. A second call finds empty lists and does nothing.
void _imgui_plots_free() {
    imgui::imgui_plot_killall();
    imgui::imgui_plot2_killall();
    imgui::implot_killall_dataplots();
}

void _imgui_plots_new_frame() {
    ksplot::chart::NewFrame();
}

namespace imgui {

// ---- Quaternion gizmo ----

void imguizmoquat_gizmo3d_v1(const char* label, const float* rotation_in, float size, int mode,
                             float* rotation_out, float* matrix_out) {
    // A null input keeps the rotation left by the previous call. The input is copied before
    // anything is written, so the same array may serve as input and output.
    if (rotation_in) std::memcpy(ImGuizmoQuat_qRot, rotation_in, sizeof(ImGuizmoQuat_qRot));
    if (_imgui_label_ok(label)) {
        // Exactly -1 asks for a default of four widget rows without two of the item gaps: with a
        // row of 23 including spacing and a gap of 4, the size is 4 * 23 - 2 * 4 = 84.
        if (size == -1.0f)
            size = 4.0f * ImGui::GetFrameHeightWithSpacing() - 2.0f * ImGui::GetStyle().ItemSpacing.y;
        // The widget edits the shared quaternion in place.
        ksgizmo::quat::Gizmo3D(label, ImGuizmoQuat_qRot, size, mode);
    } else {
        // No widget outside a frame; the rotation still comes back as a rotation.
        ksgizmo::quat::Gizmo3D(nullptr, ImGuizmoQuat_qRot, size, mode);
    }
    // Copied out after the widget has run, so both outputs reflect the user's change in this same
    // call.
    if (rotation_out) std::memcpy(rotation_out, ImGuizmoQuat_qRot, sizeof(ImGuizmoQuat_qRot));
    if (matrix_out) ksgizmo::quat::ToMatrix(ImGuizmoQuat_qRot, matrix_out);
}

// ---- Curve plots ----

int imgui_plot2_create(int value_count, int curve_count) {
    if (!_imgui_registry_ok()) return 0;
    if (value_count < 1 || curve_count < 1) return 0;
    // The last bound limits the total across all curves. The product is formed in 64 bits, so it
    // cannot overflow an int before it is compared.
    if (value_count > IMGUI_PLOT_MAX_POINTS || curve_count > IMGUI_PLOT2_MAX_CURVES ||
        static_cast<long long>(value_count) * curve_count > IMGUI_PLOT_MAX_POINTS)
        return 0;
    // Once the ids are spent nothing is made (the id source says so).
    const int id = utils::gen_id();
    if (id <= 0) return 0;
    imgui_plot2_s* p = new imgui_plot2_s;
    p->config = new ksplot::PlotConfig;
    p->id = id;
    // From here the id can be looked up; the remaining steps fill in the record through p.
    g_imgui_plots2.push_back(p);
    ksplot::PlotConfig& c = *p->config;
    p->value_count = value_count;
    c.values.count = value_count;
    // The trailing parentheses zero the array, so an unset point reads as 0. These x values are
    // shared by every curve of the plot.
    p->x = new float[static_cast<size_t>(value_count)]();
    c.values.xs = p->x;
    p->curve_count = curve_count;
    // The two layouts exclude each other: one curve uses y and a single color in the config,
    // several use a table of arrays and a color for each. The setters branch on the same count.
    if (curve_count == 1) {
        p->y = new float[static_cast<size_t>(value_count)]();
        c.values.ys = p->y;
    } else {
        p->curves = new float*[static_cast<size_t>(curve_count)]();
        c.values.ys_list = p->curves;
        c.values.ys_count = curve_count;
        // Each curve's packed color starts at 0 until imgui_plot2_set_color replaces it.
        p->colors = new uint32_t[static_cast<size_t>(curve_count)]();
        c.values.colors = p->colors;
        for (int i = 0; i < curve_count; ++i)
            p->curves[i] = new float[static_cast<size_t>(value_count)]();
    }
    copy_text(p->tooltip, kTooltipFormat);
    // The config refers to the record's own text buffers, so the text setters need only rewrite
    // the buffer and the next draw picks it up.
    c.tooltip.format = p->tooltip;
    c.overlay_text = p->overlay;
    c.scale.min = -1.0f;
    c.scale.max = 1.0f;
    c.tooltip.show = true;
    c.grid_x.show = true;
    c.grid_y.show = true;
    c.frame_size = ImVec2(400.0f, 400.0f);
    c.line_thickness = 1.0f;
    return p->id;
}

int imgui_plot2_kill(int id) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    // Unlinked before it is freed, so no lookup can return a dangling pointer.
    remove(g_imgui_plots2, p);
    free_plot2(p);
    return 1;
}

void imgui_plot2_killall() {
    if (!_imgui_registry_ok()) return;
    for (imgui_plot2_s* p : g_imgui_plots2)
        free_plot2(p);
    // The loop has freed the records but left their pointers in the list; clearing it removes
    // them.
    g_imgui_plots2.clear();
}

int imgui_plot2_draw(int id, const char* label) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    // A refused label skips the drawing but not the result: 1 means that the record exists, not
    // that something was drawn.
    if (_imgui_label_ok(label)) ksplot::Plot2(label, *p->config);
    return 1;
}

int imgui_plot2_set_value(int id, int curve, int index, float x, float y) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p || index < 0 || index >= p->value_count) return 0;
    // Because x is shared, setting a point on one curve also moves the point at that index on the
    // others.
    p->x[index] = x;
    // With a single curve the curve argument is not looked at.
    if (p->curve_count == 1) {
        p->y[index] = y;
        return 1;
    }
    if (curve < 0 || curve >= p->curve_count) return 0;
    p->curves[curve][index] = y;
    return 1;
}

int imgui_plot2_set_count_and_offset(int id, int count, int offset) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    // The plot reads count values from the offset on, wrapping at the count: both stay in the arrays.
    p->config->values.count = std::max(0, std::min(count, p->value_count));
    // For a plot made with 100 values, a count of 150 is held to 100 and an offset of 100 falls
    // back to 0, as the last valid index is 99.
    p->config->values.offset = offset < 0 || offset >= p->value_count ? 0 : offset;
    return 1;
}

int imgui_plot2_set_tooltip_format(int id, const char* text) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    // The layer formats x and y with this text, and a conversion too many would read an argument
    // that was not passed. A text that fails the check is replaced by the default, and the call
    // still returns 1.
    copy_text(p->tooltip, ksplot::FloatFormatOk(text, 2) ? text : kTooltipFormat);
    return 1;
}

int imgui_plot2_set_overlay_text(int id, const char* text) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    copy_text(p->overlay, text);
    return 1;
}

int imgui_plot2_set_color(int id, int curve, float r, float g, float b, float a) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    const ImU32 packed = ImGui::ColorConvertFloat4ToU32(color(r, g, b, a));
    // A lone curve takes its color from the config, whatever curve index is given; several curves
    // use the table and need a valid index.
    if (p->curve_count == 1) {
        p->config->values.color = packed;
        return 1;
    }
    if (curve < 0 || curve >= p->curve_count) return 0;
    p->colors[curve] = packed;
    return 1;
}

int imgui_plot2_set_scale(int id, float minimum, float maximum, int type) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    p->config->scale.min = minimum;
    p->config->scale.max = maximum;
    p->config->scale.type = type;
    return 1;
}

int imgui_plot2_set_state(int id, const char* name, bool value) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p || !named(name)) return 0;
    ksplot::PlotConfig& c = *p->config;
    // Ties each accepted name to a flag in this very record, which is why the table is built on
    // each call. Matching is exact and case-sensitive, and an unknown name returns 0. To add a
    // state, add a row.
    struct Row {
        const char* name;
        bool* flag;
    } const rows[] = {{"show_tooltip", &c.tooltip.show},
                      {"show_grid_x", &c.grid_x.show},
                      {"show_grid_y", &c.grid_y.show},
                      {"show_selection", &c.selection.show}};
    for (const Row& r : rows)
        if (std::strcmp(r.name, name) == 0) {
            *r.flag = value;
            return 1;
        }
    return 0;
}

int imgui_plot2_set_frame_size(int id, float width, float height) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    p->config->frame_size = _imgui_extent2(width, height);
    return 1;
}

int imgui_plot2_set_line_thickness(int id, float thickness) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    p->config->line_thickness = thickness;
    return 1;
}

int imgui_plot2_set_grid_size_and_subticks(int id, int axis, float size, int subticks) {
    imgui_plot2_s* p = imgui_plot2_get(id);
    if (!p) return 0;
    // Another axis number changes nothing, yet the call returns 1 because the plot was found.
    if (axis == 0 || axis == 1) {
        ksplot::PlotConfig::Grid& grid = axis == 0 ? p->config->grid_x : p->config->grid_y;
        grid.size = size;
        grid.subticks = subticks;
    }
    return 1;
}

// ---- Item plots ----

int imgui_plot_create(const char* title) {
    if (!_imgui_registry_ok()) return 0;
    // Checked before an id is drawn, so a refused title does not use one up.
    if (!_imgui_text_fits(title)) return 0;
    const int id = utils::gen_id();
    if (id <= 0) return 0;
    imgui_plot_s* p = new imgui_plot_s;
    p->plot = new ksplot::PlotInterface;
    p->items = new std::vector<ksplot::PlotItem>;
    p->id = id;
    g_imgui_plots.push_back(p);
    ksplot::PlotInterface& f = *p->plot;
    // A null title is treated as an empty one.
    f.title = title ? title : "";
    // Both axes start with the range 0 to 100; imgui_plot_set_axis_param_float changes it.
    f.x_axis.minimum = 0.0f;
    f.x_axis.maximum = 100.0f;
    f.x_axis.label = "X axis";
    f.y_axis.minimum = 0.0f;
    f.y_axis.maximum = 100.0f;
    f.y_axis.label = "Y axis";
    f.show_crosshairs = f.show_mouse_pos = f.show_legend = f.enable_selection = f.enable_controls = true;
    f.frame_color = ImVec4(1, 1, 0, 1);
    f.background_color = ImVec4(0.25f, 0.25f, 0.25f, 0.7f);
    f.border_color = ImVec4(0, 1, 0, 1);
    f.selection_color = ImVec4(0, 1, 1, 1);
    return p->id;
}

int imgui_plot_kill(int id) {
    imgui_plot_s* p = imgui_plot_get(id);
    if (!p) return 0;
    // As with the curve plots, the record leaves the list before its memory goes.
    remove(g_imgui_plots, p);
    free_plot(p);
    return 1;
}

void imgui_plot_killall() {
    if (!_imgui_registry_ok()) return;
    for (imgui_plot_s* p : g_imgui_plots)
        free_plot(p);
    g_imgui_plots.clear();
}

int imgui_plot_draw(int id, const char* label, int count, float width, float height) {
    imgui_plot_s* p = imgui_plot_get(id);
    if (!p) return 0;
    const int items = static_cast<int>(p->items->size());
    // A negative count means all items, and a larger one is held to what exists: with three items,
    // -1 and 10 both draw three, and 2 draws the first two.
    count = count < 0 ? items : std::min(count, items);
    if (_imgui_label_ok(label))
        ksplot::Plot(label, *p->plot, p->items->data(), count, _imgui_extent2(width, height));
    return 1;
}

int imgui_plot_set_title(int id, const char* text) {
    imgui_plot_s* p = imgui_plot_get(id);
    // A text that does not fit is refused and the old title stays.
    if (!p || !_imgui_text_fits(text)) return 0;
    p->plot->title = text ? text : "";
    return 1;
}

int imgui_plot_set_color(int id, const char* name, float r, float g, float b, float a) {
    imgui_plot_s* p = imgui_plot_get(id);
    if (!p || !named(name)) return 0;
    // Same table scheme as the state setters, but the rows point at colors; the channels are
    // clamped to 0 to 1 by color() when one is stored.
    struct Row {
        const char* name;
        ImVec4* color;
    } const rows[] = {{"frame", &p->plot->frame_color},
                      {"background", &p->plot->background_color},
                      {"border", &p->plot->border_color},
                      {"selection", &p->plot->selection_color}};
    for (const Row& row : rows)
        if (std::strcmp(row.name, name) == 0) {
            *row.color = color(r, g, b, a);
            return 1;
        }
    return 0;
}

int imgui_plot_set_state(int id, const char* name, bool value) {
    imgui_plot_s* p = imgui_plot_get(id);
    if (!p || !named(name)) return 0;
    ksplot::PlotInterface& f = *p->plot;
    struct Row {
        const char* name;
        bool* flag;
    } const rows[] = {{"show_crosshairs", &f.show_crosshairs},
                      {"show_mouse_pos", &f.show_mouse_pos},
                      {"show_legend", &f.show_legend},
                      {"enable_selection", &f.enable_selection},
                      {"enable_controls", &f.enable_controls}};
    for (const Row& r : rows)
        if (std::strcmp(r.name, name) == 0) {
            *r.flag = value;
            return 1;
        }
    return 0;
}

int imgui_plot_set_axis_param_bool(int id, int axis, const char* name, bool value) {
    // The result is null for an unknown plot as well as for a bad axis, so the single test below
    // covers both.
    ksplot::PlotAxis* a = axis_of(imgui_plot_get(id), axis);
    if (!a || !named(name)) return 0;
    struct Row {
        const char* name;
        bool* flag;
    } const rows[] = {{"show_grid", &a->show_grid},
                      {"show_tick_marks", &a->show_tick_marks},
                      {"show_tick_labels", &a->show_tick_labels},
                      {"adaptive", &a->adaptive},
                      {"lock_max", &a->lock_max},
                      {"lock_min", &a->lock_min},
                      {"flip", &a->flip}};
    for (const Row& r : rows)
        if (std::strcmp(r.name, name) == 0) {
            *r.flag = value;
            return 1;
        }
    return 0;
}

int imgui_plot_set_axis_param_int(int id, int axis, const char* name, int value) {
    ksplot::PlotAxis* a = axis_of(imgui_plot_get(id), axis);
    if (!a || !named(name)) return 0;
    // The two integer settings are few enough for plain comparisons; any other name returns 0 and
    // changes nothing.
    if (std::strcmp(name, "divisions") == 0)
        a->divisions = value;
    else if (std::strcmp(name, "subdivisions") == 0)
        a->subdivisions = value;
    else
        return 0;
    return 1;
}

int imgui_plot_set_axis_param_float(int id, int axis, const char* name, float value) {
    ksplot::PlotAxis* a = axis_of(imgui_plot_get(id), axis);
    if (!a || !named(name)) return 0;
    if (std::strcmp(name, "minimum") == 0)
        a->minimum = value;
    else if (std::strcmp(name, "maximum") == 0)
        a->maximum = value;
    else if (std::strcmp(name, "zoom_rate") == 0)
        a->zoom_rate = value;
    else
        return 0;
    return 1;
}

int imgui_plot_set_axis_label(int id, int axis, const char* text) {
    ksplot::PlotAxis* a = axis_of(imgui_plot_get(id), axis);
    // A refused text leaves the axis label as it was.
    if (!a || !_imgui_text_fits(text)) return 0;
    a->label = text ? text : "";
    return 1;
}

int imgui_plot_set_axis_color(int id, int axis, float r, float g, float b, float a) {
    ksplot::PlotAxis* ax = axis_of(imgui_plot_get(id), axis);
    if (!ax) return 0;
    ax->color = color(r, g, b, a);
    return 1;
}

int imgui_plot_axis_scroll(int id, int axis, float last, float span) {
    ksplot::PlotAxis* a = axis_of(imgui_plot_get(id), axis);
    if (!a) return 0;
    // The layer works out the new range from the last value and the span and changes the axis in
    // place.
    ksplot::PlotAxisScroll(*a, last, span);
    return 1;
}

int imgui_plot_add_item(int id, const char* label, int) {
    imgui_plot_s* p = imgui_plot_get(id);
    // Failure is -1 here, not 0 as elsewhere, because 0 is the index of the first item.
    if (!p || !_imgui_text_fits(label)) return -1;
    if (p->items->size() >= static_cast<size_t>(IMGUI_PLOT2_MAX_CURVES * 4)) return -1;
    ksplot::PlotItem item;
    item.show = true;
    item.type = ksplot::ITEM_LINE;
    item.color = ImVec4(1, 1, 0, 1);
    item.size = 2.0f;
    item.data_begin = 0;
    item.label = label ? label : "";
    p->items->push_back(item);
    // The new item is at the end, so its index is the size less one: the third item gets 2. No
    // operation here removes a single item, so an index holds until the plot is killed.
    return static_cast<int>(p->items->size()) - 1;
}

namespace {

// Runs the callback on the item if it exists. The callback's result becomes the operation's
// result, so it can still refuse with 0 after the item was found.
template <class F> int with_item(int id, int index, F&& f) {
    ksplot::PlotItem* item = imgui_plot_get_item(id, index);
    if (!item) return 0;
    return f(*item);
}

} // namespace

int imgui_plot_item_set_label(int id, int index, const char* text) {
    if (!_imgui_text_fits(text)) return 0;
    // The comma operator makes the lambda do the assignment and then return 1 for success; the
    // short item setters below use the same form.
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.label = text ? text : "", 1; });
}

int imgui_plot_item_set_color(int id, int index, float r, float g, float b, float a) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.color = color(r, g, b, a), 1; });
}

int imgui_plot_item_set_type(int id, int index, int type) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.type = type, 1; });
}

int imgui_plot_item_show(int id, int index, bool shown) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.show = shown, 1; });
}

int imgui_plot_item_set_size(int id, int index, float size) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.size = size, 1; });
}

int imgui_plot_item_set_data_begin(int id, int index, int begin) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.data_begin = begin, 1; });
}

int imgui_plot_item_add_data(int id, int index, float x, float y) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        // A full item refuses further points and keeps those it has.
        if (i.data.size() >= static_cast<size_t>(IMGUI_PLOT_MAX_POINTS)) return 0;
        i.data.push_back(ImVec2(x, y));
        return 1;
    });
}

int imgui_plot_item_get_size(int id, int index, unsigned int* count) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        // The output may be null, in which case the call only tells whether the item exists.
        if (count) *count = static_cast<unsigned int>(i.data.size());
        return 1;
    });
}

int imgui_plot_item_clear_data(int id, int index) {
    return with_item(id, index, [&](ksplot::PlotItem& i) { return i.data.clear(), 1; });
}

int imgui_plot_item_resize(int id, int index, int count) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        if (count < 0 || count > IMGUI_PLOT_MAX_POINTS) return 0;
        // Growing adds points at (0, 0) and shrinking drops them from the end: going from 5 to 8
        // keeps the five and adds three.
        i.data.resize(static_cast<size_t>(count), ImVec2(0.0f, 0.0f));
        return 1;
    });
}

int imgui_plot_item_set_data(int id, int index, int point_index, float x, float y) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        // Replaces existing points only; to write past the end, the item must first be grown with
        // imgui_plot_item_resize.
        if (point_index < 0 || static_cast<size_t>(point_index) >= i.data.size()) return 0;
        i.data[static_cast<size_t>(point_index)] = ImVec2(x, y);
        return 1;
    });
}

int imgui_plot_item_roll_point(int id, int index, float x, float y, float span) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        // At the limit the item starts over from empty instead of refusing, so a rolling plot
        // keeps accepting points.
        if (i.data.size() >= static_cast<size_t>(IMGUI_PLOT_MAX_POINTS)) i.data.clear();
        ksplot::PlotItemRollPoint(i, x, y, span);
        return 1;
    });
}

int imgui_plot_item_buffer_point(int id, int index, float x, float y, int max_points) {
    return with_item(id, index, [&](ksplot::PlotItem& i) {
        // The caller's limit cannot raise the buffer above the bound that applies to every item.
        ksplot::PlotItemBufferPoint(i, x, y, std::min(max_points, IMGUI_PLOT_MAX_POINTS));
        return 1;
    });
}

bool imgui_plot_is_hovered() {
    return _imgui_live() && ksplot::IsPlotHovered();
}

void imgui_plot_get_mouse_position(float* x, float* y) {
    const ImVec2 p = ksplot::GetPlotMousePos();
    // Either output may be null if the caller wants only one coordinate.
    if (x) *x = p.x;
    if (y) *y = p.y;
}

// ---- Chart data plots ----

int implot_create_dataplot(int max_points) {
    if (!_imgui_registry_ok()) return 0;
    const int id = utils::gen_id();
    if (id <= 0) return 0;
    implot_data_s* d = new implot_data_s;
    d->id = id;
    // The requested size is kept as given and selects the mode in implot_add_data: below 1 the
    // record is a growing list, otherwise a ring.
    d->max_points = max_points;
    // Only a reservation, not a size: 500 reserves 500, 10000 reserves 4096 and grows as needed,
    // and 0 or less reserves nothing.
    if (max_points > 0) d->points.reserve(static_cast<size_t>(std::min(max_points, kReservedPoints)));
    g_implot_data.push_back(d);
    return d->id;
}

int implot_kill_dataplot(int id) {
    implot_data_s* d = implot_get_dataplot(id);
    if (!d) return 0;
    // The list entry goes first, so the id is unknown by the time the record is deleted.
    remove(g_implot_data, d);
    delete d;
    return 1;
}

void implot_killall_dataplots() {
    if (!_imgui_registry_ok()) return;
    for (implot_data_s* d : g_implot_data)
        delete d;
    g_implot_data.clear();
}

int implot_add_data(int id, float x, float y) {
    implot_data_s* d = implot_get_dataplot(id);
    if (!d) return 0;
    const size_t size = d->points.size();
    // A growing list refuses points at its bound rather than overwriting old ones.
    if (d->max_points < 1) {
        if (size >= static_cast<size_t>(IMGUI_PLOT_MAX_POINTS)) return 0;
        d->points.push_back({x, y});
        return 1;
    }
    // A ring larger than a record may hold wraps at the record's bound.
    const size_t ring = static_cast<size_t>(std::min(d->max_points, IMGUI_PLOT_MAX_POINTS));
    // While the ring is filling, points are appended and the offset does not move.
    if (size < ring) {
        d->points.push_back({x, y});
        return 1;
    }
    // The offset marks the oldest point, which is overwritten before the mark moves on. In a full
    // ring of 3, a fourth point goes to slot 0 and the offset becomes 1; two more points bring it
    // back to 0.
    d->points[static_cast<size_t>(d->offset)] = {x, y};
    d->offset = static_cast<int>((static_cast<size_t>(d->offset) + 1) % ring);
    return 1;
}

unsigned int implot_get_data_size(int id) {
    implot_data_s* d = implot_get_dataplot(id);
    // An unknown id gives 0, the same as an empty record.
    return d ? static_cast<unsigned int>(d->points.size()) : 0u;
}

int implot_get_data_offset(int id) {
    implot_data_s* d = implot_get_dataplot(id);
    return d ? d->offset : 0;
}

int implot_set_data(int id, int index, float x, float y) {
    implot_data_s* d = implot_get_dataplot(id);
    // The index is a storage slot, not an age: in a wrapped ring the oldest point is at
    // implot_get_data_offset, not at 0. The slot must already hold a point.
    if (!d || index < 0 || static_cast<size_t>(index) >= d->points.size()) return 0;
    d->points[static_cast<size_t>(index)] = {x, y};
    return 1;
}

int implot_add_pie_chart_data(int id, const char* label, float value) {
    implot_data_s* d = implot_get_dataplot(id);
    // Testing the values alone is enough, as labels and values are added in pairs and so have the
    // same length.
    if (!d || d->pie_values.size() >= static_cast<size_t>(IMGUI_PLOT_MAX_POINTS) || !_imgui_text_fits(label))
        return 0;
    // A null label is stored as an empty string, so the two lists stay in step and slice i has
    // label i.
    d->pie_labels.emplace_back(label ? label : "");
    d->pie_values.push_back(value);
    return 1;
}

int implot_draw_plotline(int id, const char* label, int count, int offset) {
    if (!_imgui_text_fits(label)) return 0;
    return draw_series(id, count, offset, [&](const float* xs, const float* ys, int n, int o) {
        // The stride of one whole point lets the layer read x and y from the record directly,
        // without splitting them into separate arrays.
        ksplot::chart::PlotLine(label, xs, ys, n, o, sizeof(implot_point_s));
    });
}

int implot_draw_plotscatter(int id, const char* label, int count, int offset) {
    if (!_imgui_text_fits(label)) return 0;
    return draw_series(id, count, offset, [&](const float* xs, const float* ys, int n, int o) {
        ksplot::chart::PlotScatter(label, xs, ys, n, o, sizeof(implot_point_s));
    });
}

int implot_draw_plotshaded(int id, const char* label, int count, int offset) {
    if (!_imgui_text_fits(label)) return 0;
    return draw_series(id, count, offset, [&](const float* xs, const float* ys, int n, int o) {
        // The 0.0 is the level the shading reaches to, so the area lies between the curve and
        // zero.
        ksplot::chart::PlotShaded(label, xs, ys, n, 0.0, o, sizeof(implot_point_s));
    });
}

int implot_draw_plotbars(int id, const char* label, int count, int offset, float width, bool vertical) {
    if (!_imgui_text_fits(label)) return 0;
    return draw_series(id, count, offset, [&](const float* xs, const float* ys, int n, int o) {
        // Both directions get x and y in the same order, with the same width and stride; only the
        // layer function differs.
        if (vertical)
            ksplot::chart::PlotBars(label, xs, ys, n, width, o, sizeof(implot_point_s));
        else
            ksplot::chart::PlotBarsH(label, xs, ys, n, width, o, sizeof(implot_point_s));
    });
}

int implot_draw_plotpiechart(int id, float x, float y, float radius, bool normalize, const char* label_format,
                             float start_angle) {
    implot_data_s* d = implot_get_dataplot(id);
    // Unlike the series draws, this reads the pie lists, so a record with points but no slices
    // returns 0.
    if (!d || d->pie_values.empty()) return 0;
    // The layer wants an array of C strings. It is gathered anew on each draw, because the
    // pointers belong to the stored strings and adding a label may move those.
    std::vector<const char*> labels;
    for (const std::string& l : d->pie_labels)
        labels.push_back(l.c_str());
    ksplot::chart::PlotPieChart(labels.data(), d->pie_values.data(), static_cast<int>(d->pie_values.size()),
                                x, y, radius, normalize, label_format, start_angle);
    return 1;
}

bool implot_begin_plot(const char* title, const char* x_label, const char* y_label, float width, float height,
                       int flags, int x_flags, int y_flags, int y2_flags, int y3_flags) {
    if (!_imgui_label_ok(title) || !_imgui_text_fits(x_label) || !_imgui_text_fits(y_label)) return false;
    if (!ksplot::chart::BeginPlot(title, x_label, y_label, _imgui_extent2(width, height), flags, x_flags,
                                  y_flags, y2_flags, y3_flags))
        return false;
    // Opened only once the chart has begun, so implot_end_plot is to be called only after a true
    // result.
    _imgui_scope_open(IMGUI_SCOPE_CHART);
    return true;
}

void implot_end_plot() {
    _imgui_scope_close(IMGUI_SCOPE_CHART, "implot_end_plot");
}

void implot_set_next_plot_limits(float x_min, float x_max, float y_min, float y_max, int condition) {
    // A condition of 0 becomes "once", so the limits are set the first time and do not override
    // the user's panning and zooming on each frame.
    ksplot::chart::SetNextAxesLimits(x_min, x_max, y_min, y_max, condition == 0 ? ImGuiCond_Once : condition);
}

void implot_plottext(const char* text, float x, float y, bool vertical, float offset_x, float offset_y) {
    if (!_imgui_text_fits(text)) return;
    ksplot::chart::PlotText(text, x, y, vertical, _imgui_extent2(offset_x, offset_y));
}

void implot_push_style_color(int index, float r, float g, float b, float a) {
    // Stays in force until popped, so pushes and pops have to balance; the same holds for the
    // style variables and colormaps below.
    ksplot::chart::PushStyleColor(index, ImVec4(r, g, b, a));
}

void implot_pop_style_color(int count) {
    ksplot::chart::PopStyleColor(count);
}

void implot_push_style_var_1f(int index, float value) {
    ksplot::chart::PushStyleVar(index, value);
}

void implot_push_style_var_1i(int index, int value) {
    // The integer argument selects another overload than the float version, so a variable must be
    // pushed through the operation that matches its type.
    ksplot::chart::PushStyleVar(index, value);
}

void implot_pop_style_var(int count) {
    ksplot::chart::PopStyleVar(count);
}

void implot_push_colormap(int index) {
    ksplot::chart::PushColormap(index);
}

void implot_pop_colormap(int count) {
    ksplot::chart::PopColormap(count);
}

bool implot_is_hovered() {
    return ksplot::chart::IsPlotHovered();
}

int implot_show_demo_window(bool* open) {
    // A null pointer means the window is shown without a close button, as the layer then gets null
    // too.
    bool shown = open ? *open : true;
    if (shown && _imgui_in_frame()) ksplot::chart::ShowDemoWindow(open ? &shown : nullptr);
    // The window works on a local flag; copying it back tells the caller when the user has closed
    // it.
    if (open) *open = shown;
    return 1;
}

void implot_get_mouse_pos(int y_axis, float* x, float* y) {
    // The x axis of -1 leaves the choice of axis to the layer.
    implot_get_mouse_pos_v2(-1, y_axis, x, y);
}

void implot_get_mouse_pos_v2(int x_axis, int y_axis, float* x, float* y) {
    // Any negative axis number is turned into -1, the one value passed on for "no particular
    // axis".
    const ksplot::chart::Point p =
        ksplot::chart::GetPlotMousePos(x_axis < 0 ? -1 : x_axis, y_axis < 0 ? -1 : y_axis);
    // The layer's coordinates are narrowed to float, so very large values, such as times in
    // seconds, lose their finer digits.
    if (x) *x = static_cast<float>(p.x);
    if (y) *y = static_cast<float>(p.y);
}

} // namespace imgui
} // namespace ksc
