// The Lua module kz_utils: thin wrappers over the ksl_utils_* calls, registered from the one table
// in ksl_api_utils_lua.inc.
#pragma once

#include "ksl_api_frame.h"

namespace ksl {

int KmodLua_Register_lib_KSL_Utils(lua_State* state, const char* prefix);

// Each wrapper has the shape Lua expects of a C function: arguments are read from the state's
// stack, and the returned int is the number of results pushed, so pushes and count must change
// together. A KSL_UTILS_FUNC row of the .inc expands to the address of the member it names, so
// renaming a member means changing its row too. A KSL_UTILS_LATER row needs no member here, as the
// .cpp makes a function for it.
class LuaLibKslUtils : public LuaLib<LuaLibKslUtils> {
public:
    // The marker that is an ordinary entry: nothing happens, nothing is returned.
    static int Nop(lua_State* state);

    // ---- Application, platform, directories, dates and traces ----
    static int Trace(lua_State* state);
    static int TraceV2(lua_State* state);
    static int TraceP(lua_State* state);
    static int GetVertexSize(lua_State* state);
    // Pushes a Lua boolean. The other Is queries of this group push integers, and Lua counts the
    // integer 0 as true, so a script has to compare those with 0.
    static int IsKestrun(lua_State* state);
    static int IsLuaJit(lua_State* state);
    // Three integers: major, minor and release.
    static int GetLuaVersion(lua_State* state);
    static int GetDateStr(lua_State* state);
    static int GetDateStrV2(lua_State* state);
    static int VendorIdToVendorName(lua_State* state);
    // Four integers, the version parts from first to last; each starts at 0.
    static int GetAppVersion(lua_State* state);
    static int GetAppBuildDate(lua_State* state);
    static int GetAppName(lua_State* state);
    static int Is64Bit(lua_State* state);
    static int IsRpi(lua_State* state);
    static int IsTinkerBoard(lua_State* state);
    static int IsSbc(lua_State* state);
    static int GetPlatform(lua_State* state);
    static int GetPlatformName(lua_State* state);
    // Five results in a fixed order: name, code name, then the three version integers.
    static int GetOsInfo(lua_State* state);
    static int GetHostAppDir(lua_State* state);
    static int GetScriptingLibsDir(lua_State* state);
    static int GetCommandLine(lua_State* state);
    // One result, the directory or nil, so a script should test it before joining it to a file
    // name.
    static int GetScenegraphDirectory(lua_State* state);
    static int GetDemoZipFilename(lua_State* state);
    // Takes the path as argument 1 and returns one string, as the directory call below does.
    static int ExtractFileName(lua_State* state);
    static int ExtractDirFromFilename(lua_State* state);
    static int RendererGetPtr(lua_State* state);
    static int RenderWindowGetPtr(lua_State* state);

    // ---- Time, random numbers, vectors, progress bar, dropped files, boxes and programs ----
    static int TimeToHourMinSec(lua_State* state);
    static int GetTime(lua_State* state);
    static int GetTimeMicroseconds(lua_State* state);
    static int GetUptime(lua_State* state);
    static int GetElapsedTime(lua_State* state);
    static int GetTimeStep(lua_State* state);
    static int GetFrameCounter(lua_State* state);
    static int GetFpsAvg(lua_State* state);
    static int GetFpsCur(lua_State* state);
    static int ThreadSleep(lua_State* state);
    static int Random(lua_State* state);
    static int Random32(lua_State* state);
    static int Random16(lua_State* state);
    static int SRandom(lua_State* state);
    static int RandomInit(lua_State* state);
    static int RandomUniformReal(lua_State* state);
    static int RandomUniformInt(lua_State* state);
    static int RandomPoisson(lua_State* state);
    static int RandomNormal(lua_State* state);
    static int MathSqrt(lua_State* state);
    static int MathNormalizeVec3(lua_State* state);
    static int MathLengthVec3(lua_State* state);
    static int ProgressBarSet(lua_State* state);
    static int ProgressBarInc(lua_State* state);
    static int SetProgressBarPercent(lua_State* state);
    static int SetProgressBarCaption(lua_State* state);
    static int DropFilesGetNumFiles(lua_State* state);
    static int DropFilesGetFileByIndex(lua_State* state);
    static int DropFilesGetFileByIndexW(lua_State* state);
    static int MessageBoxInfo(lua_State* state);
    static int MessageBoxWarning(lua_State* state);
    static int MessageBoxError(lua_State* state);
    static int MessageBoxQuestion(lua_State* state);
    static int SysExec(lua_State* state);
    static int ShellExe(lua_State* state);
    static int OpenUrl(lua_State* state);
};

} // namespace ksl
