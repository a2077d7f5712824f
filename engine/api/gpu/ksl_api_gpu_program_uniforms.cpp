// GPU programs of the scripting API: binding, compute dispatch, uniform values (recorded or set at
// once), matrices of cameras and objects, blocks and vertex-attribute slots.
#include "api/gpu/ksl_api_gpu_program.h"

#include "api/ksl_api_frame.h"
#include "api/gpu/ksl_api_gpu_program_lookup.h"

#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"
#include "kernel/ksc_core_aux.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "base/ksc_mat4.h"
#include "base/ksc_tripod.h"
#include "base/ksc_node.h"
#include "base/ksc_math.h"
#include "objects/ksc_object.h"
#include "base/ksc_quat.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"

#include <cstdio>
#include <cstring>

using ksl::api::find_program;
using ksl::api::ProgramRef;

namespace {

// The block index that the two block-binding setters refuse before they look up a program. An
// index of -1 cast to unsigned int gives this same value.
const unsigned int kInvalidIndex = 0xFFFFFFFFu;

// False for null as well as for an empty string; the first test keeps the second from reading
// through null.
bool has_text(const char* s) {
    return s && *s;
}

// Picks between the two ways to set a uniform: with the renderer the program sets the value at
// once, with null it only records it. A window without a renderer therefore records even when gpu
// is true.
ksc::Renderer* chosen(const ProgramRef& ref, bool gpu) {
    return gpu ? ref.renderer : nullptr;
}

// One 4x4 matrix under a name, when the name is given.
void set_matrix(const ProgramRef& ref, const char* name, const ksc::mat4& m, bool gpu) {
    // A null or empty name is how a caller leaves out one matrix of a group, so the callers pass
    // their names on unchecked.
    if (!has_text(name)) return;
    // m is const and may refer to a matrix held by the camera or object, so the setter gets a
    // pointer into a local copy. The final 1 is the number of matrices.
    ksc::mat4 copy = m;
    ref.program->set_uniform_4x4fv(chosen(ref, gpu), name, copy.ptr(), 1);
}

// Searches the window the program was found in, so ref must already be filled by find_program. A
// camera of another window is not found by its id here.
ksc::Camera* window_camera(const ProgramRef& ref, int id) {
    return static_cast<ksc::Camera*>(ksl::api::find_camera_in(ref.window, id));
}

// The counterpart of window_camera for objects, with the same need for a filled ref.
ksc::Object* window_object(const ProgramRef& ref, int id) {
    return static_cast<ksc::Object*>(ksl::api::find_object_in(ref.window, id));
}

// The camera matrices by kind word, tested in this order; null for none.
struct CameraMatrixKind {
    // Matched as a substring of the caller's kind, not as the whole word.
    const char* word;
    // A pointer to a Camera getter without arguments that returns a const reference; a getter of
    // another signature can't be put in the table.
    const ksc::mat4& (ksc::Camera::*matrix)();
};

// The order matters because the first word contained in the kind wins. "camera_inv_view" contains
// both "inv_view" and "view", so the longer word has to stand first; likewise "view_projection"
// must precede "view" and "projection". A new word goes before any word that is part of it.
const CameraMatrixKind kCameraMatrixKinds[] = {
    {"view_projection", &ksc::Camera::get_view_projection_matrix},
    {"inv_view", &ksc::Camera::get_inv_view_matrix},
    {"view", &ksc::Camera::get_view_matrix},
    {"inv_projection", &ksc::Camera::get_inv_projection_matrix},
    {"projection", &ksc::Camera::get_projection_matrix},
};

// Builds translation and scale from three floats each and takes the rotation ready made, so Euler
// angles and quaternions can share it. order is handed on to transform_in_order, which multiplies
// the three together.
ksc::mat4 transform_matrix(const float* position, const ksc::mat4& rotation, const float* scale, int order) {
    ksc::mat4 t, s;
    t.init_translate(position[0], position[1], position[2]);
    s.init_scale(scale[0], scale[1], scale[2]);
    return ksc::transform_in_order(order, t, rotation, s);
}

// projection x view (x the object's absolute transform when there is one)
ksc::mat4 model_view_projection(ksc::Camera* camera, ksc::Object* object) {
    // The object's transform is multiplied on the right of the view, and the projection goes on
    // the left: projection * (view * absolute). Matrix products don't commute, so these sides must
    // stay as they are.
    ksc::mat4 model_view = camera->get_view_matrix();
    if (object) model_view = model_view * object->get_absolute_transform();
    return camera->get_projection_matrix() * model_view;
}

// Program 0: none in use afterwards.
int stop_using_programs(int win) {
    // Fails only when the window has no renderer; no program lookup is involved, which is why id 0
    // works in a window without programs.
    ksc::Renderer* rnd = ksl::api::renderer(win);
    if (!rnd) return 0;
    rnd->gpu_program_unbind(nullptr);
    return 1;
}

// Raw handles of the _ptr calls are used only when they are live nodes of their kind (or a live
// window's renderer); a stale or foreign pointer counts as none.
ksc::GpuProgram* live_program(void* handle) {
    // The check comes before the cast: only a pointer that passed live_node as a GPU program is
    // ever used as one. Callers must test the result for null.
    return static_cast<ksc::GpuProgram*>(ksl::api::live_node(handle, ksc::NODE_TYPE_GPU_PROGRAM, false));
}

ksc::Camera* live_camera(void* handle) {
    return static_cast<ksc::Camera*>(ksl::api::live_node(handle, ksc::NODE_TYPE_CAMERA, false));
}

// Goes through live_object instead of live_node with a single node type, unlike the program and
// camera checks above.
ksc::Object* live_object(void* handle) {
    return static_cast<ksc::Object*>(ksl::api::live_object(handle));
}

// The uniform setters of the _ptr family record without a renderer; a renderer handle that is no
// live renderer refuses the call.
bool ptr_setter_targets(void* renderer, void* program, const char* name, ksc::Renderer** rnd,
                        ksc::GpuProgram** prog) {
    *prog = live_program(program);
    *rnd = renderer ? ksl::api::live_renderer(renderer) : nullptr;
    // Tells the two null cases of *rnd apart. A null handle is accepted and means record; a handle
    // that was given but is not live leaves *rnd null too, and is refused instead of being
    // silently recorded.
    return *prog && name && (!renderer || *rnd);
}

// Writes at most size - 1 characters and a terminating zero, so a longer name is cut: size 64
// keeps 63 characters. Null text gives an empty string. The "%s" format keeps percent signs in a
// name from being read as format directives.
void copy_bounded(char* dst, unsigned int size, const char* text) {
    snprintf(dst, size, "%s", text ? text : "");
}

} // namespace

