#version 150
in vec3 v_normal;
in vec3 v_eye_pos;
uniform vec4 light_pos;   // in eye space
uniform vec4 light_color;
uniform vec4 base_color;
out vec4 frag_color;
void main()
{
  vec3 n = normalize(v_normal);
  vec3 l = normalize(light_pos.xyz - v_eye_pos);
  vec3 e = normalize(-v_eye_pos);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), e), 0.0), 24.0);
  vec3 lit = base_color.rgb * (0.2 + 0.8 * diffuse) * light_color.rgb + vec3(0.35 * specular);
  frag_color = vec4(lit, 1.0);
}
