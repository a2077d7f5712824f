#version 150
// The glyph bitmap's coverage is the text's alpha.
uniform sampler2D glyphs;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main()
{
  frag_color = vec4(v_color.rgb, v_color.a * texture(glyphs, v_uv).r);
}
