// A fuzz build compiles the EXR reader's own source into the core library, in place of the
// packaged shared library, so that coverage guides the fuzzer inside it and the sanitizers see its
// memory accesses. Same header, same version as the library the other builds link.
#define TINYEXR_IMPLEMENTATION
#include <tinyexr.h>
