// Trees grown by an L-system program.
//
// A program is a list of words separated by white space. The words before the first "rule" form
// the start rule; "rule NAME" or "rule NAME.WEIGHT" starts a rule (several rules of one name are
// alternatives, one picked at random in proportion to its whole-number weight, 1 by default).
// Commands, applied to the current frame (a 4x4 transform that starts as the identity):
//   sx S, sy S, sz S   scale along the frame's own axis
//   tx D, ty D, tz D   move along the frame's own axis
//   rx A, ry A, rz A   turn about the frame's own axis, in degrees
//   shape tube         a tube of radius 1 and length 1 along the frame's +Z
//   shape connect      a tube from the end of the last tube to the frame's origin
//   call NAME          run rule NAME on a copy of the frame, one level deeper
// Growth stops when the points or the step budget are spent; what was grown is kept.
// A number may be written as "- 15" (a lone minus before it). Unknown words are skipped.
#include "ks_shapes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kMaxPoints = KS_SHAPES_MAX_POINTS;
// Words a program may run in all; calls that branch without drawing would otherwise multiply
// without end.
const long kMaxSteps = 2000000;
const float kDegToRad = 0.017453292f;

struct Mat {
    float m[16]; // column-major

    static Mat identity() {
        Mat r{};
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }
    Mat operator*(const Mat& b) const {
        Mat r{};
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k)
                    r.m[c * 4 + row] += m[k * 4 + row] * b.m[c * 4 + k];
        return r;
    }
    void apply(float x, float y, float z, float* out) const {
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    }
};

Mat scale(int axis, float s) {
    Mat r = Mat::identity();
    r.m[axis * 5] = s;
    return r;
}

Mat translate(int axis, float d) {
    Mat r = Mat::identity();
    r.m[12 + axis] = d;
    return r;
}

Mat rotate(int axis, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    Mat r = Mat::identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r.m[i * 4 + i] = c;
    r.m[i * 4 + j] = s;
    r.m[j * 4 + i] = -s;
    r.m[j * 4 + j] = c;
    return r;
}

struct Rule {
    std::string name;
    int weight = 1;
    std::vector<std::string> words;
};

struct Grower {
    std::vector<Rule> rules;
    int slices = 3;
    int max_depth = 0;
    uint32_t random = 12345u;
    std::vector<float> points;
    std::vector<uint16_t> tris;
    bool full = false;
    long steps = 0;

    int npoints() const { return static_cast<int>(points.size() / 3); }

    uint32_t next_random() {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    }

    // A ring of `slices` points around the frame's origin in its XY plane; -1 when the budget is spent.
    int ring(const Mat& frame) {
        if (slices > kMaxPoints - npoints()) {
            full = true;
            return -1;
        }
        const int first = npoints();
        for (int k = 0; k < slices; ++k) {
            const float a = 6.2831855f * static_cast<float>(k) / static_cast<float>(slices);
            float p[3];
            frame.apply(std::cos(a), std::sin(a), 0.0f, p);
            points.insert(points.end(), p, p + 3);
        }
        return first;
    }

    void join(int from, int to) {
        for (int k = 0; k < slices; ++k) {
            const int k2 = (k + 1) % slices;
            const uint16_t a = static_cast<uint16_t>(from + k), b = static_cast<uint16_t>(from + k2),
                           c = static_cast<uint16_t>(to + k), d = static_cast<uint16_t>(to + k2);
            tris.insert(tris.end(), {a, b, d, a, d, c});
        }
    }

    const Rule* pick(const std::string& name) {
        // Weights come from the program's text: their sum is taken in 64 bits.
        int64_t total = 0;
        for (const Rule& r : rules)
            if (r.name == name) total += r.weight;
        if (total <= 0) return nullptr;
        int64_t roll = static_cast<int64_t>(next_random() % static_cast<uint64_t>(total));
        for (const Rule& r : rules) {
            if (r.name != name) continue;
            if (roll < r.weight) return &r;
            roll -= r.weight;
        }
        return nullptr;
    }

