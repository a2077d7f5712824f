/*
 * Exercises the bookkeeping between setting a shader uniform and sending it to the GPU. A setter
 * on GpuProgramData finds or creates a GpuProgramUniform by name or by numeric key, stores the
 * value there and marks the record for upload; the tests then play the renderer by changing the
 * record's fields directly. Besides the slot array of records, the calls share the
 * uniforms_optimized flag, which says that the locations are resolved and which several setters
 * and cache clears take away. Two orders matter: a float setter skips an unchanged value once an
 * upload has been counted, and a location of -1 means that the program lacks the uniform once the
 * flag is set.
 */
#include "gpu/ksc_gpu_program_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ksc::GpuProgramData;
using ksc::GpuProgramUniform;

namespace {

// What the renderer does to a record once it has sent it.
void pretend_uploaded(GpuProgramUniform* u) {
    // The count matters as much as the flag: the float setters compare old and new values once
    // upload_count is above zero, so clearing upload_needed alone does not pass for an upload.
    u->upload_count += 1;
    u->upload_needed = false;
}

} // namespace

TEST(GpuProgramUniform, NewRecordStartValues) {
    GpuProgramUniform u;
    // A record at -1 makes _check_uniforms_optimization fail, so a new record cannot pass for a
    // located one.
    EXPECT_EQ(u.location, -1);
    EXPECT_EQ(u.kind, ksc::GPU_SHADER_UNIFORM_1F);
    EXPECT_FALSE(u.is_upload_needed());
    EXPECT_EQ(u.upload_count, 0);
    EXPECT_EQ(u.int_values.w, 1);
    EXPECT_EQ(u.double_values.w, 1.0);
    // Element 5 is row 1, column 1 of a 4 x 4 matrix (1 * 4 + 1), a sample of the identity's
    // diagonal.
    EXPECT_EQ(u.matrix4d.m[5], 1.0);
    EXPECT_EQ(u.subroutine_stage, ksc::GPU_SHADER_PIXEL);
    EXPECT_EQ(u.array_count, 0);
    EXPECT_EQ(u.float_array, nullptr);
    u.set_upload_state(true);
    EXPECT_TRUE(u.is_upload_needed());
}

TEST(GpuProgramUniforms, SlotArrayGrowsByFourAndStaysPacked) {
    GpuProgramData d;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(d.set_uniform_1i(("u" + std::to_string(i)).c_str(), i), 1);
    // The number is that of slots, not of records: u0 to u3 fill the first four, u4 forces another
    // four, which makes 8 slots for 5 records.
    ASSERT_EQ(d.get_num_uniforms(), 8u);
    // Taken after the fifth insertion, so that it cannot be the array as it was before it grew.
    GpuProgramUniform** slots = d.get_uniforms_list();
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(slots[i], nullptr);
        EXPECT_EQ(std::string(slots[i]->name), "u" + std::to_string(i));
        EXPECT_EQ(slots[i]->int_values.x, i);
        EXPECT_TRUE(slots[i]->upload_needed);
        EXPECT_EQ(slots[i]->kind, ksc::GPU_SHADER_UNIFORM_1I);
    }
    // The unused slots are null and come after the used ones, which is what lets the other tests
    // read "slot n is null" as "no more than n records".
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(slots[i], nullptr);
    EXPECT_EQ(d.find_uniform("u3"), slots[3]);
    EXPECT_EQ(d.find_uniform("u9"), nullptr);

    // Killing drops the slots along with the records, so the count falls to 0 rather than 4, and
    // need_bind_uniforms answers 0 because there is nothing to mark. init_uniforms then brings
    // back the first four slots.
    d.kill_uniforms();
    EXPECT_EQ(d.get_num_uniforms(), 0u);
    EXPECT_EQ(d.need_bind_uniforms(), 0);
    d.init_uniforms();
    EXPECT_EQ(d.get_num_uniforms(), 4u);
}

