// Raw vertex buffers without a GPU: identity, a failed allocation reported as such, and the
// description setters that ignore what they cannot hold.
#include <gtest/gtest.h>

#include "objects/ksc_vertex_buffer.h"

TEST(VertexBuffer, WithoutARenderer) {
    ksc::VertexBuffer a, b;
    EXPECT_NE(a.getid(), b.getid());
    // No GPU buffer can be made without a renderer: a failure, not a silent success.
    EXPECT_EQ(0, a.alloc(nullptr, 64, 2));
    EXPECT_EQ(nullptr, a.get_gpu_buffer());
    EXPECT_EQ(0u, a.get_num_attribs());
    a.set_vertex_attrib_data(0, 1, 1, 4, 16, 0); // ignored: no table
    EXPECT_EQ(nullptr, a.get_attrib(0));
    EXPECT_EQ(nullptr, a.map(nullptr, "GL_WRITE_ONLY"));
    a.set_value_4f(nullptr, 0, 1, 2, 3, 4); // nothing to write to
    a.bind(nullptr);
    a.draw_points(nullptr, 3, 0);
    EXPECT_EQ(1, a.free(nullptr));
}
