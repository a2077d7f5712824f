// The scrambled demo archive and the packer: what the packer writes reads back through the player's
// reader byte for byte; short, foreign and cut files are refused; the packer refuses bad input and
// never writes over what it packs.
#include "kestrun_archive.h"
#include "kestrun_pack.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "base/ksc_utils_zip.h"

#include "kstest.h"
#include "kstest_command.h"
#include "kstest_files.h"
#include "kstest_zip.h"
#include "player_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::bytes_of;
using kstest::write_file;

using Bytes = std::vector<unsigned char>;

// A member of a zip held in memory, as the engine reads the demo's files; "<none>" when missing.
std::string member(Bytes& zip, const char* name) {
    unsigned size = 0;
    unsigned char* data =
        ksc::utils::zip_extract_file_from_memory(zip.data(), unsigned(zip.size()), name, &size);
    if (!data) return "<none>";
    // The string is built from pointer and length, so zero bytes inside a member survive. It is a
    // copy, which lets the extractor's block be freed before the return.
    std::string text(reinterpret_cast<char*>(data), size);
    ksc::utils::zip_free(data);
    return text;
}

// Shared fixture: every test gets its own temporary directory and its own settings, so archives
// and buffers do not carry over. The archive key is different: it is set without naming a settings
// object, so SetUp and TearDown have to put it in a known state around each test.
class Archive : public ::testing::Test {
protected:
    void SetUp() override { build_archive_key(); }
    // A null key of length 0 goes back to the built-in key. Without this, a test that sets its own
    // key would leave it in force for the tests that run after it in the same process.
    void TearDown() override { set_archive_key(nullptr, 0); }

    // Packs the members with the current key into `name` in the test's directory.
    std::string pack(const std::vector<std::pair<std::string, Bytes>>& members,
                     const char* name = "demo.kslz") {
        // The key in force at this moment enciphers the archive, so a test that wants another key
        // must call set_archive_key before it packs.
        return kstest::write_archive(dir.file(name), members);
    }

    kstest::TempDir dir;
    KSLAPP_Settings settings;
};

TEST_F(Archive, WrittenArchiveReadsBackIntoTheSettingsBuffer) {
    // Zero bytes stand at the start, in the middle and at the end, and two bytes are above 0x7F.
    // Code that treated a member as a C string would return fewer than these 6 bytes and fail the
    // comparison below.
    const Bytes binary = {0, 1, 2, 0xFF, 0x80, 0};
    const std::string path = pack({{"main.xml", bytes_of("<norrand/>")}, {"shaders/a.glsl", binary}});

    const std::string file = kstest::read_file(path);
    // This has to stop the test: substr throws when its start lies past the end of the string, and
    // with exactly 8 bytes the "PK" check would compare against an empty string and pass for
    // nothing.
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ("KSLZ", file.substr(0, 4));
    // The header is the 4 letters followed by 4 zero bytes, and the payload starts at offset 8.
    // The expected value is built by count because a literal would end at its first zero.
    EXPECT_EQ(std::string(4, '\0'), file.substr(4, 4));
    EXPECT_NE("PK", file.substr(8, 2)) << "the zip must not be stored in the clear";

    unsigned length = 0;
    unsigned char* payload = read_scrambled_archive(settings, path.c_str(), &length);
    ASSERT_NE(nullptr, payload);
    // The length covers the payload without the 8 header bytes: a file of 208 bytes reports 200.
    EXPECT_EQ(file.size() - 8, length);
    // The returned pointer leads into the settings' own buffer and is not a separate block. The
    // caller must not free it, and must not use it after the next read into these settings or
    // after free_archive_buffer.
    EXPECT_EQ(payload, settings.archive_buffer.data());
    EXPECT_EQ(length, settings.archive_buffer.size());
    EXPECT_EQ("<norrand/>", member(settings.archive_buffer, "main.xml"));
    EXPECT_EQ(std::string(binary.begin(), binary.end()), member(settings.archive_buffer, "shaders/a.glsl"));

    free_archive_buffer(settings);
    EXPECT_TRUE(settings.archive_buffer.empty());
}

