-- Runs once: the camera, a light, the model from the demo's archive, the sparks, the path and the
-- sky box. The last line tells the log what was built.
win_w, win_h = kz_window.getsize(0)

camera = kz_camera.create_persp(60, win_w / win_h, 0.1, 100.0)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)
kz_camera.set_position(camera, 0, 2, 6)
kz_camera.set_lookat(camera, 0, 0.5, 0, 1)

lit_prog = kz_node.getid("lit_prog")
color_prog = kz_node.getid("color_prog")

-- The light's colour is kept by a light object; the lit program takes it as a uniform.
light = kz_light.create(0)
kz_light.set_diffuse(light, 1.0, 0.95, 0.85, 1.0)
light_r, light_g, light_b = kz_light.get_diffuse(light)

-- The model and its buffer file are entries of the demo's archive ("" names it).
gem = kz_model.create_from_zip_file_loader_gltf("", "gem.gltf", "models/", "", "")

-- Sparks: a point emitter pulled down by gravity.
sparks = kz_ps.create(400, 3)
emitter = kz_ps.create_emitter_point(sparks)
kz_ps.emitter_set_particle_rate_and_speed(emitter, 100, 2.5)
kz_ps.emitter_set_spawn_directions(emitter, -0.3, 1, -0.3, 0.3, 1, 0.3)
gravity = kz_ps.create_action_gravity(sparks)
kz_ps.action_set_gravity(gravity, 0, -2.5, 0)
kz_object.set_position(sparks, 0, 1.4, 0)

-- The path: a closed ring of coloured points around the model.
path_points = 64
path = kz_polyline.create_v2(path_points + 1, 1)
for i = 0, path_points do
  local a = 2 * math.pi * i / path_points
  kz_polyline.set_vertex_position_color(path, i, 2.5 * math.cos(a), 0.3 * math.sin(3 * a), 2.5 * math.sin(a), 1,
                                        0.5 + 0.5 * math.cos(a), 0.8, 0.5 + 0.5 * math.sin(a), 1)
end

-- The sky box's faces are entries of the demo's archive, like the model.
sky = kz_skybox.create("sky/posx.png", "sky/negx.png", "sky/posy.png", "sky/negy.png", "sky/posz.png",
                       "sky/negz.png", 0, 3)
kz_skybox.resize(sky, win_w, win_h)

kz_renderer.set_depth_test_state(1)

kz_utils.trace(string.format("scene: INIT - model %s, sparks, a path of %d points, sky box %s",
                             gem ~= 0 and "loaded" or "missing", path_points, sky > 0 and "loaded" or "missing"))
