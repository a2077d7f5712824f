// Picking rays and splines of kz_utils: thin calls over the core ray caster and the core spline of a
// spline node.
#include "api/utils/ksl_api_utils_scene.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "ksl_utils.h"

#include "base/ksc_limits.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_grid.h"
#include "objects/ksc_mini_spline.h"
#include "objects/ksc_object.h"
#include "objects/ksc_polyline_shapes.h"
#include "objects/ksc_sphere.h"
#include "scene/ksc_ray.h"

#include <cstdint>
#include <cstdlib>

namespace {

ksc::MiniSpline* find_spline(int window_id, int id) {
    return static_cast<ksc::MiniSpline*>(ksl::api::find_spline(window_id, id));
}

// A null `out` is skipped, which lets a caller of the ray query ask for the origin or the
// direction alone. The w component is dropped.
void put3(const ksc::vec4& v, float* out) {
    if (!out) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

KSL_API_C int ksl_utils_raycast_get_ray(int window_id, int x, int y, int camera_id, float* origin,
                                        float* direction, int orthographic) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, camera_id));
    if (!camera) return 0;
    ksc::RayCaster caster;
    ksc::Ray ray;
    // Only the exact value 1 selects the orthographic ray; any other number, 2 included, takes the
    // general path.
    const bool ok =
        orthographic == 1 ? caster.get_ray_ortho_cam(camera, x, y, ray) : caster.get_ray(camera, x, y, ray);
    // Leaving here keeps both outputs untouched, so callers must test the result before using the
    // ray.
    if (!ok) return 0;
    put3(ray.origin, origin);
    put3(ray.direction, direction);
    return 1;
}

KSL_API_C int ksl_utils_raycast_object(int window_id, float* origin, float* direction, int object_id,
                                       unsigned* triangle, float* t, float* point, bool sphere_test) {
    auto* object = static_cast<ksc::Object*>(ksl::api::find_object(window_id, object_id));
    if (!object || !origin || !direction) return 0;
    ksc::RayCaster caster;
    ksc::Ray ray;
    // The origin is a place (w of 1) and the direction is not (w of 0), so a matrix translation
    // would shift the first and leave the second alone.
    ray.origin = ksc::vec4(origin[0], origin[1], origin[2], 1.0f);
    ray.direction = ksc::vec4(direction[0], direction[1], direction[2], 0.0f);
    ksc::RayObjectIntersection hit;
    // Both the call's result and the hit flag must be true. A miss returns 0 just as an unknown
    // object does, and writes none of the outputs.
    if (!caster.cast_ray_object_v2(ray, object, hit, sphere_test) || !hit.hit) return 0;
    if (triangle) *triangle = hit.face_index;
    if (t) *t = hit.distance;
    if (point) {
        // The hit point is rebuilt from the caller's own ray: origin (0, 0, 10), direction (0, 0,
        // -1) and a distance of 4 give (0, 0, 6). The distance is taken as a multiple of the
        // direction as passed in, so a unit direction keeps the two in step.
        point[0] = origin[0] + hit.distance * direction[0];
        point[1] = origin[1] + hit.distance * direction[1];
        point[2] = origin[2] + hit.distance * direction[2];
    }
    return 1;
}

// `id` is handed on only once a node exists; when creation fails the result is 0 and `id` keeps
// its old value.
KSL_API_C int ksl_utils_create_spline(int window_id, int* id) {
    ksl::SceneNode* node = ksl::api::create_node(window_id, false, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_spline(nullptr);
    });
    return node ? ksl::api::created(node, id) : 0;
}

KSL_API_C int ksl_utils_spline_add_keyframe(int window_id, int id, float time, float x, float y, float z,
                                            unsigned* index) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline) return 0;
    // Read before the add, because the count at that moment is the index of a keyframe put at the
    // end: with three keyframes stored, the new one is number 3.
    const int before = spline->get_num_keyframes();
    spline->add_keyframe(time, x, y, z);
    if (index) *index = static_cast<unsigned>(before);
    return 1;
}

// `index` is the number ksl_utils_spline_add_keyframe handed out, counted from 0. The time is
// replaced along with the position, so pass the old time to move a keyframe in space only.
KSL_API_C int ksl_utils_spline_set_keyframe(int window_id, int id, unsigned index, float time, float x,
                                            float y, float z) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline) return 0;
    spline->set_keyframe(index, time, x, y, z);
    return 1;
}

// `time` is on the same scale as the times given to the keyframes; nothing is converted here.
KSL_API_C int ksl_utils_spline_get_value(int window_id, int id, float time, float* point) {
    ksc::MiniSpline* spline = find_spline(window_id, id);
    if (!spline || !point) return 0;
    spline->get_value(time, point);
    return 1;
}

// ---- The reference grid ----

