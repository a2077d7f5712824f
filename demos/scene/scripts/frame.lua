-- Every frame: the sky, the turning model, the path and the sparks.
local t = kz_utils.get_elapsed_time()
local dt = t - (last_time or t)
last_time = t

kz_renderer.clear_color_depth_buffers(0.1, 0.12, 0.16, 1.0, 1.0)
kz_camera.set_position(camera, 6 * math.sin(0.2 * t), 2, 6 * math.cos(0.2 * t))
kz_camera.set_lookat(camera, 0, 0.5, 0, 1)
kz_camera.bind(camera)

if sky > 0 then
  kz_renderer.set_depth_test_state(0)
  kz_object.render(sky)
  kz_renderer.set_depth_test_state(1)
end

if gem ~= 0 then
  kz_gpu_program.bind(lit_prog)
  kz_gpu_program.gpu_uniform4f(lit_prog, "light_pos", 4, 6, 4, 1)
  kz_gpu_program.gpu_uniform4f(lit_prog, "light_color", light_r, light_g, light_b, 1)
  kz_gpu_program.gpu_uniform4f(lit_prog, "base_color", 0.9, 0.55, 0.2, 1)
  kz_object.set_euler_angles(gem, 0, 40 * t, 0)
  kz_object.render(gem)
end

kz_gpu_program.bind(color_prog)
kz_gpu_program.gpu_uniform1f(color_prog, "point_size", 1)
kz_gpu_program.gpu_uniform4f(color_prog, "tint", 1, 1, 1, 1)
kz_object.render(path)

kz_ps.process_particles(sparks, dt)
kz_gpu_program.gpu_uniform1f(color_prog, "point_size", 4)
kz_gpu_program.gpu_uniform4f(color_prog, "tint", 1, 0.8, 0.4, 1)
kz_object.render(sparks)
