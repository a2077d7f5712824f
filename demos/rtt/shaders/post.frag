#version 150
in vec2 v_uv;
uniform sampler2D scene_tex;
uniform float time;
out vec4 frag_color;
void main()
{
  vec3 c = texture(scene_tex, v_uv).rgb;
  // A slow colour shift, then darker corners.
  vec3 shifted = mix(c, c.gbr, 0.5 + 0.5 * sin(time * 0.5));
  vec2 d = v_uv - vec2(0.5);
  float vignette = 1.0 - smoothstep(0.3, 0.75, length(d));
  frag_color = vec4(shifted * vignette, 1.0);
}
