// The mark of the exported C functions of the API (`ksl_<family>_<op>`, `KSL_C_<Family>_<Op>`):
// plain C names, so programs that link the engine library or look a call up by name reach them
// without C++ name mangling.
#pragma once

#define KSL_API_C extern "C" __attribute__((visibility("default")))
