-- Every frame: clear, turn the box with time, draw it lit.
local t = kz_utils.get_elapsed_time()

kz_renderer.clear_color_depth_buffers(0.12, 0.14, 0.18, 1.0, 1.0)
kz_camera.bind(camera)

kz_object.set_euler_angles(box, 20 * t, 35 * t, 0)

kz_gpu_program.bind(lighting_prog)
kz_gpu_program.gpu_uniform4f(lighting_prog, "light_pos", 4, 6, 4, 1)
kz_gpu_program.gpu_uniform4f(lighting_prog, "box_color", 0.9, 0.55, 0.2, 1)
kz_object.render(box)
