#include "base/ksc_tripod.h"

namespace ksc {

struct alignas(64) Tripod::TripodData {
    mat4 transform; // first, on a cache line of its own
    quat orientation;
    quat rot_x, rot_y, rot_z;
    vec4 euler_angles;
    vec4 position;
    vec4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    bool euler_dirty = true;
    mat4 translation_matrix, scale_matrix, rotation_matrix;
    TRANSFORM_ORDER transform_order = TRANSFORM_ORDER_TRS;
};

mat4 transform_in_order(int order, const mat4& T, const mat4& R, const mat4& S) {
    switch (order) {
    case TRANSFORM_ORDER_TRS:
        return (T * R) * S;
    case TRANSFORM_ORDER_RTS:
        return (R * T) * S;
    case TRANSFORM_ORDER_TSR:
        return (T * S) * R;
    case TRANSFORM_ORDER_RST:
        return (R * S) * T;
    default:
        return mat4();
    }
}

Tripod::Tripod() : _data(new TripodData) {}

Tripod::~Tripod() {
    delete _data;
}

void Tripod::set_position(float x, float y, float z, float w) {
    _data->position.set(x, y, z, w);
    _transform_dirty = true;
}

void Tripod::set_position(const vec4& position) {
    _data->position = position;
    _transform_dirty = true;
}

const vec4& Tripod::get_position() const {
    return _data->position;
}
float* Tripod::get_position_ptr() {
    return &_data->position.x;
}
vec4* Tripod::get_position_vec4_ptr() {
    return &_data->position;
}

void Tripod::set_orientation(const quat& q) {
    _data->orientation = q;
    _data->euler_dirty = false;
    _transform_dirty = true;
}

void Tripod::rotate(const quat& q, int mode) {
    quat r = (mode == 0) ? _data->orientation * q : q * _data->orientation;
    set_orientation(r);
}

const quat& Tripod::get_orientation() {
    update_orientation();
    return _data->orientation;
}

void Tripod::get_orientation_vectors(vec4* x, vec4* y, vec4* z) {
    update_orientation();
    const quat& q = _data->orientation;
    if (x) *x = q * vec4::UNIT_X_AXIS;
    if (y) *y = q * vec4::UNIT_Y_AXIS;
    if (z) *z = q * vec4::UNIT_Z_AXIS;
}

void Tripod::set_orientation_euler_angles(float x, float y, float z) {
    _data->euler_angles.set(x, y, z, 1.0f);
    _data->euler_dirty = true;
    _transform_dirty = true;
}

const vec4& Tripod::get_orientation_euler_angles() const {
    return _data->euler_angles;
}

void Tripod::set_scale(float x, float y, float z) {
    _data->scale.set(x, y, z, 1.0f);
    _transform_dirty = true;
}

void Tripod::set_scale(const vec4& scale) {
    _data->scale = scale;
    _transform_dirty = true;
}

const vec4& Tripod::get_scale() const {
    return _data->scale;
}
float* Tripod::get_scale_ptr() {
    return &_data->scale.x;
}
vec4* Tripod::get_scale_vec4_ptr() {
    return &_data->scale;
}

void Tripod::update_orientation() {
    TripodData& d = *_data;
    if (!d.euler_dirty) return;
    d.rot_x.from_euler(d.euler_angles.x, 0.0f, 0.0f);
    d.rot_y.from_euler(0.0f, d.euler_angles.y, 0.0f);
    d.rot_z.from_euler(0.0f, 0.0f, d.euler_angles.z);
    d.orientation = (d.rot_x * d.rot_y) * d.rot_z;
    d.euler_dirty = false;
}

void Tripod::set_transform_order(TRANSFORM_ORDER order) {
    _data->transform_order = order;
    _transform_dirty = true;
}

TRANSFORM_ORDER Tripod::get_transform_order() const {
    return _data->transform_order;
}

void Tripod::update_transform() {
    TripodData& d = *_data;
    if (!_transform_dirty) return;
    d.translation_matrix.init_translate(d.position);
    update_orientation();
    d.rotation_matrix.from_quat(d.orientation);
    d.scale_matrix.init_scale(d.scale);
    // An unknown order keeps the transform as it was.
    if (d.transform_order >= TRANSFORM_ORDER_TRS && d.transform_order <= TRANSFORM_ORDER_RST)
        d.transform =
            transform_in_order(d.transform_order, d.translation_matrix, d.rotation_matrix, d.scale_matrix);
    _transform_dirty = false;
}

const mat4& Tripod::get_transform() {
    update_transform();
    return _data->transform;
}

float* Tripod::get_transform_ptr() {
    update_transform();
    return _data->transform.m;
}

mat4* Tripod::get_transform_mat4_ptr() {
    update_transform();
    return &_data->transform;
}

void Tripod::set_transform_v2(const mat4& m, const vec4& position, const quat& orientation) {
    // Copies first: the arguments may point into this tripod.
    const mat4 matrix = m;
    const vec4 pos = position;
    const quat q = orientation;
    _data->transform = matrix;
    set_orientation(q);
    set_position(pos);
    set_scale(1.0f, 1.0f, 1.0f);
    _transform_dirty = false;
}

void Tripod::set_transform(const mat4& m) {
    vec4 position(m.m[12], m.m[13], m.m[14], 1.0f);
    quat q;
    m.to_quat(q);
    set_transform_v2(m, position, q);
}

void Tripod::set_transform(const float* m) {
    if (!m) return;
    set_transform(mat4(m));
}

void Tripod::set_transform_4x4d(const double* m) {
    if (!m) return;
    mat4 matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<float>(m[i]);
    set_transform(matrix);
}

} // namespace ksc
