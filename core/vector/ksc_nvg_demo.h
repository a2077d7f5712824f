// The demonstration drawings of the vector-drawing layer: widgets, animated samples and the demo
// scene that lays them out. They only draw; the caller gives positions, states, mouse and time.
#pragma once

#include "kvg.h"

namespace ksc {

float maxf(float a, float b);
float clampf(float v, float lo, float hi);
bool isBlack(kvg::Color c);
// Writes the code point as UTF-8 and a terminating zero into buf (at least 7 bytes); returns buf.
char* cpToUTF8(int cp, char* buf);

void NVG_drawWindow(kvg::Context* vg, const char* title, float x, float y, float w, float h, const float* bg,
                    const float* title_color);
void NVG_drawSearchBox(kvg::Context* vg, const char* text, float x, float y, float w, float h);
void NVG_drawDropDown(kvg::Context* vg, const char* text, float x, float y, float w, float h);
void NVG_drawLabel(kvg::Context* vg, const char* text, float x, float y, float w, float h,
                   const float* color);
void NVG_drawEditBoxBase(kvg::Context* vg, float x, float y, float w, float h);
void NVG_drawEditBox(kvg::Context* vg, const char* text, float x, float y, float w, float h);
void NVG_drawEditBoxNum(kvg::Context* vg, const char* text, const char* units, float x, float y, float w,
                        float h);
void NVG_drawCheckBox(kvg::Context* vg, const char* text, float x, float y, float w, float h, bool checked,
                      const float* text_color, const float* check_color);
void NVG_drawButton(kvg::Context* vg, int icon, const char* text, float x, float y, float w, float h,
                    kvg::Color col);
void NVG_drawSlider(kvg::Context* vg, float pos, float x, float y, float w, float h, const float* knob_color);
void NVG_drawGraph(kvg::Context* vg, float x, float y, float w, float h, float t);
void NVG_drawEyes(kvg::Context* vg, float x, float y, float w, float h, float mx, float my, float t);
void NVG_drawParagraph(kvg::Context* vg, float x, float y, float width, float height, float mx, float my);
void NVG_drawColorwheel(kvg::Context* vg, float x, float y, float w, float h, float t);
void NVG_drawLines(kvg::Context* vg, float x, float y, float w, float h, float t);
void NVG_drawCaps(kvg::Context* vg, float x, float y, float width);
void NVG_drawWidths(kvg::Context* vg, float x, float y, float width);
void NVG_drawScissor(kvg::Context* vg, float x, float y, float t);

} // namespace ksc
