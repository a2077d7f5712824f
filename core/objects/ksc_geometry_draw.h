// The steps shared by the drawables that draw one geometry store with whatever program is active on
// the renderer (polylines, point pools).
#pragma once

namespace ksc {

class GeometryCore;
class GpuProgramData;
class Object;
class Renderer;

// Sets the object's attribute mode from the active program (built-in attributes without one) and
// binds its automatic uniforms; returns the active program, null when none is.
GpuProgramData* bind_object_to_active_program(Object* object, Renderer* renderer);

// Makes the store feed the active program's attributes, binds the program's uniforms, and creates,
// updates and binds the store's GPU buffers. Nothing for a null renderer or store.
void geometry_draw_prepare(Renderer* renderer, GeometryCore* store);

} // namespace ksc