TEST_F(Archive, ShortForeignAndCutFilesAreRefusedAndDropThePreviousBuffer) {
    const std::string good = pack({{"main.xml", bytes_of("<norrand/>")}});
    const std::string file = kstest::read_file(good);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // One case for each way a header can fail: a full header with no payload behind it, letters in
    // the wrong case, a payload whose 8 header bytes are gone, and no bytes at all. Despite its
    // name, plain.zip holds the still enciphered payload, so it begins neither with "KSLZ" nor
    // with "PK".
    const Case cases[] = {
        {"eight.kslz", "KSLZ" + std::string(4, '\0')},
        {"lower.kslz", "kslz" + file.substr(4)},
        {"plain.zip", file.substr(8)},
        {"empty.kslz", ""},
    };
    for (const Case& c : cases) {
        // A good archive is loaded before each bad one, so the buffer is known to be full.
        // Otherwise the check that a refusal empties it would hold without the reader doing
        // anything.
        ASSERT_NE(nullptr, read_scrambled_archive(settings, good.c_str(), nullptr));
        write_file(dir.file(c.name), c.bytes);
        // The 7 is a marker: a refused read must leave the caller's length as it was, so callers
        // have to test the pointer and not the length.
        unsigned length = 7;
        EXPECT_EQ(nullptr, read_scrambled_archive(settings, dir.file(c.name).c_str(), &length)) << c.name;
        EXPECT_EQ(7u, length) << c.name;
        EXPECT_TRUE(settings.archive_buffer.empty()) << c.name;
    }
    // Larger than the cap: refused before anything is allocated (a sparse file, so nothing is written).
    {
        FILE* f = fopen(dir.file("huge.kslz").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs("KSLZ", f);
        // The seek goes to the cap plus 8 and one byte is written there, so the file is cap + 9
        // bytes long. Less the 8 header bytes, the payload is cap + 1, the smallest size over the
        // limit.
        fseek(f, static_cast<long>(KSLAPP_ARCHIVE_MAX_SIZE) + 8, SEEK_SET);
        fputc(0, f);
        fclose(f);
        EXPECT_EQ(nullptr, read_scrambled_archive(settings, dir.file("huge.kslz").c_str(), nullptr));
        // The copying reader has to keep the same cap, though it fills the caller's vector instead
        // of the settings.
        Bytes probe;
        EXPECT_FALSE(read_scrambled_archive_copy(dir.file("huge.kslz").c_str(), probe));
        unlink(dir.file("huge.kslz").c_str());
    }
    EXPECT_EQ(nullptr, read_scrambled_archive(settings, dir.file("missing.kslz").c_str(), nullptr));
    EXPECT_EQ(nullptr, read_scrambled_archive(settings, nullptr, nullptr));

    // A cut archive is still an archive; its zip is what fails, so nothing of it can be extracted.
    write_file(dir.file("cut.kslz"), file.substr(0, file.size() / 2));
    // The reader looks at the header, which the cut leaves whole, and not at the zip behind it. A
    // zip keeps its directory at the end, so the first half has lost it. A file of 200 bytes is
    // cut to 100 and reports a length of 92.
    unsigned length = 0;
    ASSERT_NE(nullptr, read_scrambled_archive(settings, dir.file("cut.kslz").c_str(), &length));
    EXPECT_EQ(file.size() / 2 - 8, length);
    EXPECT_EQ("<none>", member(settings.archive_buffer, "main.xml"));
}

TEST_F(Archive, TheProbeCopyLeavesTheBufferTheEngineReads) {
    const std::string first = pack({{"main.xml", bytes_of("first")}}, "first.kslz");
    const std::string second = pack({{"main.xml", bytes_of("second")}}, "second.kslz");
    // This pointer stands for what a running engine holds. If reading a second archive replaced or
    // moved the settings' buffer, the engine would be left reading freed or foreign bytes, so both
    // the address and the content are compared after the probe.
    unsigned char* running = read_scrambled_archive(settings, first.c_str(), nullptr);
    ASSERT_NE(nullptr, running);

    Bytes probe;
    ASSERT_TRUE(read_scrambled_archive_copy(second.c_str(), probe));
    EXPECT_EQ("second", member(probe, "main.xml"));
    EXPECT_EQ(running, settings.archive_buffer.data());
    EXPECT_EQ("first", member(settings.archive_buffer, "main.xml"));
    // The probe still holds the second archive here. A failed copy has to clear it, so that a
    // caller cannot take the old bytes for the file it just asked for.
    EXPECT_FALSE(read_scrambled_archive_copy(dir.file("missing").c_str(), probe));
    EXPECT_TRUE(probe.empty());
}

TEST_F(Archive, TheKeyIsASettingThatReaderAndWriterShare) {
    const unsigned char other[] = "another key of the packer and the player";
    // The length is passed without the literal's closing zero byte, which would otherwise become
    // part of the key.
    set_archive_key(other, sizeof(other) - 1);
    const std::string path = pack({{"main.xml", bytes_of("<norrand/>")}});
    ASSERT_NE(nullptr, read_scrambled_archive(settings, path.c_str(), nullptr));
    EXPECT_EQ("<norrand/>", member(settings.archive_buffer, "main.xml"));

    set_archive_key(nullptr, 0); // back to the built-in key: the archive no longer deciphers
    // A wrong key is not reported by the reader: the header is not enciphered, so the pointer is
    // still non-null. The mismatch shows only when a member is looked up in the deciphered bytes
    // and the zip cannot be read.
    ASSERT_NE(nullptr, read_scrambled_archive(settings, path.c_str(), nullptr));
    EXPECT_EQ("<none>", member(settings.archive_buffer, "main.xml"));
}

TEST_F(Archive, AllocReplacesTheBufferWithZeroedBytes) {
    unsigned char* a = alloc_archive_buffer(settings, 16);
    ASSERT_NE(nullptr, a);
    // Leaves a mark in the first buffer, so the all-zero comparison below would catch an
    // allocation that merely grew the old bytes from 16 to 32. After the second call this pointer
    // must not be used.
    a[3] = 9;
    unsigned char* b = alloc_archive_buffer(settings, 32);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(Bytes(32, 0), settings.archive_buffer);
    // A size of zero is refused with null, so a non-null result stands for at least one byte.
    EXPECT_EQ(nullptr, alloc_archive_buffer(settings, 0));
}

// ---- The packer ----

class Packer : public Archive {
protected:
    // A demo folder with main.xml, a script and a shader in a sub-folder.
    std::string make_demo(const char* name = "demo") {
        // May be called again for the same name within a test: mkdir then fails on the existing
        // folder and the three files are written anew. Anything else a test added to the folder
        // stays, so a test that adds links removes the whole folder between its cases.
        const std::string folder = dir.file(name);
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/shaders").c_str(), 0755);
        write_file(folder + "/main.xml", "<norrand><window name=\"w\"/></norrand>");
        write_file(folder + "/init.lua", "print('init')");
        write_file(folder + "/shaders/box.vert", "void main() {}");
        return folder;
    }
    bool run_pack(const std::string& input, const std::string& output, std::string& error,
                  bool binary = false) {
        // The scene keys are not set here, so asking for binary through this helper leads to the
        // refusal for missing keys. Tests that need a real binary archive fill the options
        // themselves.
        KSLAPP_PackOptions options;
        options.input = input;
        options.output = output;
        options.binary = binary;
        return pack_demo(options, error);
    }
};

TEST_F(Packer, AFolderRoundTripsThroughThePlayersReader) {
    const std::string folder = make_demo();
    std::string error;
    ASSERT_TRUE(run_pack(folder, dir.file("demo.kslz"), error)) << error;
    ASSERT_NE(nullptr, read_scrambled_archive(settings, dir.file("demo.kslz").c_str(), nullptr));
    // The expected text comes from the file on disk, so this holds whatever make_demo writes into
    // the scene.
    EXPECT_EQ(kstest::read_file(folder + "/main.xml"), member(settings.archive_buffer, "main.xml"));
    EXPECT_EQ("print('init')", member(settings.archive_buffer, "init.lua"));
    EXPECT_EQ("void main() {}", member(settings.archive_buffer, "shaders/box.vert"));
    EXPECT_FALSE(kstest::file_exists(dir.file("demo.kslz.part")));
}

TEST_F(Packer, ASingleSceneBecomesMainXml) {
    write_file(dir.file("scene.xml"), "<norrand/>");
    std::string error;
    // The input's own name is not kept: scene.xml has to be found under main.xml, the same member
    // name a packed folder uses.
    ASSERT_TRUE(run_pack(dir.file("scene.xml"), dir.file("scene.kslz"), error)) << error;
    ASSERT_NE(nullptr, read_scrambled_archive(settings, dir.file("scene.kslz").c_str(), nullptr));
    EXPECT_EQ("<norrand/>", member(settings.archive_buffer, "main.xml"));
}

TEST_F(Packer, BadInputAndOutputAreRefusedWithAReason) {
    const std::string folder = make_demo();
    mkdir(dir.file("no_main").c_str(), 0755);
    write_file(dir.file("no_main/other.xml"), "<norrand/>");
    write_file(dir.file("plain"), "a file, not a folder");
    // Kept to show that refusing an output that names an input happens before that output is
    // opened for writing; a check made later would find the scene already emptied.
    const std::string before = kstest::read_file(folder + "/main.xml");
    struct Case {
        std::string input, output;
        const char* reason;
    };
    // The two "cannot write" cases differ: in one the parent of the output is a regular file, in
    // the other it does not exist, and the packer does not create it. Naming an input as output is
    // refused for a top-level file, for one in a sub-folder, and when the input is that single
    // file itself.
    const Case cases[] = {
        {dir.file("missing"), dir.file("out.kslz"), "does not exist"},
        {dir.file("no_main"), dir.file("out.kslz"), "holds no main.xml"},
        {folder, dir.file("plain/out.kslz"), "cannot write"},
        {folder, dir.file("nofolder/out.kslz"), "cannot write"},
        {folder, folder + "/main.xml", "is one of the input files"},
        {folder, folder + "/shaders/box.vert", "is one of the input files"},
        {folder + "/main.xml", folder + "/main.xml", "is one of the input files"},
        {folder, "", "no output file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(run_pack(c.input, c.output, error)) << c.input << " -> " << c.output;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
    EXPECT_EQ(before, kstest::read_file(folder + "/main.xml"));
    EXPECT_FALSE(kstest::file_exists(dir.file("out.kslz")));

    std::string error;
    // The input is good and only the keys are absent, so the refusal can come from nothing but the
    // binary request.
    EXPECT_FALSE(run_pack(folder, dir.file("bin.kslz"), error, true)) << "binary scenes need the keys";
    EXPECT_NE(std::string::npos, error.find("binary")) << error;
}

// A link in the demo folder whose target lies outside it (a file, by an absolute or a relative
// path, a folder, a name that does not exist) is refused with the reason naming the link, and no
// archive is written: its author would publish the file it points to. Links that stay inside are
// packed as before.
TEST_F(Packer, ALinkLeadingOutOfTheDemoFolderIsRefusedAndNothingIsWritten) {
    const std::string secret = dir.file("secret.txt");
    write_file(secret, "root:x:0:0");
    mkdir(dir.file("outside").c_str(), 0755);
    struct Case {
        const char* link;   // in the demo folder
        std::string target; // what it points to
    };
    // A relative target is resolved from the folder that holds the link. From linked/scripts,
    // "../../secret.txt" climbs over scripts and linked and reaches the same secret.txt in the
    // test's directory that the first case names by its full path.
    const Case cases[] = {
        {"scripts/x.txt", secret},
        {"scripts/x.txt", "../../secret.txt"},
        {"textures", dir.file("outside")},
        {"gone.txt", dir.file("outside/not_there.txt")},
    };
    for (const Case& c : cases) {
        const std::string folder = make_demo("linked");
        mkdir((folder + "/scripts").c_str(), 0755);
        ASSERT_EQ(0, symlink(c.target.c_str(), (folder + "/" + c.link).c_str())) << c.link;
        std::string error;
        EXPECT_FALSE(run_pack(folder, dir.file("out.kslz"), error)) << c.link << " -> " << c.target;
        EXPECT_NE(std::string::npos,
                  error.find("the link " + folder + "/" + c.link + " leads outside the demo folder"))
            << error;
        EXPECT_FALSE(kstest::file_exists(dir.file("out.kslz"))) << c.link;
        // The next case needs a fresh folder, since symlink fails when the name is taken and the
        // first two cases use the same one. remove_all deletes a link itself and not its target,
        // so secret.txt and the outside folder remain for the cases that follow.
        std::filesystem::remove_all(folder);
    }

    // Inside the folder a link is followed as before.
    const std::string folder = make_demo("linked");
    // Both targets are relative to the demo folder, so they resolve to its own init.lua and
    // shaders. The first link is read back below as a member with the target's content; the second
    // must at least not stop the packing.
    ASSERT_EQ(0, symlink("init.lua", (folder + "/again.lua").c_str()));
    ASSERT_EQ(0, symlink("shaders", (folder + "/stages").c_str()));
    std::string error;
    ASSERT_TRUE(run_pack(folder, dir.file("out.kslz"), error)) << error;
    ASSERT_NE(nullptr, read_scrambled_archive(settings, dir.file("out.kslz").c_str(), nullptr));
    EXPECT_EQ("print('init')", member(settings.archive_buffer, "again.lua"));
}

// The archive is written to a part file made where nothing is: a link planted at the part file's
// name (as the packer named it before, or as it names it now) is never written through.
TEST_F(Packer, ALinkAtThePartFilesNameIsNotWrittenThrough) {
    const std::string folder = make_demo();
    const std::string output = dir.file("demo.kslz");
    const std::string victim = dir.file("victim.txt");
    write_file(victim, "the user's own bytes");
    // pack_demo runs inside the test's process, so getpid gives the number that the packer sees as
    // well.
    for (const std::string& part : {output + ".part", output + "." + std::to_string(getpid()) + ".part"})
        ASSERT_EQ(0, symlink(victim.c_str(), part.c_str()));
    std::string error;
    ASSERT_TRUE(run_pack(folder, output, error)) << error;
    EXPECT_EQ("the user's own bytes", kstest::read_file(victim));
    ASSERT_NE(nullptr, read_scrambled_archive(settings, output.c_str(), nullptr));
    EXPECT_EQ("print('init')", member(settings.archive_buffer, "init.lua"));
    // The victim file still exists, so a planted link left at this name would count as an existing
    // file. The check therefore shows that the packer cleared the name.
    EXPECT_FALSE(kstest::file_exists(output + "." + std::to_string(getpid()) + ".part"));
}

TEST_F(Packer, BinaryPackingStoresTheSceneAsMainBinThatTheEngineImports) {
    const std::string folder = make_demo();
    write_file(folder + "/main.xml",
               "<norrand><window name=\"bin_window\" width=\"320\"/>"
               "<gpu_program name=\"p\" filename_vs=\"shaders/box.vert\"/>"
               "<script name=\"init\" run_mode=\"INIT\" filename=\"init.lua\"/></norrand>");
    // Filled by hand because run_pack has no way to pass the two scene keys.
    KSLAPP_PackOptions options;
    options.input = folder;
    options.output = dir.file("bin.kslz");
    options.binary = true;
    options.scene_key1 = bytes_of("first scene key");
    options.scene_key2 = bytes_of("second scene key");
    std::string error;
    ASSERT_TRUE(pack_demo(options, error)) << error;

    ASSERT_NE(nullptr, read_scrambled_archive(settings, options.output.c_str(), nullptr));
    // The binary scene replaces the XML one; an archive holding both would still carry the scene
    // in readable form.
    EXPECT_EQ("<none>", member(settings.archive_buffer, "main.xml"));
    EXPECT_EQ("print('init')", member(settings.archive_buffer, "init.lua"));
    std::string scene = member(settings.archive_buffer, "main.bin");
    ASSERT_EQ("K35T", scene.substr(0, 4));

    ksl::AppEngine app;
    // The engine has to be initialised and its 3D core started before a scene can be imported, and
    // both are undone in the reverse order at the end.
    ASSERT_EQ(1, app.init());
    ASSERT_EQ(1, app.core3d_start());
    // The member comes back as a string, while the import is given a pointer to unsigned char, so
    // the bytes are copied into a vector that lives through the call. The keys must be those used
    // for packing, in the same order.
    Bytes bin(scene.begin(), scene.end());
    EXPECT_EQ(1, app.core3d_import_binary_scene_buffer(
                     bin.data(), unsigned(bin.size()), options.scene_key1.data(),
                     unsigned(options.scene_key1.size()), options.scene_key2.data(),
                     unsigned(options.scene_key2.size())));
    EXPECT_EQ(1, app.core3d_get_num_window3d());
    EXPECT_STREQ("bin_window", app.core3d_get_window3d_name_by_index(0));
    EXPECT_EQ(320, app.core3d_get_window3d_width_by_index(0));
    // The stage the XML scene names as a file travels as its text.
    int program = 0;
    char text[64] = {0};
    ASSERT_EQ(1, app.core3d_get_gpu_program_info_by_index(0, &program, nullptr, 0));
    // The answer is the length of the text without its closing zero: "void main() {}" has 14
    // characters, well within the 64 byte buffer.
    EXPECT_EQ(14, app.core3d_get_gpu_program_source_code(program, 0, text, sizeof(text)));
    EXPECT_STREQ("void main() {}", text);
    app.core3d_stop();
    app.cleanup();
}

// A main.xml the engine's reader refuses, or a file it names that cannot be read for the binary
// scene, stops the packing with the reason, and no archive is written.
TEST_F(Packer, WhatThePlayerCouldNotReadIsRefusedAndNothingIsWritten) {
    const char* const mismatched = "<norrand>\n<window name=\"w\">\n</norrand>\n";
    const char* const named_layer = "<norrand>\n<window name=\"w\" layer=\"1\"/>\n<script name=\"s\" "
                                    "layer=\"game\"/>\n</norrand>\n";
    // The vertex stage exists in the demo folder and the pixel stage does not, so the message must
    // pick out the second file.
    const char* const lost_stage = "<norrand><gpu_program name=\"p\" filename_vs=\"shaders/box.vert\" "
                                   "filename_ps=\"shaders/lost.frag\"/></norrand>";
    struct Case {
        const char* main_xml;
        bool binary;
        std::vector<std::string> reason; // parts of the message, in order
    };
    const Case cases[] = {
        {mismatched, false, {"main.xml: an end tag does not match the element it closes", " at line 2"}},
        {mismatched, true, {"main.xml: an end tag does not match the element it closes", " at line 2"}},
        {"", false, {"main.xml: the text is empty"}},
        {named_layer,
         false,
         {"main.xml: the <script> element at line 3 has the layer \"game\", which is not an integer"}},
        {"<scene/>", false, {"main.xml: the root element <scene> is neither <norrand> nor <kestrun>"}},
        {lost_stage,
         true,
         {"GPU program p: the pixel stage file shaders/lost.frag cannot be read: ",
          "/shaders/lost.frag: No such file or directory"}},
    };
    for (const Case& c : cases) {
        // The same folder serves each case; the scene is simply written over, and no case leaves
        // another file behind in it.
        const std::string folder = make_demo();
        write_file(folder + "/main.xml", c.main_xml);
        KSLAPP_PackOptions options;
        options.input = folder;
        options.output = dir.file("out.kslz");
        options.binary = c.binary;
        // The keys are given in every case, so a binary case gets past the check for missing keys
        // and fails for the reason under test.
        options.scene_key1 = bytes_of("first scene key");
        options.scene_key2 = bytes_of("second scene key");
        std::string error;
        EXPECT_FALSE(pack_demo(options, error)) << c.main_xml;
        size_t at = 0;
        for (const std::string& part : c.reason) {
            // Each search starts where the last part was found, which proves the order. Once a
            // part is missing the position is npos, so the later parts fail too. The lost stage is
            // split in two because the path between its parts holds the temporary directory, which
            // differs from run to run.
            at = error.find(part, at);
            EXPECT_NE(std::string::npos, at) << part << "\n" << error;
        }
        EXPECT_FALSE(kstest::file_exists(options.output)) << c.main_xml;
    }
}

// The program itself: its status and messages, as the build uses it.
TEST_F(Packer, TheProgramWritesTheArchiveOrSaysWhyNot) {
    const std::string folder = make_demo();
    auto run = [&](const std::string& args) {
        const std::string command =
            std::string(KESTRUN_PACK_PROGRAM) + " " + args + " 2>" + dir.file("err.txt");
        const int status = kstest::run_command(command);
        // A program ended by a signal has no exit status; -1 keeps such an end apart from the
        // statuses 0, 1 and 2 expected below. The shell empties err.txt for each run, so it holds
        // the messages of the latest one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(0, run(folder + " " + dir.file("ok.kslz")));
    ASSERT_NE(nullptr, read_scrambled_archive(settings, dir.file("ok.kslz").c_str(), nullptr));
    EXPECT_EQ("print('init')", member(settings.archive_buffer, "init.lua"));

    // Status 1 means that the packing was refused, and status 2 that the command line itself was
    // wrong, here because the output is missing.
    EXPECT_EQ(1, run(dir.file("missing") + " " + dir.file("x.kslz")));
    EXPECT_NE(std::string::npos,
              kstest::read_file(dir.file("err.txt")).find("kestrun-pack: the demo folder"));
    EXPECT_EQ(2, run(folder));
    EXPECT_NE(std::string::npos, kstest::read_file(dir.file("err.txt")).find("usage: kestrun-pack"));
}

// The packer reads the scene as the player does and gives the same warnings; a main.xml named
// alone is packed with its folder, never without the files the scene names.
TEST_F(Packer, TheProgramWarnsAsThePlayerAndPacksTheFolderOfALoneMainXml) {
    const std::string folder = make_demo();
    write_file(folder + "/main.xml",
               "<norrand>\n<window name=\"w\" width=\"wide\"/>\n<scirpt name=\"s\"/>\n"
               "<script name=\"init\" run_mode=\"INIT\" filename=\"init.lua\"/>\n</norrand>");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        // Each mode writes its own file, so the second pass cannot succeed by reading the archive
        // of the first.
        const std::string out = dir.file(binary ? "bin.kslz" : "xml.kslz");
        const std::string command = std::string(KESTRUN_PACK_PROGRAM) + (binary ? " --binary " : " ") +
                                    folder + "/main.xml " + out + " 2>" + dir.file("err.txt");
        const int status = kstest::run_command(command);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << kstest::read_file(dir.file("err.txt"));
        const std::string err = kstest::read_file(dir.file("err.txt"));
        for (const char* said :
             {"kestrun-pack: warning: main.xml:2: <window> width=\"wide\" is not a whole number, so it is "
              "ignored\n",
              "kestrun-pack: warning: main.xml:3: unknown element <scirpt>, so it is skipped (did you mean "
              "`script`?)\n"}) {
            const size_t at = err.find(said);
            EXPECT_NE(std::string::npos, at) << said << err;
            // Searching again from one past the first hit proves that the warning is not repeated,
            // for instance by a second reading of the scene for the binary form. If there was no
            // hit, npos + 1 wraps to 0 and this search finds nothing either.
            EXPECT_EQ(std::string::npos, err.find(said, at + 1)) << "said once: " << err;
        }
        ASSERT_NE(nullptr, read_scrambled_archive(settings, out.c_str(), nullptr));
        // This scene does not name the shader, so its presence shows that the whole folder was
        // packed although only main.xml was given.
        EXPECT_EQ("void main() {}", member(settings.archive_buffer, "shaders/box.vert"));
        if (!binary) {
            EXPECT_EQ("print('init')", member(settings.archive_buffer, "init.lua"));
        }
    }
}

} // namespace
