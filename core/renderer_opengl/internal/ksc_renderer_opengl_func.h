// GL entry points fetched by name once a renderer starts on a current context, and the copy of 76 of
// them published under the plain GL names for code written against those names.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace ksc {

// Two macro lists drive the GL function pointers here. The long one carries a pointer type, a name
// and the conditions for use in each row, and becomes the fields of a per-renderer table; the
// short one picks names out of it and becomes namespace-level pointers. Control runs from a
// current context to init, which fills the table, then to publish, which copies the chosen fields
// out, so publishing has to follow a successful start. The renderer calls through its own table,
// held in its record, while code written against plain GL names goes through the one published set
// that the process shares.
class Renderer;

// Every entry point the renderer calls beyond GL 1.1, in table order, with what makes it usable:
// X(pointer type, name, core major, core minor, owning extension or nullptr, compatibility-only).
// An entry counts as present when the context's version reaches the core version (major 0: never
// through a version) or the context lists the extension; compatibility-only entries are absent from
// core-profile and forward-compatible contexts. glDepthBounds exists under no version or extension
// and therefore stays null.
#define KSC_GL_ENTRY_POINTS(X)                                                                               \
    X(PFNGLDRAWARRAYSINSTANCEDARBPROC, glDrawArraysInstancedARB, 0, 0, "GL_ARB_draw_instanced", false)       \
    X(PFNGLDRAWELEMENTSINSTANCEDARBPROC, glDrawElementsInstancedARB, 0, 0, "GL_ARB_draw_instanced", false)   \
    X(PFNGLVERTEXATTRIBDIVISORARBPROC, glVertexAttribDivisorARB, 0, 0, "GL_ARB_instanced_arrays", false)     \
    X(PFNGLPATCHPARAMETERIPROC, glPatchParameteri, 4, 0, "GL_ARB_tessellation_shader", false)                \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, 1, 5, nullptr, false)                                         \
    X(PFNGLGENBUFFERSPROC, glGenBuffers, 1, 5, nullptr, false)                                               \
    X(PFNGLBINDBUFFERPROC, glBindBuffer, 1, 5, nullptr, false)                                               \
    X(PFNGLBUFFERDATAPROC, glBufferData, 1, 5, nullptr, false)                                               \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData, 1, 5, nullptr, false)                                         \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData, 1, 5, nullptr, false)                                   \
    X(PFNGLMAPBUFFERPROC, glMapBuffer, 1, 5, nullptr, false)                                                 \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer, 1, 5, nullptr, false)                                             \
    X(PFNGLMAPNAMEDBUFFERPROC, glMapNamedBuffer, 4, 5, "GL_ARB_direct_state_access", false)                  \
    X(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer, 4, 5, "GL_ARB_direct_state_access", false)              \
    X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv, 1, 5, nullptr, false)                           \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase, 3, 0, "GL_ARB_uniform_buffer_object", false)                \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange, 3, 0, "GL_ARB_uniform_buffer_object", false)              \
    X(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData, 3, 1, "GL_ARB_copy_buffer", false)                    \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange, 3, 0, "GL_ARB_map_buffer_range", false)                     \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, glFlushMappedBufferRange, 3, 0, "GL_ARB_map_buffer_range", false)     \
    X(PFNGLBUFFERSTORAGEPROC, glBufferStorage, 4, 4, "GL_ARB_buffer_storage", false)                         \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, 2, 0, nullptr, false)                                         \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, 2, 0, nullptr, false)                                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, 2, 0, nullptr, false)                                               \
    X(PFNGLATTACHSHADERPROC, glAttachShader, 2, 0, nullptr, false)                                           \
    X(PFNGLDETACHSHADERPROC, glDetachShader, 2, 0, nullptr, false)                                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, 2, 0, nullptr, false)                                             \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, 2, 0, nullptr, false)                                           \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib, 2, 0, nullptr, false)                                     \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram, 2, 0, nullptr, false)                                     \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, 2, 0, nullptr, false)                                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, 2, 0, nullptr, false)                               \
    X(PFNGLUNIFORM1IPROC, glUniform1i, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM2IPROC, glUniform2i, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM3IPROC, glUniform3i, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM4IPROC, glUniform4i, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM1FPROC, glUniform1f, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM2FPROC, glUniform2f, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM3FPROC, glUniform3f, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM4FPROC, glUniform4f, 2, 0, nullptr, false)                                                 \
    X(PFNGLUNIFORM1DPROC, glUniform1d, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(PFNGLUNIFORM2DPROC, glUniform2d, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(PFNGLUNIFORM3DPROC, glUniform3d, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(PFNGLUNIFORM4DPROC, glUniform4d, 4, 0, "GL_ARB_gpu_shader_fp64", false)                                \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv, 2, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM1DVPROC, glUniform1dv, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(PFNGLUNIFORM2DVPROC, glUniform2dv, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(PFNGLUNIFORM3DVPROC, glUniform3dv, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(PFNGLUNIFORM4DVPROC, glUniform4dv, 4, 0, "GL_ARB_gpu_shader_fp64", false)                              \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv, 2, 0, nullptr, false)                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, 2, 0, nullptr, false)                                   \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation, 2, 0, nullptr, false)                                 \
    X(PFNGLVERTEXATTRIB1FPROC, glVertexAttrib1f, 2, 0, nullptr, false)                                       \
    X(PFNGLVERTEXATTRIB1FVPROC, glVertexAttrib1fv, 2, 0, nullptr, false)                                     \
    X(PFNGLVERTEXATTRIB2FVPROC, glVertexAttrib2fv, 2, 0, nullptr, false)                                     \
    X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv, 2, 0, nullptr, false)                                     \
    X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv, 2, 0, nullptr, false)                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, 2, 0, nullptr, false)                     \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray, 2, 0, nullptr, false)                   \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib, 4, 5, "GL_ARB_direct_state_access",       \
      false)                                                                                                 \
    X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, glDisableVertexArrayAttrib, 4, 5, "GL_ARB_direct_state_access",     \
      false)                                                                                                 \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation, 2, 0, nullptr, false)                               \
    X(PFNGLISPROGRAMPROC, glIsProgram, 2, 0, nullptr, false)                                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, 2, 0, nullptr, false)                                 \
    X(PFNGLUNIFORM1UIPROC, glUniform1ui, 3, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM2UIPROC, glUniform2ui, 3, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM3UIPROC, glUniform3ui, 3, 0, nullptr, false)                                               \
    X(PFNGLUNIFORM4UIPROC, glUniform4ui, 3, 0, nullptr, false)                                               \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer, 3, 0, nullptr, false)                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, 2, 0, nullptr, false)                             \
    X(PFNGLCREATESHADERPROC, glCreateShader, 2, 0, nullptr, false)                                           \
    X(PFNGLDELETESHADERPROC, glDeleteShader, 2, 0, nullptr, false)                                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, 2, 0, nullptr, false)                                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, 2, 0, nullptr, false)                                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, 2, 0, nullptr, false)                                             \
    X(decltype(&::glClientActiveTexture), glClientActiveTexture, 1, 3, nullptr, true)                        \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture, 1, 3, nullptr, false)                                         \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements, 1, 2, nullptr, false)                                 \
    X(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage, 1, 3, nullptr, false)                                       \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation, 1, 4, nullptr, false)                                         \
    X(PFNGLBLENDCOLORPROC, glBlendColor, 1, 4, nullptr, false)                                               \
    X(PFNGLBINDSAMPLERPROC, glBindSampler, 3, 3, "GL_ARB_sampler_objects", false)                            \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap, 3, 0, "GL_ARB_framebuffer_object", false)                   \
    X(PFNGLCLEARBUFFERIVPROC, glClearBufferiv, 3, 0, nullptr, false)                                         \
    X(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv, 3, 0, nullptr, false)                                       \
    X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv, 3, 0, nullptr, false)                                         \
    X(PFNGLCLEARBUFFERFIPROC, glClearBufferfi, 3, 0, nullptr, false)                                         \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, 3, 0, "GL_ARB_framebuffer_object", false)           \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, 3, 0, "GL_ARB_framebuffer_object", false)               \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, 3, 0, "GL_ARB_framebuffer_object", false)               \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage, 3, 0, "GL_ARB_framebuffer_object", false)         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, 3, 0, "GL_ARB_framebuffer_object", false) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers, 3, 0, "GL_ARB_framebuffer_object", false)         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, 3, 0, "GL_ARB_framebuffer_object", false)       \
    X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer, 3, 0, "GL_ARB_framebuffer_object", false) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus, 3, 0, "GL_ARB_framebuffer_object", false)   \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer, 3, 0, "GL_ARB_framebuffer_object", false)                 \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample, 3, 0,                       \
      "GL_ARB_framebuffer_object", false)                                                                    \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, 2, 0, nullptr, false)                                             \
    X(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute, 4, 3, "GL_ARB_compute_shader", false)                     \
    X(PFNGLDISPATCHCOMPUTEGROUPSIZEARBPROC, glDispatchComputeGroupSizeARB, 0, 0,                             \
      "GL_ARB_compute_variable_group_size", false)                                                           \
    X(PFNGLDISPATCHCOMPUTEINDIRECTPROC, glDispatchComputeIndirect, 4, 3, "GL_ARB_compute_shader", false)     \
    X(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture, 4, 2, "GL_ARB_shader_image_load_store", false)          \
    X(PFNGLMEMORYBARRIERPROC, glMemoryBarrier, 4, 2, "GL_ARB_shader_image_load_store", false)                \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray, 3, 0, "GL_ARB_vertex_array_object", false)                \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays, 3, 0, "GL_ARB_vertex_array_object", false)          \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays, 3, 0, "GL_ARB_vertex_array_object", false)                \
    X(PFNGLISVERTEXARRAYPROC, glIsVertexArray, 3, 0, "GL_ARB_vertex_array_object", false)                    \
    X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, glTexImage2DMultisample, 3, 2, "GL_ARB_texture_multisample", false)    \
    X(PFNGLGETSTRINGIPROC, glGetStringi, 3, 0, nullptr, false)                                               \
    X(PFNGLGETTEXTUREHANDLEARBPROC, glGetTextureHandleARB, 0, 0, "GL_ARB_bindless_texture", false)           \
    X(PFNGLGETTEXTURESAMPLERHANDLEARBPROC, glGetTextureSamplerHandleARB, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(PFNGLMAKETEXTUREHANDLERESIDENTARBPROC, glMakeTextureHandleResidentARB, 0, 0,                           \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(PFNGLMAKETEXTUREHANDLENONRESIDENTARBPROC, glMakeTextureHandleNonResidentARB, 0, 0,                     \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(PFNGLGETIMAGEHANDLEARBPROC, glGetImageHandleARB, 0, 0, "GL_ARB_bindless_texture", false)               \
    X(PFNGLMAKEIMAGEHANDLERESIDENTARBPROC, glMakeImageHandleResidentARB, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(PFNGLMAKEIMAGEHANDLENONRESIDENTARBPROC, glMakeImageHandleNonResidentARB, 0, 0,                         \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(PFNGLUNIFORMHANDLEUI64ARBPROC, glUniformHandleui64ARB, 0, 0, "GL_ARB_bindless_texture", false)         \
    X(PFNGLUNIFORMHANDLEUI64VARBPROC, glUniformHandleui64vARB, 0, 0, "GL_ARB_bindless_texture", false)       \
    X(PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC, glProgramUniformHandleui64ARB, 0, 0, "GL_ARB_bindless_texture",  \
      false)                                                                                                 \
    X(PFNGLPROGRAMUNIFORMHANDLEUI64VARBPROC, glProgramUniformHandleui64vARB, 0, 0,                           \
      "GL_ARB_bindless_texture", false)                                                                      \
    X(PFNGLISTEXTUREHANDLERESIDENTARBPROC, glIsTextureHandleResidentARB, 0, 0, "GL_ARB_bindless_texture",    \
      false)                                                                                                 \
    X(PFNGLISIMAGEHANDLERESIDENTARBPROC, glIsImageHandleResidentARB, 0, 0, "GL_ARB_bindless_texture", false) \
    X(PFNGLVERTEXATTRIBL1UI64ARBPROC, glVertexAttribL1ui64ARB, 0, 0, "GL_ARB_bindless_texture", false)       \
    X(PFNGLVERTEXATTRIBL1UI64VARBPROC, glVertexAttribL1ui64vARB, 0, 0, "GL_ARB_bindless_texture", false)     \
    X(PFNGLGETVERTEXATTRIBLUI64VARBPROC, glGetVertexAttribLui64vARB, 0, 0, "GL_ARB_bindless_texture", false) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex, 3, 1, "GL_ARB_uniform_buffer_object", false)    \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv, 3, 1, "GL_ARB_uniform_buffer_object",     \
      false)                                                                                                 \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding, 3, 1, "GL_ARB_uniform_buffer_object", false)      \
    X(PFNGLGETUNIFORMINDICESPROC, glGetUniformIndices, 3, 1, "GL_ARB_uniform_buffer_object", false)          \
    X(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv, 3, 1, "GL_ARB_uniform_buffer_object", false)      \
    X(PFNGLSHADERSTORAGEBLOCKBINDINGPROC, glShaderStorageBlockBinding, 4, 3,                                 \
      "GL_ARB_shader_storage_buffer_object", false)                                                          \
    X(PFNGLGETPROGRAMRESOURCEINDEXPROC, glGetProgramResourceIndex, 4, 3, "GL_ARB_program_interface_query",   \
      false)                                                                                                 \
    X(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v, 3, 0, "GL_ARB_uniform_buffer_object", false)                  \
    X(PFNGLUNIFORMSUBROUTINESUIVPROC, glUniformSubroutinesuiv, 4, 0, "GL_ARB_shader_subroutine", false)      \
    X(PFNGLGETSUBROUTINEUNIFORMLOCATIONPROC, glGetSubroutineUniformLocation, 4, 0,                           \
      "GL_ARB_shader_subroutine", false)                                                                     \
    X(PFNGLGETSUBROUTINEINDEXPROC, glGetSubroutineIndex, 4, 0, "GL_ARB_shader_subroutine", false)            \
    X(PFNGLGETPROGRAMSTAGEIVPROC, glGetProgramStageiv, 4, 0, "GL_ARB_shader_subroutine", false)              \
    X(PFNGLDEBUGMESSAGECONTROLARBPROC, glDebugMessageControlARB, 0, 0, "GL_ARB_debug_output", false)         \
    X(PFNGLDEBUGMESSAGEINSERTARBPROC, glDebugMessageInsertARB, 0, 0, "GL_ARB_debug_output", false)           \
    X(PFNGLDEBUGMESSAGECALLBACKARBPROC, glDebugMessageCallbackARB, 0, 0, "GL_ARB_debug_output", false)       \
    X(PFNGLGETDEBUGMESSAGELOGARBPROC, glGetDebugMessageLogARB, 0, 0, "GL_ARB_debug_output", false)           \
    X(PFNGLGENQUERIESPROC, glGenQueries, 1, 5, nullptr, false)                                               \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries, 1, 5, nullptr, false)                                         \
    X(PFNGLISQUERYPROC, glIsQuery, 1, 5, nullptr, false)                                                     \
    X(PFNGLBEGINQUERYPROC, glBeginQuery, 1, 5, nullptr, false)                                               \
    X(PFNGLENDQUERYPROC, glEndQuery, 1, 5, nullptr, false)                                                   \
    X(PFNGLGETQUERYIVPROC, glGetQueryiv, 1, 5, nullptr, false)                                               \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv, 1, 5, nullptr, false)                                   \
    X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv, 1, 5, nullptr, false)                                 \
    X(PFNGLCLIPCONTROLPROC, glClipControl, 4, 5, "GL_ARB_clip_control", false)                               \
    X(PFNGLDEPTHRANGEFPROC, glDepthRangef, 4, 1, "GL_ARB_ES2_compatibility", false)                          \
    X(PFNGLCLEARDEPTHFPROC, glClearDepthf, 4, 1, "GL_ARB_ES2_compatibility", false)                          \
    X(PFNGLDEPTHBOUNDSEXTPROC, glDepthBounds, 0, 0, nullptr, false)                                          \
    X(PFNGLMAXSHADERCOMPILERTHREADSARBPROC, glMaxShaderCompilerThreadsARB, 0, 0,                             \
      "GL_ARB_parallel_shader_compile", false)                                                               \
    X(PFNGLAPPLYFRAMEBUFFERATTACHMENTCMAAINTELPROC, glApplyFramebufferAttachmentCMAAINTEL, 0, 0,             \
      "GL_INTEL_framebuffer_CMAA", false)                                                                    \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate, 2, 0, nullptr, false)                                 \
    X(PFNGLTEXSTORAGE1DPROC, glTexStorage1D, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(PFNGLTEXSTORAGE3DPROC, glTexStorage3D, 4, 2, "GL_ARB_texture_storage", false)                          \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D, 1, 2, nullptr, false)                                               \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D, 1, 2, nullptr, false)                                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate, 1, 4, nullptr, false)                                 \
    X(PFNGLSUBPIXELPRECISIONBIASNVPROC, glSubpixelPrecisionBiasNV, 0, 0, "GL_NV_conservative_raster", false) \
    X(PFNGLSHADERBINARYPROC, glShaderBinary, 4, 1, "GL_ARB_ES2_compatibility", false)                        \
    X(PFNGLSPECIALIZESHADERPROC, glSpecializeShader, 4, 6, nullptr, false)                                   \
    X(PFNGLDRAWMESHTASKSNVPROC, glDrawMeshTasksNV, 0, 0, "GL_NV_mesh_shader", false)                         \
    X(PFNGLDRAWMESHTASKSINDIRECTNVPROC, glDrawMeshTasksIndirectNV, 0, 0, "GL_NV_mesh_shader", false)         \
    X(PFNGLMULTIDRAWMESHTASKSINDIRECTNVPROC, glMultiDrawMeshTasksIndirectNV, 0, 0, "GL_NV_mesh_shader",      \
      false)                                                                                                 \
    X(PFNGLMULTIDRAWMESHTASKSINDIRECTCOUNTNVPROC, glMultiDrawMeshTasksIndirectCountNV, 0, 0,                 \
      "GL_NV_mesh_shader", false)

