#version 150
in vec3 v_normal;
in vec3 v_eye_pos;
in vec2 v_uv;
uniform vec4 light_pos;   // in eye space
uniform sampler2D clip_tex;
uniform int has_clip;
out vec4 frag_color;
void main()
{
  vec3 n = normalize(v_normal);
  vec3 l = normalize(light_pos.xyz - v_eye_pos);
  float diffuse = max(dot(n, l), 0.0);
  // The decoded rows run top to bottom: the picture is turned upright here.
  vec3 base = has_clip != 0 ? texture(clip_tex, vec2(v_uv.x, 1.0 - v_uv.y)).rgb : vec3(0.9, 0.55, 0.2);
  frag_color = vec4(base * (0.35 + 0.65 * diffuse), 1.0);
}
