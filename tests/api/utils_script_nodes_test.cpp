// The scene's scripts as scripts and host programs reach them: run by name at once or in a thread,
// sources checked and replaced, their error messages, code from zip entries and database blobs,
// and the script enumerator.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_sqlite3.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kstest::write_file;

// Puts two Lua scripts in a scene and reaches them by name, by index and by id, from Lua and from
// C. The first script appends a line to a file each time it runs, so the file counts the runs; the
// second has a source of known length for the enumerator and the replacement tests. Other effects
// are read from the window's Lua globals, the log and the source text a node holds. Runs may
// happen in threads, so these are ended before the file is read and before the engine core goes
// away.
class ScriptNodesTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the window and core would be used although they may not exist.
        if (HasFatalFailure()) return;
        if (!window->get_lua_module()) window->set_lua_module(lua.get());
        // The engine core's own host checks sources.
        ASSERT_GT(core->load_lua_core_plugin(), 0);
        out = dir.file("runs.txt");
        // Opened in append mode, so n runs leave n lines. The path sits in a single-quoted Lua
        // string and must hold no quote or backslash.
        const std::string job = "local f = io.open('" + out + "', 'a') f:write('ran\\n') f:close()";
        job_node = add_script("job", ksl::SCRIPT_RUN_MODE_ZOMBIE, job.c_str());
        // Added second, which is why the enumerator test expects it at index 1.
        ten_node = add_script("ten", ksl::SCRIPT_RUN_MODE_FRAME, "y=12345678"); // 10 bytes
    }
    void TearDown() override {
        // Threads started by a test still use the core and the window, so they end before the base
        // class takes those down. The core is null after the test that shuts the kernel down.
        if (core) core->cleanup_aux_threads();
        ApiTest::TearDown();
    }
    // Creates the node through the core, which puts it in the scene where lookups by name and the
    // enumerator find it. The node and its script object both get the name. Tests keep the
    // returned pointer but do not delete the node.
    ksl::SceneNodeScript* add_script(const char* name, ksl::SCRIPT_RUN_MODE mode, const char* source) {
        ksl::SceneNodeScript* node = core->_scene_graph_create_default_node_script(core->get_scene3d());
        node->set_name(name);
        node->get_script()->set_name(name);
        node->set_run_mode(mode);
        node->set_language(ksl::SCRIPT_LANGUAGE_LUA);
        node->set_source_code(source);
        return node;
    }
    // Reads from the window's own master state, not from the state the snippets run in. A global
    // that is not set reads as 0, because lua_tointeger gives 0 for nil; -1 means the window has
    // no state yet. The pop keeps that state's stack balanced between calls.
    long long window_global(const char* name) {
        lua_State* L = static_cast<lua_State*>(window->get_master_lua_state());
        if (!L) return -1;
        lua_getglobal(L, name);
        const long long v = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // Ends the auxiliary threads first, so a line written by a threaded run is in the file before
    // it is read.
    std::string runs() {
        core->cleanup_aux_threads();
        return kstest::read_file(out);
    }

    kstest::TempDir dir;
    std::string out;
    ksl::SceneNodeScript* job_node = nullptr;
    ksl::SceneNodeScript* ten_node = nullptr;
};

TEST_F(ScriptNodesTest, ScriptsRunByNameAtOnceOrInAThread) {
    ASSERT_TRUE(run("kz_utils.exe_script('job', 0)")) << error;
    EXPECT_EQ("ran\n", runs());
    ASSERT_TRUE(run("kz_utils.exe_script('job', 1)")) << error; // a thread with a worker window
    EXPECT_EQ("ran\nran\n", runs());
    ASSERT_TRUE(run("kz_utils.exe_script_v2('job', 1, 0)")) << error; // a thread on the window's hosts
    EXPECT_EQ("ran\nran\nran\n", runs());
    ASSERT_TRUE(run("kz_utils.exe_script_v3('job', 1, 0, 7.9)")) << error;
    EXPECT_EQ("ran\nran\nran\nran\n", runs());
    // An unknown name, nil, the first letters of a real name and no arguments at all: none raises
    // a Lua error and none runs the script. 'jo' shows that the whole name must match.
    for (const char* snippet : {"kz_utils.exe_script('nope', 1)", "kz_utils.exe_script(nil, 0)",
                                "kz_utils.exe_script_v2('jo', 0, 0)", "kz_utils.exe_script()"}) {
        SCOPED_TRACE(snippet);
        ASSERT_TRUE(run(snippet)) << error;
    }
    EXPECT_EQ("ran\nran\nran\nran\n", runs());
    // The C call's result tells an unknown name from a started script, which the snippets above do
    // not look at.
    EXPECT_EQ(0, ksl_utils_execute_script("nope", 0, false, false, 0));
    EXPECT_EQ(1, ksl_utils_execute_script("job", 0, false, false, 0));
}

