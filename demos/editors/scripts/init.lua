-- Runs once: the UI, a text editor with a script in it, a memory editor over 256 bytes, and the
-- node editor's starting places.
kz_utils.trace("editors: INIT - text, memory and node editors")

kz_imgui.init()

code = kz_imgui.color_text_editor_create()
kz_imgui.color_text_editor_set_language(code, "lua")
kz_imgui.color_text_editor_set_palette(code, "dark")
kz_imgui.color_text_editor_set_text(code, [==[
-- Every frame: a turning colour.
local t = kz_utils.get_elapsed_time()
local r = 0.5 + 0.5 * math.sin(t)
kz_renderer.clear_color_depth_buffers(r, 0.2, 0.3, 1.0, 1.0)
--[[ long comments
     span lines ]]
print(string.format("%.2f", r))]==])

bytes = kz_imgui.memory_editor_create(256)
for i = 0, 255 do
  kz_imgui.memory_editor_set_value_1u8(bytes, i, (i * 37) % 256)
end

kz_imgui.imnodes_set_node_grid_space_pos(1, 30, 40)
kz_imgui.imnodes_set_node_grid_space_pos(3, 280, 90)
links = {}
