#version 150
uniform vec4 tile_color;
out vec4 frag_color;
void main()
{
  frag_color = tile_color;
}
