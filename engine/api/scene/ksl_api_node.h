// Scene nodes of any kind by id: names, raw handles, parent and child links of the core nodes, the
// two render flags and killing. Window 0 is the window of the window-id rule. 1 on success, 0 when
// the node (or a required pointer) is missing.
#pragma once

#include "api/ksl_api_frame.h"

// The id of window 0's node of that name; 0 when there is none.
KSL_API_C int ksl_node_getid(int* id, const char* name);
// The node's address for the _ptr calls: its core node in window 0, else its scene node there; null
// when no node of window 0 has that id.
KSL_API_C int ksl_node_getptr(int id, void** ptr);
// The node's name; "" when no node has that id.
KSL_API_C int ksl_node_get_name(int id, char* name);
// Renames the node.
KSL_API_C int ksl_node_set_name(int id, const char* name);
KSL_API_C int ksl_node_get_name_core3d(int id, char* name);
KSL_API_C int ksl_node_set_name_core3d(int id, const char* name);
// Removes the node from the scene and frees it with what only it holds (a particle system's emitters
// and actions go with it); 0 for a missing node, a running script or a window being rendered, and
// (with an error line) for a node another window made, or one the scene took over from a window that
// ended, while another window lives: other windows may be drawing with it.
KSL_API_C int ksl_node_kill(int window_id, int id);
// The number of the node's children.
KSL_API_C int ksl_node_get_num_children(int id, unsigned* count);
// Writes -1 when the node or the child is missing.
KSL_API_C int ksl_node_get_child_by_index(int id, unsigned index, int* child_id);
// Makes the child node a child of the parent node; 0 when either is missing, and also when the link
// is refused (with a warning): a node under itself or under one of its descendants.
KSL_API_C int ksl_node_add_child(int parent_id, int child_id);
// Unlinks the child from the parent; 1 also when it was not its child.
KSL_API_C int ksl_node_remove_child(int parent_id, int child_id);
// Whether the node itself is drawn (1) or skipped (0); recursive 1 sets its descendants too.
KSL_API_C int ksl_node_set_render_state(int id, int state, int recursive);
// 1 when the node itself is drawn, else 0.
KSL_API_C int ksl_node_get_render_state(int id, int* state);
// Whether the node's children are drawn with it (1) or skipped (0); recursive 1 sets the flag down
// the whole subtree.
KSL_API_C int ksl_node_set_children_render_state(int id, int state, int recursive);
// 1 when the node's children are drawn with it, else 0.
KSL_API_C int ksl_node_get_children_render_state(int id, int* state);
