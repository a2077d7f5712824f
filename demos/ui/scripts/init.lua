-- Runs once: the 3D scene of the hello demo, the user interface of the window and the state the
-- panel edits.
kz_utils.trace("ui: INIT - a lit box under a UI panel")

win_w, win_h = kz_window.getsize(0)

camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 1.5, 4)
kz_camera.set_lookat(camera, 0, 0, 0, 1)

box = kz_mesh.create_box(1.5, 1.5, 1.5, 1, 1, 1)
lighting_prog = kz_node.getid("lighting_prog")
kz_renderer.set_depth_test_state(1)

kz_imgui.init()

-- What the panel edits.
speed = 1.0
direction = 1
box_r, box_g, box_b = 0.9, 0.55, 0.2
bg_r, bg_g, bg_b = 0.12, 0.14, 0.18
angle = 0.0
reversals = 0
last_time = kz_utils.get_elapsed_time()
button_told = false
