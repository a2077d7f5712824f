/*
 * Holds a named value in one of four kinds (four floats, four ints, a string or a pointer) and,
 * beside it, arrays of the same kinds whose length is set by init. All state sits in one
 * heap-allocated Data, and its kind flags follow the last setter of a single value or the last
 * init. Getters do not consult the flags: each returns the slot of its own kind, so a caller
 * should ask for the kind first. Element access is bounds-checked, and a missing element reads as
 * zero, empty text or null.
 */
#include "ksl_core3d_script_shared_variable.h"

#include "ksl_globals.h"

#include "base/ksc_limits.h"

#include <cstring>

namespace ksl {

struct Core3D_ScriptSharedVariable::Data {
    // Drawn once at construction; cleanup and init leave it alone.
    int id = G.gen_id();
    std::string name;
    // A new variable counts as float and reads as four zeros, whereas after cleanup no flag is
    // set.
    bool is_float = true, is_int = false, is_string = false, is_pointer = false;
    float float4[4] = {0, 0, 0, 0};
    int int4[4] = {0, 0, 0, 0};
    std::string string_value;
    void* ptr_value = nullptr;
    unsigned buffer_size = 0;
    // One count for all four arrays, set by the latest init. After 10 integers and then 4 floats,
    // the integer array still has 10 elements but only 0 to 3 can be reached.
    unsigned array_size = 0;
    // An array of each kind may exist at once: a second init keeps the earlier kind's array.
    std::vector<float> float_array;
    std::vector<int> int_array;
    std::vector<void*> ptr_array;
    std::vector<std::string> string_array;

