#include "engine/sdl/GlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <malloc.h>  // malloc_trim
#endif

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Debug.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/Meshes.h"
#include "engine/sdl/Target.h"

namespace Platform {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kWorldTextPixels = 64;       // world texts are rendered at this size, then scaled
constexpr uint64_t kTextKeepFrames = 120;  // a text texture unused this long is dropped

// World bending shared by every world shader: past `uDistance` in front of the camera, points sink
// (and drift sideways) by the curvature times the square of their distance along z.
constexpr const char* kBend = R"(
uniform vec4 uCurvature;
uniform float uDistance;
uniform vec3 uCameraPos;
vec3 Bend(vec3 w) {
    float d = max(w.z - uCameraPos.z - uDistance, 0.0);
    w.xy -= uCurvature.xy * (d * d);
    return w;
}
)";

// Meshes are drawn instanced: each instance brings its placement, the matrix for its normals and
// its colour as vertex attributes (locations 2 to 9; see Instance).
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in mat3 aNormalMatrix;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vec3 w = (aModel * vec4(aPos, 1.0)).xyz;
    // Lit at the vertices: a software rasteriser pays for every fragment's work, and the boxes
    // that make up most of the picture have flat faces, lit alike at every point.
    vec3 n = normalize(aNormalMatrix * aNormal);
    // One sun from above, behind the camera's shoulder, and a sky/ground ambient.
    vec3 toSun = normalize(vec3(0.35, 0.85, -0.4));
    float diffuse = max(dot(n, toSun), 0.0);
    float ambient = 0.42 + 0.12 * n.y;
    vColor = vec4(aColor.rgb * min(ambient + 0.62 * diffuse, 1.15), aColor.a);
    gl_Position = uViewProj * vec4(Bend(w), 1.0);
}
)";

constexpr const char* kMeshFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Vertex attribute locations of the mesh program.
constexpr GLuint kPosition = 0, kNormal = 1, kModel = 2, kNormalMatrix = 6, kColor = 9;

constexpr const char* kQuadVertex = R"(
layout(location = 0) in vec2 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uLocalRect;
uniform vec2 uFlip;
out vec2 vLocal;
out vec2 vUv;
void main() {
    vLocal = mix(uLocalRect.xy, uLocalRect.zw, aPos);
    vec2 uv = vec2(vLocal.x, 1.0 - vLocal.y);  // images are stored top row first
    vUv = mix(uv, 1.0 - uv, uFlip);
    vec3 w = (uModel * vec4(vLocal, 0.0, 1.0)).xyz;
    gl_Position = uViewProj * vec4(Bend(w), 1.0);
}
)";

constexpr const char* kQuadFragment = R"(
in vec2 vLocal;
in vec2 vUv;
uniform sampler2D uTex;
uniform int uUseTex;
uniform vec4 uColor;
uniform int uRadial;
uniform float uFill;
uniform float uStartAngle;
uniform float uClockwise;
uniform int uRound;
out vec4 fragColor;
void main() {
    vec4 c = uColor;
    if (uUseTex == 1) c *= texture(uTex, vUv);
    vec2 d = vLocal - vec2(0.5);
    if (uRadial == 1) {
        float a = atan(d.y, d.x);
        float rel = mod(uClockwise > 0.5 ? uStartAngle - a : a - uStartAngle, 6.2831853);
        if (rel > uFill * 6.2831853) discard;
    }
    if (uRound == 1) {
        float r = length(d) * 2.0;
        if (r > 1.0) discard;
        c.a *= smoothstep(1.0, 0.7, r);
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

// Particles are drawn all in one call: their corners are placed on the CPU (each faces the camera)
// and bring their colour with them; the fragment rounds and softens each as a round quad.
constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vLocal;
out vec4 vColor;
void main() {
    vLocal = aLocal;
    vColor = aColor;
    gl_Position = uViewProj * vec4(Bend(aPos), 1.0);
}
)";

constexpr const char* kParticleFragment = R"(
in vec2 vLocal;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
    float r = length(vLocal - vec2(0.5)) * 2.0;
    if (r > 1.0) discard;
    c.a *= smoothstep(1.0, 0.7, r);
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

unsigned Compile(GLenum kind, const char* body, std::string& reason) {
    const std::string text = std::string(Gl::kShaderPrologue) + (kind == GL_VERTEX_SHADER ? kBend : "") + body;
    const char* src = text.c_str();
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        reason = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned Link(const char* vertex, const char* fragment, std::string& reason) {
    const unsigned vs = Compile(GL_VERTEX_SHADER, vertex, reason);
    if (!vs) return 0;
    const unsigned fs = Compile(GL_FRAGMENT_SHADER, fragment, reason);
    if (!fs) return 0;
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        reason = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLint U(unsigned program, const char* name) { return glGetUniformLocation(program, name); }

// An RGBA texture from rows of RGBA pixels, `pitch` bytes apart.
void UploadRgba(const void* pixels, int w, int h, int pitch, unsigned& id, int& width, int& height) {
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    width = w;
    height = h;
}

// An RGBA texture from an SDL surface of any format.
bool Upload(SDL_Surface* surface, unsigned& id, int& width, int& height) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return false;
    UploadRgba(rgba->pixels, rgba->w, rgba->h, rgba->pitch, id, width, height);
    SDL_FreeSurface(rgba);
    return true;
}

void Upload(const SpriteDecoder::Image& image, unsigned& id, int& width, int& height) {
    UploadRgba(image.rgba.data(), image.width, image.height, image.width * 4, id, width, height);
}

// The decoded pixels of sprites uploaded this frame are freed by now (the driver keeps its own
// copy), but the C library keeps large freed blocks for reuse, on the decoding threads' arenas
// too, where nothing of the game will reuse them: hand their pages back to the system. Only in
// frames that uploaded sprites (a scene's first frames), so it costs nothing in play.
void GiveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// FNV-1a over the text and its rendering parameters.
uint64_t TextKey(const std::string& text, int pixels, FontStyle style, int wrap, int align) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (unsigned char c : text) mix(c);
    mix(static_cast<uint64_t>(pixels) << 8);
    mix(static_cast<uint64_t>(style) + 17);
    mix(static_cast<uint64_t>(wrap) << 4);
    mix(static_cast<uint64_t>(align) + 91);
    return h;
}

// A vertex of the merged floor: placed in the world, with its mesh's colour.
struct MergedVertex {
    Vec3 position;
    Vec3 normal;
    Color color;
};

// The local bounds of each primitive (see Meshes.h), by its number.
struct LocalBounds {
    Vec3 lo, hi;
};
constexpr LocalBounds kBounds[] = {
    {{-.5f, -.5f, -.5f}, {.5f, .5f, .5f}},  // box
    {{-.5f, -.5f, -.5f}, {.5f, .5f, .5f}},  // sphere
    {{-.5f, -1.f, -.5f}, {.5f, 1.f, .5f}},  // capsule
    {{-.5f, -1.f, -.5f}, {.5f, 1.f, .5f}},  // cylinder
    {{-5.f, 0.f, -5.f}, {5.f, 0.f, 5.f}},   // plane
    {{-.5f, -.5f, 0.f}, {.5f, .5f, 0.f}},   // quad
    {{-.5f, 0.f, -.5f}, {.5f, 1.f, .5f}},   // cone
};

// The world-space box around a local box placed by `model`.
void WorldBounds(const glm::mat4& model, Vec3 lo, Vec3 hi, Vec3& outLo, Vec3& outHi) {
    const Vec3 centre = Vec3(model * Vec4((lo + hi) * 0.5f, 1.f));
    const Vec3 half = (hi - lo) * 0.5f;
    const Vec3 extent = glm::abs(Vec3(model[0])) * half.x + glm::abs(Vec3(model[1])) * half.y +
                        glm::abs(Vec3(model[2])) * half.z;
    outLo = centre - extent;
    outHi = centre + extent;
}

// 0 left, 1 centre, 2 right; 0 top, 1 middle, 2 bottom.
int HorizontalOf(TextAnchor a) { return static_cast<int>(a) % 3; }
int VerticalOf(TextAnchor a) { return static_cast<int>(a) / 3; }

}  // namespace

