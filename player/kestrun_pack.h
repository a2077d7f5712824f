// The demo packer: a demo folder (main.xml and the files it uses) or a single XML scene becomes the
// scrambled archive the player loads.
#pragma once

#include "kestrun_archive.h"

#include <string>
#include <vector>

struct KSLAPP_PackOptions {
    std::string input;   // a folder holding main.xml, or one XML scene file
    std::string output;  // the archive to write
    bool binary = false; // store the scene as main.bin instead of main.xml
};

// Turns the text of main.xml into a binary scene; `demo_dir` is where the scene's own files are
// read from. False with a reason in `error`.
typedef bool (*KSLAPP_BinarySceneExporter)(const std::vector<unsigned char>& xml, const std::string& demo_dir,
                                           std::vector<unsigned char>& binary, std::string& error);

// The archive members of a demo: every regular file under the folder, named relative to it and in
// name order, or the single scene file as main.xml. False with a reason when the input is missing,
// unreadable or holds no main.xml.
bool collect_demo_members(const std::string& input, std::vector<KSLAPP_ArchiveMember>& members, std::string& error);

// Packs the demo. With `binary`, main.xml is replaced by main.bin made by `exporter`. The output
// never replaces one of the input files. False with a reason in `error`.
bool pack_demo(const KSLAPP_PackOptions& options, KSLAPP_BinarySceneExporter exporter, std::string& error);

// The packer program: "kestrun-pack [--binary] <demo folder | scene.xml> <output.kslz>". 0 when the
// archive was written, 1 with a message on standard error otherwise, 2 for a wrong command line.
int kestrun_pack_main(int argc, char** argv, KSLAPP_BinarySceneExporter exporter);
