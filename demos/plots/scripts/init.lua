-- Runs once: the box and its camera, the user interface, and the plots' records.
kz_utils.trace("plots: INIT - every plot and gizmo over a lit box")

win_w, win_h = kz_window.getsize(0)
camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 1.5, 5)
kz_camera.set_lookat(camera, 0, 0, 0, 1)
box = kz_mesh.create_box(1.2, 1.2, 1.2, 1, 1, 1)
lighting_prog = kz_node.getid("lighting_prog")
kz_renderer.set_depth_test_state(1)

kz_imgui.init()

-- A chart ring of the last 200 samples of a wave, ten steps with their highest marked, and a pie
-- of four shares in percent (its labels print the values as they are).
wave = kz_imgui.implot_create_dataplot(200)
steps = kz_imgui.implot_create_dataplot(0)
peak_x, peak_y = 0, 0
for i = 0, 9 do
  local v = (i * 7) % 10 + 1
  kz_imgui.implot_add_data(steps, i, v)
  if v > peak_y then peak_x, peak_y = i, v end
end
pie = kz_imgui.implot_create_dataplot(0)
for _, share in ipairs({{"Lua", 40}, {"C++", 30}, {"GLSL", 20}, {"XML", 10}}) do
  kz_imgui.implot_add_pie_chart_data(pie, share[1], share[2])
end

-- Two curves over the same 64 x values.
curves = kz_imgui.plot2_create(64, 2)
kz_imgui.plot2_set_color(curves, 0, 1.0, 0.4, 0.2, 1)
kz_imgui.plot2_set_color(curves, 1, 0.2, 0.7, 1.0, 1)
kz_imgui.plot2_set_frame_size(curves, 300, 150)
kz_imgui.plot2_set_tooltip_format(curves, "t=%.2f  v=%.3f")
kz_imgui.plot2_set_overlay_text(curves, "sine and cosine")

-- An item plot: a scrolling line, markers and bars.
items = kz_imgui.plot_create("Items")
line_item = kz_imgui.plot_add_item(items, "signal", 0)
dots_item = kz_imgui.plot_add_item(items, "samples", 0)
kz_imgui.plot_item_set_type(items, dots_item, 1)
kz_imgui.plot_item_set_color(items, dots_item, 0.3, 1, 0.4, 1)
kz_imgui.plot_item_set_size(items, dots_item, 3)
bars_item = kz_imgui.plot_add_item(items, "levels", 0)
kz_imgui.plot_item_set_type(items, bars_item, 2)
kz_imgui.plot_item_set_color(items, bars_item, 0.4, 0.5, 1, 0.8)
kz_imgui.plot_item_set_size(items, bars_item, 12)
for i = 1, 4 do kz_imgui.plot_item_add_data(items, bars_item, i * 2, i * 20) end
kz_imgui.plot_set_axis_param_float(items, 0, "maximum", 10)

orientation = {0, 0, 0, 1}