TEST_F(ScriptNodesTest, ErrorMessagesChecksAndReplacementsFromFiles) {
    // The script keeps the error text of its last failed run.
    job_node->get_script()->set_error_msg("job.lua:1: boom");
    EXPECT_EQ("job.lua:1: boom", text_of("return kz_utils.script_get_error_message('job')"));
    // A script without an error and an unknown name read alike here, so an empty text does not
    // prove that the script exists.
    EXPECT_EQ("", text_of("return kz_utils.script_get_error_message('ten')"));
    EXPECT_EQ("", text_of("return kz_utils.script_get_error_message('nope')"));
    EXPECT_EQ(nullptr, ksl_script_get_error_message(nullptr));

    write_file(dir.file("good.lua"), "z = 3");
    write_file(dir.file("bad.lua"), "z = = 3");
    write_file(dir.file("empty.lua"), "");
    const auto q = [&](const char* name) { return "'" + dir.file(name) + "'"; };
    EXPECT_EQ(1, integer_of("return kz_utils.script_check_file_compilation(" + q("good.lua") + ", 'chunk')"));
    EXPECT_EQ(0, integer_of("return kz_utils.script_check_file_compilation(" + q("bad.lua") + ", 'chunk')"));
    EXPECT_EQ(0, integer_of("return kz_utils.script_check_file_compilation(" + q("missing.lua") + ", 'c')"));
    // The same file passed as Lua, so this 0 comes from the language asked for and not from the
    // file.
    EXPECT_EQ(
        0, ksl_script_check_file_compilation(ksl::SCRIPT_LANGUAGE_WREN, dir.file("good.lua").c_str(), "c"));

    EXPECT_EQ(1, integer_of("return kz_utils.script_update_from_file('ten', " + q("good.lua") + ")"));
    EXPECT_STREQ("z = 3", ten_node->get_script()->get_source_code());
    // The new text is in place at once but not yet compiled, so nothing compiled from the old
    // source passes for it.
    EXPECT_FALSE(ten_node->get_script()->is_compiled());
    // An empty file, a missing file, an empty path and an unknown script all fail, and the check
    // after the loop shows that the source set before survives them.
    for (const std::string& call : std::vector<std::string>{
             "script_update_from_file('ten', " + q("empty.lua") + ")",
             "script_update_from_file('ten', " + q("missing.lua") + ")", "script_update_from_file('ten', '')",
             "script_update_from_file('nope', " + q("good.lua") + ")"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of("return kz_utils." + call));
    }
    EXPECT_STREQ("z = 3", ten_node->get_script()->get_source_code());
}

// The rendering thread replaces a script's error text while a host program reads it: the reader
// keeps a text of its own, whole, until its next call.
TEST_F(ScriptNodesTest, AnErrorMessageReadIsACopyThatOutlivesTheScriptsNextError) {
    ksl::Script* script = job_node->get_script();
    script->set_error_msg("job.lua:1: first failure");
    const char* read = ksl_script_get_error_message("job");
    ASSERT_NE(nullptr, read);
    script->set_error_msg("job.lua:2: a second failure replaces the first");
    // Compared before the next call for a message, since that call ends the life of the text this
    // pointer refers to.
    EXPECT_STREQ("job.lua:1: first failure", read);
    EXPECT_STREQ("job.lua:2: a second failure replaces the first", ksl_script_get_error_message("job"));
    script->set_error_msg(nullptr);
    // A null message clears the error, and the C call then answers null, not an empty text.
    EXPECT_EQ(nullptr, ksl_script_get_error_message("job"));
}

