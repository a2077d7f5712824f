#version 150
in vec4 ksl3d_Position;
in vec4 ksl3d_Color;
uniform mat4 ksl3d_ModelViewProjectionMatrix;
uniform float point_size;
out vec4 v_color;
void main()
{
  v_color = ksl3d_Color;
  gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;
  gl_PointSize = point_size;
}
