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
    // The two keys of binary scenes: those the player imports with.
    std::vector<unsigned char> scene_key1, scene_key2;
};

// Whether the engine's reader takes the scene text as the player's would. False with
// "main.xml: " and the reader's message (the parser's, with its line) in `error`.
bool check_main_xml(const std::vector<unsigned char>& xml, std::string& error);

// The binary scene of an XML scene text, through the engine's own reader and exporter. The files
// the scene names (scripts, GPU-program stages and program files, texture images) are read into
// it as the player's compile would read them: from `archive`, the zip of the demo's files the
// player gets (may be empty), then from `demo_dir` (ending with "/"). So the current directory
// plays no part. False with a reason in `error`: the reader's message, or the node and file that
// cannot be read.
bool export_binary_scene(const std::vector<unsigned char>& xml, const std::string& demo_dir,
                         std::vector<unsigned char>& archive, const std::vector<unsigned char>& key1,
                         const std::vector<unsigned char>& key2, std::vector<unsigned char>& binary,
                         std::string& error);

// The archive members of a demo: every regular file under the folder, named relative to it and in
// name order, or the single scene file as main.xml. False with a reason when the input is missing,
// unreadable or holds no main.xml.
bool collect_demo_members(const std::string& input, std::vector<KSLAPP_ArchiveMember>& members,
                          std::string& error);

// Packs the demo. With `binary`, main.xml is replaced by its binary scene main.bin. The output
// never replaces one of the input files. False with a reason in `error`.
bool pack_demo(const KSLAPP_PackOptions& options, std::string& error);

// The packer program: "kestrun-pack [--binary] <demo folder | scene.xml> <output.kslz>", binary
// scenes written with the keys given. 0 when the archive was written, 1 with a message on standard
// error otherwise, 2 for a wrong command line.
int kestrun_pack_main(int argc, char** argv, const std::vector<unsigned char>& scene_key1,
                      const std::vector<unsigned char>& scene_key2);