TEST(GpuProgramUniforms, NamesMatchOnTheir63FirstCharacters) {
    GpuProgramData d;
    // Both names are 64 characters long and differ in the last one alone. A name is cut to 63
    // characters for storing and for searching alike, so the second call lands on the first one's
    // record.
    std::string a = std::string(63, 'q') + "A", b = std::string(63, 'q') + "B";
    d.set_uniform_1f(a.c_str(), 1.0f);
    d.set_uniform_1f(b.c_str(), 2.0f);
    EXPECT_EQ(d.get_uniforms_list()[1], nullptr);
    EXPECT_EQ(d.find_uniform(a.c_str()), d.find_uniform(b.c_str()));
    EXPECT_EQ(std::string(d.get_uniforms_list()[0]->name), std::string(63, 'q'));
    // The second setter overwrote the first one's 1.0, which is the price of two long names with a
    // common start.
    EXPECT_EQ(d.get_uniforms_list()[0]->float_values.x, 2.0f);
}

TEST(GpuProgramUniforms, FloatsAreMarkedOnlyWhenChangedAfterTheFirstUpload) {
    GpuProgramData d;
    float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // One row per setter. The value v goes into the last component and the others stay fixed, so a
    // setter that compared fewer components than it stores would miss the step from 1 to 2.
    struct Case {
        const char* name;
        void (*record)(GpuProgramData&, float);
    } cases[] = {
        {"f1", [](GpuProgramData& g, float v) { g.set_uniform_1f("f1", v); }},
        {"f2", [](GpuProgramData& g, float v) { g.set_uniform_2f("f2", 0.5f, v); }},
        {"f3", [](GpuProgramData& g, float v) { g.set_uniform_3f("f3", 0.5f, 0.5f, v); }},
        {"f4", [](GpuProgramData& g, float v) { g.set_uniform_4f("f4", 0.5f, 0.5f, 0.5f, v); }},
        {"m4",
         [](GpuProgramData& g, float v) {
             float mm[16] = {};
             // Element 15 is the last of the sixteen, so the comparison has to cover the whole
             // matrix to see the change.
             mm[15] = v;
             g.set_uniform_4x4f("m4", mm);
         }},
        {"", [](GpuProgramData& g, float v) { g.gpu_buffer_set_uniform_1f(7, v); }},
        {"", [](GpuProgramData& g, float v) { g.gpu_buffer_set_uniform_4f(8, 0, 0, 0, v); }},
        {"",
         [](GpuProgramData& g, float v) {
             float mm[16] = {};
             mm[15] = v;
             g.gpu_buffer_set_uniform_4x4f(9, mm);
         }},
    };
    for (const Case& c : cases) {
        // Starting from an empty array puts the record of the current case in slot 0, where the
        // next lines look for it.
        d.kill_uniforms();
        d.init_uniforms();
        c.record(d, 1.0f);
        GpuProgramUniform* u = d.get_uniforms_list()[0];
        ASSERT_NE(u, nullptr) << c.name;
        EXPECT_TRUE(u->upload_needed) << c.name;
        // Before any upload the same value is still marked.
        u->upload_needed = false;
        c.record(d, 1.0f);
        EXPECT_TRUE(u->upload_needed) << c.name;
        // Raises upload_count from 0 to 1; from here on the same value leaves the mark down, while
        // a different one sets it.
        pretend_uploaded(u);
        c.record(d, 1.0f);
        EXPECT_FALSE(u->upload_needed) << c.name << ": an unchanged value is not sent again";
        c.record(d, 2.0f);
        EXPECT_TRUE(u->upload_needed) << c.name;
        // Four calls with one name or key have made a single record.
        EXPECT_EQ(d.get_uniforms_list()[1], nullptr) << c.name;
    }
    // In these three calls a single argument is null and the rest are usable, so the 0 can be put
    // down to that argument.
    EXPECT_EQ(d.set_uniform_4x4f("m", nullptr), 0);
    EXPECT_EQ(d.set_uniform_4x4f(nullptr, m), 0);
    EXPECT_EQ(d.gpu_buffer_set_uniform_4x4f(3, nullptr), 0);
}

