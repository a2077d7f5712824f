// GPU buffers of the scripting API: uniform, shader-storage and atomic-counter buffers of a window
// (window id 0: the only window, else the calling thread's), their binding, copies through the
// graphics API, mapping and typed values at byte offsets of the mapped memory. Copies, mappings and
// counters reach the buffer named whatever is bound at its target, and leave that binding as it
// was. Each answers 1 on success and 0 when the engine core, the window or the buffer is missing.
#pragma once

#include "api/ksl_api_export.h"

// Makes a GPU buffer of `size` bytes and answers its id. type: "UNIFORM" (or empty), "SHADER_STORAGE"
// or "STORAGE", "ATOMIC_COUNTER"; usage: a GL usage name ("GL_STATIC_READ" when nil or empty);
// keywords: storage and mapping words found anywhere in the text. 0 for a missing type or a size of 0.
// 0, with one line naming the cause, on a thread without a GL context or when the context lacks the
// buffer kind (storage buffers: GL 4.3 or GL_ARB_shader_storage_buffer_object; atomic counters: GL 4.2
// or GL_ARB_shader_atomic_counters; uniform buffers: GL 3.1 or GL_ARB_uniform_buffer_object).
KSL_API_C int ksl_gpu_buffer_create(int win, int* out_id, const char* type, const char* usage,
                                    unsigned int size, const char* keywords);
// Makes a uniform buffer sized for uniform block `block_index` of program `prog` and answers its id; 0,
// and no buffer left behind, when the block gives it no storage. 0, with one line, on a thread without
// a GL context (a script thread without a worker window).
KSL_API_C int ksl_gpu_buffer_create_uniform(int win, int* out_id, const char* usage, int prog,
                                            unsigned int block_index, const char* keywords);

// Binds the buffer to the target of its type (uniform, storage or atomic counter).
KSL_API_C int ksl_gpu_buffer_bind(int win, int buf);
// Unbinds the buffer from the target of its type.
KSL_API_C int ksl_gpu_buffer_unbind(int win, int buf);
// Binds the whole buffer to binding point `index` of its type, where shaders find it.
KSL_API_C int ksl_gpu_buffer_bind_base(int win, int buf, unsigned int index);
// Binds `size` bytes from `offset` of the buffer to binding point `index` of its type.
KSL_API_C int ksl_gpu_buffer_bind_range(int win, int buf, unsigned int index, int offset, unsigned int size);

// Writes an unsigned integer into the buffer at byte `offset` (nothing without storage); a range past
// the buffer's end writes nothing and answers 0, with an error line.
KSL_API_C int ksl_gpu_buffer_sub_data_write_1ui(int win, int buf, unsigned int offset, unsigned int* value);
// Reads an unsigned integer from the buffer at byte `offset`; a range past the buffer's end reads
// nothing (a script gets zeros), with an error line; the C call answers 0.
KSL_API_C int ksl_gpu_buffer_sub_data_read_1ui(int win, int buf, unsigned int offset, unsigned int* value);
// Writes one number into the buffer at byte `offset`; a range past the buffer's end writes
// nothing and answers 0, with an error line.
KSL_API_C int ksl_gpu_buffer_sub_data_write_1f(int win, int buf, unsigned int offset, float* value);
// Reads one number from the buffer at byte `offset`; a range past the buffer's end reads
// nothing (a script gets zeros), with an error line; the C call answers 0.
KSL_API_C int ksl_gpu_buffer_sub_data_read_1f(int win, int buf, unsigned int offset, float* value);
// Writes two numbers into the buffer from byte `offset`; a range past the buffer's end writes
// nothing and answers 0, with an error line.
KSL_API_C int ksl_gpu_buffer_sub_data_write_2f(int win, int buf, unsigned int offset, float* values);
// Reads two numbers from the buffer from byte `offset`; a range past the buffer's end reads
// nothing (a script gets zeros), with an error line; the C call answers 0.
KSL_API_C int ksl_gpu_buffer_sub_data_read_2f(int win, int buf, unsigned int offset, float* values);
// Writes three numbers into the buffer from byte `offset`; a range past the buffer's end writes
// nothing and answers 0, with an error line.
KSL_API_C int ksl_gpu_buffer_sub_data_write_3f(int win, int buf, unsigned int offset, float* values);
// Reads three numbers from the buffer from byte `offset`; a range past the buffer's end reads
// nothing (a script gets zeros), with an error line; the C call answers 0.
KSL_API_C int ksl_gpu_buffer_sub_data_read_3f(int win, int buf, unsigned int offset, float* values);
// Writes four numbers into the buffer from byte `offset`; a range past the buffer's end writes
// nothing and answers 0, with an error line.
KSL_API_C int ksl_gpu_buffer_sub_data_write_4f(int win, int buf, unsigned int offset, float* values);
// Reads four numbers from the buffer from byte `offset`; a range past the buffer's end reads
// nothing (a script gets zeros), with an error line; the C call answers 0.
KSL_API_C int ksl_gpu_buffer_sub_data_read_4f(int win, int buf, unsigned int offset, float* values);

