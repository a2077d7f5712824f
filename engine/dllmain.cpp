// Load and unload hooks of the engine library. The globals are built by static initialisation, so
// there is nothing left for them to do.
extern "C" {

__attribute__((constructor)) void lib_init() {}

__attribute__((destructor)) void lib_fini() {}
}