TEST(GpuProgramUniforms, IntsDoublesAndUnsignedAreAlwaysMarked) {
    GpuProgramData d;
    d.set_uniform_2i("i", 3, 4);
    d.set_uniform_3d("dv", 1.5, 2.5, 3.5);
    d.set_uniform_1ui64("h", 0x1234567890ull);
    // Records sit in the order of their creation, so slots 0 to 2 are "i", "dv" and "h".
    for (uint32_t i = 0; i < 3; ++i)
        pretend_uploaded(d.get_uniforms_list()[i]);
    // The values are the same as before and the uploads have been counted, which would keep a
    // float setter quiet. These setters mark the record without comparing.
    d.set_uniform_2i("i", 3, 4);
    d.set_uniform_3d("dv", 1.5, 2.5, 3.5);
    d.set_uniform_1ui64("h", 0x1234567890ull);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(d.get_uniforms_list()[i]->upload_needed) << i;
    GpuProgramUniform* dv = d.find_uniform("dv");
    EXPECT_EQ(dv->kind, ksc::GPU_SHADER_UNIFORM_3D);
    EXPECT_EQ(dv->double_values.z, 3.5);
    // The three-component double setter leaves w at its starting value of 1.0, unlike the unsigned
    // setters below, which zero what they are not given.
    EXPECT_EQ(dv->double_values.w, 1.0);
    // The value needs 37 bits, so a store through 32 bits would come back as 0x34567890.
    EXPECT_EQ(d.find_uniform("h")->uint64_value, 0x1234567890ull);

    // Raised by hand so that the setter's effect on it shows. The unsigned setters lower it for a
    // new name and, in the next call, for a recorded one too.
    d.uniforms_optimized = true;
    d.set_uniform_4ui("u", 1, 2, 3, 4);
    EXPECT_FALSE(d.uniforms_optimized);
    d.uniforms_optimized = true;
    d.set_uniform_2ui("u", 9, 8);
    EXPECT_FALSE(d.uniforms_optimized);
    GpuProgramUniform* u = d.find_uniform("u");
    // The two-component call reused the record and did not change its kind, so the kind tells how
    // the record was created, not which setter ran last.
    EXPECT_EQ(u->kind, ksc::GPU_SHADER_UNIFORM_4UI);
    const uint32_t expect[4] = {9, 8, 0, 0}; // components not given are cleared
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(u->uint_values[i], expect[i]);

    // Float and int setters of a recorded name leave the optimisation flag alone; a new name's
    // location is not known yet.
    d.set_uniform_1f("f", 1.0f);
    d.set_uniform_1i("i2", 1);
    // Raised after both names have been recorded, because creating a record lowers the flag and
    // would hide what the next two calls do.
    d.uniforms_optimized = true;
    d.set_uniform_1f("f", 2.0f);
    d.set_uniform_1i("i2", 2);
    EXPECT_TRUE(d.uniforms_optimized);
    d.set_uniform_1f("f2", 1.0f);
    EXPECT_FALSE(d.uniforms_optimized);
}

TEST(GpuProgramUniforms, AFoundRecordKeepsItsKind) {
    GpuProgramData d;
    d.set_uniform_1f("mix", 0.25f);
    // The kind is fixed when the record is created. The int goes into int_values, which does not
    // share storage with float_values, so 0.25 survives and code that goes by the kind still reads
    // 0.25.
    d.set_uniform_1i("mix", 7);
    GpuProgramUniform* u = d.find_uniform("mix");
    EXPECT_EQ(u->kind, ksc::GPU_SHADER_UNIFORM_1F);
    EXPECT_EQ(u->int_values.x, 7);
    EXPECT_EQ(u->float_values.x, 0.25f);
    EXPECT_EQ(d.get_uniforms_list()[1], nullptr);
}

TEST(GpuProgramUniforms, MatricesAreCopiedWhole) {
    GpuProgramData d;
    float m3[9];
    double m3d[9], m4d[16];
    // The checks below read the last element of a matrix, which a copy that stops short would
    // miss: 8 + 1 = 9, 8 + 0.5 = 8.5 and 15 * 2 = 30.
    for (int i = 0; i < 9; ++i)
        m3[i] = static_cast<float>(i + 1), m3d[i] = i + 0.5;
    for (int i = 0; i < 16; ++i)
        m4d[i] = i * 2.0;
    ASSERT_EQ(d.set_uniform_3x3f("a", m3), 1);
    ASSERT_EQ(d.set_uniform_3x3d("b", m3d), 1);
    ASSERT_EQ(d.set_uniform_4x4d("c", m4d), 1);
    EXPECT_EQ(d.find_uniform("a")->kind, ksc::GPU_SHADER_UNIFORM_MAT3F);
    EXPECT_EQ(d.find_uniform("a")->matrix3f[8], 9.0f);
    EXPECT_EQ(d.find_uniform("b")->kind, ksc::GPU_SHADER_UNIFORM_MAT3D);
    EXPECT_EQ(d.find_uniform("b")->matrix3d[8], 8.5);
    EXPECT_EQ(d.find_uniform("c")->kind, ksc::GPU_SHADER_UNIFORM_MAT4D);
    EXPECT_EQ(d.find_uniform("c")->matrix4d.m[15], 30.0);
    EXPECT_EQ(d.set_uniform_3x3f("z", nullptr), 0);
    EXPECT_EQ(d.set_uniform_3x3d("z", nullptr), 0);
    EXPECT_EQ(d.set_uniform_4x4d("z", nullptr), 0);
    // The null pointer is refused before a record is made; otherwise "z" would exist with no value
    // behind it.
    EXPECT_EQ(d.find_uniform("z"), nullptr);
}