// ---- setup ----------------------------------------------------------------------------------------

std::unique_ptr<GlRenderer> GlRenderer::Create(std::filesystem::path assetsDir, std::string& reason,
                                               Prepared prepared) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->m_assets = std::move(assetsDir);
    r->m_decoder = std::move(prepared.sprites);
    const FontLookup font = prepared.font ? std::move(*prepared.font) : FindFont();
    if (!font.message.empty()) Log::Warning("Renderer: " + font.message);
    r->m_fontPath = font.file;
    r->m_fontMissing = font.file.empty();
    if (!r->Init(reason)) return nullptr;
    return r;
}

// The world's picture onto the whole window, filtered: a full-screen triangle.
constexpr const char* kUpscaleVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kUpscaleFragment = R"(
in vec2 vUv;
uniform sampler2D uWorld;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uWorld, vUv).rgb, 1.0); }
)";

bool GlRenderer::Init(std::string& reason) {
    m_meshProgram = Link(kMeshVertex, kMeshFragment, reason);
    if (!m_meshProgram) return false;
    m_quadProgram = Link(kQuadVertex, kQuadFragment, reason);
    if (!m_quadProgram) return false;
    m_particleProgram = Link(kParticleVertex, kParticleFragment, reason);
    if (!m_particleProgram) return false;
    m_upscaleProgram = Link(kUpscaleVertex, kUpscaleFragment, reason);
    if (!m_upscaleProgram) return false;
    glGenVertexArrays(1, &m_upscaleVao);
    const unsigned qp = m_quadProgram;
    m_qu = {U(qp, "uModel"),  U(qp, "uLocalRect"), U(qp, "uFlip"),       U(qp, "uColor"),
            U(qp, "uUseTex"), U(qp, "uTex"),       U(qp, "uRadial"),     U(qp, "uFill"),
            U(qp, "uStartAngle"), U(qp, "uClockwise"), U(qp, "uRound")};

    // The meshes themselves are made on first use (Mesh); their instances come from one buffer
    // filled each frame, the merged floor's vertices from one of their own.
    glGenBuffers(1, &m_instanceVbo);
    glGenBuffers(1, &m_mergedVbo);
    glGenBuffers(1, &m_mergedIbo);
    glGenVertexArrays(1, &m_mergedVao);
    glBindVertexArray(m_mergedVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_mergedVbo);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MergedVertex), nullptr);
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MergedVertex),
                          reinterpret_cast<void*>(offsetof(MergedVertex, normal)));
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(MergedVertex),
                          reinterpret_cast<void*>(offsetof(MergedVertex, color)));
    const float unit[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glGenVertexArrays(1, &m_quadVao);
    glBindVertexArray(m_quadVao);
    glGenBuffers(1, &m_quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof unit, unit, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glGenVertexArrays(1, &m_particleVao);
    glBindVertexArray(m_particleVao);
    glGenBuffers(1, &m_particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offsetof(ParticleVertex, local)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    glBindVertexArray(0);

    if (TTF_Init() == 0) m_ttfReady = true;
    else Log::Warning(std::string("Renderer: no text rendering (") + TTF_GetError() + ")");
    IMG_Init(IMG_INIT_PNG);

    m_curvatureId = Shader::PropertyToID("_Curvature");
    m_distanceId = Shader::PropertyToID("_Distance");
    m_meshDraws.reserve(1024);
    m_instances.reserve(1024);
    m_sceneOrder.reserve(1024);
    m_solid.reserve(1024);
    m_seeThrough.reserve(64);
    m_worldQuads.reserve(256);
    m_particleSystems.reserve(32);
    m_canvases.reserve(8);
    m_roots.reserve(64);
    m_texts.reserve(256);
    return true;
}

GlRenderer::~GlRenderer() {
    for (auto& [path, t] : m_sprites)
        if (t.id) glDeleteTextures(1, &t.id);
    for (auto& [key, e] : m_texts)
        if (e.texture.id) glDeleteTextures(1, &e.texture.id);
    for (auto& [key, f] : m_fonts)
        if (f) TTF_CloseFont(f);
    for (MeshBuffers& b : m_meshes) {
        if (!b.vao) continue;
        glDeleteBuffers(1, &b.vbo);
        glDeleteBuffers(1, &b.ibo);
        glDeleteVertexArrays(1, &b.vao);
    }
    glDeleteBuffers(1, &m_instanceVbo);
    Gl::DeleteSampleCount(m_fragmentQuery);
    glDeleteBuffers(1, &m_mergedVbo);
    glDeleteBuffers(1, &m_mergedIbo);
    glDeleteVertexArrays(1, &m_mergedVao);
    glDeleteBuffers(1, &m_quadVbo);
    glDeleteVertexArrays(1, &m_quadVao);
    glDeleteBuffers(1, &m_particleVbo);
    glDeleteVertexArrays(1, &m_particleVao);
    if (m_particleProgram) glDeleteProgram(m_particleProgram);
    if (m_upscaleProgram) glDeleteProgram(m_upscaleProgram);
    if (m_upscaleVao) glDeleteVertexArrays(1, &m_upscaleVao);
    if (m_worldFbo) glDeleteFramebuffers(1, &m_worldFbo);
    if (m_worldColor) glDeleteTextures(1, &m_worldColor);
    if (m_worldDepth) glDeleteRenderbuffers(1, &m_worldDepth);
    if (m_meshProgram) glDeleteProgram(m_meshProgram);
    if (m_quadProgram) glDeleteProgram(m_quadProgram);
    if (m_ttfReady) TTF_Quit();
    IMG_Quit();
}

// ---- resources ----------------------------------------------------------------------------------

bool GlRenderer::SpriteArriving(const Sprite& sprite) const {
    if (!sprite || m_sprites.count(sprite.path) || !Target::FilesArriving()) return false;
    // The page puts each of them there empty until its bytes come.
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_assets / sprite.path, ec);
    return ec || size == 0;
}

const GlRenderer::Texture* GlRenderer::SpriteTexture(const Sprite& sprite) {
    if (!sprite) return nullptr;
    auto it = m_sprites.find(sprite.path);
    if (it == m_sprites.end()) {
        Texture t;
        const std::filesystem::path file = m_assets / sprite.path;
        std::optional<SpriteDecoder::Image> image = m_decoder ? m_decoder->Take(sprite.path) : std::nullopt;
        if (!image) image = SpriteDecoder::Decode(file);
        if (image->Ok()) {
            Upload(*image, t.id, t.width, t.height);
            m_uploadedSprites = true;
        }
        else Log::Warning("Renderer: cannot load sprite '" + file.string() + "' (" + image->error +
                          "), drawing a plain rectangle");
        it = m_sprites.emplace(sprite.path, t).first;
    }
    return it->second.id ? &it->second : nullptr;
}

TTF_Font* GlRenderer::Font(int pixels, FontStyle style) {
    if (!m_ttfReady || m_fontMissing) return nullptr;
    const int key = pixels * 4 + static_cast<int>(style);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(m_fontPath.string().c_str(), pixels);
    if (!f) {
        Log::Warning("Renderer: cannot open font '" + m_fontPath.string() + "' (" + TTF_GetError() +
                     "), texts are not drawn");
        m_fontMissing = true;
        return nullptr;
    }
    int s = TTF_STYLE_NORMAL;
    if (style == FontStyle::Bold || style == FontStyle::BoldItalic) s |= TTF_STYLE_BOLD;
    if (style == FontStyle::Italic || style == FontStyle::BoldItalic) s |= TTF_STYLE_ITALIC;
    TTF_SetFontStyle(f, s);
    m_fonts.emplace(key, f);
    return f;
}

const GlRenderer::Texture* GlRenderer::TextTexture(const std::string& text, int pixels, FontStyle style,
                                                   int wrapPixels, int hAlign) {
    if (text.empty()) return nullptr;
    pixels = std::clamp(pixels, 4, 512);
    const uint64_t key = TextKey(text, pixels, style, wrapPixels, hAlign);
    auto it = m_texts.find(key);
    if (it != m_texts.end() && it->second.text == text) {
        it->second.lastUsed = m_frames;
        return it->second.texture.id ? &it->second.texture : nullptr;
    }
    TTF_Font* font = Font(pixels, style);
    if (!font) return nullptr;
    TextEntry e;
    e.text = text;
    e.key = key;
    e.lastUsed = m_frames;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = nullptr;
    if (wrapPixels > 0) {
        TTF_SetFontWrappedAlign(font, hAlign == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                      : hAlign == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                                    : TTF_WRAPPED_ALIGN_RIGHT);
        s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrapPixels));
    } else {
        s = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    }
    if (s) {
        Upload(s, e.texture.id, e.texture.width, e.texture.height);
        SDL_FreeSurface(s);
    }
    if (it != m_texts.end()) {
        if (it->second.texture.id) glDeleteTextures(1, &it->second.texture.id);
        it->second = std::move(e);
    } else {
        it = m_texts.emplace(key, std::move(e)).first;
    }
    return it->second.texture.id ? &it->second.texture : nullptr;
}

