-- Runs once when the demo starts: camera, mesh and program. The first line tells the log that
-- the script was read from the demo's archive and ran.
kz_utils.trace("hello: INIT - a lit box turning")

win_w, win_h = kz_window.getsize(0)

camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 1.5, 4)
kz_camera.set_lookat(camera, 0, 0, 0, 1)

box = kz_mesh.create_box(1.5, 1.5, 1.5, 1, 1, 1)

lighting_prog = kz_node.getid("lighting_prog")

kz_renderer.set_depth_test_state(1)
