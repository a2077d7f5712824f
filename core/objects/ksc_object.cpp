/*
 * Holds the state of a scene object in one ObjectData block and passes many settings down the node
 * tree. Calls on the local frame go straight to the tripod, while world-space frame queries start
 * from get_absolute_transform, which walks up the parents afresh each time. Materials and the GPU
 * program are reference-counted: adding or setting takes a reference, and _cleanup or _kill gives
 * it back. The bounding volume is gathered from the object's own hook and its children, then taken
 * to world space by bounding_volume_update. The geometry methods are defaults for drawable classes
 * to override.
 */
#include "objects/ksc_object.h"

#include "gpu/ksc_gpu_program.h"
#include "geometry/ksc_vertex.h"
#include "base/ksc_log.h"
#include "objects/ksc_material.h"
#include "objects/ksc_object_data.h"

#include <cstring>

namespace ksc {

// Calls f on every child of node that is an object; nothing for a null node.
template <typename F> static void for_each_object_child(Node* node, F f) {
    // Only direct children are tested, so objects below a non-object child are not reached from
    // here, although get_absolute_transform does look through such a node on its way up.
    if (!node) return;
    for (unsigned int i = 0; i < node->get_num_children(); ++i) {
        Node* c = node->get_child(i);
        if (c && c->is_type_of(NODE_TYPE_OBJECT)) f(static_cast<Object*>(c));
    }
}

Object::Object() : _data(new ObjectData) {
    set_type(NODE_TYPE_OBJECT);
    set_display_grid_state(false, nullptr);
    set_grid_params(10.0f, 10.0f, 10, 10, true, true);
}

Object::~Object() {
    delete _data;
}

// ---- Hooks ----

int Object::_init(Renderer* renderer) {
    return Node::_init(renderer);
}

int Object::_cleanup(Renderer* renderer) {
    // The null nodes keep both calls to this object; a child gives back what it holds in its own
    // _cleanup.
    remove_all_materials(renderer, nullptr);
    // The program reference taken by set_gpu_program is given back here too, or the program could
    // never be destroyed by its manager.
    set_gpu_program(nullptr, nullptr);
    return Node::_cleanup(renderer);
}

int Object::_kill(Renderer* renderer) {
    // Unlike _cleanup, this destroys the materials even when other objects hold them, while the
    // program still loses just this object's reference.
    kill_all_materials(renderer, nullptr);
    set_gpu_program(nullptr, nullptr);
    return Node::_kill(renderer);
}

int Object::_build() {
    // True asks for bounds computed anew from the geometry, so the geometry has to be in place
    // before the build.
    bounding_volume_update(true);
    return Node::_build();
}

// ---- Local frame ----

Tripod* Object::get_tripod() {
    return &_data->tripod;
}
void Object::set_position(float x, float y, float z) {
    _data->tripod.set_position(x, y, z, 1.0f);
}
void Object::set_position(const vec4& position) {
    // The w of the argument is passed on as given, whereas the three-float form supplies 1.
    _data->tripod.set_position(position);
}
vec4 Object::get_position() const {
    return _data->tripod.get_position();
}
void Object::set_orientation(const quat& q) {
    _data->tripod.set_orientation(q);
}
void Object::set_orientation_euler_xyz(float x, float y, float z) {
    _data->tripod.set_orientation_euler_angles(x, y, z);
}
void Object::rotate(const quat& q, int mode) {
    _data->tripod.rotate(q, mode);
}
quat Object::get_orientation() {
    return _data->tripod.get_orientation();
}
void Object::get_orientation_vectors(vec4* x, vec4* y, vec4* z) {
    _data->tripod.get_orientation_vectors(x, y, z);
}
void Object::set_scale(float x, float y, float z) {
    _data->tripod.set_scale(x, y, z);
}
void Object::set_scale(const vec4& scale) {
    _data->tripod.set_scale(scale);
}
vec4 Object::get_scale() const {
    return _data->tripod.get_scale();
}
void Object::set_transform(const mat4& m) {
    _data->tripod.set_transform(m);
}
void Object::set_transform(const float* m) {
    _data->tripod.set_transform(m);
}
void Object::set_transform_4x4d(const double* m) {
    _data->tripod.set_transform_4x4d(m);
}
void Object::set_transform_v2(const mat4& m, const vec4& position, const quat& orientation) {
    _data->tripod.set_transform_v2(m, position, orientation);
}
mat4 Object::get_transform() {
    return _data->tripod.get_transform();
}
mat4* Object::get_transform_mat4_ptr() {
    return _data->tripod.get_transform_mat4_ptr();
}
float* Object::get_transform_float_ptr() {
    return _data->tripod.get_transform_ptr();
}

// ---- Derived frame queries ----

static void quat_to_euler(const quat& q, float* x, float* y, float* z) {
    float a = 0.0f, b = 0.0f, c = 0.0f;
    // The locals give to_euler three valid addresses in every case, so a caller can leave out an
    // angle by passing null for it.
    q.to_euler(&a, &b, &c);
    if (x) *x = a;
    if (y) *y = b;
    if (z) *z = c;
}

static void copy3(const vec4& v, float* out) {
    if (!out) return;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void Object::get_orientation_euler_angles(float* x, float* y, float* z) {
    quat_to_euler(_data->tripod.get_orientation(), x, y, z);
}

void Object::get_orientation_vectors_v2(float* x, float* y, float* z) {
    vec4 ax, ay, az;
    _data->tripod.get_orientation_vectors(&ax, &ay, &az);
    copy3(ax, x);
    copy3(ay, y);
    copy3(az, z);
}

void Object::absolute_transform_set_update_mode(int mode) {
    _data->absolute_transform_update_mode = mode;
}
int Object::absolute_transform_get_update_mode() const {
    return _data->absolute_transform_update_mode;
}

// Walks from the nearest parent to the root; the mode of this object alone decides how each
// ancestor's local transform enters. With pure translations in x of 2 here, 10 in the parent and
// 100 above it, mode 0 gives 112, mode 2 gives 100 and mode 3 gives 2 - 10 - 100 = -108. Modes 3
// and 4 write to the tripod, so in those modes even a query that comes through here changes the
// local frame of an object with an object above it.
mat4 Object::get_absolute_transform() {
    ObjectData& d = *_data;
    mat4 a = d.tripod.get_transform();
    const int mode = d.absolute_transform_update_mode;
    for (Node* p = get_parent(); p; p = p->get_parent()) {
        // Only objects have a frame; anything else in the chain is passed through.
        if (!p->is_type_of(NODE_TYPE_OBJECT)) continue;
        const mat4 parent = static_cast<Object*>(p)->get_transform();
        switch (mode) {
        case 0:
            a = parent * a;
            break;
        case 1:
            a = a * parent;
            break;
        case 2:
            // Each pass overwrites the one before, so the object nearest the root is what remains.
            a = parent;
            break;
        case 3:
        case 4: {
            mat4 q = parent;
            if (mode == 3) q.inverse();
            a = q * a;
            // This reads the frame as the previous ancestor left it, so the loop bakes in the
            // whole chain. A second call goes on from that result: in mode 4, a frame at x = 2
            // under a parent at x = 10 moves to 12, then to 22.
            const mat4 local = q * d.tripod.get_transform();
            quat orientation;
            local.to_quat(orientation);
            // In a column-major matrix elements 12 to 14 are the translation. Position and
            // orientation are handed over along with the matrix so that the three describe the
            // same frame.
            d.tripod.set_transform_v2(local, vec4(local.m[12], local.m[13], local.m[14], 1.0f), orientation);
            break;
        }
        default:
            break;
        }
    }
    return a;
}

// Only the pointer getters keep what they hand out: a draw reads the value alone, without the lock.
mat4* Object::get_absolute_transform_mat4_ptr() {
    const mat4 a = get_absolute_transform();
    // The walk up the parents is finished before the lock is taken, which covers the store alone.
    // The caller reads through the returned pointer without the lock, and the next call of either
    // pointer getter overwrites the value.
    std::lock_guard<std::mutex> hold(_data->absolute_lock);
    _data->absolute_transform = a;
    return &_data->absolute_transform;
}

float* Object::get_absolute_transform_float_ptr() {
    return get_absolute_transform_mat4_ptr()->m;
}

vec4 Object::get_absolute_position() {
    const mat4 m = get_absolute_transform();
    return vec4(m.m[12], m.m[13], m.m[14], 1.0f);
}

void Object::get_absolute_orientation(quat& out) {
    mat4 m = get_absolute_transform();
    // m is a copy, so clearing its translation leaves the stored frames alone.
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    m.to_quat(out);
}

void Object::get_absolute_orientation_euler_angles(float* x, float* y, float* z) {
    quat q;
    get_absolute_orientation(q);
    quat_to_euler(q, x, y, z);
}

void Object::get_absolute_orientation_vectors(vec4* x, vec4* y, vec4* z) {
    quat q;
    get_absolute_orientation(q);
    // The axes are turned by the rotation only, so the object's position has no part in them; a
    // null pointer skips its axis.
    if (x) *x = q * vec4::UNIT_X_AXIS;
    if (y) *y = q * vec4::UNIT_Y_AXIS;
    if (z) *z = q * vec4::UNIT_Z_AXIS;
}

void Object::get_absolute_orientation_vectors_v2(float* x, float* y, float* z) {
    vec4 ax, ay, az;
    get_absolute_orientation_vectors(&ax, &ay, &az);
    copy3(ax, x);
    copy3(ay, y);
    copy3(az, z);
}

// The normal is the object's Y axis in world space, and d is minus its dot product with the
// position, so that a point on the plane gives 0. An unrotated object at y = 3 yields (0, 1, 0,
// -3), and a point at y = 5 then gives 2, its height above the plane. The four pointers are
// written without a test and have to be valid.
void Object::get_plane_equation(float* a, float* b, float* c, float* d) {
    vec4 y;
    get_absolute_orientation_vectors(nullptr, &y, nullptr);
    const vec4 p = get_absolute_position();
    *a = y.x;
    *b = y.y;
    *c = y.z;
    *d = -(y.x * p.x + y.y * p.y + y.z * p.z);
}

void Object::get_plane_equation(float* abcd) {
    if (!abcd) return;
    get_plane_equation(&abcd[0], &abcd[1], &abcd[2], &abcd[3]);
}

void Object::set_projection_matrix(const mat4& m, Node* node) {
    _data->projection_matrix = m;
    for_each_object_child(node, [&m](Object* c) { c->set_projection_matrix(m, c); });
}

void Object::set_view_matrix(const mat4& m, Node* node) {
    _data->view_matrix = m;
    for_each_object_child(node, [&m](Object* c) { c->set_view_matrix(m, c); });
}

mat4* Object::get_projection_matrix() {
    return &_data->projection_matrix;
}
mat4* Object::get_view_matrix() {
    return &_data->view_matrix;
}

// ---- GPU program ----

void Object::set_gpu_program(GpuProgram* program, Node* node) {
    ObjectData& d = *_data;
    // Setting the same program again must not count twice, so only a change touches the
    // references. The field is switched before the old program is released, so it does not point
    // to that program while it may be going away. Each object reached through node takes a
    // reference of its own.
    if (program != d.gpu_program) {
        GpuProgram* previous = d.gpu_program;
        d.gpu_program = program;
        if (program) program->add_ref();
        if (previous) previous->release(nullptr, nullptr);
    }
    for_each_object_child(node, [program](Object* c) { c->set_gpu_program(program, c); });
}

GpuProgram* Object::get_gpu_program() const {
    return _data->gpu_program;
}

// ---- Materials ----

// Drops one holder's reference. A listed material goes back to the manager, which destroys it when
// its own reference is the last; one the manager never listed is released directly, so that a
// second holder keeps it alive.
static void give_back_material(Renderer* renderer, Material* m) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (mgr->has_resource(m)) {
        // The count has to drop before the manager looks at it. With the manager and this object
        // as the two holders it goes from 2 to 1, the state in which the manager destroys the
        // material.
        m->remove_ref();
        mgr->release_resource(renderer, m, nullptr);
    } else {
        m->release(renderer, nullptr);
    }
}

bool Object::add_material(Material* material, Node* node) {
    if (!material) return false;
    // Duplicates are found by id, not by pointer: another material with an id already listed is
    // left out and gains no reference. The result is still true, and the children are asked in any
    // case, since their lists may differ from this one.
    if (!get_material(material->get_id())) {
        _data->materials.push_back(material);
        material->add_ref();
    }
    for_each_object_child(node, [material](Object* c) { c->add_material(material, c); });
    return true;
}

bool Object::remove_material(Material* material, Node*) {
    std::vector<Material*>& list = _data->materials;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == material) {
            // The entry leaves the list first, because giving the reference back may destroy the
            // material. The node argument is ignored, so children keep their materials.
            list.erase(list.begin() + i);
            give_back_material(nullptr, material);
            return true;
        }
    }
    return false;
}

