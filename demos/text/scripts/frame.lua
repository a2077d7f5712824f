-- Every frame: the title and a clock in 2D, a line of text turning in 3D.
local t = kz_utils.get_elapsed_time()

kz_renderer.clear_color_depth_buffers(0.08, 0.09, 0.12, 1.0, 1.0)
kz_renderer.set_depth_test_state(0)
kz_renderer.blending("alpha2")

kz_gpu_program.bind(text_prog)
kz_gpu_program.gpu_uniform1i(text_prog, "glyphs", 0)

kz_camera.bind(camera_3d)
kz_object.set_euler_angles(body_font, 0, 30 * t, 0)
kz_font.clear(body_font)
local line = "Kestrun text"
kz_font.text_3d(body_font, -kz_font.get_text_width(body_font, line) / 2, 0, 0, 1.0, 0.7, 0.3, 1.0, line)
kz_font.update(body_font, 0)
kz_font.render(body_font)

kz_camera.bind(camera_2d)
kz_font.clear(title_font)
kz_font.text_2d(title_font, 20, 50, 1, 1, 1, 1, "Two fonts, 2D and 3D")
kz_font.text_2d(title_font, 20, 100, 0.6, 0.8, 1, 1, string.format("time: %.1f s", t))
kz_font.update(title_font, 0)
kz_font.render(title_font)

kz_renderer.blending_off()
