/*
 * Keeps the CPU-side state of one GPU buffer: flags that choose how it is stored and mapped, a
 * stack of saved types, and a ring index over equal blocks. Nothing here calls the GPU; the fields
 * only describe the buffer to the renderer that reads and fills them.
 */
#include "gpu/ksc_gpu_buffer_data.h"

#include "base/ksc_global_id.h"

#include <cstring>
#include <vector>

namespace ksc {

struct GpuBufferData::TypeStack {
    std::vector<GPU_BUFFER_TYPE> types;
};

GpuBufferData::GpuBufferData()
    : size(0), type(GPU_BUFFER_UNIFORM), renderer_id(0), bound(false), mapped(nullptr), buffer_object(0),
      usage(BUFFER_OBJECT_USAGE_STATIC_READ), binding_point(-1), block_index(-1), offset_alignment(0),
      immutable_storage(false), dynamic_storage(true), client_storage(false), map_read(false),
      map_write(true), map_invalidate_range(false), map_invalidate_buffer(true), map_flush_explicit(false),
      map_unsynchronized(false), map_persistent(false), map_coherent(false), max_block_index(0),
      block_size(0), current_block_index(0), unique_id(GenId()), mapped_size(0), _type_stack(new TypeStack) {}

GpuBufferData::~GpuBufferData() {
    delete _type_stack;
}

int GpuBufferData::set_state(const char* keywords, bool value) {
    if (!keywords) return 0;
    // No keyword is a substring of another, so each match names exactly one flag.
    struct Flag {
        const char* word;
        bool GpuBufferData::*field;
    };
    // Pointers to members let one loop serve all the flags: "map_read map_persistent" with true
    // turns on those two and leaves the others as they were.
    static const Flag flags[] = {
        {"map_read", &GpuBufferData::map_read},
        {"map_write", &GpuBufferData::map_write},
        {"map_invalidate_range", &GpuBufferData::map_invalidate_range},
        {"map_invalidate_buffer", &GpuBufferData::map_invalidate_buffer},
        {"map_flush_explicit", &GpuBufferData::map_flush_explicit},
        {"map_unsynchronized", &GpuBufferData::map_unsynchronized},
        {"map_persistent", &GpuBufferData::map_persistent},
        {"map_coherent", &GpuBufferData::map_coherent},
        {"immutable_storage", &GpuBufferData::immutable_storage},
        {"dynamic_storage", &GpuBufferData::dynamic_storage},
        {"client_storage", &GpuBufferData::client_storage},
    };
    for (const Flag& f : flags)
        if (strstr(keywords, f.word)) this->*f.field = value;
    return 1;
}

// Pushes may nest; each needs its own pop, and the last type saved comes back first.
void GpuBufferData::push_buffer_type() {
    _type_stack->types.push_back(type);
}

void GpuBufferData::pop_buffer_type() {
    if (_type_stack->types.empty()) return;
    type = _type_stack->types.back();
    _type_stack->types.pop_back();
}

unsigned int GpuBufferData::get_type_stack_depth() const {
    return static_cast<unsigned int>(_type_stack->types.size());
}

// With max_block_index 2 the index runs 0, 1, 2, 0, so the ring has three blocks; at a block_size
// of 256 the byte offsets are 0, 256, 512, 0. With a maximum of 0 it stays on block 0.
void GpuBufferData::inc_block_index() {
    if (current_block_index < max_block_index)
        ++current_block_index;
    else
        current_block_index = 0;
}

} // namespace ksc
