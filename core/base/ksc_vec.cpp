#include "base/ksc_vec.h"

namespace ksc {

// Constant-initialised (constexpr constructor), so they hold their values before any code of the
// library runs, static initialisers of other files included.
const vec4 vec4::ZERO(0.0f, 0.0f, 0.0f, 1.0f);
const vec4 vec4::ONE(1.0f, 1.0f, 1.0f, 1.0f);
const vec4 vec4::UNIT_X_AXIS(1.0f, 0.0f, 0.0f, 1.0f);
const vec4 vec4::UNIT_Y_AXIS(0.0f, 1.0f, 0.0f, 1.0f);
const vec4 vec4::UNIT_Z_AXIS(0.0f, 0.0f, 1.0f, 1.0f);

} // namespace ksc
