/*
 * Finds out what the current GL context offers and fills a table of GL entry points to match.
 * init() reads version, profile and extensions into a ContextFacts, then asks GLX for an address
 * only where these allow the entry; the others become null. A context must be current at that
 * point, or the whole table ends up null. _gl_init_func_pointers() copies the exported entries of
 * a renderer's table into global pointers, which code without a renderer at hand can call.
 */
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include "base/ksc_log.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>

namespace ksc {

// Set by each init() and kept afterwards, so it also decides whether later address requests are
// logged.
bool g_KSC_display_gl_func_ptr = false;

#define KSC_GL_EXPORTED_DEF(type, name) type name = nullptr;
// Defines one global pointer per exported entry, null until publish() fills it.
KSC_GL_EXPORTED_ENTRY_POINTS(KSC_GL_EXPORTED_DEF)
#undef KSC_GL_EXPORTED_DEF

namespace {

void log_fetch(const char* name, bool found) {
    if (!g_KSC_display_gl_func_ptr) return;
    if (found) {
        LogMgr::get()->tracef("OpenGL function pointer - %s FETCHED OK.", name);
        printf("\nOpenGL function pointer - %s FETCHED OK.", name);
    } else {
        LogMgr::get()->tracef("OpenGL function pointer - %s NOT AVAILABLE!", name);
        printf("\nOpenGL function pointer - %s NOT AVAILABLE!", name);
    }
}

// What the current context offers. Mesa hands out working-looking stubs for any name, so the address
// alone says nothing: an entry is taken only when its version or extension is there.
struct ContextFacts {
    int major = 0;
    int minor = 0;
    // True when the fixed-function part is gone. An entry marked as compatibility-only then needs
    // its extension, as its version no longer counts.
    bool compat_removed = false;
    std::unordered_set<std::string> extensions;

    bool has_version(int need_major, int need_minor) const {
        // A required major version of 0 marks an entry that no version brings, only an extension.
        if (need_major <= 0) return false;
        // The minor number matters only when the majors are equal: 4.0 satisfies 3.3, while 3.1
        // does not satisfy 3.2.
        return major > need_major || (major == need_major && minor >= need_minor);
    }

    bool has_extension(const char* name) const { return name && extensions.count(name) != 0; }

    bool offers(int need_major, int need_minor, const char* ext, bool compat_only) const {
        bool by_version = has_version(need_major, need_minor) && !(compat_only && compat_removed);
        return by_version || has_extension(ext);
    }
};

// Reads "4.5 (Compatibility Profile) Mesa ..." or "OpenGL ES 3.2 Mesa ..." without raising GL errors
// (GL_MAJOR_VERSION is unknown to GL 2 contexts).
void parse_version(const char* text, int* major, int* minor) {
    *major = 0;
    *minor = 0;
    if (!text) return;
    const char* p = text;
    // Skips leading words, so "OpenGL ES 3.2 Mesa" is read from the 3 and gives 3 and 2. Text
    // without a dot after the first number leaves both results at 0.
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    int ma = 0;
    while (*p >= '0' && *p <= '9')
        ma = ma * 10 + (*p++ - '0');
    if (*p != '.') return;
    ++p;
    int mi = 0;
    while (*p >= '0' && *p <= '9')
        mi = mi * 10 + (*p++ - '0');
    *major = ma;
    *minor = mi;
}

void add_extension_words(const char* list, std::unordered_set<std::string>* out) {
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        // A trailing space leaves an empty word, which is not stored.
        if (p > start) out->emplace(start, static_cast<size_t>(p - start));
    }
}

void read_context_facts(ContextFacts* facts) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    parse_version(version, &facts->major, &facts->minor);
    if (facts->major <= 0) return; // no current context
    // OpenGL ES has none of the fixed-function entries, nor (before 3.2) the flag and profile queries.
    bool es = strstr(version, "OpenGL ES") != nullptr;
    if (es) facts->compat_removed = true;