// ---- Binding, compute and uploads ----

int ksl_gpu_program_bind(int win, int prog) {
    // Id 0 is handled before the lookup, since it stands for no program and find_program would
    // just report it as not found.
    if (prog == 0) return stop_using_programs(win);
    ProgramRef ref;
    if (!find_program(win, prog, &ref) || !ref.renderer) return 0;
    // Works on the renderer directly with the program's data and passes on its result, whereas
    // KSL_C_GpuProgram_Activate goes through the program object and reports 1 once the program is
    // found.
    return ref.renderer->gpu_program_bind(ref.program->get_data_ptr());
}

int KSL_C_GpuProgram_Activate(int win, int prog) {
    if (prog == 0) return stop_using_programs(win);
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    // The renderer is passed on without a test here, so the result 1 says that the program was
    // found, not that a renderer was there.
    ref.program->bind(ref.renderer);
    return 1;
}

// With id 0 this does the same as activating program 0: whatever program is in use is unbound.
int KSL_C_GpuProgram_Deactivate(int win, int prog) {
    if (prog == 0) return stop_using_programs(win);
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    ref.program->unbind(ref.renderer);
    return 1;
}

int KSL_C_GpuProgram_Activate_ptr(void* renderer, void* program) {
    ksc::Renderer* rnd = ksl::api::live_renderer(renderer);
    if (!rnd) return 0;
    // A program handle that is null or not live is no error: it switches programs off on that
    // renderer, as id 0 does in the calls by id. Only a renderer that is not live makes the call
    // fail.
    if (ksc::GpuProgram* p = live_program(program))
        p->activate(rnd);
    else
        rnd->gpu_program_deactivate(nullptr);
    return 1;
}