void Object::remove_all_materials(Renderer* renderer, Node*) {
    std::vector<Material*> list;
    // Swapping empties the object's list before the first material is released, so code called
    // during the loop finds no entry that is already gone, and a second call has nothing to do.
    list.swap(_data->materials);
    for (Material* m : list)
        give_back_material(renderer, m);
}

void Object::kill_all_materials(Renderer* renderer, Node*) {
    std::vector<Material*> list;
    list.swap(_data->materials);
    for (Material* m : list) {
        m->remove_ref();
        MaterialMgr::get()->kill_resource(renderer, m, nullptr);
    }
}

unsigned int Object::get_num_materials() const {
    return static_cast<unsigned int>(_data->materials.size());
}

Material* Object::get_material_by_index(unsigned int index) const {
    return index < _data->materials.size() ? _data->materials[index] : nullptr;
}

Material* Object::get_material_by_name(const char* name) const {
    if (!name) return nullptr;
    // The list is in the order of adding, so the earliest material wins when several names match.
    for (Material* m : _data->materials)
        if (strncmp(m->get_name(), name, 127) == 0) return m;
    return nullptr;
}

Material* Object::get_material(int id) const {
    for (Material* m : _data->materials)
        if (m->get_id() == id) return m;
    return nullptr;
}

void Object::set_all_materials_texture_unit_offset(unsigned int offset, Node* node) {
    for (Material* m : _data->materials)
        m->set_texture_unit_offset(offset);
    for_each_object_child(node, [offset](Object* c) { c->set_all_materials_texture_unit_offset(offset, c); });
}

