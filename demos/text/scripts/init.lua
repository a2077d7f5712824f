-- Runs once when the demo starts: two fonts, their glyph textures, a 2D and a 3D camera. The first
-- line tells the log that the script was read from the demo's archive and ran.
kz_utils.trace("text: INIT - two fonts in 2D and 3D")

win_w, win_h = kz_window.getsize(0)

title_font = kz_font.create_v2("roboto_bold", 32, 512, 512)
kz_font.build_texture(title_font, 0)
body_font = kz_font.create_v2("hacked", 48, 1024, 1024)
kz_font.build_texture(body_font, 0)
if title_font == 0 or body_font == 0 then
  kz_utils.trace("text: a built-in font did not load")
end

-- Window pixels with y down from the top for the 2D text.
camera_2d = kz_camera.create_ortho(0, win_w, -win_h, 0, -1, 1)
kz_camera.set_viewport(camera_2d, 0, 0, win_w, win_h)
kz_camera.set_position(camera_2d, 0, 0, 0)

camera_3d = kz_camera.create_persp(60, win_w / win_h, 0.1, 1000.0)
kz_camera.set_viewport(camera_3d, 0, 0, win_w, win_h)
kz_camera.set_position(camera_3d, 0, 0, 400)
kz_camera.set_lookat(camera_3d, 0, 0, 0, 1)

text_prog = kz_node.getid("text_prog")
