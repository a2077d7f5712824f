-- Runs once when the demo starts: camera, box, program, and the clip opened and playing.
kz_utils.trace("video: INIT - a generated clip on a turning box")

win_w, win_h = kz_window.getsize(0)

camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 1.5, 4)
kz_camera.set_lookat(camera, 0, 0, 0, 1)

box = kz_mesh.create_box(1.5, 1.5, 1.5, 1, 1, 1)
video_prog = kz_node.getid("video_prog")

-- The clip lies next to the demo; it loops, with its sound at half volume.
clip_id = kz_av.decoder_open((kz_utils.get_demo_dir() or "") .. "video_clip.mp4", 1)
clip_tex = 0
if clip_id > 0 then
  kz_av.start_audio_video_processing(clip_id, 1, 1)
  kz_av.set_volume(clip_id, 0.5)
  clip_tex = kz_av.video_init_texture_rgb24(clip_id)
  local w, h = kz_av.video_get_resolution(clip_id)
  kz_utils.trace(string.format("video: playing a %dx%d clip of %d s", w, h, kz_av.get_duration(clip_id)))
else
  kz_utils.trace("video: no clip playing (video plug-in or clip missing)")
end

kz_renderer.set_depth_test_state(1)
