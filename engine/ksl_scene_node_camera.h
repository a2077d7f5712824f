// A camera of the scene: its own navigation and view settings; the wrapped core camera is not
// changed by them.
#pragma once

#include "ksl_scene_node.h"

#include "base/ksc_vec.h"

namespace ksl {

// Only stored: 0 is the default.
typedef int CAMERA_NAV_MODE;

class SceneNodeCamera : public SceneNode {
public:
    SceneNodeCamera();
    ~SceneNodeCamera() override;

    int init() override;

    void set_navigation_mode(CAMERA_NAV_MODE mode);
    CAMERA_NAV_MODE get_navigation_mode() const;
    void set_fov_x(float degrees);
    float get_fov_x() const;
    void set_fov_y(float degrees);
    float get_fov_y() const;
    void set_position(const ksc::vec4& position);
    ksc::vec4 get_position() const;
    void set_lookat(const ksc::vec4& point);
    ksc::vec4 get_lookat() const;

private:
    struct CameraNodeData;
    CameraNodeData* _cam;
};

} // namespace ksl