TEST(GpuProgramUniforms, ArraysRefuseBadInputAndResizeSafely) {
    GpuProgramData d;
    const float f[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int iv[4] = {4, 3, 2, 1};
    // Three grounds for refusal are covered: no name, a negative count, and no data for a count
    // above zero.
    EXPECT_EQ(d.set_uniform_1fv(nullptr, f, 1), 0);
    EXPECT_EQ(d.set_uniform_2fv("a", f, -1), 0);
    EXPECT_EQ(d.set_uniform_3fv("a", nullptr, 2), 0);
    EXPECT_EQ(d.set_uniform_4dv("a", nullptr, 1), 0);
    EXPECT_EQ(d.set_uniform_1iv("a", nullptr, 3), 0);
    EXPECT_EQ(d.set_uniform_1ui64v("a", nullptr, 1), 0);
    EXPECT_EQ(d.get_uniforms_list()[0], nullptr) << "refused calls record nothing";

    ASSERT_EQ(d.set_uniform_1fv("a", f, 4), 1);
    GpuProgramUniform* u = d.find_uniform("a");
    EXPECT_EQ(u->kind, ksc::GPU_SHADER_UNIFORM_1FV);
    // array_count holds elements, whereas float_array_size holds single floats; for a
    // one-component array the two agree, for wider ones they do not.
    EXPECT_EQ(u->array_count, 4);
    EXPECT_EQ(u->float_array[3], 4.0f);
    // Same element count, four components each: the array must grow to 16 values.
    ASSERT_EQ(d.set_uniform_4fv("a", f, 4), 1);
    // 4 elements * 4 components = 16 floats. Judging by the unchanged element count would keep
    // room for 4 and write past the end.
    EXPECT_EQ(u->float_array_size, 16);
    EXPECT_EQ(u->float_array[15], 16.0f);
    EXPECT_EQ(u->kind, ksc::GPU_SHADER_UNIFORM_1FV);
    // Same count on a record that has no int array yet.
    ASSERT_EQ(d.set_uniform_4iv("a", iv, 1), 1);
    // The int array lives beside the float array in the same record, so its presence has to be
    // tested on its own, whatever the float array holds.
    ASSERT_NE(u->int_array, nullptr);
    EXPECT_EQ(u->int_array[3], 1);
    ASSERT_EQ(d.set_uniform_2fv("a", f, 2), 1);
    // Shrinking is followed too: 2 elements * 2 components leave 4 floats of the former 16.
    EXPECT_EQ(u->float_array_size, 4);
    EXPECT_EQ(u->array_count, 2);
    // A null pointer is accepted here because a count of 0 leaves nothing to read; the record
    // stays and its array_count becomes 0.
    ASSERT_EQ(d.set_uniform_2fv("a", nullptr, 0), 1);
    EXPECT_EQ(u->array_count, 0);

    const double dv[3] = {0.5, 1.5, 2.5};
    const uint64_t hv[2] = {11, 22};
    ASSERT_EQ(d.set_uniform_3dv("d", dv, 1), 1);
    // A count of 1 means one group of three doubles, so index 2 is the last value copied.
    EXPECT_EQ(d.find_uniform("d")->double_array[2], 2.5);
    EXPECT_EQ(d.find_uniform("d")->kind, ksc::GPU_SHADER_UNIFORM_3DV);
    ASSERT_EQ(d.set_uniform_1ui64v("h", hv, 2), 1);
    EXPECT_EQ(d.find_uniform("h")->uint64_array[1], 22u);
    EXPECT_EQ(d.find_uniform("h")->kind, ksc::GPU_SHADER_UNIFORM_1UI64V);

    d.uniforms_optimized = true;
    // Neither a known name nor a changed array length lowers the flag for a float array.
    d.set_uniform_2fv("a", f, 1);
    EXPECT_TRUE(d.uniforms_optimized);
    d.set_uniform_2iv("ints", iv, 2);
    EXPECT_FALSE(d.uniforms_optimized) << "int arrays clear the optimisation flag";
}

TEST(GpuProgramUniforms, RecordsByKey) {
    GpuProgramData d;
    d.set_uniform_1f("first", 1.0f);
    d.set_uniform_1f("second", 2.0f);
    // Named records have key 0, so key 0 finds the first of them.
    ASSERT_EQ(d.gpu_buffer_set_uniform_1i(0, 42), 1);
    // The search by key took "first" ahead of "second" and wrote the int into a record of float
    // kind, so a caller's own keys should start above 0.
    EXPECT_EQ(d.find_uniform("first")->int_values.x, 42);
    EXPECT_EQ(d.get_uniforms_list()[2], nullptr);

    // The keys 5 to 8 are distinct and not 0, so these calls cannot land on the two named records
    // and have to make their own.
    struct Case {
        uint32_t key;
        int (*record)(GpuProgramData&, uint32_t);
        ksc::GPU_SHADER_UNIFORM kind;
    } cases[] = {
        {5, [](GpuProgramData& g, uint32_t k) { return g.gpu_buffer_set_uniform_1i(k, 3); },
         ksc::GPU_SHADER_UNIFORM_1I},
        {6, [](GpuProgramData& g, uint32_t k) { return g.gpu_buffer_set_uniform_1f(k, 3); },
         ksc::GPU_SHADER_UNIFORM_1F},
        {7, [](GpuProgramData& g, uint32_t k) { return g.gpu_buffer_set_uniform_4f(k, 1, 2, 3, 4); },
         ksc::GPU_SHADER_UNIFORM_4F},
        {8,
         [](GpuProgramData& g, uint32_t k) {
             float m[16] = {};
             return g.gpu_buffer_set_uniform_4x4f(k, m);
         },
         ksc::GPU_SHADER_UNIFORM_MAT4F},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.record(d, c.key), 1);
        GpuProgramUniform* u = d.find_uniform_v2(c.key);
        ASSERT_NE(u, nullptr) << c.key;
        EXPECT_EQ(u->kind, c.kind) << c.key;
        EXPECT_STREQ(u->name, "") << c.key;
        EXPECT_TRUE(u->upload_needed) << c.key;
    }
    // Reads the last of the components 1, 2, 3 and 4 to show that the whole vector was stored
    // under key 7.
    EXPECT_EQ(d.find_uniform_v2(7)->float_values.w, 4.0f);
    EXPECT_EQ(d.find_uniform_v2(99), nullptr);
}

