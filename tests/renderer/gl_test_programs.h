// GPU program sources shared by the drawing tests.
#pragma once

namespace kstest {

// One-file source: the vertex colour times the material's diffuse colour, placed by the automatic
// model-view-projection matrix.
constexpr char kVertexColourProgram[] =
    "[Vertex_Shader]\n"
    "#version 130\n"
    "in vec4 ksl3d_Position;\n"
    "in vec4 ksl3d_Color;\n"
    "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = ksl3d_Color;\n"
    "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
    "}\n"
    "[Pixel_Shader]\n"
    "#version 130\n"
    "uniform vec4 material_diffuse;\n"
    "in vec4 colour;\n"
    "void main() { gl_FragColor = colour * material_diffuse; }\n";

// One-file source: the vertex colour as it is, opaque, for drawables that bind no material; points
// are 5 pixels wide.
constexpr char kVertexColourOnlyProgram[] =
    "[Vertex_Shader]\n"
    "#version 130\n"
    "in vec4 ksl3d_Position;\n"
    "in vec4 ksl3d_Color;\n"
    "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = ksl3d_Color;\n"
    "    gl_PointSize = 5.0;\n"
    "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
    "}\n"
    "[Pixel_Shader]\n"
    "#version 130\n"
    "in vec4 colour;\n"
    "void main() { gl_FragColor = vec4(colour.rgb, 1.0); }\n";

// Vertex colours, each instance moved by its position stream.
constexpr char kInstancedProgram[] =
    "[Vertex_Shader]\n"
    "#version 130\n"
    "in vec4 ksl3d_Position;\n"
    "in vec4 ksl3d_Color;\n"
    "in vec4 ksl3d_Instance_Position;\n"
    "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = ksl3d_Color;\n"
    "    vec4 p = vec4(ksl3d_Position.xyz + ksl3d_Instance_Position.xyz, 1.0);\n"
    "    gl_Position = ksl3d_ModelViewProjectionMatrix * p;\n"
    "}\n"
    "[Pixel_Shader]\n"
    "#version 130\n"
    "in vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n";

} // namespace kstest