namespace {
ksc::Grid* find_grid(int window_id, int id) {
    return static_cast<ksc::Grid*>(ksl::api::find_grid(window_id, id));
}
} // namespace

KSL_API_C int ksl_utils_grid_create(int window_id, int* id) {
    ksl::SceneNode* node = ksl::api::create_node(window_id, true, [](ksl::CoreServices* c) {
        return c->_scene_graph_create_default_node_grid(nullptr);
    });
    return node ? ksl::api::created(node, id) : 0;
}

KSL_API_C int ksl_utils_grid_set_geometry_params(int window_id, int id, float size_x, float size_z,
                                                 int subdiv_x, int subdiv_z) {
    ksc::Grid* grid = find_grid(window_id, id);
    if (!grid) return 0;
    // Both counts are checked before the grid is touched, so a refusal leaves it unchanged: 10 and
    // 0 is refused as a whole, and the 10 is not applied.
    for (int subdiv : {subdiv_x, subdiv_z}) {
        // This test has to come before the conversion to an unsigned type below, where -1 would
        // turn into an enormous count and be reported as such. It also catches 0, which an upper
        // limit alone would let through.
        if (subdiv < 1) {
            ksl::Utils::tracef_error("grid set_geometry_params: %d subdivisions asked, at least 1 needed",
                                     subdiv);
            return 0;
        }
        if (!ksc::count_allowed("grid set_geometry_params", "subdivisions", uint64_t(subdiv),
                                ksc::GRID_MAX_SUBDIVISIONS))
            return 0;
    }
    grid->set_size(size_x, size_z);
    grid->set_num_subdiv(subdiv_x, subdiv_z);
    return 1;
}

// Defines one colour setter per use. The name is pasted into both the exported function and the
// grid method, so lines_color yields ksl_utils_grid_set_lines_color calling set_lines_color, and a
// new entry needs a grid method of the matching name. A text search for a full exported name will
// not find its definition here.
#define KSL_GRID_COLOR(name)                                                                                 \
    KSL_API_C int ksl_utils_grid_set_##name(int window_id, int id, float r, float g, float b, float a) {     \
        ksc::Grid* grid = find_grid(window_id, id);                                                          \
        if (!grid) return 0;                                                                                 \
        grid->set_##name(r, g, b, a);                                                                        \
        return 1;                                                                                            \
    }
KSL_GRID_COLOR(lines_color)
KSL_GRID_COLOR(main_lines_color)
KSL_GRID_COLOR(main_x_axis_color)
KSL_GRID_COLOR(main_z_axis_color)
#undef KSL_GRID_COLOR

KSL_API_C int ksl_utils_grid_set_display_lines_options(int window_id, int id, bool main_lines,
                                                       bool inner_lines) {
    ksc::Grid* grid = find_grid(window_id, id);
    if (!grid) return 0;
    grid->set_display_lines_options(main_lines, inner_lines);
    return 1;
}

// ---- Wire guides ----

namespace {

// Files an object node holding the new guide in the engine scene and the window; the guide's
// parameters are set by the caller, which then builds it. Null (the guide deleted) without a window.
template <class Guide> Guide* new_guide(int window_id, int* id) {
    // Core and window are both looked up before anything is allocated, so the null return has
    // nothing to free.
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!core || !window) return nullptr;
    auto* guide = new Guide;
    guide->init(nullptr, nullptr);
    auto* node = new ksl::SceneNodeObject;
    // From here the guide is reached through its node. Nothing in this function deletes either of
    // them, and the returned pointer is only for the caller's setup.
    node->set_KSC_node(nullptr, guide);
    node->make_default_name(nullptr);
    // The node is entered twice: in the core's scene data, and below in the window, through which
    // the later update calls look the guide up by id.
    core->_get_scene_data(nullptr)->add_node(node);
    window->add_scene_node(node);
    // The id is written before the guide has any geometry; the create functions set the parameters
    // and build it straight afterwards.
    if (id) *id = node->getid();
    return guide;
}

// The guide of that kind with that id among the window's objects.
template <class Guide> Guide* find_guide(int window_id, int id, ksc::NODE_TYPE type) {
    ksc::Node* node = ksl::api::find_object(window_id, id);
    // The lookup can return objects of other kinds, so the type is compared before the cast. A
    // sphere's id given to a box update yields null, and the update returns 0 instead of treating
    // the sphere as a box.
    return node && node->get_type() == type ? static_cast<Guide*>(node) : nullptr;
}

// No type test here: the callers need only the bounding volume, so an object of whatever kind will
// do, another guide included.
ksc::Object* find_any_object(int window_id, int id) {
    return static_cast<ksc::Object*>(ksl::api::find_object(window_id, id));
}

} // namespace

