// Internal: buffer kinds and usages as GL enums, shared by the buffer and geometry sources of the
// OpenGL renderer.
#pragma once

#include "gpu/ksc_context_vertex_arrays.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

namespace ksc {

// GL target of a GPU_BUFFER_TYPE; 0 for a value outside 0 to 6.
unsigned int _get_GL_buffer_type(int type);
// The offset-alignment query of a buffer kind (uniform, storage, texture); 0 for the others.
unsigned int _get_GL_buffer_offset_alignment(int type);
// GL usage of a BUFFER_OBJECT_USAGE; static draw for 0 and unknown values.
unsigned int _convert_bufer_object_usage(int usage);

// The calling context's array of `arrays`, made and filed there when it has none (`made` then true);
// 0 when none could be made. The arrays other contexts handed to this one are deleted first.
unsigned int context_vertex_array(const RendererOpenGL::Record& r, ContextVertexArrays& arrays, bool* made);
// Every array of `arrays`, given up: the calling context's deleted now, each other one handed to its
// own context, which deletes it at its next bind (see gl_contexts::hand_over_vertex_array).
void release_context_vertex_arrays(const RendererOpenGL::Record& r, ContextVertexArrays& arrays);

} // namespace ksc
