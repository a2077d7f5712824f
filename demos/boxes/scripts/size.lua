-- The window changed size: the grid fills it again.
win_w, win_h = kz_window.getsize(0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
