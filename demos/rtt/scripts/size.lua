-- The window changed size: the quad covers it whatever its size; the target keeps its own.
win_w, win_h = kz_window.getsize(0)
if win_h > 0 then
  kz_camera.set_viewport(screen_camera, 0, 0, win_w, win_h)
end
