// A named value that scripts of different windows, states, languages and threads pass to each
// other: four floats, four ints, a string, a pointer or buffer, and one typed array. The engine
// core's shared-variable lock guards every access.
#pragma once

#include <string>
#include <vector>

namespace ksl {

class Core3D_ScriptSharedVariable {
public:
    Core3D_ScriptSharedVariable();
    ~Core3D_ScriptSharedVariable();
    Core3D_ScriptSharedVariable(const Core3D_ScriptSharedVariable&) = delete;
    Core3D_ScriptSharedVariable& operator=(const Core3D_ScriptSharedVariable&) = delete;

    int getid() const;
    const char* get_name() const;
    void set_name(const char* name); // null leaves the name as it is
    // Type words "integer", "float", "real", "string", "pointer", compared exactly.
    // An array of more than 1 GiB is refused (0, logged) before anything changes.
    int init(const char* name, const char* type, unsigned count);
    // Whether an array of `count` elements of that type stays within 1 GiB (logged when not); any
    // count of an unknown type word, which makes no array, is allowed.
    static bool array_size_allowed(const char* type, unsigned count);
    int cleanup();

    bool is_float() const;
    bool is_int() const;
    bool is_string() const;
    bool is_pointer() const;

    void setValue4f(float x, float y, float z, float w);
    const float* getValue4f() const;
    void setValue4i(int x, int y, int z, int w);
    const int* getValue4i() const;
    void setValueStr(const char* text);
    const char* getValueStr() const;
    void setValuePtr(void* ptr);
    void* getValuePtr() const;
    void setValueBuffer(void* ptr, unsigned size);
    void* getValueBuffer() const;
    unsigned getValueBufferSize() const;

    unsigned get_array_size() const;
    void set_value_float(unsigned index, float value);
    float get_value_float(unsigned index) const;
    void set_value_int(unsigned index, int value);
    int get_value_int(unsigned index) const;
    void set_value_str(unsigned index, const char* text);
    const char* get_value_str(unsigned index) const;
    void set_value_ptr(unsigned index, void* ptr);
    void* get_value_ptr(unsigned index) const;

private:
    struct Data;
    Data* _d;
};

} // namespace ksl