// ---- Progressive texture loading ----

int Object::async_texture_loading_reset_counters() {
    // Has to run before the first async_texture_loading_process_next_texture, and again after
    // materials are added or removed, because both counters describe the list as it stands now.
    // Materials of children are not counted.
    int sum = 0;
    for (Material* m : _data->materials)
        sum += m->async_loading_texture_reset_counter();
    _data->async_materials_left = static_cast<int>(_data->materials.size());
    _data->async_textures_left = sum;
    return sum;
}

int Object::async_texture_loading_process_next_texture(Renderer* renderer, const char* directory,
                                                       PIXEL_FORMAT format) {
    ObjectData& d = *_data;
    const int count = static_cast<int>(d.materials.size());
    // Materials without pending names have no texture to give: passing over them here keeps them
    // from using up the turn (and the count) of a texture that is still waiting.
    while (d.async_materials_left > 0 && d.async_materials_left <= count &&
           d.materials[count - d.async_materials_left]->async_loading_get_texture_counter() <= 0)
        d.async_materials_left--;
    // More materials left than listed means that some were removed since the reset. The index
    // below would be negative then, so loading ends with 0, as it does when all are done.
    if (d.async_materials_left <= 0 || d.async_materials_left > count) return 0;
    // The index rises as the counter falls: with 3 materials, 3 left means index 0 and 1 left
    // means index 2. A material added in between would shift this and make the walk pass one over.
    Material* m = d.materials[count - d.async_materials_left];
    unsigned int left = 0;
    m->async_loading_process_next_texture(renderer, directory, format, false, &left);
    d.async_textures_left--;
    // Once this material has no names left, the next call moves on to the one after it. Two
    // materials with 2 and 1 textures start the total at 3, and three calls return 2, 1 and 0.
    if (left == 0) d.async_materials_left--;
    return d.async_textures_left;
}

