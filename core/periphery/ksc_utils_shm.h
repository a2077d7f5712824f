// Named System V shared-memory segments: a name becomes a system key, and a process-wide registry
// keeps the segments this process has created or attached, so a name attached twice gives the
// same address. Segments are created readable and writable by their owner only.
#pragma once

#include <string>

namespace ksc {

namespace utils {

struct ksc_shmem_t {
    int id = 0;
    std::string name;
    void* address = nullptr; // where the segment is attached here, null when detached
    bool created = false;    // made by shmem_create (kept when detached) rather than shmem_map
    unsigned int size = 0;   // size given at creation, 0 for records of shmem_map
    int shmid = -1;          // -1 when the segment was not found or has been destroyed
};

// "ksl" (the default): the sum of the cipher's forward table over the name's bytes; "atoi": the
// name read as a decimal number; any other mode: key 0, the private key. A null mode is ignored.
bool shmem_linux_set_key_mode(const char* mode);
// Creates (or opens) the segment of the name's key with `size` bytes, registers it and fills it
// with zeros, leaving it detached. A name already registered keeps its one record; a private
// segment (key 0) the record held before is destroyed, as nothing else could reach it.
bool shmem_create(const char* name, unsigned int size);
// The name's key under the current mode; 0 for a null name.
int shmem_key(const char* name);
// True when a segment of the name's key with at least `size` bytes exists and can be attached.
// Registers nothing.
bool shmem_is_available(const char* name, unsigned int size);
// Address of the named segment, attached on first use; null when it is missing, smaller than
// `size` or cannot be attached. A missing segment stays registered as missing until shmem_unmap of the name.
void* shmem_map(const char* name, unsigned int size);
// Detaches; records of shmem_create stay registered, others are dropped. False for an unknown name.
bool shmem_unmap(const char* name);
// Detaches, destroys the segment and drops the record. Always 0.
int shmem_kill(const char* name);

int _shmem_gen_key(const char* name); // the key of mode "ksl"
ksc_shmem_t* _shmem_get(int id);
ksc_shmem_t* _shmem_get(const char* name);
bool _shmem_remove(int id); // takes the record out of the registry without releasing it

} // namespace utils

} // namespace ksc
