// The drawing side of ksc::Object: the render hook, its overlays and the automatic uniforms.
#include "objects/ksc_object.h"

#include "gpu/ksc_gpu_program_data.h"
#include "objects/ksc_object_data.h"
#include "gpu/ksc_renderer.h"

namespace ksc {

// The overlays go first, before Node::_render carries on with the draw. Both are given a null
// node, which limits them to this object; a real node would make them descend through its children
// as well.
int Object::_render(Renderer* renderer) {
    if (_data->display_grid) display_grid(renderer, nullptr);
    if (_data->display_tripod) display_tripod(renderer, nullptr);
    return Node::_render(renderer);
}

// The values must be set on the program before the renderer is asked to bind them, hence the order
// of the two calls. With any API other than OpenGL nothing is touched.
void Object::bind_gpu_program_uniforms(Renderer* renderer, GpuProgramData* program,
                                       bool load_fixed_matrices) {
    if (!renderer || renderer->get_api_type() != KSC_API3D_OPENGL) return;
    _update_automatic_uniforms(renderer, program, load_fixed_matrices);
    renderer->gpu_program_bind_uniforms(program);
}

void Object::_update_automatic_uniforms(Renderer* renderer, GpuProgramData* program,
                                        bool load_fixed_matrices) {
    if (!renderer) return;
    using P = GpuProgramData;
    // One local matrix serves the whole call, so every product below is built from the same
    // transform.
    const mat4 m = get_absolute_transform();
    // The camera's matrices are read only for the values that need them: a draw with a program
    // that takes the model-view-projection matrix alone multiplies the kept view-projection product
    // by the transform and nothing more.
    mat4 mv;
    bool have_mv = false;
    // Without a program the fixed matrices are loaded whatever the flag says. The view stands on
    // the left of the product, so a vertex goes through the object's transform first and the view
    // second.
    if (load_fixed_matrices || !program) {
        mat4 p = renderer->get_projection_matrix();
        mv = renderer->get_view_matrix() * m;
        have_mv = true;
        renderer->gl2_matrix_load(p.m, mv.m, nullptr, nullptr);
    }
    if (!program) return;

    // Each value is worked out only for a built-in name that the program may have; the program's
    // answers are read once.
    const unsigned wanted = program->wanted_builtin_uniforms();
    // A built-in's number is its bit position in the mask: number 3 is tested with 1u << 3, which
    // is 8. The numbers therefore have to stay below the bit width of unsigned.
    const auto wants = [wanted](int which) { return (wanted & (1u << which)) != 0; };
    if (wants(P::BUILTIN_MODEL_VIEW_PROJECTION)) {
        const mat4 mvp = renderer->get_view_projection_matrix() * m;
        program->set_builtin_uniform_4x4f(P::BUILTIN_MODEL_VIEW_PROJECTION, mvp.m);
    }
    if (wants(P::BUILTIN_MODEL)) program->set_builtin_uniform_4x4f(P::BUILTIN_MODEL, m.m);
    if (wants(P::BUILTIN_MODEL_VIEW)) {
        // The product already exists if the fixed matrices were loaded above, so it is worked out
        // here only when they were not.
        if (!have_mv) mv = renderer->get_view_matrix() * m;
        program->set_builtin_uniform_4x4f(P::BUILTIN_MODEL_VIEW, mv.m);
    }

    // The values from here on depend on the camera and not on the object. With the flag off, the
    // view, projection, view-projection and viewport are not set by this call, while the three
    // model values above still are.
    if (!_data->send_camera_matrices) return;
    if (wants(P::BUILTIN_VIEW))
        program->set_builtin_uniform_4x4f(P::BUILTIN_VIEW, renderer->get_view_matrix().m);
    if (wants(P::BUILTIN_PROJECTION))
        program->set_builtin_uniform_4x4f(P::BUILTIN_PROJECTION, renderer->get_projection_matrix().m);
    if (wants(P::BUILTIN_VIEW_PROJECTION))
        program->set_builtin_uniform_4x4f(P::BUILTIN_VIEW_PROJECTION,
                                          renderer->get_view_projection_matrix().m);
    if (wants(P::BUILTIN_VIEWPORT)) {
        const int* vp = renderer->get_viewport_ptr(nullptr);
        // A null pointer leaves the viewport uniform as it was. The renderer keeps integers and
        // the uniform takes floats, hence the casts.
        if (vp)
            program->set_builtin_uniform_4f(P::BUILTIN_VIEWPORT, static_cast<float>(vp[0]),
                                            static_cast<float>(vp[1]), static_cast<float>(vp[2]),
                                            static_cast<float>(vp[3]));
    }
}

// Fills the object's own matrix array instead of setting uniforms, so the program argument goes
// unused. Slots 0 to 2 depend on the object's transform, slots 3 to 5 on the camera alone; the
// latter keep their former contents while send_camera_matrices is off.
void Object::_update_automatic_uniforms_gpu_buffer(Renderer* renderer, GpuProgramData*) {
    if (!renderer) return;
    const mat4 m = get_absolute_transform();
    const mat4 p = renderer->get_projection_matrix();
    const mat4 v = renderer->get_view_matrix();
    mat4* out = _data->model_view_params.matrices;
    out[0] = p * v * m;
    out[1] = v * m;
    out[2] = out[1];
    if (_data->send_camera_matrices) {
        out[3] = v;
        out[4] = p;
        out[5] = p * v;
    }
}

// The overlays are drawn by the fixed-function pipeline; whatever program was active is active again
// afterwards.
template <typename Draw> static void draw_overlay(Object* object, Renderer* renderer, Draw draw) {
    // The active program has to be noted before the deactivation, or there would be nothing to go
    // back to. The bind call with a null program loads just the fixed matrices on OpenGL, which
    // lets draw() give its points in the object's own space.
    GpuProgramData* active = renderer->gpu_program_get_active_program();
    renderer->gpu_program_deactivate(nullptr);
    object->bind_gpu_program_uniforms(renderer, nullptr, true);
    draw();
    if (active) renderer->gpu_program_activate(active);
}

// Draws this object's axes, then those of the objects below node, each with its own matrices and
// tripod_size. A child that is not an object is passed over together with everything beneath it,
// because the recursion goes through objects only.
void Object::display_tripod(Renderer* renderer, Node* node) {
    if (!renderer) return;
    draw_overlay(this, renderer, [&] { render_tripod(renderer, _data->tripod_size); });
    if (!node) return;
    for (unsigned int i = 0; i < node->get_num_children(); ++i) {
        Node* c = node->get_child(i);
        if (c && c->is_type_of(NODE_TYPE_OBJECT)) static_cast<Object*>(c)->display_tripod(renderer, c);
    }
}

// Descends as display_tripod does. The display_grid flag is tested in _render and not here, so a
// call with a node draws the grid of each object it reaches, whatever that object's flag says.
void Object::display_grid(Renderer* renderer, Node* node) {
    if (!renderer) return;
    ObjectData& d = *_data;
    draw_overlay(this, renderer, [&] {
        render_grid(renderer, d.grid_size_x, d.grid_size_z, d.grid_divisions_x, d.grid_divisions_z,
                    d.grid_lines, d.grid_outline);
    });
    if (!node) return;
    for (unsigned int i = 0; i < node->get_num_children(); ++i) {
        Node* c = node->get_child(i);
        if (c && c->is_type_of(NODE_TYPE_OBJECT)) static_cast<Object*>(c)->display_grid(renderer, c);
    }
}

// The axes run from the origin to size.x, size.y and size.z; size.w is not used. The line width
// ends at 1, not at whatever it was before the call.
void Object::render_tripod(Renderer* renderer, const vec4& size) {
    if (!renderer) return;
    const vec4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    const vec4 red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    renderer->set_line_width(2.0f);
    renderer->render_line(origin, red, vec4(size.x, 0.0f, 0.0f, 1.0f), red);
    renderer->render_line(origin, green, vec4(0.0f, size.y, 0.0f, 1.0f), green);
    renderer->render_line(origin, blue, vec4(0.0f, 0.0f, size.z, 1.0f), blue);
    renderer->set_line_width(1.0f);
}

void Object::render_grid(Renderer* renderer, float size_x, float size_z, int divisions_x, int divisions_z,
                         bool lines, bool outline) {
    if (!renderer) return;
    // The grid lies in the y = 0 plane centred on the origin, so a size of 10 runs from -5 to 5.
    const float hx = size_x / 2.0f, hz = size_z / 2.0f;
    if (lines) {
        const vec4 grey(0.7f, 0.7f, 0.7f, 1.0f);
        renderer->set_line_width(1.0f);
        const float step_x = size_x / static_cast<float>(divisions_x);
        float x = -hx;
        // The <= draws both borders: 10 divisions over a size of 10 give a step of 1 and 11 lines,
        // from x = -5 to x = 5. Because x is a running sum, a step that float cannot hold exactly
        // may put the last line off the border by a rounding error.
        for (int i = 0; i <= divisions_x; ++i, x += step_x)
            renderer->render_line(vec4(x, 0.0f, -hz, 1.0f), grey, vec4(x, 0.0f, hz, 1.0f), grey);
        const float step_z = size_z / static_cast<float>(divisions_z);
        float z = -hz;
        for (int j = 0; j <= divisions_z; ++j, z += step_z)
            renderer->render_line(vec4(-hx, 0.0f, z, 1.0f), grey, vec4(hx, 0.0f, z, 1.0f), grey);
        renderer->set_line_width(1.0f);
    }
    if (outline) {
        const vec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
        // Drawn after the grey lines and twice as wide: the four borders, then two centre lines
        // that cross at the origin. The width goes back to 1 at the end so that later lines do not
        // come out thick.
        renderer->set_line_width(2.0f);
        renderer->render_line(vec4(-hx, 0.0f, -hz, 1.0f), yellow, vec4(-hx, 0.0f, hz, 1.0f), yellow);
        renderer->render_line(vec4(hx, 0.0f, -hz, 1.0f), yellow, vec4(hx, 0.0f, hz, 1.0f), yellow);
        renderer->render_line(vec4(-hx, 0.0f, -hz, 1.0f), yellow, vec4(hx, 0.0f, -hz, 1.0f), yellow);
        renderer->render_line(vec4(-hx, 0.0f, hz, 1.0f), yellow, vec4(hx, 0.0f, hz, 1.0f), yellow);
        renderer->render_line(vec4(-hx, 0.0f, 0.0f, 1.0f), yellow, vec4(hx, 0.0f, 0.0f, 1.0f), yellow);
        renderer->render_line(vec4(0.0f, 0.0f, -hz, 1.0f), yellow, vec4(0.0f, 0.0f, hz, 1.0f), yellow);
        renderer->set_line_width(1.0f);
    }
}

} // namespace ksc
