// A renderer that does nothing, generated from the renderer's operation table: an operation the
// OpenGL renderer leaves empty answers what it answers there, every other one zero, null or
// nothing. Tests that watch what the object model asks of a renderer derive from it and override
// the operations they record, without any GL code underneath.
#pragma once

#include "gpu/ksc_renderer.h"

#include <cstdint>

namespace kstest {

namespace null_renderer {

using namespace ksc;

template <typename T> struct NullAnswer {
    static T get() { return T(); }
};

// A reference answer needs something to refer to: one zeroed value per type.
template <typename T> struct NullAnswer<T&> {
    static T& get() {
        static T value;
        return value;
    }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class NullRenderer : public Renderer {
public:
#define KSC_OP(ret, name, params)                                                                            \
    ret name params override {                                                                               \
        return NullAnswer<ret>::get();                                                                       \
    }
#define KSC_OP_EMPTY(ret, name, params, result)                                                              \
    ret name params override {                                                                               \
        return result;                                                                                       \
    }
#define KSC_OP_BASE(ret, name, params)
#define KSC_OP_BASE_FIXED(ret, name, params, result)
#define KSC_OP_BASE_GL(ret, name, params, result)
#include "gpu/ksc_renderer_ops.inc"
};

#pragma GCC diagnostic pop

} // namespace null_renderer

using null_renderer::NullRenderer;

} // namespace kstest
