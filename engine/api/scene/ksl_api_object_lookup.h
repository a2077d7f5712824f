// How the object calls reach their object: by id in window 0 (or a given window) with the object
// kind test, or by a raw handle that must be a live object. Each runs `use` on the object found and
// answers 1, or 0 when there is none.
#pragma once

#include "api/ksl_api_frame.h"
#include "ksl_window3d.h"

#include "objects/ksc_object.h"
#include "gpu/ksc_renderer.h"

namespace ksl {
namespace api {

inline ksc::Object* object_by_id(int window_id, int id) {
    return static_cast<ksc::Object*>(find_object(window_id, id));
}

template <class Use> int with_object(int id, Use&& use) {
    ksc::Object* object = object_by_id(0, id);
    if (!object) return 0;
    use(*object);
    return 1;
}

template <class Use> int with_object_handle(void* handle, Use&& use) {
    ksc::Object* object = static_cast<ksc::Object*>(live_object(handle));
    if (!object) return 0;
    use(*object);
    return 1;
}

// The object of that window and the window's renderer (the window is looked up once: drawing
// calls come once per object and frame).
template <class Use> int with_window_object(int window_id, int id, Use&& use) {
    Window3D* w = window(window_id);
    if (!w) return 0;
    ksc::Object* object = static_cast<ksc::Object*>(find_object_in(w, id));
    ksc::Renderer* target = w->get_renderer();
    if (!object || !target) return 0;
    use(*object, target);
    return 1;
}

template <class Use> int with_renderer_object(void* renderer_handle, void* object_handle, Use&& use) {
    ksc::Renderer* target = live_renderer(renderer_handle);
    ksc::Object* object = static_cast<ksc::Object*>(live_object(object_handle));
    if (!object || !target) return 0;
    use(*object, target);
    return 1;
}

} // namespace api
} // namespace ksl
