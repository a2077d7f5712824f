// Reorders the triangles of an indexed triangle list so that a GPU's post-transform vertex cache
// reuses recently transformed vertices: greedy selection of the next triangle from per-vertex scores
// built from a simulated LRU cache and each vertex's count of remaining triangles.
#pragma once

#include <cstdint>

namespace Forsyth {

// The largest simulated cache.
const unsigned int kMaxVertexCacheSize = 64;

// The output gets the same triangles, each with its indices in input order and the base vertex still
// added, in the new order. Indices minus `base_vertex` address `vertex_count` vertices; the output
// has room for `index_count` indices and does not overlap the input. A cache size above 64 is taken
// as 64. A list that breaks this contract (a count that is not a multiple of 3, an index outside the
// window) is copied unchanged, as it is when memory for the work runs out.
void OptimizeFaces(const uint16_t* index_list, uint32_t index_count, uint32_t vertex_count,
                   uint16_t base_vertex, uint16_t* new_index_list, uint16_t lru_cache_size);
void OptimizeFaces(const uint32_t* index_list, uint32_t index_count, uint32_t vertex_count,
                   uint32_t base_vertex, uint32_t* new_index_list, uint16_t lru_cache_size);

} // namespace Forsyth
