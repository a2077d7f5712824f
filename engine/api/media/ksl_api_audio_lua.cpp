// The kz_audio module: its registration and listing, made from the rows of ksl_api_audio_lua.inc.
#include "api/media/ksl_api_audio.h"

#define KSL_API_MODULE_NAME audio
#define KSL_API_MODULE_SUFFIX KSL_Audio
#define KSL_API_MODULE_CLASS LuaLibKslAudio
#define KSL_API_MODULE_ROWS "api/media/ksl_api_audio_lua.inc"
#include "api/ksl_api_module.inc"