void GlRenderer::EvictTexts() {
    // Texts that change every frame (a clock) would otherwise pile up.
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (m_frames - it->second.lastUsed > kTextKeepFrames) {
            if (it->second.texture.id) glDeleteTextures(1, &it->second.texture.id);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- the frame ------------------------------------------------------------------------------------

void GlRenderer::SortDrawLists(const DrawLists& lists) {
    if (lists.version == m_sortedLists && HierarchyStamp() == m_sortedHierarchy) return;
    m_sortedLists = lists.version;
    m_sortedHierarchy = HierarchyStamp();
    // Every component's place in hierarchy order (roots in order, each object before its
    // children, components in their object's order): the order a walk of every object drew in.
    m_hierarchyOrder.clear();
    uint64_t next = 0;
    Engine::Current().RootsInto(m_roots);
    std::vector<GameObject*> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (auto& c : o->Components()) m_hierarchyOrder[c.get()] = next++;
        const Transform& t = o->transform();
        for (int i = t.ChildCount() - 1; i >= 0; --i) stack.push_back(&t.GetChild(i)->gameObject());
    }
    auto sorted = [&](auto& out, const auto& in) {
        out.assign(in.begin(), in.end());
        std::sort(out.begin(), out.end(), [&](const Component* x, const Component* y) {
            return m_hierarchyOrder[x] < m_hierarchyOrder[y];
        });
    };
    sorted(m_meshSources, lists.meshes);
    sorted(m_quadSources, lists.quads);
    sorted(m_particleSources, lists.particles);
    sorted(m_canvasSources, lists.canvases);
}

void GlRenderer::Collect() {
    SortDrawLists(RenderState::Current().draws);
    for (MeshRenderer* m : m_meshSources) m_meshDraws.push_back({m->transform().LocalToWorldMatrix(), m->color, m->mesh});
    for (Component* comp : m_quadSources) {
        const GameObject& obj = comp->gameObject();
        if (auto* s = dynamic_cast<SpriteRenderer*>(comp)) {
            if (SpriteArriving(s->sprite)) continue;
            QuadDraw q;
            q.texture = SpriteTexture(s->sprite);
            const float aspect = q.texture ? static_cast<float>(q.texture->width) / std::max(q.texture->height, 1) : 1.f;
            q.model = glm::translate(obj.transform().LocalToWorldMatrix(), Vec3(-aspect * 0.5f, -0.5f, 0.f)) *
                      glm::scale(glm::mat4(1.f), Vec3(aspect, 1.f, 1.f));
            q.color = s->color;
            q.flipX = s->flipX;
            q.flipY = s->flipY;
            m_worldQuads.push_back(q);
        } else if (auto* w = dynamic_cast<WorldText*>(comp)) {
            const Texture* t = TextTexture(w->text, kWorldTextPixels, FontStyle::Normal, 0, HorizontalOf(w->alignment));
            TTF_Font* font = t ? Font(kWorldTextPixels, FontStyle::Normal) : nullptr;
            if (!t || !font) continue;
            // One line is `size` high; the text box sits around the object by its alignment.
            const float k = w->size / static_cast<float>(std::max(TTF_FontLineSkip(font), 1));
            const float width = t->width * k, height = t->height * k;
            const float x = -width * 0.5f * static_cast<float>(HorizontalOf(w->alignment));
            const float y = -height * 0.5f * static_cast<float>(2 - VerticalOf(w->alignment));
            glm::mat4 world = obj.transform().LocalToWorldMatrix();
            // Read from its front (looking along its forward axis); seen from behind, mirrored
            // back so the words still read left to right.
            const Vec3 cameraLocal = obj.transform().InverseTransformPoint(m_cameraPos);
            if (cameraLocal.z > 0.f) world = glm::scale(world, Vec3(-1.f, 1.f, 1.f));
            QuadDraw q;
            q.model = glm::translate(world, Vec3(x, y, 0.f)) * glm::scale(glm::mat4(1.f), Vec3(width, height, 1.f));
            q.color = w->color;
            q.texture = t;
            m_worldQuads.push_back(q);
        }
    }
    for (ParticleSystem* p : m_particleSources)
        if (p->ParticleCount() > 0) m_particleSystems.push_back(p);
    for (Canvas* canvas : m_canvasSources)
        if (canvas->IsRootCanvas()) m_canvases.push_back(canvas);
}

void GlRenderer::Render() {
    PresentPending();
    ++m_frames;
    m_stats = {};
    const int width = Screen::Width(), height = Screen::Height();
    Camera* camera = Camera::Main();
    if (!camera)
        for (Camera* c : Camera::AllCameras())
            if (c->gameObject().ActiveInHierarchy()) {
                camera = c;
                break;
            }
    // Below the window's resolution the world goes to a target of its own, upscaled below.
    const bool scaled = camera && m_worldScale < 1.f && WorldTarget(width, height);
    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_worldFbo);
        glViewport(0, 0, m_worldWidth, m_worldHeight);
    } else {
        glViewport(0, 0, width, height);
    }
    const Color bg = camera ? camera->backgroundColor : Color(0.f, 0.f, 0.f, 1.f);
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) {
        const glm::mat4 view = camera->ViewMatrix();
        m_viewProj = camera->ProjectionMatrix() * view;
        m_viewMirrored = glm::determinant(glm::mat3(view)) < 0.f;
        m_cameraPos = camera->transform().Position();
    }

    m_meshDraws.clear();
    m_worldQuads.clear();
    m_particleSystems.clear();
    m_canvases.clear();
    if (Engine::HasCurrent()) Collect();
    if (camera) DrawWorld(*camera);
    if (scaled) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        Upscale();
    }

    // The screen canvases over the world, at the window's resolution: pixels, origin bottom left.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_quadProgram);
    const glm::mat4 ortho = glm::ortho(0.f, static_cast<float>(width), 0.f, static_cast<float>(height), -1e5f, 1e5f);
    glUniformMatrix4fv(U(m_quadProgram, "uViewProj"), 1, GL_FALSE, &ortho[0][0]);
    glUniform4f(U(m_quadProgram, "uCurvature"), 0.f, 0.f, 0.f, 0.f);
    glUniform1f(U(m_quadProgram, "uDistance"), 0.f);
    glUniform3f(U(m_quadProgram, "uCameraPos"), 0.f, 0.f, 0.f);
    // Canvases by sorting order, hierarchy order among equals.
    for (size_t i = 1; i < m_canvases.size(); ++i)
        for (size_t k = i; k > 0 && m_canvases[k]->sortingOrder < m_canvases[k - 1]->sortingOrder; --k)
            std::swap(m_canvases[k], m_canvases[k - 1]);
    for (Canvas* c : m_canvases) DrawCanvas(c->gameObject());

    glBindVertexArray(0);
    if (m_present) {
        // The driver starts on the frame now; the caller's next frame is simulated meanwhile.
        glFlush();
        m_presentPending = true;
    }
    if (m_frames % 60 == 0) EvictTexts();
    if (std::exchange(m_uploadedSprites, false)) {
        m_framesWithoutUploads = 0;
        GiveBackFreedMemory();
    } else if (m_decoder && ++m_framesWithoutUploads >= kDecodedAheadFrames) {
        // The start is over (its scenes are drawn): what was decoded ahead and not drawn yet (the
        // pages a player may never open) is not kept for the rest of the run; it is decoded when
        // first drawn.
        m_decoder.reset();
        GiveBackFreedMemory();
    }
}

