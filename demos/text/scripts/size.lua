-- The window changed size: both cameras follow it.
win_w, win_h = kz_window.getsize(0)
if win_h > 0 then
  kz_camera.update_ortho(camera_2d, 0, win_w, -win_h, 0, -1, 1)
  kz_camera.set_viewport(camera_2d, 0, 0, win_w, win_h)
  kz_camera.update_persp(camera_3d, 60, win_w / win_h, 0.1, 1000.0)
  kz_camera.set_viewport(camera_3d, 0, 0, win_w, win_h)
end
