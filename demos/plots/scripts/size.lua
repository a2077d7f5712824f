-- The window changed size: keep the picture undistorted.
win_w, win_h = kz_window.getsize(0)
if win_h > 0 then
  kz_camera.update_persp(camera, 60, win_w / win_h, 0.1, 100.0)
  kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
end