void GlRenderer::SetWorldScale(float scale) {
    m_worldScale = std::clamp(scale, 0.25f, 1.f);
    m_adaptScale = false;
}

void GlRenderer::AdaptWorldScale(double frameSeconds) {
    if (!m_adaptScale) {
        m_adaptScale = true;
        m_scaleControl = ResolutionScale();
    }
    m_scaleControl.Add(frameSeconds, Screen::Width());
    m_worldScale = m_scaleControl.Scale();
}

bool GlRenderer::WorldTarget(int width, int height) {
    const int w = std::max(1, static_cast<int>(std::lround(width * m_worldScale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * m_worldScale)));
    if (m_worldFbo && w == m_worldWidth && h == m_worldHeight) return true;
    if (!m_worldFbo) {
        glGenFramebuffers(1, &m_worldFbo);
        glGenTextures(1, &m_worldColor);
        glGenRenderbuffers(1, &m_worldDepth);
    }
    glBindTexture(GL_TEXTURE_2D, m_worldColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, m_worldDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, m_worldFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_worldColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_worldDepth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        // Drawn at the window's resolution from now on: nothing is lost but the saving.
        Log::Warning("Renderer: no target for the world at a lower resolution, drawing it at full resolution");
        m_worldScale = 1.f;
        m_adaptScale = false;
        return false;
    }
    m_worldWidth = w;
    m_worldHeight = h;
    return true;
}

