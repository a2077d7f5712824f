#version 150
in vec4 ksl3d_Position;
in vec4 ksl3d_TexCoord0;
uniform mat4 ksl3d_ModelViewProjectionMatrix;
out vec2 v_uv;
void main()
{
  v_uv = ksl3d_TexCoord0.xy;
  gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;
}
