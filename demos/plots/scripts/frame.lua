-- Every frame: the box, then the charts, the curve and item plots and both gizmos over it.
local t = kz_utils.get_elapsed_time()
local mx, my = kz_input.mouse_get_position()
local left = kz_input.mouse_get_button_state(1)

kz_renderer.clear_color_depth_buffers(0.12, 0.14, 0.18, 1.0, 1.0)
kz_camera.bind(camera)
kz_gpu_program.bind(lighting_prog)
kz_gpu_program.gpu_uniform4f(lighting_prog, "light_pos", 4, 6, 4, 1)
kz_gpu_program.gpu_uniform4f(lighting_prog, "box_color", 0.9, 0.55, 0.2, 1)
kz_object.render(box)

kz_imgui.implot_add_data(wave, t, math.sin(t * 2))
for i = 0, 63 do
  local x = i / 8
  kz_imgui.plot2_set_value(curves, 0, i, x, math.sin(x + t))
  kz_imgui.plot2_set_value(curves, 1, i, x, math.cos(x + t))
end
kz_imgui.plot_item_roll_point(items, line_item, t, 50 + 40 * math.sin(t), 10)
kz_imgui.plot_item_buffer_point(items, dots_item, t % 10, 50 + 30 * math.cos(t * 3), 40)

kz_imgui.frame_begin(win_w, win_h, mx, my, left, 0, 1 / 60)

-- Charts: a line, markers, a shaded area and bars; then a pie with its labels and a text.
if kz_imgui.window_begin("Charts", 420, 600, 10, 10, 0, 4, 4) == 1 then
  kz_imgui.implot_set_next_plot_limits(t - 4, t, -1.2, 1.2, 1)
  if kz_imgui.implot_begin_plot("Wave", "time", "value", -1, 180, 0, 0, 0, 0, 0) == 1 then
    kz_imgui.implot_draw_plotshaded(wave, "area", -1, -1)
    kz_imgui.implot_draw_plotline(wave, "wave", -1, -1)
    kz_imgui.implot_end_plot()
  end
  -- Room above the highest step for its label, inside the plot and clear of the title.
  kz_imgui.implot_set_next_plot_limits(-1, 10, 0, peak_y * 1.3, 1)
  if kz_imgui.implot_begin_plot("Steps", "", "", -1, 180, 0, 0, 0, 0, 0) == 1 then
    kz_imgui.implot_draw_plotbars(steps, "bars", -1, 0, 0.6, 1)
    kz_imgui.implot_push_style_var_1f(2, 5)
    kz_imgui.implot_draw_plotscatter(steps, "points", -1, 0)
    kz_imgui.implot_pop_style_var(1)
    kz_imgui.implot_plottext("peak", peak_x, peak_y, 0, 0, -16)
    kz_imgui.implot_end_plot()
  end
  kz_imgui.implot_push_colormap(1)
  if kz_imgui.implot_begin_plot("Shares", "", "", -1, 200, 0, 0, 0, 0, 0) == 1 then
    kz_imgui.implot_draw_plotpiechart(pie, 0.5, 0.5, 0.4, 1, "%.0f%%", 90)
    kz_imgui.implot_end_plot()
  end
  kz_imgui.implot_pop_colormap(1)
end
kz_imgui.window_end()

-- The two-curve plot and the item plot.
if kz_imgui.window_begin("Plots", 330, 420, win_w - 340, 10, 0, 4, 4) == 1 then
  kz_imgui.plot2_draw(curves, "curves")
  kz_imgui.plot_axis_scroll(items, 0, 10, 10)
  kz_imgui.plot_draw(items, "items", -1, 310, 200)
end
kz_imgui.window_end()

-- The quaternion gizmo turning the box, and its quaternion and matrix forms.
if kz_imgui.window_begin("Rotation", 330, 190, win_w - 340, 440, 0, 4, 4) == 1 then
  kz_imgui.imguizmoquat_gizmo3d_v1("box", 100, 1, box)
  kz_imgui.same_line(0, -1)
  orientation = {kz_imgui.imguizmoquat_gizmo3d_v2("arrow", 100, 2, table.unpack(orientation))}
  local m = {kz_imgui.imguizmoquat_gizmo3d_v3("matrix", 60, 1, table.unpack(orientation))}
  kz_imgui.text(string.format("x axis %.2f %.2f %.2f", m[1], m[2], m[3]))
end
kz_imgui.window_end()

-- The transform gizmo over the whole view: drag its arrows to move the box.
kz_imgui.gizmo_begin_frame()
kz_imgui.gizmo_set_rect(0, 0, win_w, win_h)
kz_imgui.gizmo_manipulate(camera, box, "translate", "world")

kz_imgui.frame_end()