void GlRenderer::Upscale() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(m_upscaleProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_worldColor);
    glUniform1i(U(m_upscaleProgram, "uWorld"), 0);
    glBindVertexArray(m_upscaleVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++m_stats.drawCalls;
    m_stats.triangles += 1;
}

void GlRenderer::DrawWorld(const Camera& camera) {
    m_curvature = Shader::GetGlobalVector(m_curvatureId);
    m_distance = Shader::GetGlobalFloat(m_distanceId);
    for (unsigned program : {m_meshProgram, m_quadProgram, m_particleProgram}) {
        glUseProgram(program);
        glUniformMatrix4fv(U(program, "uViewProj"), 1, GL_FALSE, &m_viewProj[0][0]);
        glUniform4f(U(program, "uCurvature"), m_curvature.x, m_curvature.y, m_curvature.z, m_curvature.w);
        glUniform1f(U(program, "uDistance"), m_distance);
        glUniform3f(U(program, "uCameraPos"), m_cameraPos.x, m_cameraPos.y, m_cameraPos.z);
    }

    // Solid meshes first, then see-through ones over them.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(m_meshProgram);
    if (m_countFragments) Gl::BeginSampleCount(m_fragmentQuery);
    if (m_drawMerged) {
        DrawMerged();
    } else {
        PrepareMeshes();
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        DrawMeshRuns(m_solid, true);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        DrawMeshRuns(m_seeThrough, false);
    }
    CullBackFaces(false);
    if (m_countFragments) m_stats.fragments = Gl::EndSampleCount(m_fragmentQuery);

    // Sprites, world texts and particles: blended, depth-tested, not hiding what is behind them.
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glUseProgram(m_quadProgram);
    for (const QuadDraw& q : m_worldQuads) {
        Vec3 lo, hi;
        WorldBounds(q.model, Vec3(0.f), Vec3(1.f, 1.f, 0.f), lo, hi);
        if (!m_fullDetail && OffScreen(lo, hi)) {
            ++m_stats.culled;
            continue;
        }
        DrawQuad(q);
    }
    const Transform& ct = camera.transform();
    DrawParticles(ct.Right(), ct.Up());
    // Debug shapes (a development aid): each line a thin strip facing the camera, over everything.
    if (Engine::HasCurrent() && !Engine::Current().debugLines.empty()) {
        glDisable(GL_DEPTH_TEST);
        QuadDraw line;
        const float width = 0.06f;
        for (const DebugLine& l : Engine::Current().debugLines) {
            const Vec3 d = l.to - l.from;
            Vec3 side = glm::cross(d, ct.Forward());
            if (glm::length(side) < 1e-6f) continue;  // seen end on
            side = glm::normalize(side) * width;
            line.model = glm::mat4(Vec4(d, 0.f), Vec4(side, 0.f), Vec4(ct.Forward(), 0.f),
                                   Vec4(l.from - side * 0.5f, 1.f));
            line.color = l.color;
            DrawQuad(line);
        }
        glEnable(GL_DEPTH_TEST);
    }
    glDepthMask(GL_TRUE);
}

