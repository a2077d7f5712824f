#include "base/ksc_tripod.h"

#include "base/ksc_record_pool.h"

#include <cstdint>
#include <cstring>
#include <mutex>

namespace ksc {

struct alignas(64) Tripod::TripodData {
    KSC_RECORD_POOL_ALLOCATED
    mat4 transform; // first, on a cache line of its own
    // Odd while the transform is being written; moved on by 2 with every write (see get_transform).
    std::atomic<uint32_t> sequence{0};
    // Guards everything here and the owner's dirty mark; on the line after the transform, which
    // every reader takes with it.
    mutable std::mutex lock;
    quat orientation;
    quat rot_x, rot_y, rot_z;
    vec4 euler_angles;
    vec4 position;
    vec4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    bool euler_dirty = true;
    mat4 translation_matrix, scale_matrix, rotation_matrix;
    TRANSFORM_ORDER transform_order = TRANSFORM_ORDER_TRS;
};

namespace {

using Hold = std::lock_guard<std::mutex>;

} // namespace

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
    Hold hold(_data->lock);
    _data->position.set(x, y, z, w);
    _transform_dirty.store(true, std::memory_order_relaxed);
}

void Tripod::set_position(const vec4& position) {
    const vec4 copy = position; // may point into this tripod
    Hold hold(_data->lock);
    _data->position = copy;
    _transform_dirty.store(true, std::memory_order_relaxed);
}

vec4 Tripod::get_position() const {
    Hold hold(_data->lock);
    return _data->position;
}
float* Tripod::get_position_ptr() {
    return &_data->position.x;
}
vec4* Tripod::get_position_vec4_ptr() {
    return &_data->position;
}

void Tripod::_set_orientation(const quat& q) {
    _data->orientation = q;
    _data->euler_dirty = false;
    _transform_dirty.store(true, std::memory_order_relaxed);
}

void Tripod::set_orientation(const quat& q) {
    const quat copy = q;
    Hold hold(_data->lock);
    _set_orientation(copy);
}

void Tripod::rotate(const quat& q, int mode) {
    const quat by = q;
    Hold hold(_data->lock);
    const quat r = (mode == 0) ? _data->orientation * by : by * _data->orientation;
    _set_orientation(r);
}

quat Tripod::get_orientation() {
    Hold hold(_data->lock);
    _update_orientation();
    return _data->orientation;
}

void Tripod::get_orientation_vectors(vec4* x, vec4* y, vec4* z) {
    quat q;
    {
        Hold hold(_data->lock);
        _update_orientation();
        q = _data->orientation;
    }
    if (x) *x = q * vec4::UNIT_X_AXIS;
    if (y) *y = q * vec4::UNIT_Y_AXIS;
    if (z) *z = q * vec4::UNIT_Z_AXIS;
}

void Tripod::set_orientation_euler_angles(float x, float y, float z) {
    Hold hold(_data->lock);
    _data->euler_angles.set(x, y, z, 1.0f);
    _data->euler_dirty = true;
    _transform_dirty.store(true, std::memory_order_relaxed);
}

vec4 Tripod::get_orientation_euler_angles() const {
    Hold hold(_data->lock);
    return _data->euler_angles;
}

void Tripod::set_scale(float x, float y, float z) {
    Hold hold(_data->lock);
    _data->scale.set(x, y, z, 1.0f);
    _transform_dirty.store(true, std::memory_order_relaxed);
}

void Tripod::set_scale(const vec4& scale) {
    const vec4 copy = scale;
    Hold hold(_data->lock);
    _data->scale = copy;
    _transform_dirty.store(true, std::memory_order_relaxed);
}

vec4 Tripod::get_scale() const {
    Hold hold(_data->lock);
    return _data->scale;
}
float* Tripod::get_scale_ptr() {
    return &_data->scale.x;
}
vec4* Tripod::get_scale_vec4_ptr() {
    return &_data->scale;
}

