#include "ksl_scene3d.h"

#include "ksl_globals.h"

namespace ksl {

struct Scene3D::Scene3DData {
    int id = G.gen_id();
};

Scene3D::Scene3D() : _data(new Scene3DData) {}

Scene3D::~Scene3D() { delete _data; }

int Scene3D::getid() const { return _data->id; }

int Scene3D::init(ksc::Renderer*) { return 1; }

int Scene3D::cleanup(ksc::Renderer*) { return 1; }

} // namespace ksl