void GlRenderer::DrawParticles(Vec3 right, Vec3 up) {
    if (m_particleSystems.empty()) return;
    if (m_fullDetail) {
        // The reference drawing: each particle a round quad of its own.
        const glm::mat4 facing(Vec4(right, 0.f), Vec4(up, 0.f), Vec4(glm::cross(right, up), 0.f), Vec4(0, 0, 0, 1));
        QuadDraw q;
        q.round = true;
        for (const ParticleSystem* ps : m_particleSystems) {
            const glm::mat4 local = ps->transform().LocalToWorldMatrix();
            for (const ParticleSystem::Particle& p : ps->Particles()) {
                const Vec3 at = ps->worldSpace ? p.position : Vec3(local * Vec4(p.position, 1.f));
                q.model = glm::translate(glm::mat4(1.f), at) * facing * glm::scale(glm::mat4(1.f), Vec3(ps->size)) *
                          glm::translate(glm::mat4(1.f), Vec3(-0.5f, -0.5f, 0.f));
                q.color = ps->ColorOf(p);
                DrawQuad(q);
            }
        }
        return;
    }
    // Every live particle of every system in one draw, in the order they would be drawn one by
    // one (blending is order-dependent): two triangles each, corners placed facing the camera.
    static constexpr float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    m_particleVertices.clear();
    for (const ParticleSystem* ps : m_particleSystems) {
        const glm::mat4 local = ps->transform().LocalToWorldMatrix();
        const Vec3 r = right * ps->size, u = up * ps->size;
        for (const ParticleSystem::Particle& p : ps->Particles()) {
            const Vec3 at = ps->worldSpace ? p.position : Vec3(local * Vec4(p.position, 1.f));
            const Color c = ps->ColorOf(p);
            for (const auto& k : kCorners)
                m_particleVertices.push_back({at + r * (k[0] - 0.5f) + u * (k[1] - 0.5f), Vec2(k[0], k[1]), c});
        }
    }
    const auto count = static_cast<GLsizei>(m_particleVertices.size());
    glUseProgram(m_particleProgram);
    glBindVertexArray(m_particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_particleVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_particleVertices.size() * sizeof(ParticleVertex)),
                 m_particleVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, count);
    ++m_stats.drawCalls;
    m_stats.triangles += count / 3;
    glUseProgram(m_quadProgram);
}

void GlRenderer::DrawQuad(const QuadDraw& q) {
    glUniformMatrix4fv(m_qu.model, 1, GL_FALSE, &q.model[0][0]);
    glUniform4f(m_qu.localRect, q.localRect.x, q.localRect.y, q.localRect.z, q.localRect.w);
    glUniform2f(m_qu.flip, q.flipX ? 1.f : 0.f, q.flipY ? 1.f : 0.f);
    glUniform4f(m_qu.color, q.color.r, q.color.g, q.color.b, q.color.a);
    glUniform1i(m_qu.useTex, q.texture ? 1 : 0);
    if (q.texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, q.texture->id);
        glUniform1i(m_qu.tex, 0);
    }
    glUniform1i(m_qu.radial, q.radial);
    glUniform1f(m_qu.fill, q.fill);
    glUniform1f(m_qu.startAngle, q.startAngle);
    glUniform1f(m_qu.clockwise, q.clockwise ? 1.f : 0.f);
    glUniform1i(m_qu.round, q.round ? 1 : 0);
    glBindVertexArray(m_quadVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    ++m_stats.drawCalls;
    m_stats.triangles += 2;
}

// ---- meshes ---------------------------------------------------------------------------------------

int GlRenderer::BoxSlot(int cellsX, int cellsY, int cellsZ) {
    const auto log2 = [](int n) { return n >= 8 ? 3 : n >= 4 ? 2 : n >= 2 ? 1 : 0; };
    return kPrimitiveCount + log2(cellsX) + 4 * log2(cellsY) + 16 * log2(cellsZ);
}

namespace {

// A slot's mesh encloses a volume: every box, and the closed primitives.
bool SlotIsClosed(int slot, int primitiveCount) {
    return slot >= primitiveCount || IsClosed(static_cast<PrimitiveMesh>(slot));
}

MeshData SlotMesh(int slot, int primitiveCount) {
    if (slot < primitiveCount) return BuildPrimitiveMesh(static_cast<PrimitiveMesh>(slot));
    const int code = slot - primitiveCount;
    return BuildBoxMesh({1 << (code & 3), 1 << ((code >> 2) & 3), 1 << ((code >> 4) & 3)});
}

}  // namespace

const GlRenderer::MeshBuffers& GlRenderer::Mesh(int slot) {
    MeshBuffers& b = m_meshes[slot];
    if (b.vao) return b;
    // Interleaved position and normal, indexed; the instance attributes read the instance buffer
    // (their offsets are set for each run of instances drawn).
    const MeshData data = SlotMesh(slot, kPrimitiveCount);
    glGenVertexArrays(1, &b.vao);
    glBindVertexArray(b.vao);
    glGenBuffers(1, &b.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &b.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    for (GLuint i = kModel; i <= kColor; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    b.indexCount = static_cast<int>(data.indices.size());
    return b;
}

bool GlRenderer::OffScreen(Vec3 lo, Vec3 hi) const {
    // The bend moves x and y by the curvature times the square of the distance past its start:
    // over the box's depth that shift lies between its values at the near and far faces.
    const float start = m_cameraPos.z + m_distance;
    const float dNear = std::max(lo.z - start, 0.f), dFar = std::max(hi.z - start, 0.f);
    for (int axis = 0; axis < 2; ++axis) {
        const float a = m_curvature[axis] * dNear * dNear, b = m_curvature[axis] * dFar * dFar;
        lo[axis] -= std::max(a, b);
        hi[axis] -= std::min(a, b);
    }
    // Off screen when all eight corners lie beyond one of the view's six planes.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const Vec4 c = m_viewProj * Vec4(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z, 1.f);
        outside[0] += c.x < -c.w;
        outside[1] += c.x > c.w;
        outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w;
        outside[4] += c.z < -c.w;
        outside[5] += c.z > c.w;
    }
    for (int n : outside)
        if (n == 8) return true;
    return false;
}

void GlRenderer::PrepareMeshes() {
    m_sceneOrder.clear();
    m_solid.clear();
    m_seeThrough.clear();
    const float curvature = std::max(std::abs(m_curvature.x), std::abs(m_curvature.y));
    const float bendStart = m_cameraPos.z + m_distance;
    for (const MeshDraw& d : m_meshDraws) {
        if (d.color.a <= 0.f) continue;
        const glm::mat3 m3(d.model);
        if (std::abs(glm::determinant(m3)) < 1e-12f) continue;  // scaled to nothing
        const LocalBounds& local = kBounds[static_cast<int>(d.mesh)];
        Vec3 lo, hi;
        WorldBounds(d.model, local.lo, local.hi, lo, hi);
        int slot = static_cast<int>(d.mesh);
        if (!m_fullDetail) {
            if (OffScreen(lo, hi)) {
                ++m_stats.culled;
                continue;
            }
            if (d.mesh == PrimitiveMesh::Box) {
                const BoxCells c = BoxCellsFor(d.model, curvature, hi.z > bendStart);
                slot = BoxSlot(c.x, c.y, c.z);
            }
        }
        const Vec3 toCentre = (lo + hi) * 0.5f - m_cameraPos;
        const Visible v{slot, static_cast<uint32_t>(m_sceneOrder.size()), glm::dot(toCentre, toCentre),
                        glm::determinant(m3) < 0.f};
        m_sceneOrder.push_back({d.model, glm::transpose(glm::inverse(m3)), d.color});
        (d.color.a < 0.999f ? m_seeThrough : m_solid).push_back(v);
    }
    m_stats.meshes = static_cast<int>(m_sceneOrder.size());
    // Solid meshes grouped by mesh, one instanced draw each, nearest first: the meshes nearest the
    // camera first and, within a mesh, near instances before far ones, so that the depth test
    // turns away the fragments of what lies behind before they are shaded (a software rasteriser
    // shades every fragment that passes). Behind everything the long ground pieces come last.
    // See-through meshes keep the scene's order, which their blending depends on.
    if (!m_fullDetail) {
        float nearest[kSlotCount];
        std::fill(std::begin(nearest), std::end(nearest), std::numeric_limits<float>::max());
        for (const Visible& v : m_solid) nearest[v.slot] = std::min(nearest[v.slot], v.distance);
        std::sort(m_solid.begin(), m_solid.end(), [&nearest](const Visible& a, const Visible& b) {
            if (a.slot != b.slot)
                return nearest[a.slot] != nearest[b.slot] ? nearest[a.slot] < nearest[b.slot] : a.slot < b.slot;
            if (a.mirrored != b.mirrored) return b.mirrored;
            return a.distance != b.distance ? a.distance < b.distance : a.instance < b.instance;
        });
    }
    // The instances in the order they are drawn, each mesh's one run.
    m_instances.clear();
    for (std::vector<Visible>* list : {&m_solid, &m_seeThrough})
        for (Visible& v : *list) {
            const Instance& instance = m_sceneOrder[v.instance];
            v.instance = static_cast<uint32_t>(m_instances.size());
            m_instances.push_back(instance);
        }
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instances.size() * sizeof(Instance)),
                 m_instances.data(), GL_STREAM_DRAW);
}

