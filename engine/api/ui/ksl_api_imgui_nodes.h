// The UI calls of the scripting API over the node editor: each forwards to the UI layer's
// operation of the same name, but for the selection reads, which copy the selected ids into the
// engine core's buffers for scripts to take one by one.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C void ksl_imgui_imnodes_begin_node_editor();
KSL_API_C void ksl_imgui_imnodes_end_node_editor();
KSL_API_C void ksl_imgui_imnodes_begin_node(int id);
KSL_API_C void ksl_imgui_imnodes_end_node();
KSL_API_C void ksl_imgui_imnodes_begin_output_attribute(int id, int shape);
KSL_API_C void ksl_imgui_imnodes_end_output_attribute();
KSL_API_C void ksl_imgui_imnodes_begin_input_attribute(int id, int shape);
KSL_API_C void ksl_imgui_imnodes_end_input_attribute();
KSL_API_C void ksl_imgui_imnodes_begin_node_title_bar();
KSL_API_C void ksl_imgui_imnodes_end_node_title_bar();
KSL_API_C void ksl_imgui_imnodes_link(int id, int start_pin, int end_pin);
KSL_API_C void ksl_imgui_imnodes_set_node_screen_space_pos(int id, float x, float y);
KSL_API_C void ksl_imgui_imnodes_set_node_editor_space_pos(int id, float x, float y);
KSL_API_C void ksl_imgui_imnodes_set_node_grid_space_pos(int id, float x, float y);
KSL_API_C void ksl_imgui_imnodes_get_node_screen_space_pos(int id, float* position);
KSL_API_C void ksl_imgui_imnodes_get_node_editor_space_pos(int id, float* position);
KSL_API_C void ksl_imgui_imnodes_get_node_grid_space_pos(int id, float* position);
KSL_API_C void ksl_imgui_imnodes_set_node_draggable(int id, bool draggable);
KSL_API_C bool ksl_imgui_imnodes_is_editor_hovered();
KSL_API_C bool ksl_imgui_imnodes_is_node_hovered(int* id);
KSL_API_C bool ksl_imgui_imnodes_is_link_hovered(int* id);
KSL_API_C bool ksl_imgui_imnodes_is_pin_hovered(int* id);
KSL_API_C int ksl_imgui_imnodes_num_selected_nodes();
// Copies the selection into the engine core's buffer; nothing without an engine core.
KSL_API_C void ksl_imgui_imnodes_read_selected_nodes();
// Answers the id of selected node `index` as read by imnodes_read_selected_nodes; 0 when the read
// has none of that index.
KSL_API_C int ksl_imgui_imnodes_get_selected_node(int index, int* id);
KSL_API_C int ksl_imgui_imnodes_num_selected_links();
KSL_API_C void ksl_imgui_imnodes_read_selected_links();
KSL_API_C int ksl_imgui_imnodes_get_selected_link(int index, int* id);
KSL_API_C void ksl_imgui_imnodes_clear_nodes_selection();
KSL_API_C void ksl_imgui_imnodes_clear_links_selection();
KSL_API_C bool ksl_imgui_imnodes_is_link_started(int* pin);
KSL_API_C bool ksl_imgui_imnodes_is_link_dropped(int* pin, bool including_detached);
KSL_API_C bool ksl_imgui_imnodes_is_link_created(int* start_pin, int* end_pin);
KSL_API_C bool ksl_imgui_imnodes_is_link_created_v2(int* start_node, int* start_pin, int* end_node,
                                                    int* end_pin);
KSL_API_C bool ksl_imgui_imnodes_is_link_destroyed(int* link);
KSL_API_C void ksl_imgui_imnodes_push_color_style(int kind, const float* rgba);
KSL_API_C void ksl_imgui_imnodes_pop_color_style();
KSL_API_C void ksl_imgui_imnodes_push_style_var(int kind, float value);
KSL_API_C void ksl_imgui_imnodes_pop_style_var();
KSL_API_C void ksl_imgui_imnodes_select_node(int id);
KSL_API_C void ksl_imgui_imnodes_clear_node_selection(int id);
KSL_API_C bool ksl_imgui_imnodes_is_node_selected(int id);
KSL_API_C void ksl_imgui_imnodes_select_link(int id);
KSL_API_C void ksl_imgui_imnodes_clear_link_selection(int id);
KSL_API_C bool ksl_imgui_imnodes_is_link_selected(int id);
KSL_API_C void ksl_imgui_imnodes_minimap(float size_fraction, int location);
