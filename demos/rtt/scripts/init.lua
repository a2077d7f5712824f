-- Runs once: the scene camera and box, the off-screen target, and the full-window quad that shows
-- the target's colour through the post-processing program.
win_w, win_h = kz_window.getsize(0)

-- Binding a camera sets its viewport: the scene camera covers the target, the screen camera the
-- window.
rt_w, rt_h = 512, 256

camera = kz_camera.create_persp(60, rt_w / rt_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, rt_w, rt_h)
kz_camera.set_position(camera, 0, 1.5, 4)
kz_camera.set_lookat(camera, 0, 0, 0, 1)
box = kz_mesh.create_box(1.5, 1.5, 1.5, 1, 1, 1)
lighting_prog = kz_node.getid("lighting_prog")

-- 512 x 256 with linear filtering, so the quad samples it smoothly at any window size.
rt = kz_render_target.create_ex(rt_w, rt_h, 3, 1, 0)

-- The eye at the quad's plane, so the quad lies inside the -1..1 depth range.
screen_camera = kz_camera.create_ortho(-1, 1, -1, 1, -1, 1)
kz_camera.set_viewport(screen_camera, 0, 0, win_w, win_h)
kz_camera.set_position(screen_camera, 0, 0, 0)
quad = kz_mesh.create_quad(2, 2)
post_prog = kz_node.getid("post_prog")

kz_renderer.set_depth_test_state(1)

if rt ~= 0 then
  kz_utils.trace("rtt: INIT - a box rendered to a texture, then post-processed")
else
  kz_utils.trace("rtt: INIT - no render target could be made")
end
