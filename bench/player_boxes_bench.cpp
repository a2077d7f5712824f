// Frames per second of the sample demo "boxes" (N meshes of 32 triangles, one program, one uniform
// and one draw each per frame, driven by a Lua FRAME script) played by the real player, against the
// same scene drawn with plain GL calls, for N = 100, 1,000 and 10,000. Needs an X display
// (tools/with-xvfb gives one).
// Usage: player_boxes_bench <kestrun> <boxes.kslz> [seconds per measurement] [rounds]
#define GL_GLEXT_PROTOTYPES 1

#include "bench_gl_window.h"
#include "boxes_shaders.h"
#include "meshes/ksc_mesh_plane.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The demo's window and tiles (demos/boxes).
const int kWidth = 800, kHeight = 480;
const float kTileSize = 0.8f;
const int kTileSegments = 4;

// llvmpipe frees its memory of a frame at the frame's end. With glibc's default trim threshold the
// top of the heap then goes back to the system and is faulted in again on the next frame, which can
// cost more than the drawing and comes and goes with where other allocations happen to sit. Both
// sides run with the same higher threshold, so that the figures compare the drawing.
const int kTrimThreshold = 256 << 20;
const char kTrimTunable[] = "glibc.malloc.trim_threshold=268435456";

// ---- The player: one benchmark run, its frame rate read back from the score file ----

// This process's environment for the player, with the trim threshold added to its glibc tunables.
std::vector<std::string> player_environment() {
    std::vector<std::string> env;
    std::string tunables = kTrimTunable;
    for (char** e = environ; *e; ++e) {
        if (strncmp(*e, "GLIBC_TUNABLES=", 15) == 0)
            tunables = std::string(*e + 15) + ":" + kTrimTunable;
        else
            env.push_back(*e);
    }
    env.push_back("GLIBC_TUNABLES=" + tunables);
    return env;
}

// Fields of one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back() += c;
        }
    }
    return fields;
}

std::string last_line(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

// One benchmark run of `count` meshes: the frames it drew and the seconds they took, as its log
// file's scene statistics give them ("- N frames rendered during S seconds"). The score line's
// AvgFPS is no help here: it is the average at the last whole second. False when the run failed.
struct PlayerRun {
    double frames = 0.0, seconds = 0.0;
};

bool player_run(const std::string& player, const std::string& archive, int count, double seconds,
                PlayerRun* run) {
    const std::string dir = player.substr(0, player.find_last_of('/') + 1);
    const std::string scores = dir + "_kestrun_scores.csv";
    const std::string before = last_line(scores);
    const std::vector<std::string> args = {
        player,
        "/demofile=\"" + archive + "\"",
        "/boxes_count=" + std::to_string(count),
        "/benchmark_duration_ms=" + std::to_string(static_cast<int>(seconds * 1000.0)),
        "/demofile_abs_path=1",
        "/benchmark_log_score",
    };
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = player_environment();
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        fprintf(stderr, "player_boxes_bench: cannot start %s\n", player.c_str());
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "player_boxes_bench: the player failed on %d meshes (see its log)\n", count);
        return false;
    }
    const std::string line = last_line(scores);
    const std::vector<std::string> fields = csv_fields(line);
    // DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,Duration,Score,AvgFPS,...
    if (line.empty() || line == before || fields.size() < 11) {
        fprintf(stderr, "player_boxes_bench: no new score line in %s\n", scores.c_str());
        return false;
    }
    std::ifstream log(dir + "_kestrun_log.txt");
    std::string text;
    while (std::getline(log, text)) {
        const size_t at = text.find("- ");
        int frames = 0;
        double elapsed = 0.0;
        if (at != std::string::npos &&
            sscanf(text.c_str() + at, "- %d frames rendered during %lf seconds", &frames, &elapsed) == 2) {
            run->frames = frames;
            run->seconds = elapsed;
        }
    }
    if (!(run->frames > 0.0) || !(run->seconds > 0.0)) {
        fprintf(stderr, "player_boxes_bench: no frame statistics in %s_kestrun_log.txt\n", dir.c_str());
        return false;
    }
    return true;
}

// A player run's figures include its start-up and first frames: INIT builds the meshes and the
// first draws upload them (over a second at 10,000 meshes), all of which the plain side does before
// its measurement. So the player runs twice, for `kLeadSeconds` and for `kLeadSeconds + seconds`,
// and the frames the longer run drew beyond the shorter one, over the time they took, give the rate
// once running. `whole` gets the longer run's own average, start-up included.
const double kLeadSeconds = 1.0;

double player_fps(const std::string& player, const std::string& archive, int count, double seconds,
                  double* whole) {
    PlayerRun lead, full;
    if (!player_run(player, archive, count, kLeadSeconds, &lead) ||
        !player_run(player, archive, count, kLeadSeconds + seconds, &full))
        return -1.0;
    *whole = full.frames / full.seconds;
    if (!(full.seconds - lead.seconds > 0.25 * seconds) || !(full.frames > lead.frames)) {
        fprintf(stderr, "player_boxes_bench: the two runs on %d meshes cannot be told apart\n", count);
        return -1.0;
    }
    return (full.frames - lead.frames) / (full.seconds - lead.seconds);
}

// ---- Plain GL: the same tiles, program and uniforms, set up and drawn by hand ----

// As in the demo, every tile is a mesh of its own (its own vertex array and buffers): switching
// meshes between draws is part of what the scene costs.
struct PlainGlScene {
    GLuint program = 0;
    std::vector<bench::GlMesh> meshes;
    GLint mvp_location = -1, color_location = -1;

