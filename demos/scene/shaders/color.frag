#version 150
in vec4 v_color;
uniform vec4 tint;
out vec4 frag_color;
void main()
{
  frag_color = v_color * tint;
}