    if (facts->has_version(3, 0)) {
        GLint flags = 0;
        if (!es) glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        if (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) facts->compat_removed = true;
        // Asked from GLX directly, because the entry table is not filled yet. Core contexts reject
        // the single extension string, so from version 3.0 on the names are read one by one.
        auto get_stringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetStringi")));
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; get_stringi && i < count; ++i) {
            const char* name =
                reinterpret_cast<const char*>(get_stringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name) facts->extensions.emplace(name);
        }
        // The profile mask exists from 3.2 on. In 3.1 only GL_ARB_compatibility tells whether the
        // old functions remain, so the extensions must have been read before this.
        if (!es && facts->has_version(3, 2)) {
            GLint mask = 0;
            glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
            if (mask & GL_CONTEXT_CORE_PROFILE_BIT) facts->compat_removed = true;
        } else if (!es && facts->has_version(3, 1) && !facts->has_extension("GL_ARB_compatibility")) {
            facts->compat_removed = true;
        }
    } else {
        const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (list) add_extension_words(list, &facts->extensions);
    }
}

void publish(const KSC_Renderer_OpenGL_Func& funcs) {
#define KSC_GL_EXPORTED_COPY(type, name) name = funcs.name;
    KSC_GL_EXPORTED_ENTRY_POINTS(KSC_GL_EXPORTED_COPY)
#undef KSC_GL_EXPORTED_COPY
}

} // namespace

void* _KSC_get_proc_address(const char* name) {
    if (!name) return nullptr;
    void* address = reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    log_fetch(name, address != nullptr);
    return address;
}

// Empties this table only; global pointers already published keep their values.
void KSC_Renderer_OpenGL_Func::clear() {
    loaded = false;
#define KSC_GL_ENTRY_CLEAR(type, name, major, minor, ext, compat) name = nullptr;
    KSC_GL_ENTRY_POINTS(KSC_GL_ENTRY_CLEAR)
#undef KSC_GL_ENTRY_CLEAR
}

bool KSC_Renderer_OpenGL_Func::init(bool log) {
    g_KSC_display_gl_func_ptr = log;
    ContextFacts facts;
    read_context_facts(&facts);

    // An entry the context does not offer is never asked for, and its fetch is logged as missing.
    auto fetch = [&facts](auto* entry, const char* name, int major, int minor, const char* ext, bool compat) {
        using Entry = std::remove_pointer_t<decltype(entry)>;
        // Each table entry carries the version and the extension that bring it; either one is
        // enough.
        if (facts.offers(major, minor, ext, compat)) {
            *entry = reinterpret_cast<Entry>(_KSC_get_proc_address(name));
        } else {
            *entry = nullptr;
            log_fetch(name, false);
        }
    };

    // glPatchParameteri comes first, then the rest in table order.
    const char* const first = "glPatchParameteri";
#define KSC_GL_ENTRY_FETCH_FIRST(type, name, major, minor, ext, compat)                                      \
    if (std::strcmp(#name, first) == 0) fetch(&name, #name, major, minor, ext, compat);
#define KSC_GL_ENTRY_FETCH_REST(type, name, major, minor, ext, compat)                                       \
    if (std::strcmp(#name, first) != 0) fetch(&name, #name, major, minor, ext, compat);
    // Both passes walk the whole table, and the name comparison lets each entry through in just
    // one of them.
    KSC_GL_ENTRY_POINTS(KSC_GL_ENTRY_FETCH_FIRST)
    KSC_GL_ENTRY_POINTS(KSC_GL_ENTRY_FETCH_REST)
#undef KSC_GL_ENTRY_FETCH_FIRST
#undef KSC_GL_ENTRY_FETCH_REST

    loaded = true;
    // True does not mean that every entry was found; users of the table test the pointer they
    // need.
    return true;
}

int _gl_init_func_pointers(Renderer* renderer) {
    if (!renderer) return 0;
    // A filled glDeleteBuffers is taken as the sign that the pointers were published, so later
    // calls keep the first table, whichever renderer they pass.
    if (glDeleteBuffers) return 1;
    // Only the OpenGL renderer has an entry table; any other renderer would be read out of bounds.
    RendererOpenGL* gl = dynamic_cast<RendererOpenGL*>(renderer);
    if (!gl) return 0;
    publish(gl->get_record()->gl_funcs);
    return 1;
}

} // namespace ksc
