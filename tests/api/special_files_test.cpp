// Every kz_* entry that opens a file a script names, given a FIFO without a writer, a folder and
// /dev/zero: each answers its failure value at once, on the window's thread, instead of waiting for
// a writer (or a reader), reading for ever or taking the folder.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "api/scene/ksl_api_mesh.h"

#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture_mgr.h"

#include "kstest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A call blocked on the FIFO is released once the time is up: the watchdog opens the other end
// (a reader for a blocked writer, a writer that leaves at once for a blocked reader) until it is
// stopped, and says whether it had to.
class FifoWatchdog {
public:
    FifoWatchdog(const std::string& fifo, std::chrono::milliseconds limit)
        : _thread([this, fifo, limit] { watch(fifo, limit); }) {}
    // True when the call outlived the limit.
    bool stop() {
        {
            std::lock_guard<std::mutex> held(_lock);
            _stopped = true;
        }
        _wake.notify_all();
        _thread.join();
        return _fired;
    }

private:
    void watch(const std::string& fifo, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> held(_lock);
        if (_wake.wait_for(held, limit, [this] { return _stopped; })) return;
        _fired = true;
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char sink[4096];
        while (!_wake.wait_for(held, 20ms, [this] { return _stopped; })) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
            while (reader >= 0 && read(reader, sink, sizeof(sink)) > 0) {
            }
        }
        if (reader >= 0) close(reader);
    }

    std::mutex _lock;
    std::condition_variable _wake;
    bool _stopped = false;
    bool _fired = false;
    std::thread _thread;
};

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class SpecialFilesSweepTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        fifo = dir.file("no-writer.fifo");
        folder = dir.file("folder.so");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        // A relative name means the same file whether an entry reads it in the demo folder or in the
        // working folder.
        core->_set_scenegraph_directory((dir.path() + "/").c_str());
        ASSERT_NE(nullptr, getcwd(previous_dir, sizeof(previous_dir)));
        ASSERT_EQ(0, chdir(dir.path().c_str()));
        libraries_allowed = ksl_mesh_get_user_libraries_state();
        ksl_mesh_set_user_libraries_state(1);
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
        // What the writers write: a texture, and a database row holding a blob.
        ASSERT_TRUE(run("TEX = kz_texture.create(16, 16, 3)\n"
                        "DB = kz_sqlite3.db_open(':memory:')\n"
                        "kz_sqlite3.db_exec(DB, 'CREATE TABLE b(v BLOB)')\n"
                        "kz_sqlite3.db_exec(DB, \"INSERT INTO b VALUES(x'0102')\")\n"
                        "kz_sqlite3.db_prepare(DB, 'SELECT v FROM b')\n"
                        "return kz_sqlite3.db_step(DB)"))
            << error;
        // A writer released by the watchdog's reader leaving must not end the test.
        previous_pipe = signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        run("kz_sqlite3.db_finalize(DB) kz_sqlite3.db_close(DB)");
        ksc::TextureMgr::get()->stop_save_image_thread();
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        signal(SIGPIPE, previous_pipe);
        if (previous_dir[0]) {
            EXPECT_EQ(0, chdir(previous_dir));
        }
        ksl_mesh_set_user_libraries_state(libraries_allowed);
        ApiTest::TearDown();
    }

    ksc::ImageCodecStb codec;
    kstest::TempDir dir;
    std::string fifo, folder;
    void (*previous_pipe)(int) = nullptr;
    char previous_dir[4096] = {};
    int libraries_allowed = 1;
};

// The arguments of pcall for "module.name(arguments)", `P` standing for the file's name.
std::string pcall_arguments(const std::string& call, const std::string& path) {
    const size_t open = call.find('(');
    std::string out = "kz_" + call.substr(0, open);
    const std::string arguments = call.substr(open + 1, call.size() - open - 2);
    if (!arguments.empty()) out += ", ";
    for (char c : arguments)
        out += c == 'P' ? "'" + path + "'" : std::string(1, c);
    return out;
}

