#include "kestrun_pack.h"

#include "kestrun_archive.h"

#include "ksl_app_engine.h"

#include "base/ksc_utils_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const MAIN_XML = "main.xml";
const char* const MAIN_BIN = "main.bin";

// Regular files only, no larger than an archive may be: a FIFO or a device is refused, not waited on.
bool read_whole_file(const fs::path& path, std::vector<unsigned char>& data) {
    unsigned size = UINT_MAX; // set to 0 for an empty file, left for a refused one
    unsigned char* bytes =
        ksc::utils::file_content_read_capped(path.c_str(), KSLAPP_ARCHIVE_MAX_SIZE, &size, false);
    if (!bytes && size != 0) return false;
    data.assign(bytes, bytes + (bytes ? size : 0));
    ksc::utils::file_content_free(bytes);
    return true;
}

bool add_file(const fs::path& path, const std::string& name, std::vector<KSLAPP_ArchiveMember>& members,
              std::string& error) {
    KSLAPP_ArchiveMember m;
    m.name = name;
    if (!read_whole_file(path, m.data)) {
        error = "cannot read " + path.string();
        return false;
    }
    members.push_back(std::move(m));
    return true;
}

// A link in the demo folder may point anywhere: one whose target lies outside the folder would put
// a file of the author's (/etc/passwd, a key) into the archive the author then publishes.
bool link_leaves_folder(const fs::path& link, const fs::path& real_folder, std::string& error) {
    std::error_code ec;
    // Where it leads, through further links, also when nothing is there.
    fs::path target = fs::read_symlink(link, ec);
    if (!ec && target.is_relative()) target = link.parent_path() / target;
    if (!ec) target = fs::weakly_canonical(target, ec);
    const std::string inside = real_folder.string() + "/";
    if (!ec && (target == real_folder || target.string().compare(0, inside.size(), inside) == 0))
        return false;
    error =
        "the link " + link.string() + " leads outside the demo folder (to " + target.string() + "): refused";
    return true;
}

bool collect_folder(const fs::path& folder, std::vector<KSLAPP_ArchiveMember>& members, std::string& error) {
    std::error_code ec;
    const fs::path real_folder = fs::canonical(folder, ec);
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) && link_leaves_folder(it->path(), real_folder, error)) return false;
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        if (!add_file(file, file.lexically_relative(folder).generic_string(), members, error)) return false;
    const bool has_main = std::any_of(members.begin(), members.end(),
                                      [](const KSLAPP_ArchiveMember& m) { return m.name == MAIN_XML; });
    if (!has_main) {
        error = "the demo folder " + folder.string() + " holds no main.xml";
        return false;
    }
    return true;
}

// A main.xml named alone stands for its folder: packed by itself it would leave the files it names
// out of the archive.
fs::path demo_input(const std::string& input) {
    const fs::path path(input);
    std::error_code ec;
    if (path.filename() != MAIN_XML || !fs::is_regular_file(path, ec)) return path;
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The output may not be one of the files being packed, nor the input itself.
bool output_is_input(const fs::path& output, const fs::path& input) {
    std::error_code ec;
    if (!fs::exists(output, ec)) return false;
    if (fs::equivalent(output, input, ec)) return true;
    if (!fs::is_directory(input, ec)) return false;
    const fs::path out = fs::canonical(output, ec);
    const fs::path in = fs::canonical(input, ec);
    if (ec) return false;
    const std::string prefix = in.string() + "/";
    return out.string().compare(0, prefix.size(), prefix) == 0;
}

void print_usage(FILE* to) {
    fprintf(to, "usage: kestrun-pack [--binary] <demo folder | scene.xml> <output.kslz>\n"
                "  Packs a demo folder holding main.xml and the demo's files, or one XML scene,\n"
                "  into the scrambled archive the Kestrun Player loads.\n"
                "  --binary  store the scene as main.bin (binary scene) instead of main.xml\n");
}

} // namespace

namespace {

// An engine of the packer's own, started as the player starts its own.
struct PackEngine {
    ksl::AppEngine app;
    bool started = false;
    PackEngine() { started = app.init() == 1 && app.core3d_start() == 1; }
    ~PackEngine() {
        app.core3d_stop();
        app.cleanup();
    }
    PackEngine(const PackEngine&) = delete;
    PackEngine& operator=(const PackEngine&) = delete;
};

// The engine's reader takes the text as the player's would, or says why not.
bool engine_reads(ksl::AppEngine& app, const std::vector<unsigned char>& xml, std::string& error) {
    char message[1024] = {0};
    if (app.core3d_check_xml_scene_from_memory(reinterpret_cast<const char*>(xml.data()),
                                               static_cast<unsigned>(xml.size()), message,
                                               sizeof(message)) == 1)
        return true;
    error = std::string(MAIN_XML) + ": " + message;
    return false;
}

// The scene read into the engine, as the player reads it; its warnings go to standard error, as the
// player's do.
bool engine_loads(ksl::AppEngine& app, const std::vector<unsigned char>& xml, std::string& error) {
    const std::string text(xml.begin(), xml.end());
    std::vector<std::string> warnings;
    const bool loaded = app.core3d_collect_xml_scene_warnings(
                            text.c_str(), static_cast<unsigned>(text.size()), warnings) == 1;
    for (const std::string& warning : warnings)
        fprintf(stderr, "kestrun-pack: warning: %s\n", warning.c_str());
    if (!loaded) error = "the engine cannot read main.xml";
    return loaded;
}

} // namespace

