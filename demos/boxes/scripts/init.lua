-- The number of meshes comes from the benchmark: it starts the player with "/boxes_count=N" on
-- the command line. Without it the scene draws DEFAULT_COUNT meshes; N is kept within 1..MAX_COUNT.
local DEFAULT_COUNT = 256
local MAX_COUNT = 65536

local requested = tonumber(string.match(kz_utils.get_command_line() or "", "/boxes_count=(%d+)"))
box_count = math.max(1, math.min(requested or DEFAULT_COUNT, MAX_COUNT))
kz_utils.trace(string.format("boxes: INIT - %d meshes of 32 triangles", box_count))

win_w, win_h = kz_window.getsize(0)

-- The meshes fill a square grid seen from the front by an orthographic camera.
grid = math.ceil(math.sqrt(box_count))
camera = kz_camera.create_ortho(0, grid, 0, grid, -10, 10)
kz_camera.set_viewport(camera, 0, 0, win_w, win_h)

tile_prog = kz_node.getid("tile_prog")

-- A 4 x 4 plane: 16 quads, 32 triangles. Each mesh sits in its own cell of the grid.
tiles = {}
for i = 0, box_count - 1 do
  local m = kz_mesh.create_plane(0.8, 0.8, 4, 4)
  kz_object.set_euler_angles(m, 90, 0, 0)
  kz_object.set_position(m, (i % grid) + 0.5, math.floor(i / grid) + 0.5, 0)
  tiles[i + 1] = m
end

kz_renderer.set_depth_test_state(0)
