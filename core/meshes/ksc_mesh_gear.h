// A toothed spur gear in the XY plane around the Z axis: a ring with a central hole and teeth of
// trapezoid profile, with flat front and back faces.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

class MeshGear : public Mesh {
public:
    struct MeshGearData;

    MeshGear();
    explicit MeshGear(VERTEX_FORMAT format);
    ~MeshGear() override;

    int set_build_params(float inner_radius, float outer_radius, float tooth_depth, int teeth, float width);
    // Fails for a gear of no teeth (there is nothing to allocate).
    int build(Node* node = nullptr) override;

private:
    bool _generate();
    int _new_vertex(float x, float y, float z, const vec3& normal);
    void _new_face(int a, int b, int c);

    MeshGearData* _gear;
};

} // namespace ksc
