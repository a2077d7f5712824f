/*
 * Named variables kept by the engine core and shared between its users, reached by name or by id.
 * Nearly all access goes through one helper that takes the core's lock, looks the variable up,
 * runs a small lambda on it and unlocks; creation holds the same lock across all its steps. A
 * macro writes the by-name and by-id form of each read and write from a single body. The window id
 * the calls take is ignored.
 */
#include "api/utils/ksl_api_utils_shared.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_core3d_script_shared_variable.h"

namespace {

using Variable = ksl::Core3D_ScriptSharedVariable;

// Runs `act` on the variable under the lock; 1 when it was found.
template <class Act> int with_variable(const char* name, int id, bool by_id, Act&& act) {
    ksl::CoreServices* core = ksl::api::core();
    // The name matters only for a lookup by name; the by-id forms pass null for it.
    if (!core || (!by_id && !name)) return 0;
    core->shared_variable_lock();
    Variable* variable = by_id ? core->shared_variable_get_by_id(id) : core->shared_variable_get(name);
    // `act` runs with the lock held and must not throw: the unlock below is a plain call, so an
    // exception would skip it and leave the lock taken.
    if (variable) act(variable);
    core->shared_variable_unlock();
    return variable ? 1 : 0;
}

int create(int* id, const char* name, const char* kind, unsigned count, bool array) {
    ksl::CoreServices* core = ksl::api::core();
    // A kind and a count are required only for arrays; the plain form passes null and 0.
    if (!core || !name || (array && (!kind || count == 0))) return 0;
    // Refused before the variable is made: no half-made variable is left.
    if (array && !Variable::array_size_allowed(kind, count)) return 0;
    // Adding, naming and sizing happen under one lock, so no other thread that takes it can find
    // the variable half set up.
    core->shared_variable_lock();
    Variable* variable = core->shared_variable_add(name);
    if (!variable) {
        core->shared_variable_unlock();
        return 0;
    }
    variable->set_name(name);
    if (array) variable->init(name, kind, count); // an unknown kind word leaves no array
    // The id is read before unlocking, because afterwards another thread may kill the variable.
    // The caller's pointer is then filled from the local copy.
    const int made = variable->getid();
    core->shared_variable_unlock();
    if (id) *id = made;
    return 1;
}

} // namespace

int ksl_utils_shared_variable_create(int, int* id, const char* name) {
    return create(id, name, nullptr, 0, false);
}

int ksl_utils_shared_variable_create_v2(int, int* id, const char* name, const char* kind, unsigned count) {
    return create(id, name, kind, count, true);
}

int ksl_utils_shared_variable_kill(int, const char* name) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !name) return 0;
    core->shared_variable_lock();
    const int killed = core->shared_variable_kill(name);
    core->shared_variable_unlock();
    return killed;
}

int ksl_utils_shared_variable_killall(int) {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->shared_variable_killall() : 0;
}

int ksl_utils_shared_variable_is_exist(int, const char* name) {
    // The empty lambda leaves only the lookup, whose result is the answer.
    return with_variable(name, 0, false, [](Variable*) {});
}

int ksl_utils_shared_variable_get_id(int, const char* name, int* id) {
    return id ? with_variable(name, 0, false, [&](Variable* v) { *id = v->getid(); }) : 0;
}

// Each operation once, for the by-name and the by-id forms.
#define KSL_SHARED_BOTH(op, params, guard, body)                                                             \
    int ksl_utils_shared_variable_##op(int, const char* name KSL_UNPAREN params) {                           \
        return (guard) ? with_variable(name, 0, false, [&](Variable* v) { body; }) : 0;                      \
    }                                                                                                        \
    int ksl_utils_shared_variable_##op##_v2(int, int id KSL_UNPAREN params) {                                \
        return (guard) ? with_variable(nullptr, id, true, [&](Variable* v) { body; }) : 0;                   \
    }
// The parentheses around a parameter list keep its commas inside one macro argument; this strips
// them again. The list's leading comma joins it to the first parameters: (, float* out) after
// `const char* name` gives `const char* name, float* out`.
#define KSL_UNPAREN(...) __VA_ARGS__