TEST(GpuProgramUniforms, NeedBindMarksEveryRecordAndOptimisationCheck) {
    GpuProgramData d;
    d.set_uniform_1f("a", 1);
    d.set_uniform_2f("b", 1, 2);
    d.set_uniform_1i("c", 3);
    GpuProgramUniform** s = d.get_uniforms_list();
    for (int i = 0; i < 3; ++i) {
        pretend_uploaded(s[i]);
        // Stands in for the lookup of locations. Without it the records would stay at -1 and the
        // check below would return 0.
        s[i]->location = i;
    }
    // A successful check also sets the flag, so a caller needs no separate call to
    // _uniforms_optimization_ok.
    EXPECT_EQ(d._check_uniforms_optimization(), 1);
    EXPECT_TRUE(d._are_uniforms_optimized());
    // Marks the records for sending again although their values have not changed, and lowers the
    // flag, so the locations have to be checked anew.
    EXPECT_EQ(d.need_bind_uniforms(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s[i]->upload_needed) << i;
    EXPECT_FALSE(d._are_uniforms_optimized());
    // One missing location among three is enough to fail the check.
    s[1]->location = -1;
    // Raises the flag first, so that the last line shows the failed check lowering it rather than
    // finding it down.
    d._uniforms_optimization_ok();
    EXPECT_EQ(d._check_uniforms_optimization(), 0);
    EXPECT_FALSE(d._are_uniforms_optimized());
}

TEST(GpuProgramUniforms, SubroutineSelections) {
    GpuProgramData d;
    // Stages 13 and -1 are refused; the two calls after them use the valid stage 1 and leave out a
    // name instead. A stage serves as an index into subroutine_uniform_counts, so it has to be
    // checked before use.
    EXPECT_EQ(d.set_uniform_subroutine(13, "u", "s"), 0);
    EXPECT_EQ(d.set_uniform_subroutine(-1, "u", "s"), 0);
    EXPECT_EQ(d.set_uniform_subroutine(1, nullptr, "s"), 0);
    EXPECT_EQ(d.set_uniform_subroutine(1, "u", nullptr), 0);
    EXPECT_EQ(d.get_uniforms_list()[0], nullptr);

    d.uniforms_optimized = true;
    ASSERT_EQ(d.set_uniform_subroutine(1, "shade", "shade_red"), 1);
    GpuProgramUniform* u = d.find_uniform("shade");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->kind, ksc::GPU_SHADER_UNIFORM_SUBROUTINE);
    // The stage number 1 passed above is GPU_SHADER_PIXEL, so the plain integer and the
    // enumeration have to stay in step.
    EXPECT_EQ(u->subroutine_stage, ksc::GPU_SHADER_PIXEL);
    EXPECT_STREQ(u->subroutine_name, "shade_red");
    EXPECT_EQ(d.subroutine_uniform_counts[1], 1);
    EXPECT_FALSE(d.uniforms_optimized);

    // Repeating the selection changes nothing.
    u->upload_needed = false;
    // With the mark down and the flag up, either kind of side effect of the repeated call would
    // show.
    d.uniforms_optimized = true;
    EXPECT_EQ(d.set_uniform_subroutine(1, "shade", "shade_red"), 1);
    EXPECT_FALSE(u->upload_needed);
    EXPECT_TRUE(d.uniforms_optimized);

    // Another subroutine for the same uniform reuses the record but has to be sent, so the mark
    // goes up and the flag goes down.
    EXPECT_EQ(d.set_uniform_subroutine(1, "shade", "shade_blue"), 1);
    EXPECT_TRUE(u->upload_needed);
    EXPECT_FALSE(d.uniforms_optimized);
    EXPECT_STREQ(u->subroutine_name, "shade_blue");
    // The count is of uniforms, not of selections, so going from red to blue leaves it at 1.
    EXPECT_EQ(d.subroutine_uniform_counts[1], 1);
    d.set_uniform_subroutine(0, "warp", "warp_none");
    // The counts are kept per stage: "warp" raises that of stage 0 from 0 to 1.
    EXPECT_EQ(d.subroutine_uniform_counts[0], 1);
}

