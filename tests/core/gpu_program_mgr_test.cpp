// The GPU program manager without a renderer: registry, reference protocol and the load frame.
// Loads that compile are in tests/renderer/gpu_program_gl_test.cpp.
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ksc::GpuProgram;
using ksc::GpuProgramMgr;

namespace {

// Releases the manager's reference on the programs a test made, so tests stay independent.
void drop(GpuProgramMgr* m, GpuProgram* p) {
    // The lookup comes first, so a program that the manager does not hold is left alone. Tests do
    // not use the pointer after this call.
    if (m->has_resource(p)) m->kill_resource(nullptr, p);
}

} // namespace

// The calls race for the construction only if nothing earlier in the process has called get().
TEST(GpuProgramMgr, OneInstanceEvenUnderConcurrentFirstCalls) {
    std::vector<std::thread> threads;
    // Sized in advance so that each thread writes its own element and the vector never reallocates
    // under them; no lock is needed.
    std::vector<GpuProgramMgr*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = GpuProgramMgr::get(); });
    for (std::thread& t : threads)
        t.join();
    std::set<GpuProgramMgr*> distinct(seen.begin(), seen.end());
    // Equal pointers collapse into one element. Eight null results would pass this check as well,
    // which is why null is ruled out separately below.
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(*distinct.begin(), GpuProgramMgr::get());
    EXPECT_NE(GpuProgramMgr::get(), nullptr);
    EXPECT_EQ(GpuProgramMgr::get()->start(nullptr), 1);
}

TEST(GpuProgramMgr, CreateRegistersOnceWithOneReference) {
    GpuProgramMgr* m = GpuProgramMgr::get();
    // The manager is one object for the whole process and may already hold programs, so counts are
    // compared with this starting value.
    unsigned before = m->get_num_resources();
    GpuProgram* named = m->create_gpu_program("water");
    GpuProgram* unnamed = m->create_gpu_program(nullptr);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(named->get_name(), "water");
    EXPECT_EQ(std::string(unnamed->get_name()), "GPU_program_" + std::to_string(unnamed->getid()));
    EXPECT_EQ(m->get_num_resources(), before + 2);
    // The single reference is the manager's own; a caller that keeps the pointer has to add one.
    EXPECT_EQ(named->get_ref(), 1);
    EXPECT_EQ(m->get_resource("water"), named);

    // Adding a registered program again reports success but changes neither its reference count
    // nor the registry size.
    EXPECT_EQ(m->add_gpu_program(named), 1);
    EXPECT_EQ(m->add_gpu_program(nullptr), 0);
    EXPECT_EQ(named->get_ref(), 1);
    EXPECT_EQ(m->get_num_resources(), before + 2);
    drop(m, named);
    drop(m, unnamed);
    EXPECT_EQ(m->get_num_resources(), before);
}

TEST(GpuProgramMgr, SharedReferenceProtocol) {
    GpuProgramMgr* m = GpuProgramMgr::get();
    GpuProgram* p = m->create_gpu_program("shared");
    // The id is kept because the pointer may not be used once the last reference is gone; the
    // final lookup goes by id.
    int id = p->getid();
    p->add_ref(); // two users besides the manager
    p->add_ref();
    p->remove_ref(); // the first user lets go
    // The count went from 1 to 3 and back to 2, for the manager and one user. release_resource
    // reports that 2 and takes nothing away while someone else still holds the program.
    EXPECT_EQ(m->release_resource(nullptr, p), 2);
    EXPECT_TRUE(m->has_resource(id));
    p->remove_ref(); // the last user lets go
    // Now the manager's reference is the last one, so the call gives it up, returns 0 and removes
    // the program from the registry.
    EXPECT_EQ(m->release_resource(nullptr, p), 0);
    EXPECT_FALSE(m->has_resource(id));

    // stop releases what only the manager holds and keeps what others still hold.
    GpuProgram* lone = m->create_gpu_program("lone");
    GpuProgram* held = m->create_gpu_program("held");
    int lone_id = lone->getid();
    held->add_ref();
    // The result is 1 even though one program stays behind. stop works on the whole registry, so a
    // program left over from another test would be affected too.
    EXPECT_EQ(m->stop(nullptr), 1);
    EXPECT_FALSE(m->has_resource(lone_id));
    EXPECT_TRUE(m->has_resource(held));
    held->remove_ref();
    // Once the test drops its reference, this release also cleans up what stop had kept.
    EXPECT_EQ(m->release_resource(nullptr, held), 0);
}