int Object::async_texture_loading_process_all_materials(Renderer* renderer, const char* directory,
                                                        PIXEL_FORMAT format, bool flag, Node* node) {
    // Sums what each material reports, then adds the totals of the subtree through the captured
    // variable. The counters of the step-by-step loading are not changed by this method.
    int loaded = 0;
    for (Material* m : _data->materials)
        loaded += m->async_loading_process_all_texture_filenames(renderer, directory, format, flag);
    for_each_object_child(node, [&](Object* c) {
        loaded += c->async_texture_loading_process_all_materials(renderer, directory, format, flag, c);
    });
    return loaded;
}

// The zip forms read each name as the entry `directory` followed by the name.
int Object::async_texture_loading_process_all_materials_v2(Renderer* renderer, const char* zip_filename,
                                                           const char* directory, PIXEL_FORMAT format,
                                                           bool flag, Node* node) {
    int loaded = 0;
    for (Material* m : _data->materials)
        loaded += m->async_loading_process_all_texture_filenames_in_zip(renderer, zip_filename, directory,
                                                                        format, flag);
    for_each_object_child(node, [&](Object* c) {
        loaded += c->async_texture_loading_process_all_materials_v2(renderer, zip_filename, directory, format,
                                                                    flag, c);
    });
    return loaded;
}

