// The answer of the entries that map GPU memory for a script.
#pragma once

namespace ksl::api {

// The mapped memory with `size_out` given `size`, or null with 0: a failed mapping has no size.
inline void* mapped_with_size(void* mapped, unsigned* size_out, unsigned size) {
    if (size_out) *size_out = mapped ? size : 0;
    return mapped;
}

} // namespace ksl::api
