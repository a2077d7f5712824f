#version 150
in vec4 ksl3d_Position;
in vec4 ksl3d_TexCoord0;
in vec4 ksl3d_Color;
uniform mat4 ksl3d_ModelViewProjectionMatrix;
out vec2 v_uv;
out vec4 v_color;
void main()
{
  v_uv = ksl3d_TexCoord0.xy;
  v_color = ksl3d_Color;
  gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;
}