    void set_type(bool f, bool i, bool s, bool p) {
        is_float = f;
        is_int = i;
        is_string = s;
        is_pointer = p;
    }
};

Core3D_ScriptSharedVariable::Core3D_ScriptSharedVariable() : _d(new Data) {}

Core3D_ScriptSharedVariable::~Core3D_ScriptSharedVariable() {
    // Redundant for memory, as deleting Data frees the arrays too. Pointers stored as values are
    // not freed; they remain the caller's.
    cleanup();
    delete _d;
}

int Core3D_ScriptSharedVariable::getid() const {
    return _d->id;
}
const char* Core3D_ScriptSharedVariable::get_name() const {
    return _d->name.c_str();
}

void Core3D_ScriptSharedVariable::set_name(const char* name) {
    if (name) _d->name = name;
}

bool Core3D_ScriptSharedVariable::array_size_allowed(const char* type, unsigned count) {
    // A null or unknown type passes, because there is no element size to limit it by; init turns
    // both away itself.
    if (!type) return true;
    uint64_t element = 0;
    if (strcmp(type, "integer") == 0)
        element = sizeof(int);
    else if (strcmp(type, "float") == 0 || strcmp(type, "real") == 0)
        element = sizeof(float);
    else if (strcmp(type, "string") == 0)
        element = sizeof(std::string);
    else if (strcmp(type, "pointer") == 0)
        element = sizeof(void*);
    else
        return true;
    // Dividing the byte limit by the element size avoids a product that could overflow. For
    // strings only the string objects are counted, not the text they will hold.
    return ksc::count_allowed("Shared variable array", "elements", count,
                              ksc::SCRIPT_BUFFER_MAX_BYTES / element);
}

int Core3D_ScriptSharedVariable::init(const char* name, const char* type, unsigned count) {
    // These refusals come before any change, so the variable keeps its name, kind and arrays.
    if (count == 0 || !type || !*type || !name) return 0;
    if (!array_size_allowed(type, count)) return 0;
    _d->array_size = count;
    _d->name = name;
    _d->set_type(false, false, false, false);
    if (strcmp(type, "integer") == 0) {
        _d->is_int = true;
        // Replaces an earlier array of the same kind, so repeating init resets the elements to
        // zero.
        _d->int_array.assign(count, 0);
    } else if (strcmp(type, "float") == 0 || strcmp(type, "real") == 0) {
        _d->is_float = true;
        _d->float_array.assign(count, 0.0f);
    } else if (strcmp(type, "string") == 0) {
        _d->is_string = true;
        _d->string_array.assign(count, std::string());
    } else if (strcmp(type, "pointer") == 0) {
        _d->is_pointer = true;
        _d->ptr_array.assign(count, nullptr);
    } else {
        return 0;
    }
    return 1;
}

// Drops the arrays, the name and the kind, but the single values stay: getValue4f still returns
// the last four floats.
int Core3D_ScriptSharedVariable::cleanup() {
    _d->float_array.clear();
    _d->int_array.clear();
    _d->ptr_array.clear();
    _d->string_array.clear();
    _d->array_size = 0;
    _d->name.clear();
    _d->set_type(false, false, false, false);
    return 1;
}

bool Core3D_ScriptSharedVariable::is_float() const {
    return _d->is_float;
}
bool Core3D_ScriptSharedVariable::is_int() const {
    return _d->is_int;
}
bool Core3D_ScriptSharedVariable::is_string() const {
    return _d->is_string;
}
bool Core3D_ScriptSharedVariable::is_pointer() const {
    return _d->is_pointer;
}

void Core3D_ScriptSharedVariable::setValue4f(float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    memcpy(_d->float4, v, sizeof(v));
    _d->set_type(true, false, false, false);
}

const float* Core3D_ScriptSharedVariable::getValue4f() const {
    // Points into the object, so the contents change with the next setValue4f and the pointer dies
    // with the variable.
    return _d->float4;
}

void Core3D_ScriptSharedVariable::setValue4i(int x, int y, int z, int w) {
    const int v[4] = {x, y, z, w};
    memcpy(_d->int4, v, sizeof(v));
    _d->set_type(false, true, false, false);
}

const int* Core3D_ScriptSharedVariable::getValue4i() const {
    return _d->int4;
}

void Core3D_ScriptSharedVariable::setValueStr(const char* text) {
    // Null is ignored altogether: both the old text and the current kind remain.
    if (!text) return;
    _d->string_value = text;
    _d->set_type(false, false, true, false);
}

const char* Core3D_ScriptSharedVariable::getValueStr() const {
    return _d->string_value.c_str();
}

void Core3D_ScriptSharedVariable::setValuePtr(void* ptr) {
    _d->ptr_value = ptr;
    _d->set_type(false, false, false, true);
}

void* Core3D_ScriptSharedVariable::getValuePtr() const {
    return _d->ptr_value;
}

void Core3D_ScriptSharedVariable::setValueBuffer(void* ptr, unsigned size) {
    // Only the address and size are recorded. The memory is not copied, so it must outlive its use
    // through getValueBuffer, which shares this slot with getValuePtr.
    _d->ptr_value = ptr;
    _d->buffer_size = size;
    _d->set_type(false, false, false, true);
}

void* Core3D_ScriptSharedVariable::getValueBuffer() const {
    return _d->ptr_value;
}
unsigned Core3D_ScriptSharedVariable::getValueBufferSize() const {
    return _d->buffer_size;
}
unsigned Core3D_ScriptSharedVariable::get_array_size() const {
    return _d->array_size;
}

namespace {

// An element exists when its kind's array was made and the index is below the element count.
template <typename T> bool has_element(const std::vector<T>& array, unsigned index, unsigned size) {
    // Both tests are needed. After 4 integers and then 10 floats, index 7 is below the count but
    // outside the integer array.
    return index < size && index < array.size();
}

} // namespace

void Core3D_ScriptSharedVariable::set_value_float(unsigned index, float value) {
    if (has_element(_d->float_array, index, _d->array_size)) _d->float_array[index] = value;
}

float Core3D_ScriptSharedVariable::get_value_float(unsigned index) const {
    return has_element(_d->float_array, index, _d->array_size) ? _d->float_array[index] : 0.0f;
}

void Core3D_ScriptSharedVariable::set_value_int(unsigned index, int value) {
    if (has_element(_d->int_array, index, _d->array_size)) _d->int_array[index] = value;
}

int Core3D_ScriptSharedVariable::get_value_int(unsigned index) const {
    return has_element(_d->int_array, index, _d->array_size) ? _d->int_array[index] : 0;
}

void Core3D_ScriptSharedVariable::set_value_str(unsigned index, const char* text) {
    // A null text leaves the element unchanged; use an empty string to clear it.
    if (text && has_element(_d->string_array, index, _d->array_size)) _d->string_array[index] = text;
}

const char* Core3D_ScriptSharedVariable::get_value_str(unsigned index) const {
    // The pointer holds until the element is set again, or init or cleanup replaces the array.
    return has_element(_d->string_array, index, _d->array_size) ? _d->string_array[index].c_str() : "";
}

void Core3D_ScriptSharedVariable::set_value_ptr(unsigned index, void* ptr) {
    if (has_element(_d->ptr_array, index, _d->array_size)) _d->ptr_array[index] = ptr;
}

void* Core3D_ScriptSharedVariable::get_value_ptr(unsigned index) const {
    return has_element(_d->ptr_array, index, _d->array_size) ? _d->ptr_array[index] : nullptr;
}

} // namespace ksl
