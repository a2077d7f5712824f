// Zip archives built byte by byte for the tests that read archives: local headers with their data,
// the central directory and its end record, nothing else.
#pragma once

#include "base/ksc_utils_digest.h"

#include <string>
#include <vector>

namespace kstest {

using Bytes = std::vector<unsigned char>;

// One member. `stored` is what goes into the archive (the plain bytes, or a deflate stream for
// method 8); `plain` is what extraction must give back.
struct ZipMember {
    std::string name;
    Bytes plain;
    Bytes stored;
    unsigned short method = 0;
    long long declared_size = -1; // the uncompressed size the headers claim; -1: the real one
};

inline ZipMember stored_zip_member(const std::string& name, const Bytes& data) {
    ZipMember m;
    m.name = name;
    m.plain = m.stored = data;
    return m;
}

namespace zip_detail {

inline void put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(Bytes& out, unsigned v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The fields a local header and its central directory entry share, from the flags to the extra
// field's length: no flags, the method, a fixed date, the sizes and the name's length.
inline void put_entry(Bytes& out, const ZipMember& m, unsigned crc, unsigned usize) {
    put16(out, 0);
    put16(out, m.method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<unsigned>(m.stored.size()));
    put32(out, usize);
    put16(out, static_cast<unsigned>(m.name.size()));
    put16(out, 0);
}

} // namespace zip_detail

inline Bytes build_zip(const std::vector<ZipMember>& members) {
    using zip_detail::put16;
    using zip_detail::put32;
    using zip_detail::put_entry;
    Bytes out, central;
    for (const ZipMember& m : members) {
        const unsigned crc = ksc::calc_crc32_from_buffer(
            m.plain.empty() ? nullptr : const_cast<unsigned char*>(m.plain.data()),
            static_cast<unsigned>(m.plain.size()), 0xFFFFFFFFu, nullptr);
        const unsigned usize = m.declared_size >= 0 ? static_cast<unsigned>(m.declared_size)
                                                    : static_cast<unsigned>(m.plain.size());
        const unsigned offset = static_cast<unsigned>(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put_entry(out, m, crc, usize);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.stored.begin(), m.stored.end());

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put_entry(central, m, crc, usize);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    const unsigned central_offset = static_cast<unsigned>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(members.size()));
    put16(out, static_cast<unsigned>(members.size()));
    put32(out, static_cast<unsigned>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

// An archive of stored members, each given as its name and bytes.
inline Bytes build_stored_zip(const std::vector<std::pair<std::string, Bytes>>& members) {
    std::vector<ZipMember> list;
    for (const auto& m : members)
        list.push_back(stored_zip_member(m.first, m.second));
    return build_zip(list);
}

} // namespace kstest
