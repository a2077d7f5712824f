/*
 * Reorders the triangles of an index list so that vertices are reused while still in a simulated
 * least-recently-used cache. Each vertex has a score from its cache position and its number of
 * triangles left; each round emits the triangle with the highest sum found, moves its vertices to
 * the front of the cache and rescores the vertices there. The next pick comes from the triangles
 * around those vertices, with a scan of all remaining ones when they have none. Input that breaks
 * the contract, or a failed allocation, yields a plain copy.
 */
#include "base/ksc_triangle_order.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Forsyth {

namespace {

const unsigned int kMaxPrecomputedVertexValenceScores = 64;
const uint16_t kEvictedCacheIndex = 0xFFFF;

const float kCacheDecayPower = 1.5f;
const float kLastTriScore = 0.75f;
const float kValenceBoostScale = 2.0f;
const float kValenceBoostPower = 0.5f;

// Indexed by cache size, then position. Only positions below the size are filled and read.
float s_vertexCacheScores[kMaxVertexCacheSize + 1][kMaxVertexCacheSize];
float s_vertexValenceScores[kMaxPrecomputedVertexValenceScores];

float ComputeVertexCacheScore(int cachePosition, int vertexCacheSize) {
    if (cachePosition < 0) return 0.0f;
    // The three vertices of the triangle just added score alike, whatever their order.
    if (cachePosition < 3) return kLastTriScore;
    // Reached only with a size of at least 4, so the divisor is never 0. For size 32, position 3
    // scores 1.0, above the 0.75 of the newest three, and position 10 about 0.66.
    const float scaler = 1.0f / static_cast<float>(vertexCacheSize - 3);
    const float score = 1.0f - static_cast<float>(cachePosition - 3) * scaler;
    return powf(score, kCacheDecayPower);
}

// Vertices with few triangles left are boosted, so that lone triangles are not left behind.
float ComputeVertexValenceScore(unsigned int numActiveFaces) {
    // One triangle left gives 2.0, four give 1.0, sixteen give 0.5.
    const float valenceBoost = powf(static_cast<float>(numActiveFaces), -kValenceBoostPower);
    return kValenceBoostScale * valenceBoost;
}

bool ComputeVertexScores() {
    for (unsigned int cacheSize = 0; cacheSize <= kMaxVertexCacheSize; ++cacheSize)
        for (unsigned int cachePos = 0; cachePos < cacheSize; ++cachePos)
            s_vertexCacheScores[cacheSize][cachePos] = ComputeVertexCacheScore(int(cachePos), int(cacheSize));
    // Entry 0 comes out infinite but is never read: FindVertexScore returns first for a vertex
    // with no triangles.
    for (unsigned int valence = 0; valence < kMaxPrecomputedVertexValenceScores; ++valence)
        s_vertexValenceScores[valence] = ComputeVertexValenceScore(valence);
    return true;
}

// Filled while the library loads, before any caller can run.
const bool s_vertexScoresComputed = ComputeVertexScores();

float FindVertexScore(unsigned int numActiveFaces, unsigned int cachePosition, unsigned int vertexCacheSize) {
    if (numActiveFaces == 0) return -1.0f;
    float score = 0.0f;
    // The evicted marker 0xFFFF is never below a 16-bit cache size, so such a vertex scores on its
    // triangle count alone.
    if (cachePosition < vertexCacheSize) score += s_vertexCacheScores[vertexCacheSize][cachePosition];
    if (numActiveFaces < kMaxPrecomputedVertexValenceScores)
        score += s_vertexValenceScores[numActiveFaces];
    else
        score += ComputeVertexValenceScore(numActiveFaces);
    return score;
}

struct OptimizeVertexData {
    float score = 0.0f;
    uint32_t activeFaceListOffset = 0;
    uint32_t activeFaceListSize = 0;
    uint16_t cachePos0 = 0;
    uint16_t newCachePos = 0;
};

// Checks what OptimizeFacesImpl relies on for its array accesses: whole triangles, and each index
// inside the window that starts at baseVertex. An index below the base wraps to a large number and
// fails too: 5 with base 10 becomes 65531 in 16 bits, refused for a window of 100 vertices.
template <typename IndexType>
bool contract_kept(const IndexType* indexList, uint32_t indexCount, uint32_t vertexCount,
                   IndexType baseVertex) {
    if (indexCount % 3 != 0) return false;
    for (uint32_t k = 0; k < indexCount; ++k)
        if (static_cast<IndexType>(indexList[k] - baseVertex) >= vertexCount) return false;
    return true;
}

// Expects a list that passed contract_kept. indexList is read until the last round, so
// newIndexList must not overlap it. False means an allocation failed.
template <typename IndexType>
bool OptimizeFacesImpl(const IndexType* indexList, uint32_t indexCount, uint32_t vertexCount,
                       IndexType baseVertex, IndexType* newIndexList, uint16_t lruCacheSize) {
    const unsigned int cacheSize = lruCacheSize > kMaxVertexCacheSize ? kMaxVertexCacheSize : lruCacheSize;
    // Window-relative vertex number of index position k.
    auto vertex_of = [&](uint32_t k) { return static_cast<IndexType>(indexList[k] - baseVertex); };

    std::vector<OptimizeVertexData> vertexDataList;
    std::vector<uint32_t> activeFaceList;
    std::vector<unsigned char> processedFaceList;
    // The standard containers report a failed allocation by exception; here it means "copy instead".
    try {
        vertexDataList.resize(vertexCount);
        activeFaceList.resize(indexCount);
        processedFaceList.resize(indexCount);
    } catch (...) {
        // Nothing has been written to newIndexList yet, so the caller can still copy.
        return false;
    }

    for (uint32_t k = 0; k < indexCount; ++k)
        ++vertexDataList[vertex_of(k)].activeFaceListSize;

    uint32_t curActiveFaceListPos = 0;
    // Running sums give each vertex its own slice of activeFaceList: counts 2, 3 and 1 give
    // offsets 0, 2 and 5. The score must be taken before the size goes back to 0, from where the
    // next loop uses it as a fill position.
    for (OptimizeVertexData& vd : vertexDataList) {
        vd.cachePos0 = kEvictedCacheIndex;
        vd.newCachePos = kEvictedCacheIndex;
        vd.activeFaceListOffset = curActiveFaceListPos;
        curActiveFaceListPos += vd.activeFaceListSize;
        vd.score = FindVertexScore(vd.activeFaceListSize, kEvictedCacheIndex, cacheSize);
        vd.activeFaceListSize = 0;
    }

    for (uint32_t i = 0; i < indexCount; i += 3) {
        for (uint32_t v = 0; v < 3; ++v) {
            OptimizeVertexData& vd = vertexDataList[vertex_of(i + v)];
            // A triangle is named by the position of its first index (0, 3, 6), not by its
            // ordinal.
            activeFaceList[vd.activeFaceListOffset + vd.activeFaceListSize] = i;
            ++vd.activeFaceListSize;
        }
    }

    // The sum of the scores of the triangle's three vertices.
    auto face_score = [&](uint32_t face) {
        float score = 0.0f;
        for (uint32_t v = 0; v < 3; ++v)
            score += vertexDataList[vertex_of(face + v)].score;
        return score;
    };

    // Three extra places hold the new triangle's vertices in front of a full cache, before the
    // tail is cut off.
    IndexType cache0[kMaxVertexCacheSize + 3];
    IndexType cache1[kMaxVertexCacheSize + 3];
    IndexType* cur = cache0;
    IndexType* next = cache1;
    uint32_t entriesInCache0 = 0;

    uint32_t bestFace = 0;
    float bestScore = -1.0f;
    // The best possible sum without cache bonus: three vertices with one triangle each, 3 * 2.0 =
    // 6. The full scan can stop there, since vertices that still have triangles are then all
    // outside the cache.
    const float maxValenceScore = FindVertexScore(1, kEvictedCacheIndex, cacheSize) * 3.0f;

    for (uint32_t i = 0; i < indexCount; i += 3) {
        if (bestScore < 0.0f) {
            // No cached vertex has a triangle left: take the best of all remaining triangles.
            for (uint32_t j = 0; j < indexCount; j += 3) {
                if (processedFaceList[j]) continue;
                const float faceScore = face_score(j);
                if (faceScore > bestScore) {
                    bestScore = faceScore;
                    bestFace = j;
                    if (bestScore >= maxValenceScore) break;
                }
            }
        }

        processedFaceList[bestFace] = 1;
        uint32_t entriesInCache1 = 0;

        for (uint32_t v = 0; v < 3; ++v) {
            newIndexList[i + v] = indexList[bestFace + v];
            const IndexType index = vertex_of(bestFace + v);
            OptimizeVertexData& vd = vertexDataList[index];
            // newCachePos is 0xFFFF until the vertex is placed in this round, so one repeated
            // within a triangle enters the cache once.
            if (vd.newCachePos >= entriesInCache1) {
                vd.newCachePos = static_cast<uint16_t>(entriesInCache1);
                next[entriesInCache1++] = index;
                // The only triangle left must be this one, so no search is needed. The score may
                // go stale because no remaining triangle uses this vertex.
                if (vd.activeFaceListSize == 1) {
                    --vd.activeFaceListSize;
                    continue;
                }
            }
            uint32_t* begin = activeFaceList.data() + vd.activeFaceListOffset;
            uint32_t* end = begin + vd.activeFaceListSize;
            uint32_t* it = begin;
            while (it != end && *it != bestFace)
                ++it;
            if (it == end) continue; // cannot happen while the contract holds
            // The emitted triangle is swapped behind the active part of the slice, so the
            // remaining ones stay contiguous when the size shrinks.
            const uint32_t swapped = *it;
            *it = *(end - 1);
            *(end - 1) = swapped;
            --vd.activeFaceListSize;
            vd.score = FindVertexScore(vd.activeFaceListSize, vd.newCachePos, cacheSize);
        }

        // Older entries follow in their previous order, minus those just moved to the front, which
        // keeps the cache sorted by last use. Entries pushed to cacheSize or beyond lose their
        // cache bonus here.
        for (uint32_t c0 = 0; c0 < entriesInCache0; ++c0) {
            const IndexType index = cur[c0];
            OptimizeVertexData& vd = vertexDataList[index];
            if (vd.newCachePos >= entriesInCache1) {
                vd.newCachePos = static_cast<uint16_t>(entriesInCache1);
                next[entriesInCache1++] = index;
                vd.score = FindVertexScore(vd.activeFaceListSize, vd.newCachePos, cacheSize);
            }
        }

        // If no vertex in the new cache has a triangle left, this stays negative and the next
        // round scans the whole list.
        bestScore = -1.0f;
        for (uint32_t c1 = 0; c1 < entriesInCache1; ++c1) {
            OptimizeVertexData& vd = vertexDataList[next[c1]];
            vd.cachePos0 = vd.newCachePos;
            vd.newCachePos = kEvictedCacheIndex;
            // Emitted triangles are already out of these slices, so none can be picked twice.
            for (uint32_t j = 0; j < vd.activeFaceListSize; ++j) {
                const uint32_t face = activeFaceList[vd.activeFaceListOffset + j];
                const float faceScore = face_score(face);
                if (faceScore > bestScore) {
                    bestScore = faceScore;
                    bestFace = face;
                }
            }
        }

        IndexType* swap = cur;
        cur = next;
        next = swap;
        // Drops up to three vertices from the tail; they were already rescored as uncached, so
        // they need no further update.
        entriesInCache0 = entriesInCache1 < cacheSize ? entriesInCache1 : cacheSize;
    }
    return true;
}

// Shared by the 16-bit and 32-bit entry points. With a null list or no indices nothing is written;
// otherwise the output receives indexCount indices, reordered or as they came.
template <typename IndexType>
void optimize_or_copy(const IndexType* indexList, uint32_t indexCount, uint32_t vertexCount,
                      IndexType baseVertex, IndexType* newIndexList, uint16_t lruCacheSize) {
    if (!indexList || !newIndexList || indexCount == 0) return;
    if (contract_kept(indexList, indexCount, vertexCount, baseVertex) &&
        OptimizeFacesImpl(indexList, indexCount, vertexCount, baseVertex, newIndexList, lruCacheSize))
        return;
    // memmove, unlike memcpy, also allows the two lists to overlap or be the same.
    memmove(newIndexList, indexList, size_t(indexCount) * sizeof(IndexType));
}

} // namespace

void OptimizeFaces(const uint16_t* index_list, uint32_t index_count, uint32_t vertex_count,
                   uint16_t base_vertex, uint16_t* new_index_list, uint16_t lru_cache_size) {
    optimize_or_copy(index_list, index_count, vertex_count, base_vertex, new_index_list, lru_cache_size);
}

void OptimizeFaces(const uint32_t* index_list, uint32_t index_count, uint32_t vertex_count,
                   uint32_t base_vertex, uint32_t* new_index_list, uint16_t lru_cache_size) {
    optimize_or_copy(index_list, index_count, vertex_count, base_vertex, new_index_list, lru_cache_size);
}

} // namespace Forsyth