TEST(GpuProgramUniforms, NameCaches) {
    GpuProgramData d;
    // Gives the three caches one shape, so that the same checks run on them all: an int goes in,
    // and a long long comes out with -1 for a name that is not stored.
    struct Cache {
        const char* what;
        int (*update)(GpuProgramData&, const char*, int);
        long long (*get)(const GpuProgramData&, const char*);
        void (*clear)(GpuProgramData&);
    } caches[] = {
        {"locations",
         [](GpuProgramData& g, const char* n, int v) { return g._update_uniform_location_cache(n, v); },
         [](const GpuProgramData& g, const char* n) {
             return (long long)g._get_uniform_location_from_cache(n);
         },
         [](GpuProgramData& g) { g._clear_uniform_location_cache(); }},
        {"subroutine locations",
         [](GpuProgramData& g, const char* n, int v) {
             return g._update_uniform_subroutine_location_cache(n, v);
         },
         [](const GpuProgramData& g, const char* n) {
             return (long long)g._get_uniform_subroutine_location_from_cache(n);
         },
         [](GpuProgramData& g) { g._clear_uniform_subroutine_location_cache(); }},
        {"subroutine indices",
         [](GpuProgramData& g, const char* n, int v) {
             return g._update_subroutine_index_cache(n, static_cast<uint32_t>(v));
         },
         [](const GpuProgramData& g, const char* n) {
             uint32_t v = g._get_subroutine_index_from_cache(n);
             // Subroutine indices are unsigned and report a miss as 0xFFFFFFFF. Widened as it is,
             // that would read 4294967295, so it is turned into the -1 that the shared checks
             // expect.
             return v == 0xFFFFFFFFu ? -1LL : (long long)v;
         },
         [](GpuProgramData& g) { g._clear_subroutine_index_cache(); }},
    };
    for (const Cache& c : caches) {
        EXPECT_EQ(c.get(d, "never_stored"), -1) << c.what;
        EXPECT_EQ(c.get(d, nullptr), -1) << c.what;
        EXPECT_EQ(c.update(d, nullptr, 3), 0) << c.what;
        EXPECT_EQ(c.update(d, "k", 7), 1) << c.what;
        EXPECT_EQ(c.get(d, "k"), 7) << c.what;
        EXPECT_EQ(c.update(d, "k", 9), 1) << c.what;
        EXPECT_EQ(c.get(d, "k"), 9) << c.what;
        EXPECT_EQ(c.get(d, "K"), -1) << c.what << ": names are case-sensitive";
        // Raised just before the clear, because emptying a cache must also lower the flag:
        // locations resolved through it no longer count.
        d.uniforms_optimized = true;
        c.clear(d);
        EXPECT_EQ(c.get(d, "k"), -1) << c.what;
        EXPECT_FALSE(d.uniforms_optimized) << c.what;
    }

    std::string long_name(300, 'z'); // no length limit on cache keys
    d._update_uniform_location_cache(long_name.c_str(), 4);
    EXPECT_EQ(d._get_uniform_location_from_cache(long_name.c_str()), 4);
    // A name one character shorter is a miss, so the whole key is compared and not a prefix.
    EXPECT_EQ(d._get_uniform_location_from_cache(long_name.substr(0, 299).c_str()), -1);

    d.set_uniform_subroutine(2, "g", "g0");
    // The array is handed over to d: the test keeps no pointer to it, and after the clear d holds
    // null. It comes from calloc, so it must be released with free and not with delete.
    d.subroutine_indices[2] = static_cast<uint32_t*>(calloc(1, sizeof(uint32_t)));
    d._update_subroutine_index_cache("g0", 1);
    d._clear_all_uniform_caches();
    EXPECT_EQ(d.subroutine_indices[2], nullptr);
    // Clearing the caches drops what was looked up, not what was selected: the recorded subroutine
    // uniform still counts.
    EXPECT_EQ(d.subroutine_uniform_counts[2], 1);
    EXPECT_EQ(d._get_subroutine_index_from_cache("g0"), 0xFFFFFFFFu);
    EXPECT_EQ(d._get_uniform_location_from_cache(long_name.c_str()), -1);
}