// The first null is the renderer and the second the program. Stage texts and binaries are non-null
// here, so it is not a lack of input that causes the refusal.
TEST(GpuProgramMgr, InitialisersRefuseANullProgram) {
    GpuProgramMgr* m = GpuProgramMgr::get();
    unsigned before = m->get_num_resources();
    const char* t = "void main(){}";
    const unsigned char b[4] = {1, 2, 3, 4};
    EXPECT_EQ(m->init_gpu_program_from_file(nullptr, nullptr, "/x", "n"), 0);
    // 13 is the length of the text without its terminator.
    EXPECT_EQ(m->init_gpu_program_from_memory(nullptr, nullptr, t, 13, "n"), 0);
    EXPECT_EQ(m->init_gpu_program_from_shaders(nullptr, nullptr, t, t, t, t, t, t, "n"), 0);
    EXPECT_EQ(m->init_gpu_program_from_shaders_v2(nullptr, nullptr, t, t, t, t, t, t, t, t, "n"), 0);
    EXPECT_EQ(m->init_gpu_program_from_shader_files(nullptr, nullptr, "n", "/a", "/b", 0, 0, 0, 0), 0);
    EXPECT_EQ(m->init_gpu_program_from_shader_files_v2(nullptr, nullptr, "n", "/a", "/b", 0, 0, 0, 0, 0, 0),
              0);
    EXPECT_EQ(m->init_gpu_program_from_gl_spirv_shaders(nullptr, nullptr, b, 4, b, 4, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, "n"),
              0);
    EXPECT_EQ(
        m->init_gpu_program_from_gl_spirv_shader_files(nullptr, nullptr, "n", "/a", 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(
        m->init_gpu_program_from_gl_smolv_shader_files(nullptr, nullptr, "n", "/a", 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(m->init_gpu_program_from_effect(nullptr, nullptr, t, "n"), 0);
    // A refused call must not leave an entry in the registry.
    EXPECT_EQ(m->get_num_resources(), before);
}

TEST(GpuProgramMgr, LoadResultDecidesValidityAndTheProgramIsRegisteredAnyway) {
    GpuProgramMgr* m = GpuProgramMgr::get();

    // A file that does not exist: registered, not valid.
    GpuProgram* missing = m->create_gpu_program_from_file(nullptr, "/nonexistent/dir/prog.glsl", "missing");
    // The pointer is non-null although the load failed, so callers have to ask is_valid() instead
    // of testing for null.
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(m->has_resource(missing));
    EXPECT_FALSE(missing->is_valid());
    EXPECT_STREQ(missing->get_name(), "missing");

    // No stage text at all: nothing to fail, so the result is 1 and the program counts as valid.
    GpuProgram* empty = m->create_gpu_program(nullptr);
    // Null and empty texts are mixed on purpose: both count as an absent stage.
    EXPECT_EQ(
        m->init_gpu_program_from_shaders(nullptr, empty, nullptr, "", nullptr, "", nullptr, nullptr, "empty"),
        1);
    EXPECT_TRUE(empty->is_valid());
    EXPECT_STREQ(empty->get_name(), "empty");

    // Binaries have no source to come later: a SPIR-V program without a stage is a failed load.
    GpuProgram* no_stage = m->create_gpu_program(nullptr);
    const unsigned char byte = 3;
    // A real pointer with size 0 is treated like a null one, so this call has no stage either.
    EXPECT_EQ(m->init_gpu_program_from_gl_spirv_shaders(nullptr, no_stage, nullptr, 0, &byte, 0, nullptr, 0,
                                                        nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                        nullptr, 0, "no stage"),
              0);
    EXPECT_FALSE(no_stage->is_valid());
    EXPECT_TRUE(m->has_resource(no_stage));

    // A null effect text neither renames nor registers.
    GpuProgram* fx = new GpuProgram;
    // Copied into a string, because a rename could change the text behind the returned pointer.
    std::string fx_name = fx->get_name();
    EXPECT_EQ(m->init_gpu_program_from_effect(nullptr, fx, nullptr, "effect"), 0);
    EXPECT_EQ(std::string(fx->get_name()), fx_name);
    EXPECT_FALSE(m->has_resource(fx));
    // A stage text without a renderer cannot compile.
    EXPECT_EQ(m->init_gpu_program_from_effect(nullptr, fx, "technique t {}", "effect"), 0);
    EXPECT_STREQ(fx->get_name(), "effect");
    EXPECT_TRUE(m->has_resource(fx));
    EXPECT_FALSE(fx->is_valid());

    drop(m, missing);
    drop(m, empty);
    drop(m, no_stage);
    // fx was created with new, but the second initialiser registered it, so it can be dropped like
    // the others.
    drop(m, fx);
}

TEST(GpuProgramMgr, SmolvFilesCannotBeDecodedSoTheLoadFails) {
    GpuProgramMgr* m = GpuProgramMgr::get();
    kstest::TempDir dir;
    std::string path = dir.file("v.smolv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the load opens it.
    std::ofstream(path, std::ios::binary) << "SMOL";
    GpuProgram* p = m->create_gpu_program(nullptr);
    EXPECT_EQ(m->init_gpu_program_from_gl_smolv_shader_files(nullptr, p, "smolv", path.c_str(), nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr),
              0);
    EXPECT_FALSE(p->is_valid());
    // A failed load still renames and registers the program, so it has to be dropped here.
    EXPECT_TRUE(m->has_resource(p));
    EXPECT_STREQ(p->get_name(), "smolv");
    drop(m, p);
}
