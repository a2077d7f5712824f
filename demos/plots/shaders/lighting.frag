#version 150
in vec3 v_normal;
in vec3 v_eye_pos;
uniform vec4 light_pos;   // in eye space
uniform vec4 box_color;
out vec4 frag_color;
void main()
{
  vec3 n = normalize(v_normal);
  vec3 l = normalize(light_pos.xyz - v_eye_pos);
  vec3 e = normalize(-v_eye_pos);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), e), 0.0), 32.0);
  frag_color = vec4(box_color.rgb * (0.15 + 0.85 * diffuse) + vec3(0.4 * specular), 1.0);
}
