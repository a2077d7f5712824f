/*
 * Builds, combines and decomposes 4x4 transforms by writing the sixteen floats of m directly. The
 * init_ and build functions fill the whole matrix, while set_translate, set_scale and from_quat
 * overwrite only some elements and keep the rest, so they rely on what the matrix held before.
 * Projection builders share rh_depth for the right-handed OpenGL depth terms, and the camera
 * builders reduce their input to three perpendicular axes and pass them to view_rows. inverse and
 * adjoint both work from 3x3 minors picked with others. Preconditions such as unit axes, distinct
 * near and far planes and a non-zero aspect are left to the caller.
 */
#include "base/ksc_mat4.h"

#include <cstring>

namespace ksc {

namespace {

const float DEG2RAD = 0.017453292f;
// Half of DEG2RAD: the projection builders take a full opening angle in degrees but need the
// tangent of half of it in radians.
const float HALF_DEG2RAD = 0.0087266462f;

// The three indices of 0..3 other than i.
void others(int i, int out[3]) {
    // i must be within 0..3, so that exactly one index is skipped and out receives three values; i
    // = 1 gives 0, 2, 3.
    int n = 0;
    for (int k = 0; k < 4; ++k)
        if (k != i) out[n++] = k;
}

// Depth terms shared by the right-handed perspective builders; far == -1 is the infinite far plane.
void rh_depth(float* m, float znear, float zfar, float epsilon) {
    // The -1 is compared exactly as a marker, and epsilon matters only in this branch. The near
    // plane lands on -1 whatever epsilon is, while depth at infinity tends to 1 - epsilon, so a
    // small positive epsilon keeps very distant points just inside the clip range.
    if (zfar == -1.0f) {
        m[10] = epsilon - 1.0f;
        m[14] = znear * (epsilon - 2.0f);
    } else {
        // With znear 1 and zfar 3 this gives m[10] = -2 and m[14] = -3. At z = -1 depth is (2 - 3)
        // / 1 = -1, and at z = -3 it is (6 - 3) / 3 = 1.
        m[10] = -(zfar + znear) / (zfar - znear);
        m[14] = -2.0f * zfar * znear / (zfar - znear);
    }
    // Makes clip w equal to -z, which is positive in front of a camera looking along -Z.
    m[11] = -1.0f;
}

} // namespace

float MINOR(const mat4& mat, int i0, int i1, int i2, int j0, int j1, int j2) {
    // The i indices select columns and the j indices select rows, following the storage order.
    auto e = [&mat](int i, int j) { return mat.m[i * 4 + j]; };
    return e(i0, j0) * (e(i1, j1) * e(i2, j2) - e(i2, j1) * e(i1, j2)) -
           e(i0, j1) * (e(i1, j0) * e(i2, j2) - e(i2, j0) * e(i1, j2)) +
           e(i0, j2) * (e(i1, j0) * e(i2, j1) - e(i2, j0) * e(i1, j1));
}

// Arguments come in storage order, so the first four are the first column and a translation goes
// in m12, m13 and m14, not at the end of each group of four.
mat4::mat4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
           float m10, float m11, float m12, float m13, float m14, float m15) {
    m[0] = m0;
    m[1] = m1;
    m[2] = m2;
    m[3] = m3;
    m[4] = m4;
    m[5] = m5;
    m[6] = m6;
    m[7] = m7;
    m[8] = m8;
    m[9] = m9;
    m[10] = m10;
    m[11] = m11;
    m[12] = m12;
    m[13] = m13;
    m[14] = m14;
    m[15] = m15;
}

// The null test is needed because from_float_array ignores a null pointer, which would leave a new
// matrix with unset elements.
mat4::mat4(const float* p) {
    if (p)
        from_float_array(p);
    else
        identity();
}

