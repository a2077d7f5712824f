#include "gpu/ksc_gpu_program_mgr.h"

#include "gpu/ksc_gpu_program.h"
#include "base/ksc_log.h"
#include "base/ksc_utils_file.h"

#include <cstdlib>
#include <cstring>

namespace ksc {

struct GpuProgramMgr::GpuProgramMgrData {};

namespace {

const int NUM_PIPELINE_STAGES = 8;

// Stage files read whole; a null path, a missing or an empty file leaves its entry null.
struct StageFiles {
    unsigned char* bytes[NUM_PIPELINE_STAGES] = {};
    uint32_t sizes[NUM_PIPELINE_STAGES] = {};

    StageFiles(const char* const* paths, int count, bool zero_terminate) {
        for (int i = 0; i < count; ++i) {
            unsigned int size = 0;
            bytes[i] = paths[i] ? utils::file_content_read_v2(paths[i], &size, zero_terminate) : nullptr;
            sizes[i] = bytes[i] ? size : 0;
        }
    }
    ~StageFiles() {
        for (unsigned char* b : bytes)
            utils::file_content_free(b);
    }
    StageFiles(const StageFiles&) = delete;
    StageFiles& operator=(const StageFiles&) = delete;

    const char* text(int i) const { return reinterpret_cast<const char*>(bytes[i]); }
};

bool has_text(const char* s) {
    return s && *s;
}

} // namespace

GpuProgramMgr* GpuProgramMgr::get() {
    // A function-local static is initialised exactly once, also under concurrent first calls.
    static GpuProgramMgr* instance = new GpuProgramMgr;
    return instance;
}

GpuProgramMgr::GpuProgramMgr() : _mgr_data(new GpuProgramMgrData) {}

GpuProgramMgr::~GpuProgramMgr() {
    delete _mgr_data;
}

int GpuProgramMgr::start(Renderer* renderer) {
    ResourceMgr::start(renderer);
    return 1;
}

int GpuProgramMgr::stop(Renderer* renderer) {
    ResourceMgr::stop(renderer);
    return 1;
}

GpuProgram* GpuProgramMgr::create_gpu_program(const char* name) {
    GpuProgram* p = new GpuProgram;
    p->set_name(name);
    add_gpu_program(p);
    return p;
}

int GpuProgramMgr::add_gpu_program(GpuProgram* program) {
    if (!program) return 0;
    add_resource(program);
    return 1;
}

// ---- Creators ----

GpuProgram* GpuProgramMgr::create_gpu_program_from_file(Renderer* r, const char* path, const char* name) {
    GpuProgram* p = create_gpu_program(name);
    init_gpu_program_from_file(r, p, path, name);
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_memory(Renderer* r, const char* text, uint32_t length,
                                                          const char* name) {
    GpuProgram* p = create_gpu_program(name);
    init_gpu_program_from_memory(r, p, text, length, name);
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_shaders(Renderer* r, const char* vertex, const char* pixel,
                                                           const char* geometry, const char* tess_control,
                                                           const char* tess_eval, const char* compute,
                                                           const char* name) {
    GpuProgram* p = create_gpu_program(name);
    init_gpu_program_from_shaders(r, p, vertex, pixel, geometry, tess_control, tess_eval, compute, name);
    return p;
}

GpuProgram* GpuProgramMgr::create_gpu_program_from_effect(Renderer* r, const char* effect, const char* name) {
    GpuProgram* p = create_gpu_program(name);
    init_gpu_program_from_effect(r, p, effect, name);
    return p;
}

// ---- Initialisers ----

int GpuProgramMgr::init_gpu_program_from_file(Renderer* r, GpuProgram* p, const char* path,
                                              const char* name) {
    if (!p) return 0;
    p->set_name(name);
    int ok = p->load_from_file(r, path);
    p->set_valid_state(ok == 1);
    add_gpu_program(p);
    return ok;
}

int GpuProgramMgr::init_gpu_program_from_memory(Renderer* r, GpuProgram* p, const char* text, uint32_t length,
                                                const char* name) {
    if (!p) return 0;
    p->set_name(name);
    int ok = p->load_from_memory(r, text, length);
    p->set_valid_state(ok == 1);
    add_gpu_program(p);
    return ok;
}

int GpuProgramMgr::init_gpu_program_from_shaders(Renderer* r, GpuProgram* p, const char* vertex,
                                                 const char* pixel, const char* geometry,
                                                 const char* tess_control, const char* tess_eval,
                                                 const char* compute, const char* name) {
    return init_gpu_program_from_shaders_v2(r, p, vertex, pixel, geometry, tess_control, tess_eval, compute,
                                            nullptr, nullptr, name);
}

int GpuProgramMgr::init_gpu_program_from_shaders_v2(Renderer* r, GpuProgram* p, const char* vertex,
                                                    const char* pixel, const char* geometry,
                                                    const char* tess_control, const char* tess_eval,
                                                    const char* compute, const char* mesh, const char* task,
                                                    const char* name) {
    if (!p) return 0;
    p->set_name(name);
    const struct {
        GPU_SHADER_TYPE stage;
        const char* text;
    } stages[NUM_PIPELINE_STAGES] = {
        {GPU_SHADER_VERTEX, vertex},       {GPU_SHADER_TESS_CONTROL, tess_control},
        {GPU_SHADER_TESS_EVAL, tess_eval}, {GPU_SHADER_GEOMETRY, geometry},
        {GPU_SHADER_PIXEL, pixel},         {GPU_SHADER_COMPUTE, compute},
        {GPU_SHADER_MESH, mesh},           {GPU_SHADER_TASK, task},
    };
    // Every stage is tried, also after a failure, so all compile logs are reported at once.
    bool ok = true;
    for (const auto& s : stages) {
        if (!has_text(s.text)) continue;
        uint32_t n = static_cast<uint32_t>(strlen(s.text));
        if (p->shader_load_from_memory(r, s.stage, s.text, n) != 1) ok = false;
    }
    p->set_valid_state(ok);
    add_gpu_program(p);
    return ok ? 1 : 0;
}

int GpuProgramMgr::init_gpu_program_from_shader_files(Renderer* r, GpuProgram* p, const char* name,
                                                      const char* vertex, const char* pixel,
                                                      const char* geometry, const char* tess_control,
                                                      const char* tess_eval, const char* compute) {
    if (!p) return 0;
    const char* paths[] = {vertex, pixel, geometry, tess_control, tess_eval, compute};
    StageFiles f(paths, 6, true);
    return init_gpu_program_from_shaders(r, p, f.text(0), f.text(1), f.text(2), f.text(3), f.text(4),
                                         f.text(5), name);
}

int GpuProgramMgr::init_gpu_program_from_shader_files_v2(Renderer* r, GpuProgram* p, const char* name,
                                                         const char* vertex, const char* pixel,
                                                         const char* geometry, const char* tess_control,
                                                         const char* tess_eval, const char* compute,
                                                         const char* mesh, const char* task) {
    if (!p) return 0;
    const char* paths[] = {vertex, pixel, geometry, tess_control, tess_eval, compute, mesh, task};
    StageFiles f(paths, 8, true);
    return init_gpu_program_from_shaders_v2(r, p, f.text(0), f.text(1), f.text(2), f.text(3), f.text(4),
                                            f.text(5), f.text(6), f.text(7), name);
}

int GpuProgramMgr::init_gpu_program_from_gl_spirv_shaders(
    Renderer* r, GpuProgram* p, const unsigned char* vertex, uint32_t vertex_len, const unsigned char* pixel,
    uint32_t pixel_len, const unsigned char* geometry, uint32_t geometry_len,
    const unsigned char* tess_control, uint32_t tess_control_len, const unsigned char* tess_eval,
    uint32_t tess_eval_len, const unsigned char* compute, uint32_t compute_len, const unsigned char* mesh,
    uint32_t mesh_len, const unsigned char* task, uint32_t task_len, const char* name) {
    if (!p) return 0;
    p->set_name(name);
    const struct {
        GPU_SHADER_TYPE stage;
        const unsigned char* bytes;
        uint32_t length;
    } stages[NUM_PIPELINE_STAGES] = {
        {GPU_SHADER_VERTEX, vertex, vertex_len},
        {GPU_SHADER_TESS_CONTROL, tess_control, tess_control_len},
        {GPU_SHADER_TESS_EVAL, tess_eval, tess_eval_len},
        {GPU_SHADER_GEOMETRY, geometry, geometry_len},
        {GPU_SHADER_PIXEL, pixel, pixel_len},
        {GPU_SHADER_COMPUTE, compute, compute_len},
        {GPU_SHADER_MESH, mesh, mesh_len},
        {GPU_SHADER_TASK, task, task_len},
    };
    bool ok = true;
    int given = 0;
    for (const auto& s : stages) {
        if (!s.bytes || s.length == 0) continue;
        ++given;
        if (p->gl_spirv_shader_load_from_memory(r, s.stage, s.bytes, s.length) != 1) ok = false;
    }
    // A binary program has no source to come later: without a stage it is nothing to draw with.
    if (given == 0) {
        LogMgr::get()->tracef_error("*** GPU program %s: no SPIR-V stage given", p->get_name());
        ok = false;
    }
    p->set_valid_state(ok);
    add_gpu_program(p);
    return ok ? 1 : 0;
}

// Paths in the argument order vertex, pixel, geometry, tessellation control, tessellation
// evaluation, compute, mesh, task.
int GpuProgramMgr::init_gpu_program_from_gl_spirv_shader_files(Renderer* r, GpuProgram* p, const char* name,
                                                               const char* vertex, const char* pixel,
                                                               const char* geometry, const char* tess_control,
                                                               const char* tess_eval, const char* compute,
                                                               const char* mesh, const char* task) {
    if (!p) return 0;
    const char* paths[] = {vertex, pixel, geometry, tess_control, tess_eval, compute, mesh, task};
    StageFiles f(paths, 8, false);
    return init_gpu_program_from_gl_spirv_shaders(
        r, p, f.bytes[0], f.sizes[0], f.bytes[1], f.sizes[1], f.bytes[2], f.sizes[2], f.bytes[3], f.sizes[3],
        f.bytes[4], f.sizes[4], f.bytes[5], f.sizes[5], f.bytes[6], f.sizes[6], f.bytes[7], f.sizes[7], name);
}

int GpuProgramMgr::init_gpu_program_from_gl_smolv_shader_files(Renderer* r, GpuProgram* p, const char* name,
                                                               const char* vertex, const char* pixel,
                                                               const char* geometry, const char* tess_control,
                                                               const char* tess_eval, const char* compute,
                                                               const char* mesh, const char* task) {
    if (!p) return 0;
    const char* paths[] = {vertex, pixel, geometry, tess_control, tess_eval, compute, mesh, task};
    unsigned char* spirv[NUM_PIPELINE_STAGES] = {};
    uint32_t sizes[NUM_PIPELINE_STAGES] = {};
    bool undecoded = false;
    for (int i = 0; i < NUM_PIPELINE_STAGES; ++i) {
        if (!paths[i]) continue;
        spirv[i] = GpuProgram::smolv_file_to_spirv_memory(paths[i], &sizes[i]);
        if (!spirv[i]) undecoded = true;
    }
    int ok = init_gpu_program_from_gl_spirv_shaders(
        r, p, spirv[0], sizes[0], spirv[1], sizes[1], spirv[2], sizes[2], spirv[3], sizes[3], spirv[4],
        sizes[4], spirv[5], sizes[5], spirv[6], sizes[6], spirv[7], sizes[7], name);
    for (unsigned char* s : spirv)
        free(s);
    // A stage that could not be decoded was asked for and is missing: that is a failed load.
    if (undecoded) {
        p->set_valid_state(false);
        ok = 0;
    }
    return ok;
}

int GpuProgramMgr::init_gpu_program_from_effect(Renderer* r, GpuProgram* p, const char* effect,
                                                const char* name) {
    if (!p || !effect) return 0;
    p->set_name(name);
    int ok =
        p->shader_load_from_memory(r, GPU_SHADER_D3D_EFFECT, effect, static_cast<uint32_t>(strlen(effect)));
    p->set_valid_state(ok == 1);
    add_gpu_program(p);
    return ok;
}

} // namespace ksc
