/*
 * Readies an object or a geometry store for drawing with whatever program is active on the
 * renderer. Both functions read that program's attribute mode first, so that what is bound
 * afterwards suits it.
 */
#include "objects/ksc_geometry_draw.h"

#include "geometry/ksc_geometry_core.h"
#include "gpu/ksc_gpu_program_data.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_renderer.h"

namespace ksc {

GpuProgramData* bind_object_to_active_program(Object* object, Renderer* renderer) {
    GpuProgramData* program = renderer->gpu_program_get_active_program();
    bool fixed = true;
    if (program) {
        const bool generic = program->get_use_generic_vertex_attribs_state();
        // Generic and built-in attributes are treated as alternatives: a program using generic
        // ones turns the object's built-in states off and passes false for the fixed flag, while
        // no program at all leaves the flag true.
        object->set_opengl_2_3_rendering_states(!generic, nullptr);
        fixed = !generic;
    }
    object->bind_gpu_program_uniforms(renderer, program, fixed);
    return program;
}

void geometry_draw_prepare(Renderer* renderer, GeometryCore* store) {
    if (!renderer || !store) return;
    if (GpuProgramData* program = renderer->gpu_program_get_active_program()) {
        store->set_use_generic_vertex_attribs_state(program->get_use_generic_vertex_attribs_state());
        renderer->gpu_program_bind_uniforms(program);
    } else {
        // Also selects the built-in attributes.
        store->set_use_generic_vertex_attribs_state(false);
    }
    renderer->vertex_buffer_gcore_upload(nullptr, store);
    renderer->vertex_buffer_gcore_update(store);
    renderer->vertex_buffer_gcore_bind(store);
}

} // namespace ksc
