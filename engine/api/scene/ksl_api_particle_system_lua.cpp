// The kz_ps module: its registration and listing, made from the rows of ksl_api_particle_system_lua.inc.
#include "api/scene/ksl_api_particle_system.h"

#define KSL_API_MODULE_NAME ps
#define KSL_API_MODULE_SUFFIX KSL_ParticleSystem
#define KSL_API_MODULE_CLASS LuaLibKslParticleSystem
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_particle_system_lua.inc"
#include "api/ksl_api_module.inc"
