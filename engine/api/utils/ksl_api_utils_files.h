// Whole files, memory zips, named shared-memory segments and file dialogs of the scripting API.
// 1 (true) on success, 0 (false or null) on failure; nothing is logged.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// The whole file and one 0 byte after it (not counted in `size`); null for a null name or a file
// that cannot be read or is empty. Released with ksl_utils_file_free_buffer.
KSL_API_C unsigned char* ksl_utils_file_read(const char* filename, unsigned* size);
KSL_API_C void ksl_utils_file_free_buffer(unsigned char* buffer);
// Creates or replaces the file, whole or not at all (ksc::utils::file_content_replace); 0 for a null
// name or data, size 0 or a failed write, which leaves the old file as it was.
KSL_API_C int ksl_utils_file_write(const char* filename, unsigned char* data, unsigned size);
// With a zip name, the entry's extracted size in that zip file; else the file's size on disk.
// 0 for a null or empty file name or when not found.
KSL_API_C unsigned ksl_utils_get_file_size(const char* zip_name, const char* filename);

// 1 when a memory zip of the name is open already or has been opened (deciphered with the key when
// both key and length are given); 0 when the file cannot be read or is empty.
KSL_API_C int ksl_utils_memory_zip_open(const char* filename, unsigned char* key, unsigned key_length);
KSL_API_C int ksl_utils_memory_zip_close(const char* filename); // 0 when none of the name is open
KSL_API_C int ksl_utils_memory_zip_close_all();

// Segments are made readable and writable by their owner only. A name whose key is 0 (a mode
// other than "ksl" and "atoi", or "atoi" of a text that is not a number) is refused: that key
// would make a private segment no other process reaches.
KSL_API_C void ksl_utils_shmem_linux_set_key_gen_mode(const char* mode);
KSL_API_C bool ksl_utils_shmem_create(const char* name, unsigned size);
// True when a registered segment was removed; later maps of the name answer null.
KSL_API_C bool ksl_utils_shmem_kill(const char* name);
KSL_API_C bool ksl_utils_shmem_is_available(const char* name, unsigned size);
// The segment's address here, attached on first use; the byte-buffer calls accept it while mapped.
KSL_API_C void* ksl_utils_shmem_map(const char* name, unsigned size);
KSL_API_C int ksl_utils_shmem_unmap(const char* name);

// The system's temporary directory is not reported on this platform: `path` is left as it is.
KSL_API_C void ksl_utils_temp_directory_path(char* path);

// The desktop's dialogs: each blocks until the user closes it. 1 with the chosen path (at most 1023
// characters into 1024 bytes); 0 when cancelled, without a display or for a null `path`.
// filter_list: extensions of a filter separated by ',', filters by ';' ("png,jpg;pdf"); it and the
// default path may be null.
KSL_API_C int ksl_utils_nfd_open_dialog(const char* filter_list, const char* default_path, char* path);
KSL_API_C int ksl_utils_nfd_save_dialog(const char* filter_list, const char* default_path, char* path);
KSL_API_C int ksl_utils_nfd_pick_folder(const char* default_path, char* path);

} // extern "C"