int Object::async_texture_loading_process_all_materials_v3(Renderer* renderer, unsigned char* zip_buffer,
                                                           unsigned int size, const char* directory,
                                                           PIXEL_FORMAT format, bool flag, Node* node) {
    // The same buffer is handed to each material of the subtree in turn, so it has to stay valid
    // until the outermost call returns.
    int loaded = 0;
    for (Material* m : _data->materials)
        loaded += m->async_loading_process_all_texture_filenames_in_zip(renderer, zip_buffer, size, directory,
                                                                        format, flag);
    for_each_object_child(node, [&](Object* c) {
        loaded += c->async_texture_loading_process_all_materials_v3(renderer, zip_buffer, size, directory,
                                                                    format, flag, c);
    });
    return loaded;
}

// ---- Render states ----

void Object::set_use_generic_vertex_attribs_state(bool state, Node* node) {
    // Both flags are written as opposites here and, mirrored, in set_opengl_2_3_rendering_states.
    // set_use_fixed_mvp_matrices_state changes one without the other, so it has to be called after
    // either of these for its value to last.
    _data->use_generic_vertex_attribs = state;
    _data->use_fixed_mvp_matrices = !state;
    for_each_object_child(node, [state](Object* c) { c->set_use_generic_vertex_attribs_state(state, c); });
}

void Object::set_opengl_2_3_rendering_states(bool state, Node* node) {
    _data->use_generic_vertex_attribs = !state;
    _data->use_fixed_mvp_matrices = state;
    for_each_object_child(node, [state](Object* c) { c->set_opengl_2_3_rendering_states(state, c); });
}

void Object::set_use_gl2_vertex_array_state(bool state, Node* node) {
    // This state has no flag of its own: it is the generic one turned round, as in the getter.
    // Going through the virtual setter means that a class overriding that one is covered here too.
    set_use_generic_vertex_attribs_state(!state, node);
}

void Object::set_use_fixed_mvp_matrices_state(bool state, Node* node) {
    _data->use_fixed_mvp_matrices = state;
    for_each_object_child(node, [state](Object* c) { c->set_use_fixed_mvp_matrices_state(state, c); });
}

void Object::set_tessellation_state(bool state, Node* node) {
    // Nothing is stored at this level; the call just travels down to classes that override it.
    for_each_object_child(node, [state](Object* c) { c->set_tessellation_state(state, c); });
}

bool Object::get_use_generic_vertex_attribs_state() const {
    return _data->use_generic_vertex_attribs;
}
bool Object::get_use_gl2_vertex_array_state() const {
    return !_data->use_generic_vertex_attribs;
}
bool Object::get_use_fixed_mvp_matrices_state() const {
    return _data->use_fixed_mvp_matrices;
}

void Object::set_display_tripod_state(bool state, Node* node) {
    _data->display_tripod = state;
    for_each_object_child(node, [state](Object* c) { c->set_display_tripod_state(state, c); });
}

void Object::set_display_grid_state(bool state, Node* node) {
    _data->display_grid = state;
    for_each_object_child(node, [state](Object* c) { c->set_display_grid_state(state, c); });
}

bool Object::get_display_tripod_state() const {
    return _data->display_tripod;
}
bool Object::get_display_grid_state() const {
    return _data->display_grid;
}

void Object::set_tripod_size(float x, float y, float z, Node* node) {
    _data->tripod_size.set(x, y, z, 1.0f);
    for_each_object_child(node, [=](Object* c) { c->set_tripod_size(x, y, z, c); });
}

const vec4& Object::get_tripod_size() const {
    return _data->tripod_size;
}