void Tripod::_update_orientation() {
    TripodData& d = *_data;
    if (!d.euler_dirty) return;
    d.rot_x.from_euler(d.euler_angles.x, 0.0f, 0.0f);
    d.rot_y.from_euler(0.0f, d.euler_angles.y, 0.0f);
    d.rot_z.from_euler(0.0f, 0.0f, d.euler_angles.z);
    d.orientation = (d.rot_x * d.rot_y) * d.rot_z;
    d.euler_dirty = false;
}

void Tripod::update_orientation() {
    Hold hold(_data->lock);
    _update_orientation();
}

void Tripod::set_transform_order(TRANSFORM_ORDER order) {
    Hold hold(_data->lock);
    _data->transform_order = order;
    _transform_dirty.store(true, std::memory_order_relaxed);
}

TRANSFORM_ORDER Tripod::get_transform_order() const {
    Hold hold(_data->lock);
    return _data->transform_order;
}

void Tripod::_update_transform() {
    TripodData& d = *_data;
    if (!_transform_dirty.load(std::memory_order_relaxed)) return;
    d.translation_matrix.init_translate(d.position);
    _update_orientation();
    d.rotation_matrix.from_quat(d.orientation);
    d.scale_matrix.init_scale(d.scale);
    // An unknown order keeps the transform as it was.
    if (d.transform_order >= TRANSFORM_ORDER_TRS && d.transform_order <= TRANSFORM_ORDER_RST)
        _store_transform(
            transform_in_order(d.transform_order, d.translation_matrix, d.rotation_matrix, d.scale_matrix));
    else
        _transform_dirty.store(false, std::memory_order_relaxed);
}

// Under the lock; the frame is then up to date. Word by word as atomics: readers without the lock
// copy it at the same time, and the sequence number tells them whether what they copied was whole.
void Tripod::_store_transform(const mat4& m) {
    TripodData& d = *_data;
    const uint32_t s = d.sequence.load(std::memory_order_relaxed);
    d.sequence.store(s + 1, std::memory_order_relaxed);
    // Release stores and acquire loads, not fences (which the thread checker cannot follow): a
    // reader that sees any word of this write then sees the odd number at its second look. Both are
    // plain moves on x86.
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        float word = m.m[i];
        __atomic_store(&d.transform.m[i], &word, __ATOMIC_RELEASE);
    }
    _transform_dirty.store(false, std::memory_order_release);
    d.sequence.store(s + 2, std::memory_order_release);
}

// The transform without the lock, when no rebuild is due and no write ran meanwhile; false sends
// the caller to the lock.
bool Tripod::_read_transform_unlocked(float* out) const {
    const TripodData& d = *_data;
    const uint32_t before = d.sequence.load(std::memory_order_acquire);
    if ((before & 1) != 0 || _transform_dirty.load(std::memory_order_acquire)) return false;
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i)
        __atomic_load(&d.transform.m[i], &out[i], __ATOMIC_ACQUIRE);
    return d.sequence.load(std::memory_order_relaxed) == before;
}

void Tripod::update_transform() {
    Hold hold(_data->lock);
    _update_transform();
}

mat4 Tripod::get_transform() {
    float words[16];
    if (!_read_transform_unlocked(words)) {
        Hold hold(_data->lock);
        _update_transform();
        std::memcpy(words, _data->transform.m, sizeof(words));
    }
    return mat4(words);
}

float* Tripod::get_transform_ptr() {
    Hold hold(_data->lock);
    _update_transform();
    return _data->transform.m;
}

mat4* Tripod::get_transform_mat4_ptr() {
    Hold hold(_data->lock);
    _update_transform();
    return &_data->transform;
}

void Tripod::set_transform_v2(const mat4& m, const vec4& position, const quat& orientation) {
    // Copies first: the arguments may point into this tripod.
    const mat4 matrix = m;
    const vec4 pos = position;
    const quat q = orientation;
    // One step for readers: they see the frame before or after it, never between its parts.
    Hold hold(_data->lock);
    _set_orientation(q);
    _data->position = pos;
    _data->scale.set(1.0f, 1.0f, 1.0f, 1.0f);
    _store_transform(matrix); // last: it marks the frame up to date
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