int KSL_C_GpuProgram_Deactivate_ptr(void* renderer, void* program) {
    ksc::Renderer* rnd = ksl::api::live_renderer(renderer);
    if (!rnd) return 0;
    // With a live program the program deactivates itself; with any other handle the renderer is
    // told to deactivate without naming one. Both paths return 1.
    if (ksc::GpuProgram* p = live_program(program))
        p->deactivate(rnd);
    else
        rnd->gpu_program_deactivate(nullptr);
    return 1;
}

// x, y and z go to the program as they came, and its result is the call's result; 0 also stands
// for a program that was not found.
int KSL_C_GpuProgram_RunCompute(int win, int prog, unsigned int x, unsigned int y, unsigned int z) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    return ref.program->run_compute(ref.renderer, x, y, z);
}

// Same path as KSL_C_GpuProgram_RunCompute, with the three group sizes handed on behind the three
// counts.
int ksl_gpu_program_run_compute_group_size(int win, int prog, unsigned int x, unsigned int y, unsigned int z,
                                           unsigned int size_x, unsigned int size_y, unsigned int size_z) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    return ref.program->run_compute_group_size(ref.renderer, x, y, z, size_x, size_y, size_z);
}

int KSL_C_GpuProgram_RunCompute_ptr(void* renderer, void* program, unsigned int x, unsigned int y,
                                    unsigned int z) {
    ksc::Renderer* rnd = ksl::api::live_renderer(renderer);
    ksc::GpuProgram* p = live_program(program);
    // Both handles are needed here: unlike in KSL_C_GpuProgram_Activate_ptr, a missing program has
    // no meaning of its own and refuses the call.
    if (!rnd || !p) return 0;
    return p->run_compute(rnd, x, y, z);
}

// The program gets the window's renderer directly, not through chosen, as there is no gpu flag to
// choose by.
int ksl_gpu_program_upload_uniforms(int win, int prog) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    return ref.program->upload_uniforms(ref.renderer);
}

int ksl_gpu_program_bind_uniforms(int win, int prog) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    return ref.program->bind_uniforms(ref.renderer);
}

// ---- Uniform values ----

#define KSL_UNIFORM_GPU(function, params, method, args)                                                      \
    int function(int win, int prog, const char* name, KSL_API_UNIFORM_PARAMS params, bool gpu) {             \
        ProgramRef ref;                                                                                      \
        if (!find_program(win, prog, &ref)) return 0;                                                        \
        ref.program->method(chosen(ref, gpu), name, KSL_API_UNIFORM_PARAMS args);                            \
        return 1;                                                                                            \
    }
// Generates a setter that works on the program's data and takes no gpu flag. needed is a condition
// on the parameters, tested after the program is found; call is a statement that can use data, ref
// and the parameters by name. Those local names are therefore part of the contract with the rows
// that use the macro.
#define KSL_UNIFORM_RECORDED(function, params, needed, call)                                                 \
    int function(int win, int prog, KSL_API_UNIFORM_PARAMS params) {                                         \
        ProgramRef ref;                                                                                      \
        if (!find_program(win, prog, &ref)) return 0;                                                        \
        if (!(needed)) return 0;                                                                             \
        ksc::GpuProgramData* data = ref.program->get_data_ptr();                                             \
        call;                                                                                                \
        return 1;                                                                                            \
    }
// Strips the parentheses from a list that had to travel as one macro argument:
// KSL_API_UNIFORM_PARAMS followed by (float x, float y) becomes float x, float y. It must be
// defined before the rows are included, because the macros above expand it only when a row uses
// them.
#define KSL_API_UNIFORM_PARAMS(...) __VA_ARGS__
#include "api/gpu/ksl_api_gpu_program_uniform_calls.inc"
#undef KSL_API_UNIFORM_PARAMS

namespace {

// The 64-bit uniforms carry bindless texture handles, which only a driver with bindless textures
// takes: without them nothing would reach the program, so the call is refused with a line.
bool bindless_handles_taken(const ProgramRef& ref, const char* entry, const char* name) {
    // Without a renderer there is no driver to ask, so the value is taken. The null test has to
    // come first, as the extension check goes through the renderer.
    if (!ref.renderer || ref.renderer->check_gl_extension("GL_ARB_bindless_texture")) return true;
    ksl::Utils::tracef_error("%s - the driver has no bindless texture handles: the uniform %s of program %d "
                             "is not set",
                             entry, name, ref.program->getid());
    return false;
}

} // namespace

