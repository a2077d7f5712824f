// Internal: an object bound at a target for the length of one call of the OpenGL renderer, shared by
// the buffer and texture sources.
#pragma once

#include <GL/gl.h>

namespace ksc {

// The named object at `target` for one call, and the object found there put back after it: a
// transfer reaches the object it names whatever the caller left bound, and leaves the caller's
// bindings as they were. `Bind` is glBindBuffer, glBindTexture or alike; `binding_query` the
// glGetIntegerv name that reads what is bound at the target.
template <typename Bind> class BoundForCall {
public:
    BoundForCall(Bind bind, GLenum target, GLenum binding_query, GLuint name) : bind_(bind), target_(target) {
        GLint bound = 0;
        glGetIntegerv(binding_query, &bound);
        previous_ = GLuint(bound);
        if (previous_ == name) return;
        bind_(target_, name);
        restore_ = true;
    }
    ~BoundForCall() {
        if (restore_) bind_(target_, previous_);
    }
    BoundForCall(const BoundForCall&) = delete;
    BoundForCall& operator=(const BoundForCall&) = delete;

private:
    Bind bind_;
    GLenum target_;
    GLuint previous_ = 0;
    bool restore_ = false;
};

} // namespace ksc
