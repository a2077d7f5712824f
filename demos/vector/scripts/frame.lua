-- Every frame: the turning box, then the overlay drawn over it.
local t = kz_utils.get_elapsed_time()

kz_renderer.clear_color_depth_buffers(0.12, 0.14, 0.18, 1.0, 1.0)
kz_camera.bind(camera)
kz_object.set_euler_angles(box, 20 * t, 35 * t, 0)
kz_gpu_program.bind(lighting_prog)
kz_gpu_program.gpu_uniform4f(lighting_prog, "light_pos", 4, 6, 4, 1)
kz_gpu_program.gpu_uniform4f(lighting_prog, "box_color", 0.9, 0.55, 0.2, 1)
kz_object.render(box)

local phase = (t * 0.25) % 1.0
kz_nvg.begin_frame(win_w, win_h, 1.0)
kz_nvg.window_draw("Vector overlay", 20, 20, 260, 170)
kz_nvg.label_draw("Time", 32, 62, 200, 20, 1, 1, 1, 0.6)
kz_nvg.begin_path()
kz_nvg.rounded_rect(32, 88, 236 * phase + 1, 14, 4)
kz_nvg.fill_paint_linear_gradient(32, 0, 268, 0, 0.2, 0.6, 1.0, 1.0, 1.0, 0.4, 0.2, 1.0)
kz_nvg.slider_draw(phase, 32, 112, 236, 28, 1, 1, 1, 0.3)
kz_nvg.check_box_draw(32, 146, 200, 28, phase > 0.5 and 1 or 0, "Past half way", 1, 1, 1, 0.7, 1, 1, 1, 0.8)
kz_nvg.text_draw(14, "sans", 1 + 64, 1, 1, 1, 0.5, 20, win_h - 16, string.format("%.1f s", t))
kz_nvg.end_frame()