// The name is tested before the lookup, and the driver check comes after it because it needs the
// renderer and the program id from ref. The value is stored through the program's data, with no
// renderer passed.
int ksl_gpu_program_set_uniform_1ui64(int win, int prog, const char* name, unsigned long long x) {
    ProgramRef ref;
    if (!name || !find_program(win, prog, &ref)) return 0;
    if (!bindless_handles_taken(ref, "uniform1ui64", name)) return 0;
    ref.program->get_data_ptr()->set_uniform_1ui64(name, x);
    return 1;
}

int ksl_gpu_program_set_uniform_1ui64v(int win, int prog, const char* name, unsigned long long* values,
                                       int count) {
    ProgramRef ref;
    if (!name || !values || !find_program(win, prog, &ref)) return 0;
    if (!bindless_handles_taken(ref, "uniform1ui64v", name)) return 0;
    // unsigned long long and uint64_t can be different types of the same width on some platforms,
    // hence the cast of the pointer. values must hold count elements.
    ref.program->get_data_ptr()->set_uniform_1ui64v(name, reinterpret_cast<const uint64_t*>(values), count);
    return 1;
}

int ksl_gpu_program_set_uniform_1ui64_bindless_texture(int win, int prog, const char* name, int texture) {
    ProgramRef ref;
    if (!name || !find_program(win, prog, &ref)) return 0;
    // The texture is searched in the program's own window, so a texture id from another window is
    // not found.
    ksc::Texture* found = static_cast<ksc::Texture*>(ksl::api::find_texture_in(ref.window, texture));
    // The handle is read from the texture's data, so a texture that has no data yet refuses the
    // call before the driver is asked.
    if (!found || !found->get_data_ptr()) return 0;
    if (!bindless_handles_taken(ref, "uniform_1ui64_bindless_texture", name)) return 0;
    // Stores the handle's value as it is at this moment; the uniform is not tied to the texture,
    // so a handle that changes later needs another call.
    ref.program->get_data_ptr()->set_uniform_1ui64(name, found->get_data_ptr()->bindless_handle);
    return 1;
}

// Generates a setter for raw handles. ptr_setter_targets does all the checking, so p and name are
// not null at the method call, while rnd may be null, which makes the method record the value.
#define KSL_UNIFORM_PTR(function, params, method, args)                                                      \
    int function(void* renderer, void* program, const char* name, KSL_API_UNIFORM_PARAMS params) {           \
        ksc::Renderer* rnd = nullptr;                                                                        \
        ksc::GpuProgram* p = nullptr;                                                                        \
        if (!ptr_setter_targets(renderer, program, name, &rnd, &p)) return 0;                                \
        p->method(rnd, name, KSL_API_UNIFORM_PARAMS args);                                                   \
        return 1;                                                                                            \
    }
// The same parenthesis stripper as for the included rows, needed again because it was undefined
// after them.
#define KSL_API_UNIFORM_PARAMS(...) __VA_ARGS__
// The row expands to a function taking renderer, program, name and int x that ends in
// p->set_uniform_1i(rnd, name, x). The parameter names in the second argument must match those in
// the last.
KSL_UNIFORM_PTR(KSL_C_GpuProgram_Set_Uniform_1i_ptr, (int x), set_uniform_1i, (x))
KSL_UNIFORM_PTR(KSL_C_GpuProgram_Set_Uniform_1f_ptr, (float x), set_uniform_1f, (x))
KSL_UNIFORM_PTR(ksl_gpu_program_set_uniform2f_ptr, (float x, float y), set_uniform_2f, (x, y))
KSL_UNIFORM_PTR(ksl_gpu_program_set_uniform3f_ptr, (float x, float y, float z), set_uniform_3f, (x, y, z))
KSL_UNIFORM_PTR(KSL_C_GpuProgram_Set_Uniform_4f_ptr, (float x, float y, float z, float w), set_uniform_4f,
                (x, y, z, w))
#undef KSL_API_UNIFORM_PARAMS
#undef KSL_UNIFORM_PTR