bool Object::set_grid_params(float size_x, float size_z, int divisions_x, int divisions_z, bool lines,
                             bool outline) {
    // The values are stored as given, without a range test, and the result is true whatever they
    // are. Unlike the display states they are not passed on to children.
    ObjectData& d = *_data;
    d.grid_size_x = size_x;
    d.grid_size_z = size_z;
    d.grid_divisions_x = divisions_x;
    d.grid_divisions_z = divisions_z;
    d.grid_lines = lines;
    d.grid_outline = outline;
    return true;
}

void Object::update_build_state(bool state) {
    _data->build_state = state;
}
bool Object::get_build_state() const {
    return _data->build_state;
}
void Object::set_num_instances(unsigned int count) {
    _data->num_instances = count;
}
unsigned int Object::get_num_instances() const {
    return _data->num_instances;
}
void Object::automatic_uniform_send_camera_matrices(bool state) {
    _data->send_camera_matrices = state;
}
bool Object::get_send_camera_matrices_state() const {
    return _data->send_camera_matrices;
}
GpuProgramModelViewParams* Object::get_model_view_params() {
    return &_data->model_view_params;
}
void Object::set_mega_geometry_slab_id(int id) {
    _data->mega_geometry_slab_id = id;
}
int Object::get_mega_geometry_slab_id() const {
    return _data->mega_geometry_slab_id;
}

// ---- Geometry: drawable classes override these ----

void Object::render_geometry(Renderer*) {}
void Object::render_geometry_prepare(Renderer*) {}
void Object::render_geometry_draw(Renderer*) {}
void Object::render_geometry_finish(Renderer*) {}

int Object::get_num_vertices(Node*) {
    return 0;
}
int Object::get_num_faces(Node*) {
    return 0;
}

int Object::get_num_vertices_v2(Node* node) {
    // Each object counts itself and has its children do the same, so 4 vertices here and two
    // children with 3 each give 10. The children are passed null, which makes each fall back on
    // its own children.
    int n = get_num_vertices(nullptr);
    for_each_object_child(node ? node : this, [&n](Object* c) { n += c->get_num_vertices_v2(nullptr); });
    return n;
}

int Object::get_num_faces_v2(Node* node) {
    int n = get_num_faces(nullptr);
    for_each_object_child(node ? node : this, [&n](Object* c) { n += c->get_num_faces_v2(nullptr); });
    return n;
}

Vertex* Object::get_vertex(unsigned int) {
    return nullptr;
}

Vertex Object::get_vertex_v2(unsigned int) {
    return Vertex();
}

bool Object::compute_faces_normal(Node* node) {
    // A null node stands for the object itself here, so a call without arguments reaches the
    // objects below. In the vertex edits that follow, null means no children at all.
    for_each_object_child(node ? node : this, [](Object* c) { c->compute_faces_normal(c); });
    return true;
}

bool Object::compute_vertices_normal(Node* node) {
    for_each_object_child(node ? node : this, [](Object* c) { c->compute_vertices_normal(c); });
    return true;
}

bool Object::average_vertices_normal(float threshold, Node* node) {
    for_each_object_child(node ? node : this,
                          [threshold](Object* c) { c->average_vertices_normal(threshold, c); });
    return true;
}

void Object::translate_vertices_position(const vec4& v, Node* node) {
    // The base holds no vertices and can only forward. An override that edits its own has to
    // forward as well, or the objects below it are left out.
    for_each_object_child(node, [&v](Object* c) { c->translate_vertices_position(v, c); });
}

void Object::translate_vertices_position(const vec3& v, Node* node) {
    for_each_object_child(node, [&v](Object* c) { c->translate_vertices_position(v, c); });
}

void Object::scale_vertices_position(const vec4& v, Node* node) {
    for_each_object_child(node, [&v](Object* c) { c->scale_vertices_position(v, c); });
}

void Object::rotate_vertices_position(float x, float y, float z, Node* node) {
    for_each_object_child(node, [=](Object* c) { c->rotate_vertices_position(x, y, z, c); });
}

void Object::rotate_vertices_position(const quat& q, Node* node) {
    for_each_object_child(node, [&q](Object* c) { c->rotate_vertices_position(q, c); });
}

void Object::set_vertices_color(const vec4& color, Node* node) {
    for_each_object_child(node, [&color](Object* c) { c->set_vertices_color(color, c); });
}

void Object::set_vertices_color(float r, float g, float b, float a, Node* node) {
    // Routed through the vec4 form, so a class that overrides that one serves both.
    set_vertices_color(vec4(r, g, b, a), node);
}

