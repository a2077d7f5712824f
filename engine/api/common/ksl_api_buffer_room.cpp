/*
 * Bounds checks on script memory, both answered from the engine core's record of buffers.
 */
#include "api/common/ksl_api_buffer_room.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"

int ksl_utils_buffer_check(const void* data, unsigned long long offset, unsigned long long bytes) {
    ksl::CoreServices* core = ksl::api::core();
    unsigned long long room = 0;
    if (!core || !data || !core->memory_buffer_room(data, &room)) return 0;
    // Subtracting after the offset test avoids overflow in offset + bytes: with room 100 and
    // offset 90, 10 bytes pass, 11 fail.
    return offset <= room && bytes <= room - offset ? 1 : 0;
}

int ksl_utils_buffer_room(const void* address, unsigned long long* room) {
    ksl::CoreServices* core = ksl::api::core();
    return core && room && core->memory_buffer_room(address, room) ? 1 : 0;
}