// ---- Matrices ----

int ksl_gpu_program_set_uniform_3x3_matrix(int win, int prog, const char* name, float* m, bool gpu) {
    ProgramRef ref;
    // The order of the tests keeps the lookup from running without a name or matrix. A failed test
    // only skips the setting: the result is 1 in either case, so it does not tell whether a value
    // was set.
    if (name && m && find_program(win, prog, &ref))
        ref.program->set_uniform_3x3fv(chosen(ref, gpu), name, m, 1);
    return 1;
}

int ksl_gpu_program_set_uniform_4x4_matrix(int win, int prog, const char* name, float* m, bool gpu) {
    ProgramRef ref;
    // m is read as one matrix of 16 floats; as in the 3x3 call, the result is 1 even when nothing
    // was set.
    if (name && m && find_program(win, prog, &ref))
        ref.program->set_uniform_4x4fv(chosen(ref, gpu), name, m, 1);
    return 1;
}

// Each of the three names may be null or empty to leave that matrix out; set_matrix skips it. With
// all three left out the call still needs a program and a camera to return 1.
int ksl_gpu_program_set_uniform_camera_matrices(int win, int prog, int camera, const char* view,
                                                const char* projection, const char* view_projection,
                                                bool gpu) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    ksc::Camera* cam = window_camera(ref, camera);
    if (!cam) return 0;
    set_matrix(ref, view, cam->get_view_matrix(), gpu);
    set_matrix(ref, projection, cam->get_projection_matrix(), gpu);
    set_matrix(ref, view_projection, cam->get_view_projection_matrix(), gpu);
    return 1;
}

// Differs from the first version in the matrices on offer: the two inverses take the place of the
// combined view_projection.
int ksl_gpu_program_set_uniform_camera_matrices_v2(int win, int prog, int camera, const char* view,
                                                   const char* inv_view, const char* projection,
                                                   const char* inv_projection, bool gpu) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    ksc::Camera* cam = window_camera(ref, camera);
    if (!cam) return 0;
    set_matrix(ref, view, cam->get_view_matrix(), gpu);
    set_matrix(ref, inv_view, cam->get_inv_view_matrix(), gpu);
    set_matrix(ref, projection, cam->get_projection_matrix(), gpu);
    set_matrix(ref, inv_projection, cam->get_inv_projection_matrix(), gpu);
    return 1;
}

int ksl_gpu_program_set_uniform_matrix(int win, int prog, int node, const char* uniform, const char* kind,
                                       bool gpu) {
    ProgramRef ref;
    if (!kind || !find_program(win, prog, &ref)) return 0;
    // "camera" is tested before "object", so a kind holding both words is a camera kind. The word
    // also decides whether node is looked up as a camera or as an object.
    if (strstr(kind, "camera")) {
        ksc::Camera* cam = window_camera(ref, node);
        if (!cam) return 0;
        for (const CameraMatrixKind& k : kCameraMatrixKinds) {
            // For "camera_inv_view" the row "view_projection" doesn't match and "inv_view" does,
            // so the inverse view matrix is sent and the break keeps the later "view" row from
            // overwriting it.
            if (!strstr(kind, k.word)) continue;
            set_matrix(ref, uniform, (cam->*k.matrix)(), gpu);
            break;
        }
        // A camera kind without a known matrix word falls through the loop, sets nothing and still
        // returns 1.
        return 1;
    }
    if (strstr(kind, "object")) {
        ksc::Object* object = window_object(ref, node);
        if (!object) return 0;
        if (strstr(kind, "local_transform"))
            set_matrix(ref, uniform, object->get_transform(), gpu);
        else if (strstr(kind, "global_transform"))
            set_matrix(ref, uniform, object->get_absolute_transform(), gpu);
    }
    // Also reached by a kind with neither "camera" nor "object" in it: nothing is looked up or
    // set, and the result is 1.
    return 1;
}

int ksl_gpu_program_set_uniform_object_matrix(int win, int prog, int object, const char* name, bool gpu) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    ksc::Object* obj = window_object(ref, object);
    if (!obj) return 0;
    // The absolute transform is used, as for "global_transform" in
    // ksl_gpu_program_set_uniform_matrix.
    set_matrix(ref, name, obj->get_absolute_transform(), gpu);
    return 1;
}

