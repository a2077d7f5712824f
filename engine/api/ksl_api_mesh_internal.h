// What the mesh family's C functions share: reaching the engine core, a window and a mesh.
#pragma once

namespace ksc {
class Mesh;
class Renderer;
} // namespace ksc

namespace ksl {

class Core3D;
class Window3D;

namespace api_mesh {

Core3D* core();
// The window by the window-id rule; null without an engine core.
Window3D* window(int window_id);
// Any mesh kind with that id in the window; null when either is missing.
ksc::Mesh* find(int window_id, int mesh_id);
ksc::Renderer* renderer(int window_id);

} // namespace api_mesh
} // namespace ksl