void GlRenderer::CullBackFaces(bool on, bool mirrored) {
    if (!on) {
        glDisable(GL_CULL_FACE);
        return;
    }
    // Meshes are wound counter-clockwise seen from outside; a view or a placement that turns the
    // handedness shows them clockwise on screen, both together counter-clockwise again.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(m_viewMirrored != mirrored ? GL_CW : GL_CCW);
}

void GlRenderer::DrawMeshRuns(const std::vector<Visible>& list, bool solid) {
    // A run: meshes of one slot, alike mirrored, whose instances follow each other in the instance
    // buffer. Closed solid meshes leave out their faces turned away: the rasteriser never fills
    // the back of a box that its front hides.
    for (size_t i = 0; i < list.size();) {
        size_t end = i + 1;
        while (end < list.size() && list[end].slot == list[i].slot && list[end].mirrored == list[i].mirrored &&
               list[end].instance == list[end - 1].instance + 1)
            ++end;
        CullBackFaces(solid && SlotIsClosed(list[i].slot, kPrimitiveCount), list[i].mirrored);
        const MeshBuffers& b = Mesh(list[i].slot);
        glBindVertexArray(b.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_instanceVbo);
        const size_t base = list[i].instance * sizeof(Instance);
        const auto at = [base](size_t offset) { return reinterpret_cast<void*>(base + offset); };
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(kModel + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  at(offsetof(Instance, model) + c * sizeof(Vec4)));
        for (GLuint c = 0; c < 3; ++c)
            glVertexAttribPointer(kNormalMatrix + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  at(offsetof(Instance, normal) + c * sizeof(Vec3)));
        glVertexAttribPointer(kColor, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
        const auto count = static_cast<GLsizei>(end - i);
        glDrawElementsInstanced(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++m_stats.drawCalls;
        m_stats.triangles += static_cast<long>(b.indexCount / 3) * count;
        i = end;
    }
}

void GlRenderer::CaptureMergedWorld() {
    std::vector<MergedVertex> vertices;
    std::vector<uint32_t> indices;
    MeshData meshes[kSlotCount];
    // Three parts: the solid closed meshes (their back faces left out as the game leaves them
    // out), the solid open ones, the see-through ones; each in the order the game draws them.
    for (int part = 0; part < 3; ++part) {
        const size_t before = indices.size();
        for (const Visible& v : part < 2 ? m_solid : m_seeThrough) {
            if (part < 2 && SlotIsClosed(v.slot, kPrimitiveCount) != (part == 0)) continue;
            MeshData& mesh = meshes[v.slot];
            if (mesh.indices.empty()) mesh = SlotMesh(v.slot, kPrimitiveCount);
            const Instance& in = m_instances[v.instance];
            const auto base = static_cast<uint32_t>(vertices.size());
            for (const MeshVertex& mv : mesh.vertices)
                vertices.push_back({Vec3(in.model * Vec4(mv.position, 1.f)), in.normal * mv.normal, in.color});
            // Placed in the world, a mirrored mesh's triangles are wound the other way: turned back.
            for (size_t k = 0; k < mesh.indices.size(); k += 3) {
                const uint32_t second = mesh.indices[k + 1], third = mesh.indices[k + 2];
                indices.insert(indices.end(), {base + mesh.indices[k], base + (v.mirrored ? third : second),
                                               base + (v.mirrored ? second : third)});
            }
        }
        m_mergedIndices[part] = static_cast<int>(indices.size() - before);
    }
    glBindVertexArray(m_mergedVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_mergedVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MergedVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_mergedIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
}

void GlRenderer::DrawMerged() {
    // Placed already: the instance attributes are left off and read as the identity.
    glBindVertexArray(m_mergedVao);
    for (GLuint c = 0; c < 4; ++c) {
        Vec4 column(0.f);
        column[static_cast<int>(c)] = 1.f;
        glVertexAttrib4f(kModel + c, column.x, column.y, column.z, column.w);
    }
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttrib3f(kNormalMatrix + c, c == 0 ? 1.f : 0.f, c == 1 ? 1.f : 0.f, c == 2 ? 1.f : 0.f);
    size_t first = 0;
    for (int part = 0; part < 3; ++part) {
        if (part == 2) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        } else {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
        CullBackFaces(part == 0);
        const int count = m_mergedIndices[part];
        if (count > 0) {
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<void*>(first * sizeof(uint32_t)));
            ++m_stats.drawCalls;
            m_stats.triangles += count / 3;
        }
        first += static_cast<size_t>(count);
    }
}

void GlRenderer::DrawCanvas(GameObject& obj) {
    if (!obj.ActiveInHierarchy()) return;
    // Laid out before it is drawn: a rectangle follows its parent's lazily, when asked, and an
    // image or text with nothing under it is asked by nothing else (pinned to a corner, it stayed
    // where the window's first shape put it).
    if (const RectTransform* rt = obj.GetComponent<RectTransform>()) rt->Sync();
    for (auto& c : obj.Components()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (auto* image = dynamic_cast<Image*>(c.get())) {
            if (image->Shown()) DrawImage(*image);
        } else if (auto* text = dynamic_cast<Text*>(c.get())) {
            if (text->Shown()) DrawText(*text);
        }
    }
    const Transform& t = obj.transform();
    for (int i = 0, n = t.ChildCount(); i < n; ++i) DrawCanvas(t.GetChild(i)->gameObject());
}

void GlRenderer::DrawImage(const Image& image) {
    if (image.color.a <= 0.f) return;
    Rect r = image.LocalRect();
    if (SpriteArriving(image.sprite)) return;
    QuadDraw q;
    q.texture = SpriteTexture(image.sprite);
    q.color = image.color;
    if (image.preserveAspect && q.texture && r.width > 0.f && r.height > 0.f) {
        // The largest rectangle of the sprite's aspect that fits, centred.
        const float aspect = static_cast<float>(q.texture->width) / std::max(q.texture->height, 1);
        const Vec2 size = aspect > r.width / r.height ? Vec2(r.width, r.width / aspect) : Vec2(r.height * aspect, r.height);
        r = {r.x + (r.width - size.x) * 0.5f, r.y + (r.height - size.y) * 0.5f, size.x, size.y};
    }
    if (image.type == ImageType::Filled) {
        const float f = image.FillAmount();
        if (f <= 0.f) return;
        const bool fromHigh = image.fillOrigin == FillOrigin::Right || image.fillOrigin == FillOrigin::Top;
        switch (image.fillMethod) {
            case FillMethod::Horizontal: q.localRect = fromHigh ? Vec4(1.f - f, 0.f, 1.f, 1.f) : Vec4(0.f, 0.f, f, 1.f); break;
            case FillMethod::Vertical: q.localRect = fromHigh ? Vec4(0.f, 1.f - f, 1.f, 1.f) : Vec4(0.f, 0.f, 1.f, f); break;
            case FillMethod::Radial360: {
                q.radial = f < 1.f ? 1 : 0;
                q.fill = f;
                switch (image.fillOrigin) {
                    case FillOrigin::Bottom: q.startAngle = -kPi * 0.5f; break;
                    case FillOrigin::Right: q.startAngle = 0.f; break;
                    case FillOrigin::Top: q.startAngle = kPi * 0.5f; break;
                    case FillOrigin::Left: q.startAngle = kPi; break;
                }
                q.clockwise = image.fillClockwise;
                break;
            }
        }
    }
    q.model = glm::translate(image.transform().LocalToWorldMatrix(), Vec3(r.x, r.y, 0.f)) *
              glm::scale(glm::mat4(1.f), Vec3(r.width, r.height, 1.f));
    DrawQuad(q);
}

void GlRenderer::DrawText(const Text& text) {
    if (text.text.empty() || text.color.a <= 0.f) return;
    const Rect r = text.LocalRect();
    // Rendered at the size it shows on screen, so it stays sharp at any window size.
    const float scale = std::abs(text.transform().LossyScale().y);
    if (scale < 1e-4f) return;
    const int pixels = static_cast<int>(std::lround(static_cast<float>(text.fontSize) * scale));
    const int h = HorizontalOf(text.alignment), v = VerticalOf(text.alignment);
    const int wrap = text.wrap ? std::max(1, static_cast<int>(r.width * scale)) : 0;
    const Texture* t = TextTexture(text.text, pixels, text.fontStyle, wrap, h);
    if (!t) return;
    const float w = t->width / scale, hh = t->height / scale;
    const float x = r.x + (r.width - w) * 0.5f * static_cast<float>(h);
    const float y = r.y + (r.height - hh) * 0.5f * static_cast<float>(2 - v);
    QuadDraw q;
    q.texture = t;
    q.color = text.color;
    q.model = glm::translate(text.transform().LocalToWorldMatrix(), Vec3(std::round(x * scale) / scale, std::round(y * scale) / scale, 0.f)) *
              glm::scale(glm::mat4(1.f), Vec3(w, hh, 1.f));
    DrawQuad(q);
}

bool GlRenderer::SaveFrame(const std::filesystem::path& file, std::string& reason) const {
    const int width = Screen::Width(), height = Screen::Height();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        reason = SDL_GetError();
        return false;
    }
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, s->pitch / 4);
    Gl::ReadFromBackBuffer();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, s->pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // GL reads bottom row first; the file wants the top row first, and no transparency.
    auto* px = static_cast<uint8_t*>(s->pixels);
    std::vector<uint8_t> row(static_cast<size_t>(s->pitch));
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = px + static_cast<size_t>(y) * s->pitch;
        uint8_t* b = px + static_cast<size_t>(height - 1 - y) * s->pitch;
        std::copy(a, a + s->pitch, row.data());
        std::copy(b, b + s->pitch, a);
        std::copy(row.begin(), row.end(), b);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[static_cast<size_t>(y) * s->pitch + x * 4 + 3] = 255;
    const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    if (!ok) reason = IMG_GetError();
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace Platform
