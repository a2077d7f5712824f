/*
 * Gives scripts whole-file access, memory zips, shared-memory segments and file dialogs, mostly by
 * checking arguments and turning the answers of ksc::utils into 1 or 0. The shared-memory calls do
 * more: a mapped segment is also filed with the engine core's buffers, so that the byte-buffer
 * calls accept its address. Filing follows a successful map, and it is undone before an unmap or
 * kill, while the name's record still tells the address.
 */
#include "api/utils/ksl_api_utils_files.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_zip.h"
#include "kernel/ksc_utils_desktop.h"
#include "periphery/ksc_utils_shm.h"

#include <sys/shm.h>
#include <sys/stat.h>

namespace {

// A mapped segment is filed with the engine core's buffers (kind 0: never freed there), so the
// byte-buffer calls reach it as far as the segment goes.
void file_mapping(void* address, int shmid) {
    ksl::CoreServices* core = ksl::api::core();
    struct shmid_ds info;
    // An address the core already knows is not filed again, so mapping a name twice is harmless to
    // the list. IPC_STAT supplies the segment's real size, which may differ from the size the
    // script asked for.
    if (!core || !address || core->memory_buffer_room(address, nullptr) ||
        shmctl(shmid, IPC_STAT, &info) != 0)
        return;
    // The core counts in 32 bits, so a 5 GiB segment is filed as 0xFFFFFFFF bytes and not as the 1
    // GiB that a plain cast would leave.
    const unsigned size = info.shm_segsz > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(info.shm_segsz);
    core->memory_buffer_add(static_cast<unsigned char*>(address), size, 0);
}

// Works from the name's record, so it must run while that record still holds the address. A name
// that is not mapped is passed over.
void unfile_mapping(const char* name) {
    ksl::CoreServices* core = ksl::api::core();
    const ksc::utils::ksc_shmem_t* record = ksc::utils::_shmem_get(name);
    if (core && record && record->address)
        core->memory_buffer_del(static_cast<unsigned char*>(record->address));
}

} // namespace

unsigned char* ksl_utils_file_read(const char* filename, unsigned* size) {
    if (!filename) return nullptr;
    unsigned n = 0;
    unsigned char* data = ksc::utils::file_content_read_v2(filename, &n, true);
    if (!data || n == 0) {
        // A buffer may exist even when no bytes were read; the caller gets null and could not
        // release it. `size` stays unwritten on this path.
        ksc::utils::file_content_free(data);
        return nullptr;
    }
    if (size) *size = n;
    return data;
}

void ksl_utils_file_free_buffer(unsigned char* buffer) {
    ksc::utils::file_content_free(buffer);
}

int ksl_utils_file_write(const char* filename, unsigned char* data, unsigned size) {
    if (!filename || !data || size == 0) return 0;
    // Whole or not at all: a failed write leaves the old file as it was.
    return ksc::utils::file_content_replace(filename, data, size) ? 1 : 0;
}

unsigned ksl_utils_get_file_size(const char* zip_name, const char* filename) {
    if (!filename || !*filename) return 0;
    if (zip_name && *zip_name) {
        unsigned size = 0;
        // The entry is unpacked in full just to learn its size, so asking costs as much as
        // extracting it.
        unsigned char* data = ksc::utils::zip_extract_file(zip_name, filename, &size);
        if (!data) return 0;
        ksc::utils::zip_free(data);
        return size;
    }
    struct stat info;
    // Directories, devices and other things that are not regular files answer 0, as a missing file
    // does. stat follows symbolic links, so a link reports its target.
    if (stat(filename, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<unsigned>(info.st_size);
}

int ksl_utils_memory_zip_open(const char* filename, unsigned char* key, unsigned key_length) {
    if (!filename) return 0;
    // A zip already open under this name is kept and the key is not looked at: opening it again
    // with another key answers 1 and changes nothing.
    if (ksc::utils::memory_zip_get(filename)) return 1;
    // The key and its length count only together; one without the other opens the zip as unkeyed.
    const bool keyed = key && key_length;
    return ksc::utils::memory_zip_open(filename, keyed ? key : nullptr, keyed ? key_length : 0) ? 1 : 0;
}

int ksl_utils_memory_zip_close(const char* filename) {
    if (!filename) return 0;
    // An id of 0 means that no such zip is open, so it is never passed on to the close.
    const int id = ksc::utils::memory_zip_get(filename);
    return id && ksc::utils::memory_zip_close(id) ? 1 : 0;
}

int ksl_utils_memory_zip_close_all() {
    ksc::utils::memory_zip_close_all();
    return 1;
}

void ksl_utils_shmem_linux_set_key_gen_mode(const char* mode) {
    ksc::utils::shmem_linux_set_key_mode(mode);
}

bool ksl_utils_shmem_create(const char* name, unsigned size) {
    if (!name || ksc::utils::shmem_key(name) == 0) return false;
    return ksc::utils::shmem_create(name, size);
}

bool ksl_utils_shmem_kill(const char* name) {
    if (!name || !ksc::utils::_shmem_get(name)) return false;
    // The core has to forget the address first; afterwards its list would offer memory that may no
    // longer be attached.
    unfile_mapping(name);
    ksc::utils::shmem_kill(name);
    return true;
}

bool ksl_utils_shmem_is_available(const char* name, unsigned size) {
    if (!name || ksc::utils::shmem_key(name) == 0) return false;
    return ksc::utils::shmem_is_available(name, size);
}

void* ksl_utils_shmem_map(const char* name, unsigned size) {
    if (!name) return nullptr;
    // A name registered before keeps its segment whatever the mode now says.
    if (!ksc::utils::_shmem_get(name) && ksc::utils::shmem_key(name) == 0) return nullptr;
    void* address = ksc::utils::shmem_map(name, size);
    // The record is fetched after the map because a first map may have just made it, and its
    // segment id is needed to ask for the size.
    if (const ksc::utils::ksc_shmem_t* record = ksc::utils::_shmem_get(name))
        if (address) file_mapping(address, record->shmid);
    return address;
}

int ksl_utils_shmem_unmap(const char* name) {
    if (!name || !ksc::utils::_shmem_get(name)) return 0;
    // Same order as in the kill: off the core's list, then unmapped.
    unfile_mapping(name);
    return ksc::utils::shmem_unmap(name) ? 1 : 0;
}

void ksl_utils_temp_directory_path(char* path) {
    if (path) ksc::utils::temp_directory_path(path);
}

int ksl_utils_nfd_open_dialog(const char* filter_list, const char* default_path, char* path) {
    return ksc::utils::nfd_open_dialog(filter_list, default_path, path) ? 1 : 0;
}

int ksl_utils_nfd_save_dialog(const char* filter_list, const char* default_path, char* path) {
    return ksc::utils::nfd_save_dialog(filter_list, default_path, path) ? 1 : 0;
}

int ksl_utils_nfd_pick_folder(const char* default_path, char* path) {
    return ksc::utils::nfd_pick_folder(default_path, path) ? 1 : 0;
}