    // Runs a rule's words on `frame`; `last_end` is the ring a connect starts from (-1: none).
    void run(const Rule& rule, Mat frame, int last_end, int depth) {
        const std::vector<std::string>& w = rule.words;
        for (size_t i = 0; i < w.size() && !full; ++i) {
            if (++steps > kMaxSteps) {
                full = true;
                return;
            }
            const std::string& word = w[i];
            auto number = [&]() {
                float sign = 1.0f;
                if (i + 1 < w.size() && w[i + 1] == "-") {
                    sign = -1.0f;
                    ++i;
                }
                if (i + 1 >= w.size()) return 0.0f;
                return sign * static_cast<float>(std::atof(w[++i].c_str()));
            };
            if (word.size() == 2 && (word[0] == 's' || word[0] == 't' || word[0] == 'r') && word[1] >= 'x' &&
                word[1] <= 'z') {
                const int axis = word[1] - 'x';
                const float v = number();
                frame = frame * (word[0] == 's'   ? scale(axis, v)
                                 : word[0] == 't' ? translate(axis, v)
                                                  : rotate(axis, v));
            } else if (word == "shape" && i + 1 < w.size()) {
                const std::string kind = w[++i];
                if (kind == "tube") {
                    const int start = ring(frame);
                    const int end = start < 0 ? -1 : ring(frame * translate(2, 1.0f));
                    if (end < 0) return;
                    join(start, end);
                    last_end = end;
                } else if (kind == "connect" && last_end >= 0) {
                    const int end = ring(frame);
                    if (end < 0) return;
                    join(last_end, end);
                    last_end = end;
                }
            } else if (word == "call" && i + 1 < w.size()) {
                const std::string name = w[++i];
                if (depth >= max_depth) continue;
                if (const Rule* r = pick(name)) run(*r, frame, last_end, depth + 1);
            }
        }
    }
};

std::vector<Rule> parse(const char* program) {
    std::vector<Rule> rules(1); // the start rule, unnamed
    const char* p = program;
    while (*p) {
        while (*p && std::strchr(" \t\r\n", *p))
            ++p;
        const char* start = p;
        while (*p && !std::strchr(" \t\r\n", *p))
            ++p;
        if (p == start) break;
        std::string word(start, static_cast<size_t>(p - start));
        if (word == "rule") {
            while (*p && std::strchr(" \t\r\n", *p))
                ++p;
            const char* name = p;
            while (*p && !std::strchr(" \t\r\n", *p))
                ++p;
            Rule r;
            r.name.assign(name, static_cast<size_t>(p - name));
            const size_t dot = r.name.find('.');
            if (dot != std::string::npos) {
                r.weight = std::atoi(r.name.c_str() + dot + 1);
                if (r.weight < 0) r.weight = 0;
                r.name.resize(dot);
            }
            rules.push_back(r);
        } else {
            rules.back().words.push_back(word);
        }
    }
    return rules;
}

} // namespace

ks_shapes_mesh* ks_shapes_create_lsystem(const char* program, int slices, int max_depth) {
    if (!program || slices < 3 || max_depth < 0 || max_depth > KS_SHAPES_LSYSTEM_MAX_DEPTH) return nullptr;
    Grower g;
    g.rules = parse(program);
    g.slices = slices;
    g.max_depth = max_depth;
    g.run(g.rules[0], Mat::identity(), -1, 0);
    if (g.tris.empty()) return nullptr;
    ks_shapes_mesh* m = ks_shapes__alloc(g.npoints(), static_cast<int>(g.tris.size() / 3), false, false);
    if (!m) return nullptr;
    std::memcpy(m->points, g.points.data(), g.points.size() * sizeof(float));
    std::memcpy(m->triangles, g.tris.data(), g.tris.size() * sizeof(uint16_t));
    return m;
}