// Repeated lookups by the same address skip the map, but only while the text there is the name
// that was cached: a buffer reused for another name, a new location and a clear are all seen.
TEST(GpuProgramUniforms, LocationLookupsByAddressFollowTheTextAndTheCache) {
    GpuProgramData d;
    int location = 0;
    EXPECT_FALSE(d._find_uniform_location_in_cache("color", &location));
    EXPECT_FALSE(d._find_uniform_location_in_cache(nullptr, &location));
    ASSERT_EQ(d._update_uniform_location_cache("color", 3), 1);
    ASSERT_EQ(d._update_uniform_location_cache("tint", 5), 1);
    // Storing -1 is an answer, not a gap, which is why the lookup returns found or not found apart
    // from the location itself.
    ASSERT_EQ(d._update_uniform_location_cache("gone", -1), 1);

    // One buffer is reused for several names, so its address stays the same while its text
    // changes.
    char name[16] = "color";
    for (int round = 0; round < 2; ++round) { // the map, then the recent entry
        ASSERT_TRUE(d._find_uniform_location_in_cache(name, &location)) << round;
        EXPECT_EQ(location, 3) << round;
    }
    // The address was last seen with "color". A lookup that trusted the address alone would answer
    // 3 here instead of 5.
    snprintf(name, sizeof(name), "tint");
    ASSERT_TRUE(d._find_uniform_location_in_cache(name, &location));
    EXPECT_EQ(location, 5);
    // This text was not stored under any address, so neither the remembered entry nor the map may
    // answer.
    snprintf(name, sizeof(name), "other");
    EXPECT_FALSE(d._find_uniform_location_in_cache(name, &location));

    // A name the program lacks is known as -1; the old getter still answers -1 for it.
    location = 0;
    ASSERT_TRUE(d._find_uniform_location_in_cache("gone", &location));
    EXPECT_EQ(location, -1);
    EXPECT_EQ(d._get_uniform_location_from_cache("gone"), -1);

    // A new location reaches every address the name was looked up by.
    snprintf(name, sizeof(name), "color");
    // Makes the buffer's address remember location 3, so that the update on the next line has
    // something stale to replace.
    ASSERT_TRUE(d._find_uniform_location_in_cache(name, &location));
    ASSERT_EQ(d._update_uniform_location_cache("color", 8), 1);
    ASSERT_TRUE(d._find_uniform_location_in_cache(name, &location));
    EXPECT_EQ(location, 8);

    d._clear_uniform_location_cache();
    // The remembered entry has to go with the map; the buffer still reads "color" and would
    // otherwise give 8.
    EXPECT_FALSE(d._find_uniform_location_in_cache(name, &location));
    EXPECT_FALSE(d._find_uniform_location_in_cache("gone", &location));
}