KSL_API_C int ksl_utils_box_create(int window_id, int* id, float size_x, float size_y, float size_z, float r,
                                   float g, float b, float a) {
    auto* box = new_guide<ksc::Box>(window_id, id);
    if (!box) return 0;
    // The parameters must be in place before build(), which makes the geometry from them.
    box->set_build_params(size_x, size_y, size_z, r, g, b, a);
    box->build(nullptr);
    return 1;
}

KSL_API_C int ksl_utils_box_update_size(int window_id, int id, float size_x, float size_y, float size_z) {
    auto* box = find_guide<ksc::Box>(window_id, id, ksc::NODE_TYPE_BOX);
    if (!box) return 0;
    box->update_size(size_x, size_y, size_z);
    return 1;
}

// Measures the object once, at the time of the call. The box does not follow later changes of the
// object, so call this again after them. Both ids are looked up in the same window.
KSL_API_C int ksl_utils_box_update_size_from_bv(int window_id, int id, int object_id) {
    auto* box = find_guide<ksc::Box>(window_id, id, ksc::NODE_TYPE_BOX);
    ksc::Object* object = find_any_object(window_id, object_id);
    if (!box || !object) return 0;
    box->update_size_from_bv(object->bounding_volume_get());
    return 1;
}

KSL_API_C int ksl_utils_sphere_create(int window_id, int* id, float radius, unsigned segments, float r,
                                      float g, float b, float a) {
    // Checked before new_guide, because a refusal after it would leave an empty guide filed in the
    // scene and the window.
    if (!ksc::count_allowed("sphere create", "segments", segments, ksc::MESH_MAX_VERTICES)) return 0;
    auto* sphere = new_guide<ksc::Sphere>(window_id, id);
    if (!sphere) return 0;
    sphere->set_params(radius, segments, r, g, b, a);
    sphere->build(nullptr);
    return 1;
}

namespace {

// A guide's new radius: 0 or more. A negative or NaN one is refused with a line and the guide kept.
bool radius_allowed(const char* entry, int id, float radius) {
    // A comparison with NaN is false, so this one test turns away NaN as well as negative values;
    // the reverse test, below 0, would let NaN through. Zero is accepted.
    if (radius >= 0.0f) return true;
    ksl::Utils::tracef_error("%s - the radius %g of guide %d is refused: a radius is 0 or more", entry,
                             static_cast<double>(radius), id);
    return false;
}

} // namespace

KSL_API_C int ksl_utils_sphere_update_radius(int window_id, int id, float radius) {
    auto* sphere = find_guide<ksc::Sphere>(window_id, id, ksc::NODE_TYPE_SPHERE);
    // The guide is tested first, so an unknown id returns 0 quietly, without a line about the
    // radius.
    if (!sphere || !radius_allowed("sphere_update_radius", id, radius)) return 0;
    sphere->update_radius(radius);
    return 1;
}

KSL_API_C int ksl_utils_sphere_update_radius_from_bv(int window_id, int id, int object_id) {
    auto* sphere = find_guide<ksc::Sphere>(window_id, id, ksc::NODE_TYPE_SPHERE);
    ksc::Object* object = find_any_object(window_id, object_id);
    if (!sphere || !object) return 0;
    // Only the radius is taken over. The sphere stays where it is, so the caller has to move it if
    // it should surround the object.
    sphere->update_radius(object->bounding_volume_get().get_absolute_sphere_radius());
    return 1;
}

// Follows the same order as the sphere: the segment limit first, then the node, then parameters
// and build. `plane` is passed on to the circle without a check here.
KSL_API_C int ksl_utils_circle_create(int window_id, int* id, int plane, float radius, unsigned segments,
                                      float r, float g, float b, float a) {
    if (!ksc::count_allowed("circle create", "segments", segments, ksc::MESH_MAX_VERTICES)) return 0;
    auto* circle = new_guide<ksc::Circle>(window_id, id);
    if (!circle) return 0;
    circle->set_params(plane, radius, segments, r, g, b, a);
    circle->build(nullptr);
    return 1;
}

KSL_API_C int ksl_utils_circle_update_radius(int window_id, int id, float radius) {
    auto* circle = find_guide<ksc::Circle>(window_id, id, ksc::NODE_TYPE_CIRCLE);
    if (!circle || !radius_allowed("circle_update_radius", id, radius)) return 0;
    circle->update_radius(radius);
    return 1;
}

// A new line is usable at once, with no setter called: white, along the X axis from -5 to 5, so 10
// units long and centred on the origin.
KSL_API_C int ksl_utils_line_create(int window_id, int* id) {
    auto* line = new_guide<ksc::Line>(window_id, id);
    if (!line) return 0;
    line->set_start_position(-5.0f, 0.0f, 0.0f);
    line->set_start_color(1.0f, 1.0f, 1.0f, 1.0f);
    line->set_end_position(5.0f, 0.0f, 0.0f);
    line->set_end_color(1.0f, 1.0f, 1.0f, 1.0f);
    line->build(nullptr);
    return 1;
}

