/*
 * Stores a scene camera's view settings in a record of its own, which init fills with defaults.
 * The setters and getters only copy values in and out: no range is checked and no setting is
 * derived from another.
 */
#include "ksl_scene_node_camera.h"

namespace ksl {

struct SceneNodeCamera::CameraNodeData {
    CAMERA_NAV_MODE nav_mode = 0;
    float fov_x = 60.0f;
    float fov_y = 60.0f;
    ksc::vec4 position{0.0f, 10.0f, 20.0f, 1.0f};
    ksc::vec4 lookat{0.0f, 0.0f, 0.0f, 1.0f};
    ksc::vec4 up{0.0f, 1.0f, 0.0f, 0.0f};
};

SceneNodeCamera::SceneNodeCamera() : SceneNode(SCENE_NODE_TYPE_CAMERA), _cam(new CameraNodeData) {
    SceneNodeCamera::init();
}

SceneNodeCamera::~SceneNodeCamera() {
    delete _cam;
}

// Overwrites the whole record, so a repeated call discards the mode, angles and vectors set since
// construction. The base's id, name and core node are left as they are.
int SceneNodeCamera::init() {
    *_cam = CameraNodeData();
    return SceneNode::init();
}

void SceneNodeCamera::set_navigation_mode(CAMERA_NAV_MODE mode) {
    _cam->nav_mode = mode;
}
CAMERA_NAV_MODE SceneNodeCamera::get_navigation_mode() const {
    return _cam->nav_mode;
}
void SceneNodeCamera::set_fov_x(float degrees) {
    _cam->fov_x = degrees;
}
float SceneNodeCamera::get_fov_x() const {
    return _cam->fov_x;
}
void SceneNodeCamera::set_fov_y(float degrees) {
    _cam->fov_y = degrees;
}
float SceneNodeCamera::get_fov_y() const {
    return _cam->fov_y;
}
void SceneNodeCamera::set_position(const ksc::vec4& position) {
    _cam->position = position;
}
ksc::vec4 SceneNodeCamera::get_position() const {
    return _cam->position;
}
void SceneNodeCamera::set_lookat(const ksc::vec4& point) {
    _cam->lookat = point;
}
ksc::vec4 SceneNodeCamera::get_lookat() const {
    return _cam->lookat;
}

} // namespace ksl