void Object::flip_faces(Node* node) {
    for_each_object_child(node, [](Object* c) { c->flip_faces(c); });
}

void Object::flip_vertex_normals(Node* node) {
    for_each_object_child(node, [](Object* c) { c->flip_vertex_normals(c); });
}

bool Object::_update_bounding_sphere() {
    return true;
}
// The volume is left untouched, so a plain object ends up with just what bounding_volume_compute
// merges in from its children.
bool Object::_bounding_volume_compute() {
    return true;
}

void Object::dump_all_vertices() {
    LogMgr::get()->tracef("Dump vertices - object: %s (id: %d)", get_name(), get_id());
    LogMgr::get()->tracef("# of vertices: %d", get_num_vertices(nullptr));
}

void Object::dump_all_faces() {
    LogMgr::get()->tracef("Dump faces - object: %s (id: %d)", get_name(), get_id());
    LogMgr::get()->tracef("# of faces: %d", get_num_faces(nullptr));
}

// ---- Bounding volume ----

bool Object::bounding_volume_compute(Node* node) {
    // The object's own geometry comes first, then the volume of each child once that child has
    // gathered its own children. Merging adds to what the volume already holds, which is why
    // bounding_volume_update resets it before coming here.
    _bounding_volume_compute();
    for_each_object_child(node ? node : this, [this](Object* c) {
        c->bounding_volume_compute(nullptr);
        _data->bounding_volume.merge(*c->bounding_volume_get_ptr());
    });
    return true;
}

bool Object::bounding_volume_update(bool recompute) {
    if (recompute) {
        _data->bounding_volume.reset();
        bounding_volume_compute(nullptr);
    }
    // With recompute false only this step runs, which is enough after a move, as the local bounds
    // are still right. The dirty flag is cleared but not consulted here, so it is up to the caller
    // to test it and decide on an update.
    _data->bounding_volume.update(get_absolute_transform());
    _data->bounding_volume_dirty = false;
    return true;
}

void Object::bounding_volume_dirty(bool state) {
    _data->bounding_volume_dirty = state;
}
bool Object::bounding_volume_is_dirty() const {
    return _data->bounding_volume_dirty;
}
BoundingVolume Object::bounding_volume_get() const {
    // This copy does not follow later updates; bounding_volume_get_ptr gives the live volume.
    return _data->bounding_volume;
}
BoundingVolume* Object::bounding_volume_get_ptr() {
    return &_data->bounding_volume;
}
void Object::bounding_volume_set_sphere_radius(float radius) {
    // Bounds set by hand last until the next bounding_volume_update(true), which resets the volume
    // first; _build makes such a call.
    _data->bounding_volume.set_sphere_radius(radius);
}
void Object::bounding_volume_set_aabb_min(const vec4& v) {
    _data->bounding_volume.set_aabb_min(v);
}
void Object::bounding_volume_set_aabb_max(const vec4& v) {
    _data->bounding_volume.set_aabb_max(v);
}
vec4 Object::get_bounding_box_size() const {
    return _data->bounding_volume.get_aabb_size();
}
vec4 Object::get_bounding_box_min() const {
    return _data->bounding_volume.get_aabb_min();
}
vec4 Object::get_bounding_box_max() const {
    return _data->bounding_volume.get_aabb_max();
}
float Object::get_bounding_sphere_radius() const {
    return _data->bounding_volume.get_sphere_radius();
}
vec4 Object::get_bounding_volume_center() const {
    return _data->bounding_volume.get_center();
}
vec4 Object::get_absolute_bounding_box_size() const {
    // The absolute values rest on the transform given at the last bounding_volume_update; moving
    // the object does not refresh them by itself.
    return _data->bounding_volume.get_absolute_aabb_size();
}
vec4 Object::get_absolute_bounding_box_min() const {
    return _data->bounding_volume.get_absolute_aabb_min();
}
vec4 Object::get_absolute_bounding_box_max() const {
    return _data->bounding_volume.get_absolute_aabb_max();
}
float Object::get_absolute_bounding_sphere_radius() const {
    return _data->bounding_volume.get_absolute_sphere_radius();
}
vec4 Object::get_absolute_bounding_volume_center() const {
    return _data->bounding_volume.get_absolute_center();
}

} // namespace ksc