int ksl_gpu_program_set_uniform_modelviewproj_matrices(int win, int prog, int camera, int object,
                                                       const char* mvp, const char* mv, bool gpu) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    ksc::Camera* cam = window_camera(ref, camera);
    ksc::Object* obj = window_object(ref, object);
    // Both are required. model_view_projection could do without the object, but the model-view
    // product below reads its transform.
    if (!cam || !obj) return 0;
    set_matrix(ref, mvp, model_view_projection(cam, obj), gpu);
    // The same view * absolute product that model_view_projection forms inside, built again here
    // because that helper returns only the finished product.
    set_matrix(ref, mv, cam->get_view_matrix() * obj->get_absolute_transform(), gpu);
    return 1;
}

int ksl_gpu_program_set_uniform_transform_matrix_v1(int win, int prog, const char* name, float* position,
                                                    float* angles, float* scale, int order, bool gpu) {
    ProgramRef ref;
    // The arrays are tested first because transform_matrix and the rotation setup read them
    // without a check: three floats each.
    if (!position || !angles || !scale || !find_program(win, prog, &ref)) return 0;
    ksc::mat4 rotation;
    rotation.init_euler_angles(angles[0], angles[1], angles[2]);
    set_matrix(ref, name, transform_matrix(position, rotation, scale, order), gpu);
    return 1;
}

int ksl_gpu_program_set_uniform_transform_matrix_v2(int win, int prog, const char* name, float* position,
                                                    float* rotation, float* scale, int order, bool gpu) {
    ProgramRef ref;
    if (!position || !rotation || !scale || !find_program(win, prog, &ref)) return 0;
    ksc::mat4 r;
    // rotation must hold four floats, one more than the angles of the first version. They go to
    // the quat constructor in array order.
    r.from_quat(ksc::quat(rotation[0], rotation[1], rotation[2], rotation[3]));
    set_matrix(ref, name, transform_matrix(position, r, scale, order), gpu);
    return 1;
}

int ksl_gpu_program_shadow_mapping_set_texture_matrix(int win, int viewer_camera, int light_camera, int prog,
                                                      const char* name) {
    // The program first: an id of another kind is said whatever the cameras are.
    ProgramRef ref;
    ksc::GpuProgramData* data = find_program(win, prog, &ref) ? ref.program->get_data_ptr() : nullptr;
    // The window is resolved again instead of taken from ref, because ref.window stays null when
    // the program was not found and the cameras are still looked up then.
    ksl::Window3D* window = ksl::api::window(win);
    ksc::Camera* light = static_cast<ksc::Camera*>(ksl::api::find_camera_in(window, light_camera));
    // The light camera is required, as its projection and view are read below; the viewer camera
    // is optional.
    if (!light) return 0;
    ksc::Camera* viewer = static_cast<ksc::Camera*>(ksl::api::find_camera_in(window, viewer_camera));
    // A named local, so that its address can be passed below. Without a viewer the placeholder is
    // never handed over: the call gets a null pointer instead.
    ksc::mat4 viewer_view = viewer ? viewer->get_view_matrix() : ksc::mat4();
    ksc::mat4 result;
    ksc::aux::shadow_mapping_compute_texture_matrix(light->get_projection_matrix(), light->get_view_matrix(),
                                                    viewer ? &viewer_view : nullptr, data, name, &result);
    return 1;
}

int KSL_C_GpuProgram_Update_MVP_Matrix(int win, int prog, const char* name, int camera, int object) {
    ProgramRef ref;
    if (!name || !find_program(win, prog, &ref)) return 0;
    ksc::Camera* cam = window_camera(ref, camera);
    ksc::Object* obj = window_object(ref, object);
    if (!cam || !obj) return 0;
    // The fixed true asks for setting at once; the caller has no choice here, but a window without
    // a renderer still gets the value recorded.
    set_matrix(ref, name, model_view_projection(cam, obj), true);
    return 1;
}