void mat4::identity() {
    zero();
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void mat4::zero() {
    for (float& e : m)
        e = 0.0f;
}

// p must supply sixteen floats that do not overlap m, as memcpy requires. Null leaves the matrix
// as it was, and so does assignment from a null pointer.
void mat4::from_float_array(const float* p) {
    if (p) memcpy(m, p, sizeof(m));
}

void mat4::to_float_array(float* p) const {
    if (p) memcpy(p, m, sizeof(m));
}

// Compares exactly, without a tolerance: a rounding difference counts as different, and so does a
// NaN on either side. p must point to sixteen floats.
bool mat4::operator!=(const float* p) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != p[i]) return true;
    return false;
}

mat4 mat4::operator*(const mat4& b) const {
    // The product goes into a separate matrix because each result column reads all of this matrix;
    // that also lets mult assign the result back to its own operand.
    mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Column c of the result is this matrix applied to column c of b. For a translation by
            // 1 in x times a scale by 2, r.m[0] = 2 and r.m[12] = 1, so x = 3 becomes 7: scaled
            // first, then moved.
            r.m[c * 4 + row] = m[row] * b.m[c * 4] + m[4 + row] * b.m[c * 4 + 1] +
                               m[8 + row] * b.m[c * 4 + 2] + m[12 + row] * b.m[c * 4 + 3];
        }
    }
    return r;
}

// Translation is weighted by v.w, so w = 1 transforms a point and w = 0 a direction. There is no
// division by the resulting w, so projected vectors stay in clip space.
vec4 mat4::operator*(const vec4& v) const {
    return vec4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}

