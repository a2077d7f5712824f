// The process-wide registry of GPU programs: creates, names, loads and registers them. Lookup,
// references and release are those of ResourceMgr.
#pragma once

#include "gpu/ksc_resource.h"

#include <cstdint>

namespace ksc {

class GpuProgram;
class Renderer;

class GpuProgramMgr : public ResourceMgr {
public:
    // Created on the first call, once even when several threads make it at the same time.
    static GpuProgramMgr* get();

    ~GpuProgramMgr() override;

    int start(Renderer* renderer) override;
    int stop(Renderer* renderer) override;

    // Never null; a null name keeps the default "GPU_program_<id>".
    GpuProgram* create_gpu_program(const char* name);
    int add_gpu_program(GpuProgram* program);

    // The creators return the registered program whatever the load result; is_valid tells.
    GpuProgram* create_gpu_program_from_file(Renderer* r, const char* path, const char* name);
    GpuProgram* create_gpu_program_from_memory(Renderer* r, const char* text, uint32_t length,
                                               const char* name);
    GpuProgram* create_gpu_program_from_shaders(Renderer* r, const char* vertex, const char* pixel,
                                                const char* geometry, const char* tess_control,
                                                const char* tess_eval, const char* compute, const char* name);
    GpuProgram* create_gpu_program_from_effect(Renderer* r, const char* effect, const char* name);

    // Each: 0 for a null program; otherwise names the program, loads, sets its validity from the
    // load, registers it and returns 1 only when every stage it loaded succeeded. The file-based
    // ones take the name before the paths.
    int init_gpu_program_from_file(Renderer* r, GpuProgram* p, const char* path, const char* name);
    int init_gpu_program_from_memory(Renderer* r, GpuProgram* p, const char* text, uint32_t length,
                                     const char* name);
    int init_gpu_program_from_shaders(Renderer* r, GpuProgram* p, const char* vertex, const char* pixel,
                                      const char* geometry, const char* tess_control, const char* tess_eval,
                                      const char* compute, const char* name);
    int init_gpu_program_from_shaders_v2(Renderer* r, GpuProgram* p, const char* vertex, const char* pixel,
                                         const char* geometry, const char* tess_control,
                                         const char* tess_eval, const char* compute, const char* mesh,
                                         const char* task, const char* name);
    int init_gpu_program_from_shader_files(Renderer* r, GpuProgram* p, const char* name, const char* vertex,
                                           const char* pixel, const char* geometry, const char* tess_control,
                                           const char* tess_eval, const char* compute);
    int init_gpu_program_from_shader_files_v2(Renderer* r, GpuProgram* p, const char* name,
                                              const char* vertex, const char* pixel, const char* geometry,
                                              const char* tess_control, const char* tess_eval,
                                              const char* compute, const char* mesh, const char* task);
    int init_gpu_program_from_gl_spirv_shaders(
        Renderer* r, GpuProgram* p, const unsigned char* vertex, uint32_t vertex_len,
        const unsigned char* pixel, uint32_t pixel_len, const unsigned char* geometry, uint32_t geometry_len,
        const unsigned char* tess_control, uint32_t tess_control_len, const unsigned char* tess_eval,
        uint32_t tess_eval_len, const unsigned char* compute, uint32_t compute_len, const unsigned char* mesh,
        uint32_t mesh_len, const unsigned char* task, uint32_t task_len, const char* name);
    int init_gpu_program_from_gl_spirv_shader_files(Renderer* r, GpuProgram* p, const char* name,
                                                    const char* vertex, const char* pixel,
                                                    const char* geometry, const char* tess_control,
                                                    const char* tess_eval, const char* compute,
                                                    const char* mesh, const char* task);
    int init_gpu_program_from_gl_smolv_shader_files(Renderer* r, GpuProgram* p, const char* name,
                                                    const char* vertex, const char* pixel,
                                                    const char* geometry, const char* tess_control,
                                                    const char* tess_eval, const char* compute,
                                                    const char* mesh, const char* task);
    int init_gpu_program_from_effect(Renderer* r, GpuProgram* p, const char* effect, const char* name);

private:
    GpuProgramMgr();

    struct GpuProgramMgrData;
    GpuProgramMgrData* _mgr_data;
};

} // namespace ksc
