#pragma once
// What differs between the desktop build and the web browser build at compile time, in one place:
// the OpenGL API (desktop OpenGL 3.3 core through libepoxy, or OpenGL ES 3.0 as WebGL 2), the
// context asked for and the first lines of every shader. The renderer uses only calls both have.
// The browser's frame loop, storage and font live in Browser.cpp, the desktop's in DesktopLoop.cpp
// and Fonts.cpp; the build compiles the one pair or the other.
#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace Platform {

namespace Target {
#ifdef __EMSCRIPTEN__
// A page always has its canvas to draw on, whatever the environment says.
inline constexpr bool kInBrowser = true;
// Some of the page's files come after the game has started (the sprites drawn after the menu's
// PLAY, web/index.html): until they are all in, such a file is there but empty.
bool FilesArriving();  // Browser.cpp
#else
inline constexpr bool kInBrowser = false;
inline bool FilesArriving() { return false; }
#endif
}  // namespace Target

namespace Gl {
#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderPrologue = "#version 300 es\nprecision highp float;\n";
inline constexpr int kContextMajor = 3, kContextMinor = 0;
inline constexpr int kContextProfile = SDL_GL_CONTEXT_PROFILE_ES;
inline constexpr const char* kContextName = "OpenGL ES 3.0 (WebGL 2)";
// The browser gives WebGL 2 or no context at all.
inline int LoadedVersion() { return 30; }
// Reads come from the back buffer already (the toolchain's GL has no glReadBuffer).
inline void ReadFromBackBuffer() {}
// No fragment counts: WebGL's occlusion queries only tell whether any sample passed (and the node
// build's GL has no queries at all).
inline void BeginSampleCount(unsigned&) {}
inline long EndSampleCount(unsigned) { return 0; }
inline void DeleteSampleCount(unsigned) {}
#else
inline constexpr const char* kShaderPrologue = "#version 330 core\n";
inline constexpr int kContextMajor = 3, kContextMinor = 3;
inline constexpr int kContextProfile = SDL_GL_CONTEXT_PROFILE_CORE;
inline constexpr const char* kContextName = "OpenGL 3.3";
inline int LoadedVersion() { return epoxy_gl_version(); }
inline void ReadFromBackBuffer() { glReadBuffer(GL_BACK); }
// Counts the samples that pass the depth test between Begin and End (the query made on first use);
// End waits for the rasteriser.
inline void BeginSampleCount(unsigned& query) {
    if (!query) glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
}
inline long EndSampleCount(unsigned query) {
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint passed = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
    return static_cast<long>(passed);
}
inline void DeleteSampleCount(unsigned query) {
    if (query) glDeleteQueries(1, &query);
}
#endif
}  // namespace Gl

}  // namespace Platform
