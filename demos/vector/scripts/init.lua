-- Runs once: the 3D scene of the hello demo, then the vector-drawing context and its fonts.
kz_utils.trace("vector: INIT - a lit box under a vector overlay")

win_w, win_h = kz_window.getsize(0)

camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 1.5, 4)
kz_camera.set_lookat(camera, 0, 0, 0, 1)

box = kz_mesh.create_box(1.5, 1.5, 1.5, 1, 1, 1)
lighting_prog = kz_node.getid("lighting_prog")
kz_renderer.set_depth_test_state(1)

kz_nvg.init(1)
kz_nvg.load_font("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
kz_nvg.load_font("sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
