// The scrambled demo archive: "KSLZ", four bytes nobody reads, then a zip archive enciphered with the
// archive key. The player reads it into the settings record's archive buffer, which the engine keeps
// reading the demo's files from; the packer writes it. The cipher is a scrambling, not a protection.
#pragma once

#include <string>
#include <vector>

class KSLAPP_Settings;

// Size of the built-in archive key and of the header before the enciphered zip.
constexpr unsigned KSLAPP_ARCHIVE_KEY_SIZE = 201;
constexpr unsigned KSLAPP_ARCHIVE_HEADER_SIZE = 8;
// Archives are read whole into memory: larger files are refused rather than half-read.
constexpr unsigned long long KSLAPP_ARCHIVE_MAX_SIZE = 1ull << 30;

// Puts the built-in key in place. Runs once at start-up, before the facade exists.
void build_archive_key();
// Replaces the key archives are read and written with; a null key or length 0 restores the
// built-in one. The key is a setting so that another packer and player pair can use their own.
void set_archive_key(const unsigned char* key, unsigned length);

// The deciphered payload of the archive at `path`, held in settings.archive_buffer (which it
// replaces), its length written to `length`. Null when the file cannot be read, is 8 bytes or
// shorter, is larger than KSLAPP_ARCHIVE_MAX_SIZE or does not start with "KSLZ"; the previous buffer
// is gone then too.
unsigned char* read_scrambled_archive(KSLAPP_Settings& settings, const char* path, unsigned* length);
// The same into a buffer of the caller's, leaving the settings record's buffer alone: probes use it
// while a running demo may still read the recorded one.
bool read_scrambled_archive_copy(const char* path, std::vector<unsigned char>& payload);
// Frees the previous buffer, then records `size` zeroed bytes; returns them (null for size 0).
unsigned char* alloc_archive_buffer(KSLAPP_Settings& settings, unsigned size);
void free_archive_buffer(KSLAPP_Settings& settings);

// ---- The writing side, for the packer ----

struct KSLAPP_ArchiveMember {
    std::string name; // path inside the zip, with "/" between folders
    std::vector<unsigned char> data;
};

// A zip archive of the members, compressed, in memory. False with a reason in `error` when the zip
// library refuses a member (an empty or repeated name, for instance).
bool build_zip_archive(const std::vector<KSLAPP_ArchiveMember>& members, std::vector<unsigned char>& zip,
                       std::string& error);
// Writes "KSLZ", four zero bytes and the enciphered zip to `path`. The file appears whole or not at
// all: it is written next to its place and renamed there. False with a reason in `error`.
bool write_scrambled_archive(const char* path, const std::vector<unsigned char>& zip, std::string& error);
