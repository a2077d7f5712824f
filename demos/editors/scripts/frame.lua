-- Every frame: the three editors in their windows; a link drawn between two pins is kept.
local w, h = kz_window.getsize(0)
local mx, my = kz_input.mouse_get_position()
local left = kz_input.mouse_get_button_state(1)
local right = kz_input.mouse_get_button_state(2)

kz_renderer.clear_color_depth_buffers(0.1, 0.11, 0.13, 1.0, 1.0)
kz_imgui.frame_begin(w, h, mx, my, left, right, 1 / 60)

kz_imgui.window_begin("Text editor", w / 2, h / 2, 0, 0, 0, 0, 0)
kz_imgui.color_text_editor_render(code, "code", 0, 0, 0)
kz_imgui.window_end()

kz_imgui.set_next_window_pos(w / 2, 0, 0)
kz_imgui.set_next_window_size(w / 2, h / 2, 0)
kz_imgui.memory_editor_draw_window(bytes, "Memory editor")

kz_imgui.window_begin("Node editor", w, h / 2, 0, h / 2, 0, 0, 0)
kz_imgui.imnodes_begin_node_editor()
kz_imgui.imnodes_begin_node(1)
kz_imgui.imnodes_begin_node_title_bar()
kz_imgui.text("time")
kz_imgui.imnodes_end_node_title_bar()
kz_imgui.imnodes_begin_output_attribute(2, -1)
kz_imgui.text("seconds")
kz_imgui.imnodes_end_output_attribute()
kz_imgui.imnodes_end_node()
kz_imgui.imnodes_begin_node(3)
kz_imgui.imnodes_begin_node_title_bar()
kz_imgui.text("colour")
kz_imgui.imnodes_end_node_title_bar()
kz_imgui.imnodes_begin_input_attribute(5, -1)
kz_imgui.text("red")
kz_imgui.imnodes_end_input_attribute()
kz_imgui.imnodes_end_node()
kz_imgui.imnodes_link(7, 2, 5)
for i, l in ipairs(links) do
  kz_imgui.imnodes_link(100 + i, l[1], l[2])
end
kz_imgui.imnodes_minimap(0.2, 1)
kz_imgui.imnodes_end_node_editor()
local made, from, to = kz_imgui.imnodes_is_link_created()
if made == 1 then
  links[#links + 1] = {from, to}
end
kz_imgui.window_end()

kz_imgui.frame_end()