// The entry-point table of one renderer. Null entries are functions the context does not offer.
struct KSC_Renderer_OpenGL_Func {
    // Says nothing about a single entry: glDepthBounds stays null in a table that has been filled,
    // and so does any function the context lacks. Code about to call an optional entry has to test
    // that entry's own pointer. The field has no initialiser, so its starting value comes from the
    // clear() call in the constructor.
    bool loaded;
// Turns one row of the list into one pointer field and drops the last four arguments, which matter
// for fetching and not for storage. The row for glBindBuffer, with 1, 5, nullptr and false,
// becomes "PFNGLBINDBUFFERPROC glBindBuffer;". The parameter count has to match the rows: a column
// added to the list must be added here and in every other macro passed to it, or the expansion
// does not compile. The row for glClientActiveTexture names the global function with a leading
// "::" because the field declared from it has the same name.
#define KSC_GL_ENTRY_FIELD(type, name, major, minor, ext, compat) type name;
    // One field per row, in list order, so a new row is enough to give the table its field. The
    // conditions decide what ends up null: on a 3.3 core context glBindSampler (3, 3) is present,
    // glClientActiveTexture (1, 3) is null despite the version because it is compatibility-only,
    // and glTexStorage2D (4, 2) is present only if GL_ARB_texture_storage is listed. Rows with 0,
    // 0 depend on their extension even on a 4.6 context. The conditions are needed because
    // glXGetProcAddressARB may return a non-null address for a function that the current context
    // does not support.
    KSC_GL_ENTRY_POINTS(KSC_GL_ENTRY_FIELD)
#undef KSC_GL_ENTRY_FIELD

