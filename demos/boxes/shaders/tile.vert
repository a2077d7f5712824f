#version 150
in vec4 ksl3d_Position;
uniform mat4 ksl3d_ModelViewProjectionMatrix;
void main()
{
  gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;
}
