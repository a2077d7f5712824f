// The mark of the exported C functions of the API (`ksl_<family>_<op>`, `KSL_C_<Family>_<Op>`):
// plain C names, so programs that link the engine library or look a call up by name reach them
// without C++ name mangling.
#pragma once

#define KSL_API_C extern "C" __attribute__((visibility("default")))
// Calls exported under C++ linkage, whose symbols carry their parameter types (the vector-drawing
// calls, which programs bind through their C++ declarations).
#define KSL_API_CPP __attribute__((visibility("default")))
// The plain C name of a call exported under KSL_API_CPP, for hosts that look it up by that name: a
// C function `name##_plain` whose symbol is `name` and that passes its arguments on.
#define KSL_API_PLAIN_NAME(name, params, args)                                                               \
    extern "C" __attribute__((visibility("default"))) int name##_plain params __asm__(#name);                \
    int name##_plain params {                                                                                \
        return name args;                                                                                    \
    }