// Maps the buffer's memory for the set_value and get_value calls, with an access word (for instance
// "GL_READ_WRITE"); a mapped buffer stays mapped.
// Answers the mapped memory and the whole buffer's size; a null pointer and 0 on failure.
KSL_API_C void* ksl_gpu_buffer_map(int win, int buf, const char* access, unsigned int* size);
// Maps `length` bytes from `offset` of the buffer with the mapping words in `flags`. Answers the
// mapped memory and the whole buffer's size; a null pointer and 0 on failure (a range past the end).
KSL_API_C void* ksl_gpu_buffer_map_range(int win, int buf, unsigned int offset, unsigned int length,
                                         const char* flags, unsigned int* size);
// Unmaps the buffer, so the GPU sees what was written.
KSL_API_C int ksl_gpu_buffer_unmap(int win, int buf);

// Writes an unsigned integer at byte `offset` of the mapped memory.
// Typed values at a byte offset of the mapped memory. Not mapped: nothing happens and the answer is 1;
// a value that would reach past the mapped bytes is refused with 0.
KSL_API_C int ksl_gpu_buffer_set_value_1ui(int win, int buf, unsigned int offset, unsigned int x);
// Writes one number at byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_set_value_1f(int win, int buf, unsigned int offset, float x);
// Reads one number at byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_get_value_1f(int win, int buf, unsigned int offset, float* x);
// Writes two numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_set_value_2f(int win, int buf, unsigned int offset, float x, float y);
// Reads two numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_get_value_2f(int win, int buf, unsigned int offset, float* x, float* y);
// Writes three numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_set_value_3f(int win, int buf, unsigned int offset, float x, float y, float z);
// Reads three numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_get_value_3f(int win, int buf, unsigned int offset, float* x, float* y,
                                          float* z);
// Writes four numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_set_value_4f(int win, int buf, unsigned int offset, float x, float y, float z,
                                          float w);
// Writes four numbers from byte `offset` of the mapped memory, as set_value_4f does.
KSL_API_C int ksl_gpu_buffer_set_value_4f_v2(int win, int buf, unsigned int offset, float x, float y, float z,
                                             float w);
// Reads four numbers from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_get_value_4f(int win, int buf, unsigned int offset, float* x, float* y, float* z,
                                          float* w);
// Writes sixteen numbers (a 4x4 matrix) from byte `offset` of the mapped memory.
KSL_API_C int ksl_gpu_buffer_set_value_4x4f(int win, int buf, unsigned int offset, float* m);
// Writes the 64-bit bindless handle of a texture of the window at byte `offset` of the mapped
// memory; 0 for a missing texture.
KSL_API_C int ksl_gpu_buffer_set_value_1ui64_bindless_texture(int win, int buf, unsigned int offset,
                                                              int texture);
// Writes a camera's or object's matrix, chosen by a kind word, at byte `offset` of the mapped memory.
// Kind words: "camera" with "view_projection_vk", "view_projection", "inv_view", "view",
// "inv_projection_vk", "projection_vk", "inv_projection" or "projection"; "object" with
// "local_transform", "global_transform_inv_transp", "global_transform_inv" or "global_transform".
KSL_API_C int ksl_gpu_buffer_set_matrix4x4(int win, int buf, unsigned int offset, int node, const char* kind);

// Sets atomic counter `index` of the buffer to `value`.
// Counter i is the 4 bytes at 4 x i of the buffer named, whatever is bound; 0 without storage.
KSL_API_C int ksl_gpu_buffer_atomic_counter_set_value(int win, int buf, unsigned int index,
                                                      unsigned int value);
// Answers atomic counter `index` of the buffer.
KSL_API_C int ksl_gpu_buffer_atomic_counter_get_value(int win, int buf, unsigned int index,
                                                      unsigned int* value);
