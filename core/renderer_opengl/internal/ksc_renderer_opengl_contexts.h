// The GL contexts of the process by number. Internal: only the renderer's own sources (and its tests)
// include it.
//
// The engine makes its contexts current through make_current, which notes the context for the
// calling thread: current() answers from that note without asking GLX, whose query costs a system
// call in the dispatch library (a draw asks once). A context made current by other means is not
// known here. A number is given to a context the first time it is current on a thread that asks,
// and never again to another: a vertex-array object, which belongs to one context, is filed under its
// context's number in the geometry store it describes. An array that one context cannot delete
// (the store was freed on another window's thread) is handed to its own context, which deletes it
// the next time it binds a store; when that context is destroyed first, GL frees the array with it.
#pragma once

#include <cstdint>
#include <vector>

namespace ksc::gl_contexts {

// glXMakeCurrent(display, drawable, glx_context) (a null context releases the thread's context);
// on success the context is noted as the calling thread's. On failure the note stays, as GLX
// keeps the previous context current then.
bool make_current(void* display, unsigned long drawable, void* glx_context);
// The number of the context the calling thread made current through make_current; 0 when none.
uint64_t current();
// Whether the numbered context still lives.
bool alive(uint64_t number);
// Called just before the context is destroyed: its number is given up, with the arrays handed to it.
void forget(void* glx_context);
// Called once a context is made on `display`, with the context it shares objects with (null: none).
// Textures and buffers a context made live on in the contexts that share them and use its display's
// driver state: the displays of a share group are held open (ksc::x_hold_display) until its last
// context has ended.
void joined(void* glx_context, void* share_context, void* display);
// Called just before the context is destroyed: when it is its group's last, the group's displays,
// which the caller releases (ksc::x_release_display, outside any XRecordsInUse) once it is destroyed.
std::vector<void*> leave_group(void* glx_context);
// Whether the two numbered contexts live and share objects (buffers, textures, programs): one may
// delete what the other made.
bool share_objects(uint64_t a, uint64_t b);
// Hands the array `name` of the context numbered `number` to that context, for deletion there; an
// array of a context that no longer lives is dropped.
void hand_over_vertex_array(uint64_t number, uint32_t name);
// The arrays handed to the context numbered `number`, given up here.
std::vector<uint32_t> take_vertex_arrays(uint64_t number);

} // namespace ksc::gl_contexts