bool check_main_xml(const std::vector<unsigned char>& xml, std::string& error) {
    PackEngine engine;
    if (!engine.started) {
        error = "the engine cannot start";
        return false;
    }
    return engine_reads(engine.app, xml, error) && engine_loads(engine.app, xml, error);
}

bool export_binary_scene(const std::vector<unsigned char>& xml, const std::string& demo_dir,
                         std::vector<unsigned char>& archive, const std::vector<unsigned char>& key1,
                         const std::vector<unsigned char>& key2, std::vector<unsigned char>& binary,
                         std::string& error) {
    binary.clear();
    if (key1.empty() || key2.empty()) {
        error = "no binary scene keys: this packer cannot write binary scenes";
        return false;
    }
    char temp[] = "/tmp/kestrun-pack-XXXXXX";
    const int fd = mkstemp(temp);
    if (fd < 0) {
        error = std::string("cannot make a temporary file: ") + strerror(errno);
        return false;
    }
    close(fd);
    // The engine reads the scene exactly as the player would, and the files its nodes name as the
    // compile would: a binary scene has no file names, so it must carry their contents.
    PackEngine engine;
    ksl::AppEngine& app = engine.app;
    bool ok = engine.started && app.set_demo_dir(demo_dir.c_str()) == 1;
    if (!ok) error = "the engine cannot start";
    // A texture's name is used as written by default: the player finds it in the archive, and so
    // must the packer, wherever it is run from.
    if (ok && !archive.empty())
        app.core3d_set_main_scene_zip_buffer(archive.data(), static_cast<unsigned>(archive.size()));
    ok = ok && engine_reads(app, xml, error) && engine_loads(app, xml, error);
    char why[1024] = {0};
    if (ok && app.core3d_read_scene_files(why, sizeof(why)) != 1) {
        error = why;
        ok = false;
    }
    if (ok && (app.core3d_export_binary_scene_file(temp, key1.data(), static_cast<unsigned>(key1.size()),
                                                   key2.data(), static_cast<unsigned>(key2.size())) != 1 ||
               !read_whole_file(temp, binary) || binary.empty())) {
        error = "the engine cannot write the binary scene";
        ok = false;
    }
    unlink(temp);
    return ok;
}

bool collect_demo_members(const std::string& input, std::vector<KSLAPP_ArchiveMember>& members,
                          std::string& error) {
    members.clear();
    std::error_code ec;
    const fs::path path(input);
    if (input.empty() || !fs::exists(path, ec)) {
        error = "the demo folder or scene file " + input + " does not exist";
        return false;
    }
    if (fs::is_directory(path, ec)) return collect_folder(path, members, error);
    if (demo_input(input) != path) {
        fprintf(stderr, "kestrun-pack: %s stands for its demo folder, which is packed with it\n",
                input.c_str());
        return collect_folder(demo_input(input), members, error);
    }
    if (!fs::is_regular_file(path, ec)) {
        error = input + " is neither a demo folder nor a scene file";
        return false;
    }
    return add_file(path, MAIN_XML, members, error);
}

bool pack_demo(const KSLAPP_PackOptions& options, std::string& error) {
    if (options.output.empty()) {
        error = "no output file given";
        return false;
    }
    std::vector<KSLAPP_ArchiveMember> members;
    if (!collect_demo_members(options.input, members, error)) return false;
    if (output_is_input(options.output, demo_input(options.input))) {
        error = "the output " + options.output + " is one of the input files; choose another output";
        return false;
    }
    auto main = std::find_if(members.begin(), members.end(),
                             [](const KSLAPP_ArchiveMember& m) { return m.name == MAIN_XML; });
    if (!options.binary && !check_main_xml(main->data, error)) return false;
    if (options.binary) {
        std::error_code ec;
        const fs::path in = demo_input(options.input);
        const fs::path dir = fs::is_directory(in, ec) ? in : in.parent_path();
        std::string demo_dir = fs::absolute(dir, ec).string();
        if (demo_dir.empty() || demo_dir.back() != '/') demo_dir += "/";
        // The scene's files are read from the archive the player will read them from.
        std::vector<unsigned char> archive;
        if (!build_zip_archive(members, archive, error)) return false;
        std::vector<unsigned char> binary;
        if (!export_binary_scene(main->data, demo_dir, archive, options.scene_key1, options.scene_key2,
                                 binary, error))
            return false;
        main->name = MAIN_BIN;
        main->data = std::move(binary);
    }
    std::vector<unsigned char> zip;
    return build_zip_archive(members, zip, error) &&
           write_scrambled_archive(options.output.c_str(), zip, error);
}

int kestrun_pack_main(int argc, char** argv, const std::vector<unsigned char>& scene_key1,
                      const std::vector<unsigned char>& scene_key2) {
    KSLAPP_PackOptions options;
    options.scene_key1 = scene_key1;
    options.scene_key2 = scene_key2;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--binary") == 0) {
            options.binary = true;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            print_usage(stdout);
            return 0;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        print_usage(stderr);
        return 2;
    }
    options.input = paths[0];
    options.output = paths[1];
    std::string error;
    if (!pack_demo(options, error)) {
        fprintf(stderr, "kestrun-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
