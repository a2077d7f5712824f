-- The window changed size: the quad covers it whatever its size; the target keeps its own.
win_w, win_h = kz_window.getsize(0)
