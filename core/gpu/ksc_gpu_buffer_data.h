// Buffer kinds and usages, and the record behind every GPU buffer. Renderers fill the record when
// they allocate, bind and map the buffer, so it keeps its fields public; only the saved-type stack
// is hidden.
#pragma once

#include "gpu/ksc_context_vertex_arrays.h"

#include <cstdint>

namespace ksc {

enum GPU_BUFFER_TYPE : int {
    GPU_BUFFER_VERTEX = 0,
    GPU_BUFFER_INDEX = 1,
    GPU_BUFFER_PIXEL_UNPACK = 2,
    GPU_BUFFER_UNIFORM = 3,
    GPU_BUFFER_SHADER_STORAGE = 4,
    GPU_BUFFER_ATOMIC_COUNTER = 5,
    GPU_BUFFER_TEXTURE = 6,
};

// 0 means "not forced" where a usage can be forced on every buffer of a kind; renderers treat it
// and any unknown value as static draw.
enum BUFFER_OBJECT_USAGE : int {
    BUFFER_OBJECT_USAGE_NONE = 0,
    BUFFER_OBJECT_USAGE_STATIC_DRAW = 1,
    BUFFER_OBJECT_USAGE_STATIC_READ = 2,
    BUFFER_OBJECT_USAGE_STATIC_COPY = 3,
    BUFFER_OBJECT_USAGE_DYNAMIC_DRAW = 4,
    BUFFER_OBJECT_USAGE_DYNAMIC_READ = 5,
    BUFFER_OBJECT_USAGE_DYNAMIC_COPY = 6,
    BUFFER_OBJECT_USAGE_STREAM_DRAW = 7,
    BUFFER_OBJECT_USAGE_STREAM_READ = 8,
    BUFFER_OBJECT_USAGE_STREAM_COPY = 9,
};

class GpuBufferData {
public:
    GpuBufferData();
    ~GpuBufferData();
    GpuBufferData(const GpuBufferData&) = delete;
    GpuBufferData& operator=(const GpuBufferData&) = delete;

    bool is_allocated() const { return buffer_object != 0; }

    // Every keyword found anywhere in the text sets its flag to value. 0 for null, else 1.
    int set_state(const char* keywords, bool value);

    // Saves the type so a buffer of one kind can be bound as another for a while.
    void push_buffer_type();
    // Restores the last saved type; an empty stack leaves the type alone.
    void pop_buffer_type();
    unsigned int get_type_stack_depth() const;

    // Block ring: the index wraps to 0 after max_block_index.
    void inc_block_index();
    uint32_t get_block_offset_in_bytes() const { return current_block_index * block_size; }
    uint32_t get_current_block_index() const { return current_block_index; }

    // Bytes that may be reached through `mapped`: the mapped range's length, or the whole size
    // when the renderer did not record one.
    uint32_t get_mapped_limit() const { return mapped_size ? mapped_size : size; }

    uint32_t size;
    GPU_BUFFER_TYPE type;
    int renderer_id;
    bool bound;
    void* mapped;
    // The vertex arrays made to bind it, one per GL context that bound it.
    ContextVertexArrays vertex_arrays;
    uint32_t buffer_object;
    BUFFER_OBJECT_USAGE usage;
    int binding_point;
    int block_index;
    int offset_alignment;
    bool immutable_storage;
    bool dynamic_storage;
    bool client_storage;
    bool map_read;
    bool map_write;
    bool map_invalidate_range;
    bool map_invalidate_buffer;
    bool map_flush_explicit;
    bool map_unsynchronized;
    bool map_persistent;
    bool map_coherent;
    uint32_t max_block_index;
    uint32_t block_size;
    uint32_t current_block_index;
    int unique_id;
    // Length of the range `mapped` points at, written by the renderer's map operations; 0 when not
    // mapped or not known.
    uint32_t mapped_size;

private:
    struct TypeStack;
    TypeStack* _type_stack;
};

} // namespace ksc