    KSC_Renderer_OpenGL_Func() {
        // The fields are plain pointers and a bool without initialisers, so without this call a
        // new table would hold indeterminate values and a null test on an entry would mean
        // nothing. A renderer's record holds its table by value, so the call runs as the record is
        // built, before there need be any GL context.
        clear();
    }

    // Fills the table from the context current on the calling thread; log switches the process-wide
    // fetch log on or off first. Always true.
    bool init(bool log);
    // Runs from the constructor on fields that have no value yet, so it may only write them and
    // must not look at what they held. It has to cover the flag as well as the pointers, since
    // nothing else gives them a starting value. Expanding the long list in its body keeps it in
    // step with the fields when a row is added. It concerns this table alone: pointers already
    // published are separate variables, and copies of the old addresses remain in them.
    void clear();
    // Copies the entries below into their published names.
    void publish() const;
};

// Logs every fetch when true.
extern bool g_KSC_display_gl_func_ptr;

// glXGetProcAddressARB for the name, null for a null name.
void* _KSC_get_proc_address(const char* name);

// Publishes the 76 entries below from a started OpenGL renderer; the first publication stays.
// 0 for a null renderer or one that is not the OpenGL renderer, else 1.
int _gl_init_func_pointers(Renderer* renderer);

// The published entries: C++ names in this namespace, so libGL's own symbols are never shadowed.
#define KSC_GL_EXPORTED_ENTRY_POINTS(X)                                                                      \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                     \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                     \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                     \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                               \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData)                                                         \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)                                                                       \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                                                   \
    X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv)                                                 \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                                             \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange)                                                           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                               \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                               \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                     \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                 \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                                                                 \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                   \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                 \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                                                           \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                                                           \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                     \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                       \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                                                       \
    X(PFNGLUNIFORM3IPROC, glUniform3i)                                                                       \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                                                       \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                                                                     \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                                                                     \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                                                                     \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                                                                     \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                       \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                       \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                                                       \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                                       \
    X(PFNGLUNIFORM1DPROC, glUniform1d)                                                                       \
    X(PFNGLUNIFORM2DPROC, glUniform2d)                                                                       \
    X(PFNGLUNIFORM3DPROC, glUniform3d)                                                                       \
    X(PFNGLUNIFORM4DPROC, glUniform4d)                                                                       \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                                                                     \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                                                                     \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                                                     \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                     \
    X(PFNGLUNIFORM1DVPROC, glUniform1dv)                                                                     \
    X(PFNGLUNIFORM2DVPROC, glUniform2dv)                                                                     \
    X(PFNGLUNIFORM3DVPROC, glUniform3dv)                                                                     \
    X(PFNGLUNIFORM4DVPROC, glUniform4dv)                                                                     \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                         \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                                                       \
    X(PFNGLVERTEXATTRIB1FPROC, glVertexAttrib1f)                                                             \
    X(PFNGLVERTEXATTRIB1FVPROC, glVertexAttrib1fv)                                                           \
    X(PFNGLVERTEXATTRIB2FVPROC, glVertexAttrib2fv)                                                           \
    X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv)                                                           \
    X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv)                                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                           \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                                         \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)                                           \
    X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, glDisableVertexArrayAttrib)                                         \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                                     \
    X(PFNGLISPROGRAMPROC, glIsProgram)                                                                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                       \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                 \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                 \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                 \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                               \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                   \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex)                                                 \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                           \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding)                                                   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                                             \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                                                       \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                                       \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)

// Takes two arguments where the field macro takes six, because the short list has no version or
// extension columns; the two lists cannot be expanded with each other's macros. The row for
// glBindBuffer becomes "extern PFNGLBINDBUFFERPROC glBindBuffer;", a declaration without storage,
// so including this header in many sources creates no duplicates. Each name needs exactly one
// definition in a source file, in this namespace and with the same type, and a name added to the
// short list without one fails at link time if it is used.
#define KSC_GL_EXPORTED_DECL(type, name) extern type name;
// Code inside the namespace reaches these by plain name; code outside writes ksc::glBindBuffer.
// Member functions of the table are the exception: there the plain name finds the field, so
// publish has to qualify the left side, as in ksc::glBindBuffer = glBindBuffer, or it would assign
// a field to itself. A name listed here must also be in the long list with the same pointer type,
// as the value is copied from that field. A null field is copied as null:
// glEnableVertexArrayAttrib cannot be called through its published name when the context has
// neither GL 4.5 nor GL_ARB_direct_state_access.
KSC_GL_EXPORTED_ENTRY_POINTS(KSC_GL_EXPORTED_DECL)
#undef KSC_GL_EXPORTED_DECL

} // namespace ksc
