#version 150
in vec4 ksl3d_Position;
in vec4 ksl3d_Normal;
uniform mat4 ksl3d_ModelViewProjectionMatrix;
uniform mat4 ksl3d_ModelViewMatrix;
out vec3 v_normal;
out vec3 v_eye_pos;
void main()
{
  vec4 eye = ksl3d_ModelViewMatrix * ksl3d_Position;
  v_eye_pos = eye.xyz;
  v_normal = mat3(ksl3d_ModelViewMatrix) * ksl3d_Normal.xyz;
  gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;
}
