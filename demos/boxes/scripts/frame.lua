-- One program bind per frame; per mesh one uniform and one draw.
local t = kz_utils.get_elapsed_time()

kz_renderer.clear_color_buffer(0.05, 0.05, 0.08, 1.0)
kz_camera.bind(camera)
kz_gpu_program.bind(tile_prog)
for i = 1, box_count do
  local phase = t * 2.0 + i * 0.1
  kz_gpu_program.gpu_uniform4f(tile_prog, "tile_color", 0.5 + 0.5 * math.sin(phase), 0.6, 0.5 + 0.5 * math.cos(phase), 1.0)
  kz_object.render(tiles[i])
end