TEST_F(ScriptNodesTest, CodeFromZipEntriesAndDatabaseBlobs) {
    // The first entry is the ten bytes from_zip=5 with no terminator, so its code must be taken by
    // the entry's length.
    const kstest::Bytes zip = kstest::build_stored_zip(
        {{"code.lua", kstest::Bytes({'f', 'r', 'o', 'm', '_', 'z', 'i', 'p', '=', '5'})},
         {"empty.lua", kstest::Bytes()}});
    write_file(dir.file("code.zip"), std::string(zip.begin(), zip.end()));
    // The same archive also becomes the main scene's, which is what the name '::zip::' reaches
    // further down.
    core->set_main_scene_zip_filename(dir.file("code.zip").c_str());
    const std::string zip_name = "'" + dir.file("code.zip") + "'";
    EXPECT_EQ(1, integer_of("return kz_utils.do_file_from_zip(" + zip_name + ", 'code.lua')"));
    EXPECT_EQ(5, window_global("from_zip"));
    // Set back to 0, so that the 5 read after the next call can only come from a second run.
    ASSERT_EQ(1, ksl_utils_execute_string(0, "from_zip = 0", 1));
    EXPECT_EQ(1, integer_of("return kz_utils.do_file_from_zip('::zip::', 'code.lua')"));
    EXPECT_EQ(5, window_global("from_zip"));
    for (const std::string& call : std::vector<std::string>{
             "do_file_from_zip(" + zip_name + ", 'missing.lua')",
             "do_file_from_zip(" + zip_name + ", 'empty.lua')", "do_file_from_zip(nil, 'code.lua')",
             "do_file_from_zip(" + zip_name + ")"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of("return kz_utils." + call));
    }
    // A named archive that cannot be opened is a failure with a line: the demo's own entry of that
    // name is not run in its place.
    write_file(dir.file("text.zip"), "not an archive");
    for (const char* archive : {"absent.zip", "text.zip"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(1, ksl_utils_execute_string(0, "from_zip = 0", 1));
        log.clear();
        EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_zip('" + dir.file(archive) + "', 'code.lua')"));
        // The main scene's archive still holds a code.lua, so falling back to it would have set
        // this to 5.
        EXPECT_EQ(0, window_global("from_zip"));
        EXPECT_TRUE(log.contains(dir.file(archive))) << log.text();
    }

    int db = 0;
    ASSERT_EQ(0, ksl_sqlite3_db_open(":memory:", &db));
    // One row carries four cases in columns 0 to 3: code that runs, an empty blob that is not
    // NULL, a syntax error and an error raised while running. The casts store the bare bytes of
    // each text.
    ASSERT_EQ(0, ksl_sqlite3_db_exec(db, "CREATE TABLE s(code BLOB, none BLOB, bad BLOB, fails BLOB);"
                                         "INSERT INTO s VALUES(CAST('from_blob = 9' AS BLOB), x'', "
                                         "CAST('x = = 1' AS BLOB), CAST('error(\"blob boom\")' AS BLOB))"));
    ASSERT_EQ(0, ksl_sqlite3_db_prepare(db, "SELECT code, none, bad, fails FROM s"));
    // 100 is SQLite's SQLITE_ROW: the statement now stands on a row, and its columns can be read
    // until the next step.
    ASSERT_EQ(100, ksl_sqlite3_db_step(db));
    const std::string id = std::to_string(db);
    EXPECT_EQ(1, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + ", 0)"));
    EXPECT_EQ(9, window_global("from_blob"));
    EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + ", 1)")); // empty
    // Code that does not compile or fails: 0, told as a scene script's error is.
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + ", 2)"));
    EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + ", 3)"));
    // A count of exactly 1 means each failure is told once. The chunk is named after its column,
    // so the line leads back to the blob.
    EXPECT_EQ(1,
              log.count("*** SYNTAX ERROR *** > SCRIPT:[\"sqlite3 blob (column 2)\"] > sqlite3 blob (column "
                        "2):1: "))
        << log.text();
    EXPECT_EQ(1, log.count("*** RUNTIME ERROR *** > SCRIPT:[\"sqlite3 blob (column 3)\"] > sqlite3 blob "
                           "(column 3):1: blob boom"))
        << log.text();
    // The row has columns 0 to 3, so 4 is one past the end; the next call asks for a database id
    // that was not opened here.
    EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + ", 4)"));
    EXPECT_EQ(0, integer_of("return kz_utils.do_file_from_sqlite3_blob(" + id + " + 1000, 0)"));
    ksl_sqlite3_db_close(db);
    // The "or 0" turns a nil answer into 0, so either one counts as a failure.
    EXPECT_EQ(0, integer_of("return kz_utils.exe_lua_script_dynlib('lib.so', 0, 'script') or 0"));
}

