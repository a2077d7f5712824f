// Scene nodes of any kind by id: names, raw handles, parent and child links of the core nodes, the
// two render flags and killing. Window 0 is the window of the window-id rule. 1 on success, 0 when
// the node (or a required pointer) is missing.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C int ksl_node_getid(int* id, const char* name);
KSL_API_C int ksl_node_getptr(int id, void** ptr);
KSL_API_C int ksl_node_get_name(int id, char* name);
KSL_API_C int ksl_node_set_name(int id, const char* name);
KSL_API_C int ksl_node_get_name_core3d(int id, char* name);
KSL_API_C int ksl_node_set_name_core3d(int id, const char* name);
KSL_API_C int ksl_node_kill(int window_id, int id);
KSL_API_C int ksl_node_get_num_children(int id, unsigned* count);
// Writes -1 when the node or the child is missing.
KSL_API_C int ksl_node_get_child_by_index(int id, unsigned index, int* child_id);
// 0 also when the link is refused: a node under itself or under one of its descendants.
KSL_API_C int ksl_node_add_child(int parent_id, int child_id);
KSL_API_C int ksl_node_remove_child(int parent_id, int child_id);
KSL_API_C int ksl_node_set_render_state(int id, int state, int recursive);
KSL_API_C int ksl_node_get_render_state(int id, int* state);
KSL_API_C int ksl_node_set_children_render_state(int id, int state, int recursive);
KSL_API_C int ksl_node_get_children_render_state(int id, int* state);