int KSL_C_GpuProgram_Update_MVP_Matrix_ptr(void* renderer, void* program, const char* name, void* camera,
                                           void* object) {
    ksc::Renderer* rnd = ksl::api::live_renderer(renderer);
    ksc::GpuProgram* p = live_program(program);
    ksc::Camera* cam = live_camera(camera);
    if (!name || !rnd || !p || !cam) return 0;
    // The object may be missing: a handle that is not live gives null, and the result is then
    // projection * view alone. The call by id refuses in that case.
    ksc::mat4 m = model_view_projection(cam, live_object(object));
    p->set_uniform_4x4fv(rnd, name, m.ptr(), 1);
    return 1;
}

namespace {

// The part shared by the id and the handle version. The camera half and the object half are
// independent, so either may be missing; the projection is sent only together with a view name.
// set_matrix skips an empty name.
void update_model_view_proj(const ProgramRef& ref, ksc::Camera* camera, const char* view,
                            const char* projection, ksc::Object* object, const char* model) {
    if (camera && view) {
        set_matrix(ref, view, camera->get_view_matrix(), true);
        set_matrix(ref, projection, camera->get_projection_matrix(), true);
    }
    if (object) set_matrix(ref, model, object->get_absolute_transform(), true);
}

} // namespace

int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices(int win, int prog, int camera, const char* view,
                                                     const char* projection, int object, const char* model) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    // Lookups that fail give null, which the helper takes as a half to leave out, so a wrong
    // camera or object id does not make this call fail.
    update_model_view_proj(ref, window_camera(ref, camera), view, projection, window_object(ref, object),
                           model);
    return 1;
}

int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices_ptr(void* renderer, void* program, void* camera,
                                                         const char* view, const char* projection,
                                                         void* object, const char* model) {
    // Filled by hand from the live handles. ref.window stays null, which works because the helper
    // and set_matrix read only the renderer and the program.
    ProgramRef ref;
    ref.renderer = ksl::api::live_renderer(renderer);
    ref.program = live_program(program);
    if (!ref.renderer || !ref.program) return 0;
    update_model_view_proj(ref, live_camera(camera), view, projection, live_object(object), model);
    return 1;
}

// ---- Blocks ----

int ksl_gpu_program_get_uniform_block_size(int win, int prog, const char* block, unsigned int index,
                                           unsigned int* size) {
    ProgramRef ref;
    if (!size || !find_program(win, prog, &ref)) return 0;
    // Kept signed so that a negative answer can be told from a size: -1 is written as 0, not as a
    // huge unsigned number. The result 1 then means only that the program was found.
    const int bytes = ref.program->get_uniform_block_size(ref.renderer, block, index);
    *size = bytes > 0 ? static_cast<unsigned int>(bytes) : 0u;
    return 1;
}

int ksl_gpu_program_set_uniform_block_binding(int win, int prog, unsigned int index, unsigned int binding) {
    ProgramRef ref;
    // An index that names no block is refused before the lookup.
    if (index == kInvalidIndex || !find_program(win, prog, &ref)) return 0;
    ref.program->set_uniform_block_binding(ref.renderer, index, binding);
    return 1;
}

int ksl_gpu_program_get_uniform_size_and_offset(int win, int prog, const char* uniform, int* size,
                                                int* offset) {
    ProgramRef ref;
    if (!uniform || !find_program(win, prog, &ref)) return 0;
    // The answers go straight from the program into the caller's variables; the result 1 does not
    // say whether the uniform was found.
    ref.program->get_uniform_size_and_offset(ref.renderer, uniform, size, offset);
    return 1;
}

int ksl_gpu_program_get_uniform_array_stride(int win, int prog, const char* uniform, int* stride) {
    ProgramRef ref;
    if (!uniform || !find_program(win, prog, &ref)) return 0;
    ref.program->get_uniform_array_stride(ref.renderer, uniform, stride);
    return 1;
}

int ksl_gpu_program_set_shader_storage_block_binding(int win, int prog, unsigned int index,
                                                     unsigned int binding) {
    ProgramRef ref;
    if (index == kInvalidIndex || !find_program(win, prog, &ref)) return 0;
    ref.program->set_shader_storage_block_binding(ref.renderer, index, binding);
    return 1;
}