TEST_F(ScriptNodesTest, TheEnumeratorListsTheScenesScripts) {
    unsigned count = 0;
    ASSERT_EQ(1, KSL_C_Script_GetNumOf(&count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0, KSL_C_Script_GetNumOf(nullptr));
    int id = 0;
    // The name call takes no size, so the caller must bring a buffer large enough for the name.
    char name[128] = {};
    // Indexes follow the order in which SetUp added the nodes, so 1 is the second script.
    ASSERT_EQ(1, KSL_C_Script_GetId_ByIndex(1, &id));
    EXPECT_EQ(ten_node->getid(), id);
    ASSERT_EQ(1, KSL_C_Script_GetName_ByIndex(1, name));
    EXPECT_STREQ("ten", name);
    EXPECT_EQ(0, KSL_C_Script_GetId_ByIndex(count, &id)); // the index equal to the count
    EXPECT_EQ(0, KSL_C_Script_GetName_ByIndex(count, name));
    EXPECT_EQ(0, KSL_C_Script_GetId_ByIndex(0, nullptr));
    EXPECT_EQ(0, KSL_C_Script_GetName_ByIndex(0, nullptr));

    ksl::SCRIPT_RUN_MODE mode{};
    ksl::SCRIPT_LANGUAGE language{};
    ASSERT_EQ(1, KSL_C_Script_GetProperties(id, &mode, &language));
    EXPECT_EQ(ksl::SCRIPT_RUN_MODE_FRAME, mode);
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_LUA, language);
    // Both outputs may be null: the call still succeeds for a known id, while -7 fails even with
    // places to write to.
    EXPECT_EQ(1, KSL_C_Script_GetProperties(id, nullptr, nullptr));
    EXPECT_EQ(0, KSL_C_Script_GetProperties(-7, &mode, &language));

    // Asked with a null buffer first, then exactly the length's bytes without a terminator.
    unsigned length = 0;
    ASSERT_EQ(1, KSL_C_Script_GetSourceCode(id, nullptr, &length));
    ASSERT_EQ(10u, length);
    char source[16];
    // The fill byte shows where writing stopped: source[10] must still be 0x55 after a ten-byte
    // copy, so no terminator was added.
    memset(source, 0x55, sizeof(source));
    ASSERT_EQ(1, KSL_C_Script_GetSourceCode(id, source, &length));
    EXPECT_EQ("y=12345678", std::string(source, 10));
    EXPECT_EQ(0x55, source[10]);
    // A buffer smaller than the source takes only what its length says.
    memset(source, 0x55, sizeof(source));
    // The length goes in as the buffer's size and comes back as the full source length: 4 in, 4
    // bytes copied, 10 out. A caller sees the cut by comparing the two.
    unsigned small = 4;
    ASSERT_EQ(1, KSL_C_Script_GetSourceCode(id, source, &small));
    EXPECT_EQ(10u, small);
    EXPECT_EQ("y=12", std::string(source, 4));
    EXPECT_EQ(0x55, source[4]);
    EXPECT_EQ(1, KSL_C_Script_GetSourceCode(id, source, nullptr)); // no size: nothing copied
    EXPECT_EQ(0, KSL_C_Script_GetSourceCode(-7, nullptr, &length));

    EXPECT_EQ(1, KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE_LUA, "a = 1"));
    EXPECT_EQ(0, KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE_LUA, "a = = 1"));
    EXPECT_EQ(0, KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE_WREN, "a = 1"));
    EXPECT_EQ(0, KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE_LUA, nullptr));

    // What the player passes: language 0 and run mode 0 keep the node's own.
    ASSERT_EQ(1, KSL_C_Script_Update(id, "y = 2", static_cast<ksl::SCRIPT_LANGUAGE>(0),
                                     static_cast<ksl::SCRIPT_RUN_MODE>(0)));
    EXPECT_EQ(0, KSL_C_Script_Update(id, nullptr, ksl::SCRIPT_LANGUAGE_LUA, ksl::SCRIPT_RUN_MODE_FRAME));
    // The update call only queues the text. It reaches the node when the core goes through the
    // scene's scripts, so this has to come before the reads below.
    core->render_scene_update_scripts(core->get_scene3d());
    ksl::SceneNodeScript* updated = core->get_scene3d()->get_scene_data()->get_script(id);
    ASSERT_NE(nullptr, updated);
    EXPECT_STREQ("y = 2", updated->get_script()->get_source_code());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_LUA, updated->get_language());
    EXPECT_EQ(ksl::SCRIPT_RUN_MODE_FRAME, updated->get_run_mode());
}