KSL_API_C int ksl_utils_line_set_start_position(int window_id, int id, float x, float y, float z) {
    auto* line = find_guide<ksc::Line>(window_id, id, ksc::NODE_TYPE_LINE);
    if (!line) return 0;
    line->set_start_position(x, y, z);
    // A moved end needs a new build; storing the position alone is not enough here. Moving both
    // ends through these entry points therefore builds twice, and the first build joins the new
    // start to the old end.
    line->build(nullptr);
    return 1;
}

KSL_API_C int ksl_utils_line_set_end_position(int window_id, int id, float x, float y, float z) {
    auto* line = find_guide<ksc::Line>(window_id, id, ksc::NODE_TYPE_LINE);
    if (!line) return 0;
    line->set_end_position(x, y, z);
    line->build(nullptr);
    return 1;
}

// Unlike the position setters, the colour setters do not build again after storing the value.
KSL_API_C int ksl_utils_line_set_start_color(int window_id, int id, float r, float g, float b, float a) {
    auto* line = find_guide<ksc::Line>(window_id, id, ksc::NODE_TYPE_LINE);
    if (!line) return 0;
    line->set_start_color(r, g, b, a);
    return 1;
}

KSL_API_C int ksl_utils_line_set_end_color(int window_id, int id, float r, float g, float b, float a) {
    auto* line = find_guide<ksc::Line>(window_id, id, ksc::NODE_TYPE_LINE);
    if (!line) return 0;
    line->set_end_color(r, g, b, a);
    return 1;
}

// The script form: it works in window 0 and returns the new id itself, with 0 standing for
// failure. The other create functions below follow the same pattern.
int ksl::api::utils_box_create(float size_x, float size_y, float size_z, float r, float g, float b, float a) {
    int id = 0;
    return ksl_utils_box_create(0, &id, size_x, size_y, size_z, r, g, b, a) ? id : 0;
}

int ksl::api::utils_sphere_create(float radius, unsigned segments, float r, float g, float b, float a) {
    int id = 0;
    return ksl_utils_sphere_create(0, &id, radius, segments, r, g, b, a) ? id : 0;
}

// Plane 0 is the default; utils_circle_create_v2 lets the script choose another.
int ksl::api::utils_circle_create(float radius, unsigned segments, float r, float g, float b, float a) {
    return utils_circle_create_v2(0, radius, segments, r, g, b, a);
}

int ksl::api::utils_circle_create_v2(int plane, float radius, unsigned segments, float r, float g, float b,
                                     float a) {
    int id = 0;
    return ksl_utils_circle_create(0, &id, plane, radius, segments, r, g, b, a) ? id : 0;
}

int ksl::api::utils_line_create() {
    int id = 0;
    return ksl_utils_line_create(0, &id) ? id : 0;
}

// ---- Webcams: none on this platform ----

KSL_API_C int ksl_utils_webcam_get_num(int, unsigned*) {
    // The count is not written, so a caller has to go by the result and not read the number.
    return 0;
}

KSL_API_C int ksl_utils_webcam_create(int, int*) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_kill(int, int) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_start(int, int, int, int, int) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_stop(int, int) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_grab_frame(int, int) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_get_frame_size(int, int, int*, int*) {
    // Width and height stay as the caller left them.
    return 0;
}

KSL_API_C int ksl_utils_webcam_get_name(int, int, char*) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_get_name_w(int, int, wchar_t*) {
    return 0;
}

KSL_API_C int ksl_utils_webcam_update_texture(int, int, int) {
    return 0;
}

// Works in window 0 and passes -1 for both of the last arguments, which scripts cannot set. Here
// the result is 0, as the start call does nothing.
int ksl::api::utils_webcam_start(int id, int device) {
    return ksl_utils_webcam_start(0, id, device, -1, -1);
}

int ksl::api::utils_webcam_get_name_w(int id, char* name) {
    wchar_t wide[NAME_BUFFER_SIZE] = {};
    // Emptied before the query, so a failure leaves a valid empty string. With the webcam call
    // returning 0, the function ends at the next line.
    name[0] = 0;
    if (!ksl_utils_webcam_get_name_w(0, id, wide)) return 0;
    // Guarantees an end for the conversion to stop at, even if the query filled the whole buffer.
    wide[NAME_MAX_CHARS] = 0;
    // A name the current encoding cannot express comes back empty rather than cut mid-character.
    if (wcstombs(name, wide, NAME_MAX_CHARS) == static_cast<size_t>(-1)) name[0] = 0;
    // wcstombs writes no terminator when it reaches its limit, so one is set here. `name` must
    // therefore hold at least NAME_MAX_CHARS + 1 bytes.
    name[NAME_MAX_CHARS] = 0;
    return 1;
}
