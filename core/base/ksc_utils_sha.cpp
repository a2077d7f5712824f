/*
 * Computes SHA-1, SHA-256 and SHA-512 digests behind several interfaces that share one block
 * function per algorithm. Each form starts from the initial state words, compresses the whole
 * blocks of the message, then pads the remainder with a marker and the bit length and writes the
 * state out big-endian. The one-shot forms do this in a single call and keep no state between
 * calls. The streaming forms hold a partial block and a length in a caller's context, which must
 * go through init, any number of updates and final, in that order. A change to a block function or
 * to finish_64 therefore reaches several interfaces at once.
 */
#include "base/ksc_utils_sha.h"

#include <cstring>

namespace {

// Indexed by a value from 0 to 15; the lower-case letters decide the look of all the hex text made
// here.
const char kHexDigits[] = "0123456789abcdef";

// Writes 2 * count + 1 characters, terminator included: 41 for SHA-1, 65 for SHA-256, 129 for
// SHA-512. A null pointer on either side leaves `text` untouched.
void bytes_to_hex(const unsigned char* bytes, unsigned count, char* text) {
    if (!bytes || !text) return;
    for (unsigned i = 0; i < count; ++i) {
        // High half first, so the byte 0xA7 becomes "a7".
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    text[2 * count] = '\0';
}

// `n` must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The same holds for rotr32, and for rotr64 with 1 to 63.
inline std::uint32_t rotl32(std::uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t rotr32(std::uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

inline std::uint64_t rotr64(std::uint64_t x, unsigned n) {
    return (x >> n) | (x << (64 - n));
}

// Built byte by byte, so it works at any alignment and on any host byte order: 12 34 56 78 gives
// 0x12345678. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would
// not fit a signed int.
inline std::uint32_t load_be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline std::uint64_t load_be64(const unsigned char* p) {
    return std::uint64_t(load_be32(p)) << 32 | load_be32(p + 4);
}

inline void store_be32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// High word first, as the length field at the end of the padding needs it.
inline void store_be64(unsigned char* p, std::uint64_t v) {
    store_be32(p, static_cast<std::uint32_t>(v >> 32));
    store_be32(p + 4, static_cast<std::uint32_t>(v));
}

// ---- SHA-1 block function, shared by both SHA-1 forms ----

const std::uint32_t kSha1Init[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

// Mixes exactly 64 bytes into the five state words. It neither pads nor counts, so callers pass
// whole blocks and keep the message length themselves.
void sha1_compress(std::uint32_t state[5], const unsigned char* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be32(block + 4 * t);
    // Each further word depends on earlier ones, up to 16 places back, so the loop must run
    // upwards.
    for (int t = 16; t < 80; ++t)
        w[t] = rotl32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        // Four stages of 20 rounds, each with its own mixing function and constant; the second and
        // fourth share the function and differ only in `k`.
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // Unsigned sums wrap modulo 2^32, which the algorithm relies on.
        std::uint32_t temp = rotl32(a, 5) + f + e + k + w[t];
        // Moved from the last variable to the first, so each takes its neighbour's old value;
        // `temp` was computed before any of them changed.
        e = d;
        d = c;
        c = rotl32(b, 30);
        b = a;
        a = temp;
    }
    // Added to the old state, not stored over it: this chains the block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// ---- SHA-256 block function, shared by the three SHA-256 forms ----

const std::uint32_t kSha256Init[8] = {
    0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
};

// One word per round, picked by the round number. All three SHA-256 forms compress with this
// table, so a changed entry changes their digests alike.
const std::uint32_t kSha256K[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

// Mixes exactly 64 bytes into the eight state words. The streaming and one-shot SHA-256 forms all
// end up here, directly or through finish_64.
void sha256_compress(std::uint32_t state[8], const unsigned char* block) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be32(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        // The last term is a plain shift, not a rotation: its low bits are dropped. The same goes
        // for `s1`.
        std::uint32_t s0 = rotr32(w[t - 15], 7) ^ rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
        std::uint32_t s1 = rotr32(w[t - 2], 17) ^ rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        // Both sums are taken from the old a to h, so they must come before the shuffle below.
        std::uint32_t t1 =
            h + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[t] + w[t];
        std::uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        // Needs the old `d`, so it stands before `d` is overwritten; `a` comes last for the same
        // reason, after `b` has taken its value.
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working values are added to the state the block started from, so blocks must be fed in
    // message order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// ---- SHA-512 block function ----

const std::uint64_t kSha512Init[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull,
};

// One 64-bit word for each of the 80 rounds, where SHA-256 has 64 rounds of 32-bit words.
const std::uint64_t kSha512K[80] = {
    0x428A2F98D728AE22ull, 0x7137449123EF65CDull, 0xB5C0FBCFEC4D3B2Full, 0xE9B5DBA58189DBBCull,
    0x3956C25BF348B538ull, 0x59F111F1B605D019ull, 0x923F82A4AF194F9Bull, 0xAB1C5ED5DA6D8118ull,
    0xD807AA98A3030242ull, 0x12835B0145706FBEull, 0x243185BE4EE4B28Cull, 0x550C7DC3D5FFB4E2ull,
    0x72BE5D74F27B896Full, 0x80DEB1FE3B1696B1ull, 0x9BDC06A725C71235ull, 0xC19BF174CF692694ull,
    0xE49B69C19EF14AD2ull, 0xEFBE4786384F25E3ull, 0x0FC19DC68B8CD5B5ull, 0x240CA1CC77AC9C65ull,
    0x2DE92C6F592B0275ull, 0x4A7484AA6EA6E483ull, 0x5CB0A9DCBD41FBD4ull, 0x76F988DA831153B5ull,
    0x983E5152EE66DFABull, 0xA831C66D2DB43210ull, 0xB00327C898FB213Full, 0xBF597FC7BEEF0EE4ull,
    0xC6E00BF33DA88FC2ull, 0xD5A79147930AA725ull, 0x06CA6351E003826Full, 0x142929670A0E6E70ull,
    0x27B70A8546D22FFCull, 0x2E1B21385C26C926ull, 0x4D2C6DFC5AC42AEDull, 0x53380D139D95B3DFull,
    0x650A73548BAF63DEull, 0x766A0ABB3C77B2A8ull, 0x81C2C92E47EDAEE6ull, 0x92722C851482353Bull,
    0xA2BFE8A14CF10364ull, 0xA81A664BBC423001ull, 0xC24B8B70D0F89791ull, 0xC76C51A30654BE30ull,
    0xD192E819D6EF5218ull, 0xD69906245565A910ull, 0xF40E35855771202Aull, 0x106AA07032BBD1B8ull,
    0x19A4C116B8D2D0C8ull, 0x1E376C085141AB53ull, 0x2748774CDF8EEB99ull, 0x34B0BCB5E19B48A8ull,
    0x391C0CB3C5C95A63ull, 0x4ED8AA4AE3418ACBull, 0x5B9CCA4F7763E373ull, 0x682E6FF3D6B2B8A3ull,
    0x748F82EE5DEFB2FCull, 0x78A5636F43172F60ull, 0x84C87814A1F0AB72ull, 0x8CC702081A6439ECull,
    0x90BEFFFA23631E28ull, 0xA4506CEBDE82BDE9ull, 0xBEF9A3F7B2C67915ull, 0xC67178F2E372532Bull,
    0xCA273ECEEA26619Cull, 0xD186B8C721C0C207ull, 0xEADA7DD6CDE0EB1Eull, 0xF57D4F7FEE6ED178ull,
    0x06F067AA72176FBAull, 0x0A637DC5A2C898A6ull, 0x113F9804BEF90DAEull, 0x1B710B35131C471Bull,
    0x28DB77F523047D84ull, 0x32CAAB7B40C72493ull, 0x3C9EBE0A15C9BEBCull, 0x431D67C49C100D4Cull,
    0x4CC5D4BECB3E42B6ull, 0x597F299CFC657E2Aull, 0x5FCB6FAB3AD6FAECull, 0x6C44198C4A475817ull,
};

// The same scheme as sha256_compress with 64-bit words, 128-byte blocks, 80 rounds and other
// rotation counts. Keep the two apart when editing: the counts are not interchangeable.
void sha512_compress(std::uint64_t state[8], const unsigned char* block) {
    std::uint64_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = load_be64(block + 8 * t);
    for (int t = 16; t < 80; ++t) {
        std::uint64_t s0 = rotr64(w[t - 15], 1) ^ rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
        std::uint64_t s1 = rotr64(w[t - 2], 19) ^ rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 80; ++t) {
        // Computed with `t2` before the shuffle, which overwrites the values both are made from.
        std::uint64_t t1 =
            h + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + ((e & f) ^ (~e & g)) + kSha512K[t] + w[t];
        std::uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Final block(s) of a 64-byte-block hash: the `rest` bytes left after the whole blocks, the 0x80
// marker, zeros and the 64-bit big-endian bit count of the whole message.
template <typename Compress>
void finish_64(const unsigned char* rest, unsigned rest_len, std::uint64_t total_bytes, Compress compress) {
    // Room for two blocks, the most that padding can need. `rest_len` must be below 64, which
    // callers ensure by compressing whole blocks first.
    unsigned char tail[128];
    memset(tail, 0, sizeof(tail));
    // Skipped for an empty rest, so `rest` is not read when nothing is left.
    if (rest_len) memcpy(tail, rest, rest_len);
    tail[rest_len] = 0x80;
    // The marker takes 1 byte and the length 8, so up to 55 bytes fit in one block: 55 + 1 + 8 =
    // 64. With 56 the length moves to a second block.
    unsigned blocks = rest_len < 56 ? 1 : 2;
    // Fills the last 8 bytes of the final block. For a 3-byte message that is offset 56, holding
    // 24.
    store_be64(tail + 64 * blocks - 8, total_bytes * 8);
    for (unsigned i = 0; i < blocks; ++i)
        compress(tail + 64 * i);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

namespace sha1 {

void calc(const void* data, int length, unsigned char* digest) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // A negative length counts as 0 and gives the digest of an empty message.
    unsigned n = length > 0 ? static_cast<unsigned>(length) : 0;
    std::uint32_t state[5];
    memcpy(state, kSha1Init, sizeof(state));
    // Rounds down to a multiple of 64: 200 bytes give 192, three blocks, and leave 8 for
    // finish_64.
    unsigned whole = n & ~63u;
    for (unsigned off = 0; off < whole; off += 64)
        sha1_compress(state, bytes + off);
    finish_64(bytes + whole, n - whole, n, [&](const unsigned char* block) { sha1_compress(state, block); });
    // Five words of 4 bytes: `digest` must hold 20.
    for (int i = 0; i < 5; ++i)
        store_be32(digest + 4 * i, state[i]);
}

void toHexString(const unsigned char* digest, char* text) {
    bytes_to_hex(digest, 20, text);
}

} // namespace sha1

namespace sha1_v2 {

// Must precede the first SHA1Update; the bit count at 0 also marks the buffer as empty, since the
// fill level is derived from it.
void SHA1Init(SHA1_CTX* context) {
    memcpy(context->state, kSha1Init, sizeof(context->state));
    context->count[0] = context->count[1] = 0;
    memset(context->buffer, 0, sizeof(context->buffer));
}

// Works on a bare state, so a block passed here is not added to any context's count.
void SHA1Transform(std::uint32_t state[5], const unsigned char buffer[64]) {
    sha1_compress(state, buffer);
}

void SHA1Update(SHA1_CTX* context, const unsigned char* data, unsigned int length) {
    if (length == 0) return;
    // The fill level has no field of its own: it is the byte count modulo 64, read before the
    // count grows. After 100 bytes, 800 bits, it is 36.
    unsigned used = (context->count[0] >> 3) & 63u;
    // The shift drops the top three bits of the length; `length >> 29` adds them to the high word
    // below. A length of 2^29 bytes adds 0 here and 1 there.
    std::uint32_t bits_low = length << 3;
    context->count[0] += bits_low;
    // A sum smaller than what was added means the low word wrapped, so one is carried.
    if (context->count[0] < bits_low) ++context->count[1];
    context->count[1] += length >> 29;

    // Bytes held from an earlier call come first in the message, so the buffer is filled and
    // compressed before new data is read directly.
    if (used) {
        unsigned take = 64 - used < length ? 64 - used : length;
        memcpy(context->buffer + used, data, take);
        data += take;
        length -= take;
        // The block is still not full: all the data has been stored and the count is already
        // updated.
        if (used + take < 64) return;
        sha1_compress(context->state, context->buffer);
    }
    for (; length >= 64; data += 64, length -= 64)
        sha1_compress(context->state, data);
    // Fewer than 64 bytes are left and the buffer is free at this point, so they go to its start.
    if (length) memcpy(context->buffer, data, length);
}

void SHA1Final(unsigned char digest[20], SHA1_CTX* context) {
    std::uint64_t bits = std::uint64_t(context->count[1]) << 32 | context->count[0];
    unsigned used = (context->count[0] >> 3) & 63u;
    std::uint32_t* state = context->state;
    // finish_64 takes bytes and turns them back into bits, hence the division by 8, which is exact
    // as the count grows in steps of 8.
    finish_64(context->buffer, used, bits / 8,
              [&](const unsigned char* block) { sha1_compress(state, block); });
    for (int i = 0; i < 5; ++i)
        store_be32(digest + 4 * i, context->state[i]);
    // Wiped after the digest is written. The zeroed state is not the initial one, so the context
    // needs SHA1Init before it is used again.
    memset(context, 0, sizeof(*context));
}

void SHA1(char* digest, const char* data, int length) {
    SHA1_CTX context;
    SHA1Init(&context);
    // Without this test a negative length would turn into a huge unsigned one.
    if (length > 0)
        SHA1Update(&context, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned>(length));
    SHA1Final(reinterpret_cast<unsigned char*>(digest), &context);
}

void toHexString(const unsigned char* digest, char* text) {
    bytes_to_hex(digest, 20, text);
}

} // namespace sha1_v2

namespace sha256 {

// Must come before update and also before a context is used again, as final leaves the state
// changed.
void init(SHA256_CTX* ctx) {
    memset(ctx->data, 0, sizeof(ctx->data));
    ctx->datalen = 0;
    ctx->bitlen[0] = ctx->bitlen[1] = 0;
    memcpy(ctx->state, kSha256Init, sizeof(ctx->state));
}

// Touches the state only: datalen and bitlen stay as they are, so the block is not counted in the
// length that final writes.
void transform(SHA256_CTX* ctx, const unsigned char* block) {
    sha256_compress(ctx->state, block);
}

void update(SHA256_CTX* ctx, const unsigned char* data, unsigned int length) {
    while (length > 0) {
        // With nothing buffered, whole blocks are compressed straight from the caller's memory
        // without a copy.
        if (ctx->datalen == 0 && length >= 64) {
            sha256_compress(ctx->state, data);
            data += 64;
            length -= 64;
        } else {
            // Takes what fills the block or all there is, whichever is less: with 60 held and 10
            // given, 4 go in, the block is compressed and 6 start the next one.
            unsigned take = 64 - ctx->datalen < length ? 64 - ctx->datalen : length;
            memcpy(ctx->data + ctx->datalen, data, take);
            ctx->datalen += take;
            data += take;
            length -= take;
            // Leaves before the count below, because bitlen covers compressed blocks only; final
            // adds the bytes still held.
            if (ctx->datalen < 64) break;
            sha256_compress(ctx->state, ctx->data);
            ctx->datalen = 0;
        }
        // 512 bits per compressed block; carry into the high word.
        ctx->bitlen[0] += 512;
        // Steps are 512, so a low word under 512 after the addition means it has just wrapped to
        // 0.
        if (ctx->bitlen[0] < 512) ++ctx->bitlen[1];
    }
}

void final(SHA256_CTX* ctx, unsigned char* digest) {
    // Compressed bits plus buffered bits make the whole message: 100 bytes are 512 + 36 * 8 = 800.
    std::uint64_t bits =
        (std::uint64_t(ctx->bitlen[1]) << 32 | ctx->bitlen[0]) + std::uint64_t(ctx->datalen) * 8;
    std::uint32_t* state = ctx->state;
    finish_64(ctx->data, ctx->datalen, bits / 8,
              [&](const unsigned char* block) { sha256_compress(state, block); });
    // Writes 32 bytes. The context is not wiped and its state now includes the padding, so a
    // further update would not continue the message.
    for (int i = 0; i < 8; ++i)
        store_be32(digest + 4 * i, ctx->state[i]);
}

void tohexastr(const unsigned char* digest, char* text) {
    bytes_to_hex(digest, 32, text);
}

} // namespace sha256

namespace sha256_v2 {

// The same eight words as kSha256Init, so this form starts from the same state as the other two.
const std::uint32_t sha256_h0[8] = {
    0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u,
};

const std::uint32_t sha256_k[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

// Counts in blocks, not bytes; a count of 0 leaves the state alone.
void sha256_transf(sha256_ctx* ctx, const unsigned char* blocks, unsigned int block_count) {
    for (unsigned i = 0; i < block_count; ++i)
        sha256_compress(ctx->h, blocks + 64 * i);
}

// Leaves `block` as it is, since only its first `len` bytes are ever read.
void _init(sha256_ctx* ctx) {
    memcpy(ctx->h, sha256_h0, sizeof(ctx->h));
    ctx->len = 0;
    ctx->tot_len = 0;
}

void _update(sha256_ctx* ctx, const unsigned char* data, unsigned int length) {
    // With 10 bytes held and 200 given, 54 complete the block, 146 remain, two whole blocks follow
    // and 18 are kept.
    unsigned take = 64 - ctx->len < length ? 64 - ctx->len : length;
    if (take) memcpy(ctx->block + ctx->len, data, take);
    // No full block yet: the bytes are already copied, so only the fill level moves, and tot_len
    // stays.
    if (ctx->len + length < 64) {
        ctx->len += length;
        return;
    }
    unsigned rest = length - take;
    unsigned whole = rest / 64;
    // The completed buffer holds the older bytes, so it goes before the blocks taken from `data`.
    sha256_transf(ctx, ctx->block, 1);
    sha256_transf(ctx, data + take, whole);
    unsigned left = rest % 64;
    if (left) memcpy(ctx->block, data + take + whole * 64, left);
    ctx->len = left;
    // Counts compressed bytes only, the one for the buffered block included; in the example above
    // that is 192, and _final adds the 18 in `len`.
    ctx->tot_len += std::uint64_t(whole + 1) * 64;
}

void _final(sha256_ctx* ctx, unsigned char* digest) {
    std::uint32_t* h = ctx->h;
    finish_64(ctx->block, ctx->len, ctx->tot_len + ctx->len,
              [&](const unsigned char* block) { sha256_compress(h, block); });
    for (int i = 0; i < 8; ++i)
        store_be32(digest + 4 * i, ctx->h[i]);
}

void process(const unsigned char* data, unsigned int length, unsigned char* digest) {
    sha256_ctx ctx;
    memset(&ctx, 0, sizeof(ctx));
    _init(&ctx);
    _update(&ctx, data, length);
    _final(&ctx, digest);
}

} // namespace sha256_v2

namespace sha256_v3 {

std::uint32_t B2U32(unsigned char byte, unsigned char shift) {
    // A shift of 32 or more is undefined in C++, so it gives 0 instead. B2U32(0x80, 24) gives
    // 0x80000000.
    return shift < 32 ? std::uint32_t(byte) << shift : 0u;
}

// `length` is in bytes and only whole blocks count: 100 bytes run one block and the other 36 are
// ignored, so process pads them separately.
void sha256_process(std::uint32_t state[8], const unsigned char* data, unsigned int length) {
    for (unsigned i = 0; i < length / 64; ++i)
        sha256_compress(state, data + 64 * i);
}

void process(const unsigned char* data, unsigned int length, unsigned char* digest) {
    std::uint32_t state[8];
    memcpy(state, kSha256Init, sizeof(state));
    // For 130 bytes, 128 go through sha256_process and 2 through finish_64, which is still given
    // the full 130 for the length field.
    unsigned whole = length & ~63u;
    sha256_process(state, data, whole);
    finish_64(data + whole, length - whole, length,
              [&](const unsigned char* block) { sha256_compress(state, block); });
    for (int i = 0; i < 8; ++i)
        store_be32(digest + 4 * i, state[i]);
}

} // namespace sha256_v3

namespace sha512_v3 {

std::uint64_t B2U64(unsigned char byte, unsigned char shift) {
    // The byte is widened before the shift; as an int it could not reach the upper 32 bits.
    return shift < 64 ? std::uint64_t(byte) << shift : 0u;
}

// Length in bytes, with any part of a block at the end left out. It serves both the message and
// the padded tail.
void sha512_process(std::uint64_t state[8], const unsigned char* data, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length / 128; ++i)
        sha512_compress(state, data + 128 * i);
}

void process(const unsigned char* data, unsigned int length, unsigned char* digest) {
    std::uint64_t state[8];
    memcpy(state, kSha512Init, sizeof(state));
    // Blocks are 128 bytes here, so the mask is 127: 300 bytes give 256 and leave 44.
    unsigned whole = length & ~127u;
    sha512_process(state, data, whole);

    // Last one or two 128-byte blocks; the 128-bit length field's high half is 0 for 32-bit lengths.
    unsigned rest = length - whole;
    // Two blocks at most, zeroed first so that the gap after the marker and the high half of the
    // length need no further writing.
    unsigned char tail[256];
    memset(tail, 0, sizeof(tail));
    if (rest) memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The length field takes 16 bytes, so up to 111 left-over bytes fit with the marker: 111 + 1 +
    // 16 = 128. From 112 on a second block is needed.
    unsigned blocks = rest < 112 ? 1 : 2;
    // Widened before the multiplication, as a length of 2^29 bytes or more would overflow 32 bits
    // when counted in bits.
    store_be64(tail + 128 * blocks - 8, std::uint64_t(length) * 8);
    sha512_process(state, tail, 128 * blocks);

    // Eight words of 8 bytes: `digest` must hold 64.
    for (int i = 0; i < 8; ++i)
        store_be64(digest + 8 * i, state[i]);
}

void tohexastr(const unsigned char* digest, char* text) {
    bytes_to_hex(digest, 64, text);
}

} // namespace sha512_v3