// Another window may be running a script while this one takes the queued texts: only the window
// that runs the script replaces its text, so a run never sees it change under it.
TEST_F(ScriptNodesTest, AQueuedTextIsTakenOnlyByTheWindowThatRunsTheScript) {
    const int id = ten_node->getid();
    // An id that does not match this window's, so the pass below must leave the queued text alone.
    ten_node->set_owner_win3d_id(window->getid() + 1000);
    ASSERT_EQ(1, KSL_C_Script_Update(id, "y = 3", ksl::SCRIPT_LANGUAGE_LUA, ksl::SCRIPT_RUN_MODE_FRAME));
    core->render_scene_update_scripts(core->get_scene3d(), window);
    EXPECT_STREQ("y=12345678", ten_node->get_script()->get_source_code());

    // The text waits for its own window, and the newest one queued wins.
    ASSERT_EQ(1, KSL_C_Script_Update(id, "y = 4", ksl::SCRIPT_LANGUAGE_LUA, ksl::SCRIPT_RUN_MODE_FRAME));
    // Handing the script back lets the next pass take the text. "y = 4" has replaced "y = 3" in
    // the queue.
    ten_node->set_owner_win3d_id(window->getid());
    core->render_scene_update_scripts(core->get_scene3d(), window);
    EXPECT_STREQ("y = 4", ten_node->get_script()->get_source_code());
    // A second pass shows that the older "y = 3" was dropped and not kept to be applied late.
    core->render_scene_update_scripts(core->get_scene3d(), window);
    EXPECT_STREQ("y = 4", ten_node->get_script()->get_source_code());
}

TEST_F(ScriptNodesTest, WithoutAnEngineCoreEveryCallFails) {
    // The threads end while the core is still there. After the kernel's cleanup the pointer is set
    // to null, so TearDown does not call into a core that is gone.
    core->cleanup_aux_threads();
    kernel->cleanup();
    core = nullptr;
    unsigned count = 5;
    int id = 5;
    char name[128] = {};
    unsigned length = 3;
    EXPECT_EQ(0, KSL_C_Script_GetNumOf(&count));
    // A failed call leaves its output as it was, so callers must look at the result before using
    // the count.
    EXPECT_EQ(5u, count);
    EXPECT_EQ(0, KSL_C_Script_GetId_ByIndex(0, &id));
    EXPECT_EQ(0, KSL_C_Script_GetName_ByIndex(0, name));
    EXPECT_EQ(0, KSL_C_Script_GetSourceCode(1, nullptr, &length));
    EXPECT_EQ(0, KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE_LUA, "a = 1"));
    EXPECT_EQ(0, KSL_C_Script_Update(1, "a = 1", ksl::SCRIPT_LANGUAGE_LUA, ksl::SCRIPT_RUN_MODE_FRAME));
    EXPECT_EQ(0, ksl_utils_execute_script("job", 0, true, false, 0));
    EXPECT_EQ(0, ksl_script_update_from_file("job", "x.lua"));
    EXPECT_EQ(nullptr, ksl_script_get_error_message("job"));
    EXPECT_EQ(0, ksl_utils_do_file_from_zip(0, "a.zip", "b.lua", 1));
}

} // namespace