TEST_F(SpecialFilesSweepTest, EveryEntryOpeningANamedFileRefusesFifosFoldersAndDevicesAtOnce) {
    // Module, then the call ("~": a program made without its stages is these calls' answer, so only
    // the time is checked); every string argument that may name a file gets the file, once by its
    // absolute path and once by its name in the demo (and working) folder, as entries take either.
    // A loopback port nothing listens on stands for a download's address.
    const char* const calls[] = {
        // Readers.
        "audio.sound_create(P, 1, 1)",
        "audio.sound_create_v3(P, 1)",
        "audio.sound_create_from_zip(P, P, 1)",
        "av.decoder_open(P, 0)",
        "dl.julia4d_init_from_file(0, 16, 16, P, 1, 0, 0, 0)",
        "font.create(P, 16, 256, 256)",
        "font.create_v3(P, 16, 256, 256, 32, 96)",
        "font.create_from_zip(P, P, 16, 256, 256, 32, 96)",
        "gpu_program.create_from_file(P, 0)",
        "gpu_program.create_from_file_v2(P, 'p', 0)",
        "gpu_program.create_from_file_v3('p', P)",
        "~gpu_program.create_from_shader_files('p', P, P, P, P, P, P)",
        "~gpu_program.create_from_zip_file(P, P, P, P, P, P, P, P)",
        "~gpu_program.create_from_shader_files_gl_spirv('p', P, P, P, P, P, P)",
        "~gpu_program.create_mesh_task_from_shader_files('p', P, P, P)",
        "gpu_program.update_shader_from_file(0, P, 0, P)",
        "imagemagick.file_ping(P)",
        "imagemagick.texture_create_from_file(P, 0, 0, 0, 0)",
        "model.create_from_file(P, '', '')",
        "model.create_from_file_loader_3ds(P, '', '')",
        "model.create_from_file_loader_obj(P, '', '')",
        "model.create_from_file_loader_stl(P, '', '')",
        "model.create_from_file_loader_gltf(P, '', '', '')",
        "model.create_from_zip_file_loader_gltf(P, P, P, P, P)",
        "model.create_from_file_loader_3ds_v3(P, '', '')",
        "nvg.load_font('f', P)",
        "sqlite3.db_open(P)",
        "sqlite3.db_open_v2(P, 1)",
        "sqlite3.db_bind_blob_from_file(DB, 1, P)",
        "texture.create_from_file(P, 0, 0)",
        "texture.create_from_file_v4(P, 0, 0, 0, P, 0)",
        "texture.create_from_file_v6(P, 0, 0, P)",
        "texture.create_from_file_v9(P, 0, 0, 0, 0, P)",
        "texture.create_hdr_from_file_v1(P, 0, 0, 0, P, 0)",
        "texture.create_hdr_from_zip_file_v1(P, P, 0, 0, 0, P, 0)",
        "texture.create_from_truetype_file(P, 16, 256, 256)",
        "texture.create_from_zip_file(P, P, 0, 0, 0, 0, P)",
        "texture.create_cube_from_file(P, P, P, P, P, P, 0, 0)",
        "texture.update_gpu_memory_from_file(0, P, 0)",
        "texture.load_texture_2d_array_layer_from_file(0, 0, P)",
        "utils.do_file_from_zip(P, P)",
        "utils.script_check_file_compilation(P, P)",
        "utils.script_update_from_file(P, P)",
        "utils.file_crc32(P, P)",
        "utils.file_md5(P, P)",
        "utils.file_sha1(P, P)",
        "utils.file_sha256(P, P)",
        "utils.file_sha256_v0(P, P)",
        "utils.file_sha512(P, P)",
        "utils.file_size(P, P)",
        "utils.file_read(nil, P)",
        "utils.file_buffer_create(P)",
        "utils.memory_zip_open(P, nil)",
        "utils.font_bm_create(P, P, 0)",
        "utils.ftgl_font_texture_load(P, 16, 32, 96, 256, 0)",
        "utils.cypher_file(P, P, 'key')",
        "utils.decypher_file(P, P, 'key')",
        "utils.convert_file_to_bin(P, P)",
        "utils.dylib_load(P)",
        "mesh.create_from_dynlib(P, 0, 'x')",
        "mesh.create_from_dynlib_v2(P, 'x')",
        "texture.create_from_dynlib(P, 0, 'x')",
        // Writers: never a FIFO, a folder or a device.
        "sqlite3.db_column_blob_to_file(DB, 0, P)",
        "texture.write_to_file(TEX, P)",
        "texture.write_to_file_v4(TEX, P, 0, 'png', '')",
        "utils.file_write(P, 'text')",
        "utils.zip_to_file(P, P, P)",
        "utils.curl_download_file_v1(nil, 'http://127.0.0.1:9/x', P)",
        "utils.do_screenshot_v2(P, 0)",
        "utils.do_screenshot_v4(P, 0, 0, 8, 8, 0, 'png', '')",
        "utils.do_screenshot_v5(P, 0, 0, 8, 8, 0, 'png', '', 'stb')",
        "utils.do_screenshot_v6(P, 0, 0, 8, 8, 0, 'png', '', 'stb')",
    };
    struct Special {
        std::string label, absolute, relative;
    };
    ASSERT_EQ(0, symlink("/dev/zero", dir.file("zero.so").c_str()));
    const Special specials[] = {{"a FIFO", fifo, "no-writer.fifo"},
                                {"a folder", folder, "folder.so"},
                                {"/dev/zero", "/dev/zero", "zero.so"}};
    for (const char* row : calls) {
        const bool made_anyway = row[0] == '~';
        const std::string call = made_anyway ? row + 1 : row;
        for (const Special& file : specials) {
            for (const std::string& name : {file.absolute, file.relative}) {
                const std::string lua =
                    "local r = {pcall(" + pcall_arguments(call, name) +
                    ")} if not r[1] then return 'error: ' .. tostring(r[2]) end "
                    "local v = r[2] if v == nil or v == false or v == 0 or v == -1 or "
                    "v == '' or tostring(v) == 'userdata: (nil)' then return 'refused' end "
                    "return 'took ' .. tostring(v)";
                // A call blocked on the FIFO never returns by itself, so a long limit still finds it
                // while a busy machine cannot pass a slow call for a blocked one; reading for ever is
                // work, judged by the thread's processor time.
                FifoWatchdog watchdog(fifo, 30s);
                const double cpu_before = thread_cpu_seconds();
                const std::string answer = text_of(lua);
                const double cpu = thread_cpu_seconds() - cpu_before;
                const bool hung = watchdog.stop();
                EXPECT_FALSE(hung) << call << " waits on " << file.label << " named " << name;
                EXPECT_LT(cpu, 5.0) << call << " works " << cpu << " s of processor on " << file.label
                                    << " named " << name;
                if (!made_anyway) {
                    EXPECT_EQ("refused", answer) << call << " on " << file.label << " named " << name;
                }
            }
        }
    }
    // The saving thread has nothing left that waits: it stops at once.
    EXPECT_EQ(0, integer_of("kz_utils.screenshot_kill_image_saving_thread() return 0"));
}

} // namespace