// This line makes ksl_utils_shared_variable_set_value_4f and its by-id twin ending in _v2. The
// guard is tested before the lock is taken: setters pass true, getters pass `out`, so a null `out`
// answers 0. A null string given to a string setter changes nothing, yet answers 1 when the
// variable exists.
KSL_SHARED_BOTH(set_value_4f, (, float x, float y, float z, float w), true, v->setValue4f(x, y, z, w))
KSL_SHARED_BOTH(get_value_4f, (, float* out), out, for (int i = 0; i < 4; ++i) out[i] = v->getValue4f()[i])
KSL_SHARED_BOTH(set_value_4i, (, int x, int y, int z, int w), true, v->setValue4i(x, y, z, w))
KSL_SHARED_BOTH(get_value_4i, (, int* out), out, for (int i = 0; i < 4; ++i) out[i] = v->getValue4i()[i])
KSL_SHARED_BOTH(set_value_str, (, const char* value), true, if (value) v->setValueStr(value))
KSL_SHARED_BOTH(get_value_str, (, char** out), out, *out = const_cast<char*>(v->getValueStr()))
KSL_SHARED_BOTH(set_value_ptr, (, void* value), true, v->setValuePtr(value))
KSL_SHARED_BOTH(get_value_ptr, (, void** out), out, *out = v->getValuePtr())
KSL_SHARED_BOTH(set_array_value_1f, (, unsigned index, float value), true, v->set_value_float(index, value))
KSL_SHARED_BOTH(get_array_value_1f, (, unsigned index, float* out), out, *out = v->get_value_float(index))
KSL_SHARED_BOTH(set_array_value_1i, (, unsigned index, int value), true, v->set_value_int(index, value))
KSL_SHARED_BOTH(get_array_value_1i, (, unsigned index, int* out), out, *out = v->get_value_int(index))
KSL_SHARED_BOTH(set_array_value_str, (, unsigned index, const char* value), true,
                if (value) v->set_value_str(index, value))
KSL_SHARED_BOTH(get_array_value_str, (, unsigned index, char** out), out,
                *out = const_cast<char*>(v->get_value_str(index)))
KSL_SHARED_BOTH(set_array_value_ptr, (, unsigned index, void* value), true, v->set_value_ptr(index, value))
KSL_SHARED_BOTH(get_array_value_ptr, (, unsigned index, void** out), out, *out = v->get_value_ptr(index))

#undef KSL_SHARED_BOTH
#undef KSL_UNPAREN

int ksl_utils_shared_variable_set_value_buffer(int, const char* name, void* address, unsigned size) {
    // No buffer holds no bytes, whatever count came with it.
    return with_variable(name, 0, false,
                         [&](Variable* v) { v->setValueBuffer(address, address ? size : 0); });
}

// Both pointers are required, and both values are read under one lock so that the size belongs to
// the address. The caller receives the address, not a copy of the bytes.
int ksl_utils_shared_variable_get_value_buffer(int, const char* name, void** address, unsigned* size) {
    if (!address || !size) return 0;
    return with_variable(name, 0, false, [&](Variable* v) {
        *address = v->getValueBuffer();
        *size = v->getValueBufferSize();
    });
}

namespace ksl::api {

// A negative index picks the plain string, others an array element. The wide type lets the range
// be tested before the cast: 4294967296 would become 0 and read the first element, but gives ""
// instead.
bool shared_variable_copy_text(const char* name, int id, bool by_id, long long index, std::string& out) {
    return with_variable(name, id, by_id, [&](Variable* v) {
               const char* text = index < 0              ? v->getValueStr()
                                  : index > 0xFFFFFFFFll ? ""
                                                         : v->get_value_str(static_cast<unsigned>(index));
               // Copied while the lock is held, so the caller's text no longer depends on the
               // variable. A null text becomes "", and `out` keeps its old value when no variable
               // is found.
               out = text ? text : "";
           }) == 1;
}

} // namespace ksl::api