// The built-in names' records are found once and kept; renaming a built-in moves the value to the
// record of the new name, and a located record that the program lacks stops the work.
TEST(GpuProgramUniforms, BuiltInRecordsFollowTheirNames) {
    using P = GpuProgramData;
    GpuProgramData d;
    // A translation by (2, 3, 4) with the offsets in elements 12 to 14. Doubling it into b tells
    // the two uploads apart at element 12: 2 against 4.
    const float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    float b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = a[i] * 2.0f;
    EXPECT_STREQ(d.get_builtin_uniform_name(P::BUILTIN_MODEL_VIEW_PROJECTION),
                 "ksl3d_ModelViewProjectionMatrix");
    EXPECT_STREQ(d.get_builtin_uniform_name(P::BUILTIN_VIEWPORT), "ksl3d_Viewport");
    // NUM_BUILTIN_UNIFORMS is one past the last valid index and gives null instead of reading
    // beyond the names.
    EXPECT_EQ(d.get_builtin_uniform_name(P::NUM_BUILTIN_UNIFORMS), nullptr);

    ASSERT_TRUE(d.wants_builtin_uniform(P::BUILTIN_MODEL_VIEW_PROJECTION));
    ASSERT_EQ(d.set_builtin_uniform_4x4f(P::BUILTIN_MODEL_VIEW_PROJECTION, a), 1);
    GpuProgramUniform* mvp = d.find_uniform("ksl3d_ModelViewProjectionMatrix");
    ASSERT_NE(mvp, nullptr);
    EXPECT_EQ(mvp->kind, ksc::GPU_SHADER_UNIFORM_MAT4F);
    EXPECT_EQ(mvp->matrix4f.m[12], 2.0f);
    ASSERT_EQ(d.set_builtin_uniform_4f(P::BUILTIN_VIEWPORT, 0, 0, 64, 32), 1);
    GpuProgramUniform* viewport = d.find_uniform("ksl3d_Viewport");
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->float_values.z, 64.0f);

    // The record found for the old name has to be forgotten here, or the next call would write b
    // into it.
    d.set_model_view_projection_matrix_uniform_name("my_mvp");
    ASSERT_EQ(d.set_builtin_uniform_4x4f(P::BUILTIN_MODEL_VIEW_PROJECTION, b), 1);
    GpuProgramUniform* renamed = d.find_uniform("my_mvp");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->matrix4f.m[12], 4.0f);
    EXPECT_EQ(mvp->matrix4f.m[12], 2.0f) << "the old name's record keeps its value";

    // Once locations are resolved, a record at -1 is not worked out; no name, nothing at all.
    renamed->location = -1;
    viewport->location = 2;
    // Until this call a location of -1 may just mean "not looked up yet"; after it, -1 means that
    // the program lacks the uniform and the value need not be computed.
    d._uniforms_optimization_ok();
    EXPECT_FALSE(d.wants_builtin_uniform(P::BUILTIN_MODEL_VIEW_PROJECTION));
    EXPECT_TRUE(d.wants_builtin_uniform(P::BUILTIN_VIEWPORT));
    EXPECT_TRUE(d.wants_builtin_uniform(P::BUILTIN_MODEL)) << "no record yet";
    d.set_model_matrix_uniform_name(nullptr);
    EXPECT_FALSE(d.wants_builtin_uniform(P::BUILTIN_MODEL));
    // With the flag down, the -1 of "my_mvp" proves nothing any more, so its value is wanted
    // again.
    d._uniforms_optimization_dirty();
    EXPECT_TRUE(d.wants_builtin_uniform(P::BUILTIN_MODEL_VIEW_PROJECTION));
}