    // The tile's vertices and faces come from the core's plane generator, as the demo's do.
    bool create(int count) {
        ksc::MeshPlane plane;
        plane.set_build_params_v2(kTileSize, kTileSize, kTileSegments, kTileSegments, 90.0f, 0.0f, 0.0f);
        if (plane.build() != 1) return false;
        program = bench::link_program("player_boxes_bench", kBoxesVertexShader, kBoxesPixelShader, nullptr);
        if (!program) return false;
        mvp_location = glGetUniformLocation(program, "ksl3d_ModelViewProjectionMatrix");
        color_location = glGetUniformLocation(program, "tile_color");
        meshes.resize(size_t(count));
        for (bench::GlMesh& mesh : meshes)
            if (!mesh.create(plane.get_mesh_data(), false)) return false;
        return true;
    }

    // The demo's FRAME script by hand: clear, one program, per tile its colour, its matrix and a draw.
    void draw(int n, double t) {
        const int grid = static_cast<int>(std::ceil(std::sqrt(double(n))));
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.05f, 0.05f, 0.08f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(program);
        // Orthographic 0..grid on both axes: a tile's matrix is a scale and its cell's offset.
        float mvp[16] = {2.0f / grid, 0, 0, 0, 0, 2.0f / grid, 0, 0, 0, 0, -1.0f, 0, 0, 0, 0, 1.0f};
        for (int i = 0; i < n; ++i) {
            const double phase = t * 2.0 + (i + 1) * 0.1;
            glUniform4f(color_location, float(0.5 + 0.5 * std::sin(phase)), 0.6f,
                        float(0.5 + 0.5 * std::cos(phase)), 1.0f);
            mvp[12] = 2.0f * (float(i % grid) + 0.5f) / grid - 1.0f;
            mvp[13] = 2.0f * (float(i / grid) + 0.5f) / grid - 1.0f;
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, mvp);
            const bench::GlMesh& mesh = meshes[size_t(i)];
            glBindVertexArray(mesh.vao);
            glDrawElements(GL_TRIANGLES, mesh.index_count, mesh.index_type, nullptr);
        }
        glBindVertexArray(0);
        glUseProgram(0);
    }

    void destroy() {
        for (bench::GlMesh& mesh : meshes)
            mesh.destroy();
        if (program) glDeleteProgram(program);
    }
};

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

} // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    double seconds = 5.0;
    int rounds = 1;
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: %s <kestrun> <boxes.kslz> [seconds per measurement] [rounds]\n", argv[0]);
        return 2;
    }
    if (argc >= 4) {
        char* end = nullptr;
        seconds = strtod(argv[3], &end);
        if (!end || *end != '\0' || !(seconds > 0.0) || seconds > 600.0) {
            fprintf(stderr, "%s: seconds per measurement above 0 and at most 600\n", argv[0]);
            return 2;
        }
    }
    if (argc == 5) {
        char* end = nullptr;
        const long value = strtol(argv[4], &end, 10);
        if (!end || *end != '\0' || value < 1 || value > 99) {
            fprintf(stderr, "%s: rounds from 1 to 99\n", argv[0]);
            return 2;
        }
        rounds = int(value);
    }
    const std::string player = argv[1];
    char* resolved = realpath(argv[2], nullptr);
    if (!resolved) {
        fprintf(stderr, "%s: no demo archive %s\n", argv[0], argv[2]);
        return 2;
    }
    const std::string archive = resolved;
    free(resolved);
    if (player.find('/') == std::string::npos) {
        fprintf(stderr, "%s: give the player with its directory (its score file is written there)\n",
                argv[0]);
        return 2;
    }

    const int counts[] = {100, 1000, 10000};
    bench::GlWindow w;
    PlainGlScene plain;
    if (!w.open("player_boxes_bench", kWidth, kHeight) || !plain.create(counts[2])) {
        fprintf(stderr, "player_boxes_bench: setting up the plain GL scene failed\n");
        w.close();
        return 1;
    }
    printf(
        "player_boxes_bench: %dx%d window, %s, %.2g s per measurement, %d round(s), 32 triangles per mesh\n",
        kWidth, kHeight, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), seconds, rounds);
    printf("%8s %14s %14s %10s %18s\n", "meshes", "player fps", "plain GL fps", "ratio", "player, whole run");
    // The two sides take turns, so that a change of the machine's load falls on both; with several
    // rounds the medians are shown.
    for (const int n : counts) {
        std::vector<double> player_rates, whole_rates, plain_rates, ratios;
        for (int r = 0; r < rounds; ++r) {
            double whole = 0.0;
            const double player_fps_now = player_fps(player, archive, n, seconds, &whole);
            if (player_fps_now < 0.0) {
                plain.destroy();
                w.close();
                return 1;
            }
            double t = 0.0;
            const double plain_fps = bench::measure(
                w, [&plain, n, &t] { plain.draw(n, t += 0.016); }, seconds);
            player_rates.push_back(player_fps_now);
            whole_rates.push_back(whole);
            plain_rates.push_back(plain_fps);
            ratios.push_back(plain_fps > 0.0 ? player_fps_now / plain_fps : 0.0);
        }
        printf("%8d %14.1f %14.1f %10.3f %18.1f\n", n, median(player_rates), median(plain_rates),
               median(ratios), median(whole_rates));
        fflush(stdout);
    }
    printf("ratio = player fps / plain GL fps (goal: at least 0.9 at 100 meshes, 0.85 at 1,000, 0.8 at "
           "10,000);\nplayer fps once running, from two runs; the whole run's average includes start-up "
           "and the meshes' upload\n");
    plain.destroy();
    w.close();
    return 0;
}
