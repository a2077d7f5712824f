// Internal: buffer kinds and usages as GL enums, shared by the buffer and geometry sources of the
// OpenGL renderer.
#pragma once

namespace ksc {

// GL target of a GPU_BUFFER_TYPE; 0 for a value outside 0 to 6.
unsigned int _get_GL_buffer_type(int type);
// The offset-alignment query of a buffer kind (uniform, storage, texture); 0 for the others.
unsigned int _get_GL_buffer_offset_alignment(int type);
// GL usage of a BUFFER_OBJECT_USAGE; static draw for 0 and unknown values.
unsigned int _convert_bufer_object_usage(int usage);

} // namespace ksc
