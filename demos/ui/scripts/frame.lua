-- Every frame: the turning box with the panel's colours and speed, then the panel over it.
local t = kz_utils.get_elapsed_time()
local dt = t - last_time
last_time = t
angle = angle + direction * speed * 40 * dt

kz_renderer.clear_color_depth_buffers(bg_r, bg_g, bg_b, 1.0, 1.0)
kz_camera.bind(camera)
kz_object.set_euler_angles(box, 0.5 * angle, angle, 0)
kz_gpu_program.bind(lighting_prog)
kz_gpu_program.gpu_uniform4f(lighting_prog, "light_pos", 4, 6, 4, 1)
kz_gpu_program.gpu_uniform4f(lighting_prog, "box_color", box_r, box_g, box_b, 1)
kz_object.render(box)

local mx, my = kz_input.mouse_get_position()
local left = kz_input.mouse_get_button_state(1)
local right = kz_input.mouse_get_button_state(2)
kz_imgui.frame_begin(win_w, win_h, mx, my, left, right, dt)

if kz_imgui.window_begin("Scene", 300, 200, 20, 20, 0, 0, 0) == 1 then
  if kz_imgui.button("Reverse", 120, 30) == 1 then
    direction = -direction
    reversals = reversals + 1
    kz_utils.trace("ui: reversed " .. reversals .. " time(s), direction " .. direction)
  end
  if not button_told then
    -- Where the button is, for whoever wants to press it.
    local x0, y0 = kz_imgui.get_item_rect_min()
    local x1, y1 = kz_imgui.get_item_rect_max()
    kz_utils.trace(string.format("ui: button at %d %d %d %d", x0, y0, x1, y1))
    button_told = true
  end
  kz_imgui.same_line(0, 10)
  kz_imgui.text(direction > 0 and "turning left" or "turning right")
  speed = kz_imgui.slider_1f("Speed", speed, 0.0, 5.0, 1.0)
  box_r, box_g, box_b = kz_imgui.color_edit_rgba("Box", box_r, box_g, box_b, 1.0)
  bg_r, bg_g, bg_b = kz_imgui.color_edit_rgba("Background", bg_r, bg_g, bg_b, 1.0)
end
kz_imgui.window_end()
kz_imgui.frame_end()
