// Manipulation gizmos drawn through the UI's draw lists: a transform gizmo that edits a 4x4 matrix
// with translate, rotate and scale handles, and a quaternion rotation widget. Matrices are 16 floats
// column by column (the translation in elements 12 to 14); quaternions are x, y, z, w.
#pragma once

struct ImDrawList;

namespace ksgizmo {

enum Operation { TRANSLATE = 0, ROTATE = 1, SCALE = 2 };
enum Mode { LOCAL = 0, WORLD = 1 };

// Per UI frame: forgets the hover and drag of a gizmo that was not drawn, and draws into the
// foreground list until another list is set.
void BeginFrame();
void SetDrawlist(ImDrawList* draw_list);
// The screen rectangle the view and projection map to (pixels).
void SetRect(float x, float y, float width, float height);
void Enable(bool enabled);
bool IsOver();  // the mouse is over a handle of the last drawn gizmo
bool IsUsing(); // a handle is being dragged

// Draws the gizmo of `matrix` and lets the mouse drag its handles; the matrix is edited in place.
// `delta` (may be null) receives the change applied this call. `snap` (may be null): translation
// steps per axis, or the rotation step in degrees, or the scale step, in its first element(s).
// True when the matrix changed.
bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix,
                float* delta, const float* snap);

// Translation, rotation (degrees about x, then y, then z) and scale of a matrix, and back.
void DecomposeMatrixToComponents(const float* matrix, float* translation, float* rotation, float* scale);
void RecomposeMatrixFromComponents(const float* translation, const float* rotation, const float* scale,
                                   float* matrix);

namespace quat {

enum Mode { AXES = 1, DIRECTION = 2 };

// A square widget of `size` pixels showing the rotation `q` (x, y, z, w); dragging inside it turns the
// rotation like a trackball. `q` always comes back of unit length (a zero one as the identity). True
// when the user turned it.
bool Gizmo3D(const char* label, float* q, float size, int mode);
// The rotation matrix of a unit quaternion, 16 floats column by column.
void ToMatrix(const float* q, float* matrix);

} // namespace quat
} // namespace ksgizmo