int ksl_gpu_program_get_interface_block_index(int win, int prog, const char* interface_kind,
                                              const char* block, unsigned int* index) {
    ProgramRef ref;
    // All three pointers are tested first, so on 0 *index is left as it was.
    if (!interface_kind || !block || !index || !find_program(win, prog, &ref)) return 0;
    *index = static_cast<unsigned int>(
        ref.program->get_interface_block_index(ref.renderer, interface_kind, block));
    // The cast turns an index of -1 into 0xFFFFFFFF, which
    // ksl_gpu_program_set_shader_storage_block_binding refuses, so the result can be passed on to
    // it without a test.
    return 1;
}

// ---- Vertex-attribute slots ----

int ksl_gpu_program_init_vertex_attribs_name_and_loc(int win, int prog, int standard) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    // Any value of standard other than 0 counts as true.
    ref.program->get_data_ptr()->init_default_vertex_attribs(standard != 0);
    return 1;
}

int ksl_gpu_program_set_vertex_attrib(int win, int prog, const char* name, int location) {
    ProgramRef ref;
    // Locations run from 0 to 15. The parameter is signed, so negative values need their own test,
    // which the unsigned slots below don't.
    if (!has_text(name) || location < 0 || location > 15 || !find_program(win, prog, &ref)) return 0;
    ref.program->get_data_ptr()->set_vertex_attrib(name, location);
    return 1;
}

int ksl_gpu_program_set_vertex_attrib_name(int win, int prog, unsigned int slot, const char* name) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    // A slot above 15 or an empty name leaves the slots as they are but still returns 1; only a
    // missing program gives 0. ksl_gpu_program_set_vertex_attrib returns 0 for such input.
    if (slot <= 15 && has_text(name)) ref.program->get_data_ptr()->set_vertex_attrib_name(slot, name);
    return 1;
}

int ksl_gpu_program_get_vertex_attrib_name(int win, int prog, unsigned int slot, char* name) {
    ProgramRef ref;
    if (!name || slot > 15 || !find_program(win, prog, &ref)) return 0;
    // The size is fixed, so name must point to at least 128 bytes; the Lua wrapper passes an array
    // of just that size.
    copy_bounded(name, 128, ref.program->get_data_ptr()->get_vertex_attrib_name(slot));
    return 1;
}

int ksl_gpu_program_get_vertex_attrib_name_v2(int win, int prog, char* name, int slot) {
    ProgramRef ref;
    if (!name || slot < 0 || slot > 15 || !find_program(win, prog, &ref)) return 0;
    // This version writes at most 64 bytes, so the same long name can come back shorter than from
    // the first version. slot is known to be 0 to 15 here, which makes the cast lossless.
    copy_bounded(name, 64,
                 ref.program->get_data_ptr()->get_vertex_attrib_name(static_cast<unsigned int>(slot)));
    return 1;
}

int ksl_gpu_program_bind_vertex_attrib_location(int win, int prog, const char* name, int location) {
    ProgramRef ref;
    // The renderer is required, since the call below is made on it directly.
    if (!name || !find_program(win, prog, &ref) || !ref.renderer) return 0;
    // Any answer other than 1 is turned into 0, so callers get just these two values.
    return ref.renderer->gpu_program_bind_vertex_attrib_location(ref.program->get_data_ptr(), name,
                                                                 location) == 1
               ? 1
               : 0;
}

int ksl_gpu_program_get_vertex_attrib_location(int win, int prog, const char* name, int* location) {
    ProgramRef ref;
    // A null name is not refused: it writes -1 as the location and returns 1, so callers must look
    // at the location as well as the result.
    if (!location || !find_program(win, prog, &ref)) return 0;
    *location = name ? ref.program->get_vertex_attrib_location(ref.renderer, name) : -1;
    return 1;
}

int ksl_gpu_program_set_generic_vertex_attribs_state(int win, int prog, int state) {
    ProgramRef ref;
    if (!find_program(win, prog, &ref)) return 0;
    // The state is reduced to a bool, so after setting 5 the getter below gives 1, not 5.
    ref.program->set_use_generic_vertex_attribs_state(state != 0);
    return 1;
}

int ksl_gpu_program_get_generic_vertex_attribs_state(int win, int prog, int* state) {
    ProgramRef ref;
    if (!state || !find_program(win, prog, &ref)) return 0;
    *state = ref.program->get_use_generic_vertex_attribs_state() ? 1 : 0;
    return 1;
}
