-- Every frame: the next decoded picture into the texture, then the box turning with time.
local t = kz_utils.get_elapsed_time()

if clip_tex > 0 then
  kz_av.video_update_texture_rgb24(clip_id, clip_tex)
end

kz_renderer.clear_color_depth_buffers(0.12, 0.14, 0.18, 1.0, 1.0)
kz_camera.bind(camera)
kz_object.set_euler_angles(box, 20 * t, 35 * t, 0)

kz_gpu_program.bind(video_prog)
kz_gpu_program.gpu_uniform4f(video_prog, "light_pos", 4, 6, 4, 1)
kz_gpu_program.gpu_uniform1i(video_prog, "has_clip", clip_tex > 0 and 1 or 0)
if clip_tex > 0 then
  kz_texture.bind(clip_tex, 0)
  kz_gpu_program.gpu_uniform1i(video_prog, "clip_tex", 0)
end
kz_object.render(box)