void mat4::init_translate(float x, float y, float z) {
    identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// Replaces the translation but keeps the 3x3 part and m[3], m[7] and m[11], unlike init_translate,
// which discards them.
void mat4::set_translate(float x, float y, float z) {
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1.0f;
}

void mat4::init_scale(float x, float y, float z) {
    zero();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

// Overwrites the diagonal rather than multiplying it. On a rotated matrix the off-diagonal terms
// stay, so the result is not that rotation with a scale applied.
void mat4::set_scale(float x, float y, float z) {
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

// A positive angle turns +Y towards +Z: at 90 degrees the second column becomes (0, 0, 1).
void mat4::init_rotate_x(float angle) {
    float a = angle * DEG2RAD, c = cosf(a), s = sinf(a);
    zero();
    m[0] = 1.0f;
    m[5] = c;
    m[9] = -s;
    m[6] = s;
    m[10] = c;
    m[15] = 1.0f;
}

// A positive angle turns +Z towards +X, hence the minus sign on m[2] rather than on m[8].
void mat4::init_rotate_y(float angle) {
    float a = angle * DEG2RAD, c = cosf(a), s = sinf(a);
    zero();
    m[0] = c;
    m[8] = s;
    m[2] = -s;
    m[10] = c;
    m[5] = 1.0f;
    m[15] = 1.0f;
}

void mat4::init_rotate_z(float angle) {
    float a = angle * DEG2RAD, c = cosf(a), s = sinf(a);
    zero();
    m[0] = c;
    m[4] = -s;
    m[1] = s;
    m[5] = c;
    m[10] = 1.0f;
    m[15] = 1.0f;
}

// Uses the axis-angle formula, with t = 1 - cos weighting the products of axis components. For
// axis (0, 0, 1) and 90 degrees, m[1] = 1 and m[4] = -1, the same as init_rotate_z. The axis needs
// a non-zero length to define a direction.
void mat4::init_rotate_axis(float angle, vec4& axis) {
    axis.normalize();
    float a = angle * DEG2RAD, c = cosf(a), s = sinf(a), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    m[0] = t * x * x + c;
    m[4] = t * x * y - z * s;
    m[8] = t * x * z + y * s;
    m[1] = t * x * y + z * s;
    m[5] = t * y * y + c;
    m[9] = t * y * z - x * s;
    m[2] = t * x * z - y * s;
    m[6] = t * y * z + x * s;
    m[10] = t * z * z + c;
    // Together with the nine terms above, these assignments cover all sixteen elements, so no
    // zero() is needed first.
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// The product of the three rotations is written out directly. Because b enters negated, b = 90
// alone gives m[2] = 1, where init_rotate_y(90) gives -1.
void mat4::init_euler_angles(float a, float b, float c) {
    float ra = a * DEG2RAD, rb = b * DEG2RAD, rc = c * DEG2RAD;
    float ca = cosf(ra), sa = sinf(ra), cb = cosf(rb), sb = sinf(rb), cc = cosf(rc), sc = sinf(rc);
    identity();
    m[0] = cb * cc + sa * sb * sc;
    m[4] = -ca * sc;
    m[8] = sa * cb * sc - sb * cc;
    m[1] = cb * sc - sa * sb * cc;
    m[5] = ca * cc;
    m[9] = -sb * sc - sa * cb * cc;
    m[2] = ca * sb;
    m[6] = sa;
    m[10] = ca * cb;
}

void mat4::buildRHPerspectiveProjectionMatrix_v2(float fov, bool vertical_fov, float aspect, float znear,
                                                 float zfar, float epsilon) {
    float t = tanf(fov * HALF_DEG2RAD);
    zero();
    m[0] = 1.0f / t;
    m[5] = 1.0f / t;
    // aspect is width over height, and fov belongs to the axis that is left unscaled. For fov 90
    // and aspect 2, a vertical fov gives m[0] = 0.5 and m[5] = 1, a horizontal one m[0] = 1 and
    // m[5] = 2.
    if (vertical_fov)
        m[0] /= aspect;
    else
        m[5] *= aspect;
    rh_depth(m, znear, zfar, epsilon);
}

void mat4::buildRHPerspectiveProjectionMatrix(float fov, float aspect, float znear, float zfar,
                                              float epsilon) {
    buildRHPerspectiveProjectionMatrix_v2(fov, true, aspect, znear, zfar, epsilon);
}

// The two angles already fix the ratio of width to height, so aspect has no effect. A zfar of -1
// selects the infinite far plane here too, through rh_depth.
void mat4::buildRHTwoFovPerspectiveProjectionMatrix(float fov_x, float fov_y, float /*aspect*/, float znear,
                                                    float zfar, float epsilon) {
    zero();
    m[0] = 1.0f / tanf(fov_x * HALF_DEG2RAD);
    m[5] = 1.0f / tanf(fov_y * HALF_DEG2RAD);
    rh_depth(m, znear, zfar, epsilon);
}

void mat4::buildLHPerspectiveProjectionMatrix(float fov, float aspect, float znear, float zfar) {
    float t = tanf(fov * HALF_DEG2RAD);
    // The window on the near plane is symmetric, so m[8] and m[9] come out as zero and m[0]
    // reduces to 1 / (t * aspect). znear must not be zero, as it scales both window sizes used as
    // divisors; a zfar of -1 has no special meaning here.
    float top = znear * t, bottom = -top, right = top * aspect, left = -right;
    zero();
    m[0] = 2.0f * znear / (right - left);
    m[5] = 2.0f * znear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    // w = +z, so the depth scale is positive for the near-to-far range to land in [-1, 1].
    m[10] = (zfar + znear) / (zfar - znear);
    m[11] = 1.0f;
    m[14] = -2.0f * zfar * znear / (zfar - znear);
}

void mat4::buildPerspectiveProjectionMatrixVK(float fov, float aspect, float znear, float zfar) {
    float t = tanf(fov * HALF_DEG2RAD);
    float top = znear * t, bottom = -top, right = top * aspect, left = -right;
    zero();
    m[0] = 2.0f * znear / (right - left);
    // The minus sign turns y over, because Vulkan clip space has y pointing down.
    m[5] = -2.0f * znear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    // With znear 1 and zfar 3, m[10] and m[14] are both -1.5: z = -1 gives (1.5 - 1.5) / 1 = 0 and
    // z = -3 gives (4.5 - 1.5) / 3 = 1.
    m[10] = -zfar / (zfar - znear);
    m[11] = -1.0f;
    m[14] = zfar * znear / (znear - zfar);
}

void mat4::buildRHOrthographicProjectionMatrix(float left, float right, float bottom, float top, float znear,
                                               float zfar) {
    zero();
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // With znear 1 and zfar 3, m[10] = -1 and m[14] = -2, so z = -1 maps to -1 and z = -3 to 1. w
    // stays 1, so depth is linear in z.
    m[10] = -2.0f / (zfar - znear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zfar + znear) / (zfar - znear);
    m[15] = 1.0f;
}

void mat4::buildLHOrthographicProjectionMatrix(float left, float right, float bottom, float top, float znear,
                                               float zfar) {
    // Only the sign of the z scale differs between the two versions; m[14] stays valid because
    // near and far are now met at positive z.
    buildRHOrthographicProjectionMatrix(left, right, bottom, top, znear, zfar);
    // Forward is +Z: depth grows with z.
    m[10] = 2.0f / (zfar - znear);
}

namespace {

// View matrix whose 3x3 rows are r0, r1, r2 and whose translation moves the eye to the origin.
void view_rows(float* m, const vec4& r0, const vec4& r1, const vec4& r2, const vec4& eye) {
    m[0] = r0.x;
    m[4] = r0.y;
    m[8] = r0.z;
    m[1] = r1.x;
    m[5] = r1.y;
    m[9] = r1.z;
    m[2] = r2.x;
    m[6] = r2.y;
    m[10] = r2.z;
    m[3] = m[7] = m[11] = 0.0f;
    // The eye is projected on each row because the rotation acts before the translation; storing
    // plain -eye would be right only for an unrotated view.
    m[12] = -dot(r0, eye);
    m[13] = -dot(r1, eye);
    m[14] = -dot(r2, eye);
    m[15] = 1.0f;
}

// n is the unit vector that becomes the view's Z axis. up need not be perpendicular to n, since
// cross(n, u) rebuilds it, but it must not be parallel to n, or the cross product vanishes and
// leaves no side direction.
void uvn_rows(float* m, const vec4& eye, const vec4& up, const vec4& n) {
    vec4 u = normalize(cross(up, n));
    view_rows(m, u, cross(n, u), n, eye);
}

} // namespace

void mat4::buildRHUVNCameraMatrix(const vec4& eye, const vec4& target, const vec4& up) {
    // n points from the target back to the eye, which puts the target on the negative Z side of
    // the view; the left-handed version below swaps the subtraction.
    uvn_rows(m, eye, up, normalize(eye - target));
}

void mat4::buildLHUVNCameraMatrix(const vec4& eye, const vec4& target, const vec4& up) {
    uvn_rows(m, eye, up, normalize(target - eye));
}

mat4 mat4::lookat_rh(const vec4& eye, const vec4& target, const vec4& up) {
    vec4 f = normalize(target - eye);
    vec4 s = normalize(cross(f, up));
    // The third row is the backward direction, so points ahead get negative z. The axes are those
    // of buildRHUVNCameraMatrix, reached from the forward vector instead.
    vec4 back = -f;
    mat4 r;
    view_rows(r.m, s, cross(s, f), back, eye);
    return r;
}

mat4 mat4::lookat_lh(const vec4& eye, const vec4& target, const vec4& up) {
    vec4 f = normalize(target - eye);
    // The operands are swapped compared with lookat_rh, so for the same input the side axis points
    // the opposite way. With Z also reversed, the three rows still form a pure rotation.
    vec4 s = normalize(cross(up, f));
    mat4 r;
    view_rows(r.m, s, cross(f, s), f, eye);
    return r;
}

// The quaternion holds the world-to-view rotation, which is the inverse of the camera's own
// orientation; the eye translation is dropped.
quat mat4::lookat_rh_to_quat(const vec4& eye, const vec4& target, const vec4& up) {
    quat q;
    lookat_rh(eye, target, up).to_quat(q);
    return q;
}

namespace {

// Writes I - 2·n·nᵀ and the bottom row but leaves m[12], m[13] and m[14] alone, so each caller
// must set them afterwards. A normal that is not of unit length would also scale.
void reflection_3x3(float* m, float nx, float ny, float nz) {
    m[0] = 1.0f - 2.0f * nx * nx;
    m[4] = -2.0f * nx * ny;
    m[8] = -2.0f * nx * nz;
    m[1] = -2.0f * ny * nx;
    m[5] = 1.0f - 2.0f * ny * ny;
    m[9] = -2.0f * ny * nz;
    m[2] = -2.0f * nz * nx;
    m[6] = -2.0f * nz * ny;
    m[10] = 1.0f - 2.0f * nz * nz;
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

} // namespace

void mat4::build_reflection_matrix(const vec4& point, const vec4& normal) {
    reflection_3x3(m, normal.x, normal.y, normal.z);
    float k = 2.0f * dot(point, normal);
    m[12] = k * normal.x;
    m[13] = k * normal.y;
    m[14] = k * normal.z;
}

void mat4::build_reflection_matrix(const vec4& plane) {
    reflection_3x3(m, plane.x, plane.y, plane.z);
    // The plane is a·x + b·y + c·z + d = 0 with d in w. For y = 3, stored as (0, 1, 0, -3), k is 6
    // and y = 1 goes to -1 + 6 = 5.
    float k = -2.0f * plane.w;
    m[12] = k * plane.x;
    m[13] = k * plane.y;
    m[14] = k * plane.z;
}

void mat4::inverse() {
    const mat4 src = *this;
    float adj[16];
    for (int i = 0; i < 4; ++i) {
        int ri[3];
        others(i, ri);
        for (int j = 0; j < 4; ++j) {
            int rj[3];
            others(j, rj);
            auto e = [&src](int major, int minor) { return src.m[major * 4 + minor]; };
            // Row and column selections are exchanged here, so adj receives the transposed
            // cofactors that an inverse needs.
            float d =
                det3x3(e(rj[0], ri[0]), e(rj[0], ri[1]), e(rj[0], ri[2]), e(rj[1], ri[0]), e(rj[1], ri[1]),
                       e(rj[1], ri[2]), e(rj[2], ri[0]), e(rj[2], ri[1]), e(rj[2], ri[2]));
            adj[i * 4 + j] = ((i + j) & 1) ? -d : d;
        }
    }
    // Reuses the cofactors of the first column to get the determinant. For a scale of (2, 4, 1),
    // adj[0] = 4 and det = 8, so m[0] becomes 4 / 8 = 0.5.
    float det = src.m[0] * adj[0] + src.m[1] * adj[4] + src.m[2] * adj[8] + src.m[3] * adj[12];
    // Only an exact zero is caught; a nearly singular matrix goes on and yields very large
    // elements. The caller gets no signal, since the identity is also a valid inverse.
    if (det == 0.0f) {
        identity();
        return;
    }
    float inv = 1.0f / det;
    for (int k = 0; k < 16; ++k)
        m[k] = adj[k] * inv;
}

// The temporary is complete before the assignment, so no element is overwritten before it is read.
void mat4::transpose() {
    *this = mat4(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7],
                 m[11], m[15]);
}

// Gives the transposed cofactor matrix, that is, the inverse times the determinant. As nothing is
// divided, it also works for singular matrices.
void mat4::adjoint() {
    // The copy is required: m is overwritten inside the loop while later minors still need the
    // original elements.
    const mat4 src = *this;
    for (int i = 0; i < 4; ++i) {
        int ri[3];
        others(i, ri);
        for (int j = 0; j < 4; ++j) {
            int rj[3];
            others(j, rj);
            float d = MINOR(src, rj[0], rj[1], rj[2], ri[0], ri[1], ri[2]);
            m[i * 4 + j] = ((i + j) & 1) ? -d : d;
        }
    }
}

// Sets only the 3x3 part; translation and bottom row keep their values, so call identity() first
// for a pure rotation. q must be of unit length. A 90 degree turn about z, with z = w = 0.7071,
// gives m[0] = 0, m[1] = 1 and m[4] = -1.
void mat4::from_quat(const quat& q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
}

// Expects a 3x3 part that is a pure rotation; scale must be removed first, because the formulas
// rely on the diagonal of a unit quaternion's matrix.
void mat4::to_quat(quat& q) const {
    float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        // For a rotation, trace + 1 equals 4w², so r is 2w and h is 1 / (4w). The identity has
        // trace 3, giving r = 2 and w = 1.
        float r = sqrtf(trace + 1.0f);
        float h = 0.5f / r;
        q.w = r * 0.5f;
        q.x = (m[6] - m[9]) * h;
        q.y = (m[8] - m[2]) * h;
        q.z = (m[1] - m[4]) * h;
        return;
    }
    static const int next[3] = {1, 2, 0};
    const float d[3] = {m[0], m[5], m[10]};
    // With w small, dividing by it would lose precision, so the largest diagonal element selects
    // the largest of x, y and z as the divisor. A half turn about x has diagonal 1, -1, -1: i = 0,
    // r = 2 and q.x = 1.
    int i = 0;
    if (m[0] < m[5]) i = 1;
    if (d[i] < m[10]) i = 2;
    // j and k follow i in cyclic order, which keeps the sign of the difference used for w correct
    // for each choice of i.
    int j = next[i], k = next[j];
    float r = sqrtf(d[i] - (d[j] + d[k]) + 1.0f);
    float c[3];
    c[i] = r * 0.5f;
    float h = (r != 0.0f) ? 0.5f / r : 0.0f;
    q.w = (m[j * 4 + k] - m[k * 4 + j]) * h;
    c[j] = (m[i * 4 + j] + m[j * 4 + i]) * h;
    c[k] = (m[i * 4 + k] + m[k * 4 + i]) * h;
    q.x = c[0];
    q.y = c[1];
    q.z = c[2];
}

// The axes become the columns, so the matrix takes local coordinates to the space the axes are
// given in. Any previous translation is cleared.
void mat4::from_axes(const vec4& x_axis, const vec4& y_axis, const vec4& z_axis) {
    identity();
    m[0] = x_axis.x;
    m[1] = x_axis.y;
    m[2] = x_axis.z;
    m[4] = y_axis.x;
    m[5] = y_axis.y;
    m[6] = y_axis.z;
    m[8] = z_axis.x;
    m[9] = z_axis.y;
    m[10] = z_axis.z;
}

// The w components of the outputs are not written, so the caller must set them if they matter.
void mat4::to_axes(vec4& x_axis, vec4& y_axis, vec4& z_axis) const {
    x_axis.x = m[0];
    x_axis.y = m[1];
    x_axis.z = m[2];
    y_axis.x = m[4];
    y_axis.y = m[5];
    y_axis.z = m[6];
    z_axis.x = m[8];
    z_axis.y = m[9];
    z_axis.z = m[10];
}

// Uses this matrix as working space: its former contents, translation included, are lost.
void mat4::from_axes_to_quaternion(const vec4& x_axis, const vec4& y_axis, const vec4& z_axis, quat& q) {
    from_axes(x_axis, y_axis, z_axis);
    to_quat(q);
}

// Also changes this matrix, but only its 3x3 part, because from_quat leaves the translation in
// place.
void mat4::from_quaternion_to_axes(const quat& q, vec4& x_axis, vec4& y_axis, vec4& z_axis) {
    from_quat(q);
    to_axes(x_axis, y_axis, z_axis);
}

} // namespace ksc
