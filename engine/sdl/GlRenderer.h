#pragma once
// The desktop renderer: draws the engine's render data with OpenGL 3.3 core each frame, in the
// frame's render phase. World pass through the main camera: MeshRenderers as lit single-colour
// primitives, bent by the world-curvature shader globals; SpriteRenderers and WorldTexts as quads
// oriented by their objects; particles as small round camera-facing quads. Then the screen
// canvases in hierarchy order (by sorting order between canvases): images with their sprites,
// tints and fills, and texts laid out in their rectangles. Sprites load from the assets folder
// (PNG files, decoded ahead on other threads when the caller began on them, see SpriteDecoder), texts render in DejaVu Sans (found through
// fontconfig, see Fonts.h), each cached. A missing sprite draws its plain rectangle; a missing
// font is named in a warning and the texts are drawn in fontconfig's stand-in, or skipped when
// there is no font at all; nothing in here stops the game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/internal/RenderState.h"
#include "engine/render/Rendering.h"
#include "engine/core/Services.h"
#include "engine/ui/UI.h"
#include "engine/sdl/Fonts.h"
#include "engine/sdl/ResolutionScale.h"
#include "engine/sdl/SpriteDecoder.h"

typedef struct _TTF_Font TTF_Font;

namespace Platform {

class GameObject;

class GlRenderer : public RenderService {
public:
    // What a caller has begun on ahead of the renderer, on other threads while the window opened
    // (see Desktop::Open): the text font found, the sprites being decoded.
    struct Prepared {
        std::optional<FontLookup> font;          // else found through fontconfig now
        std::unique_ptr<SpriteDecoder> sprites;  // else each sprite decoded when first drawn
    };
    // Needs the window's GL context current. Null, with `reason`, when the GL setup fails.
    static std::unique_ptr<GlRenderer> Create(std::filesystem::path assetsDir, std::string& reason,
                                              Prepared prepared = {});
    ~GlRenderer() override;

    void Render() override;
    // Saves what the last Render() drew (still in the back buffer until the swap) as a PNG file.
    bool SaveFrame(const std::filesystem::path& file, std::string& reason) const;
    uint64_t FramesRendered() const { return m_frames; }

    // What the last Render() drew, for tests and measurements.
    struct FrameStats {
        int drawCalls = 0;   // every draw call of the frame, world and canvases
        long triangles = 0;  // the triangles those calls drew
        int meshes = 0;      // mesh renderers drawn
        int culled = 0;      // mesh renderers and world quads left out, wholly off screen
        // Fragments of the world's meshes that passed the depth test and were shaded, while
        // counting is on (SetCountFragments); else 0.
        long fragments = 0;
    };
    const FrameStats& LastFrame() const { return m_stats; }

    // The picture at full detail, to compare against: every box with the most cells on every
    // face, nothing culled, the meshes in the scene's order, each particle a quad drawn on its own.
    void SetFullDetail(bool on) { m_fullDetail = on; }
    // Counts the fragments the meshes shade (FrameStats::fragments; desktop GL only, WebGL has no
    // sample counts). Reading the count waits for the frame to be rasterised: for measurements.
    void SetCountFragments(bool on) { m_countFragments = on; }

    // The machine's floor for drawing the meshes of a frame: CaptureMergedWorld takes the meshes
    // the last Render() drew, placed in the world, into one vertex buffer; while SetDrawMerged is
    // on, Render() draws that buffer (one call for the solid meshes, one for the see-through ones,
    // with the same shaders) in place of the meshes of the scene. Everything else is drawn as
    // usual.
    void CaptureMergedWorld();
    void SetDrawMerged(bool on) {
        m_drawMerged = on && m_mergedIndices[0] + m_mergedIndices[1] + m_mergedIndices[2] > 0;
    }

    // The 3D world drawn at a share of the window's pixels (each side times the scale) into a
    // target of its own and upscaled onto the window in one pass; the canvases are always drawn
    // at the window's full resolution over it. At 1 (as made) the world is drawn straight into
    // the window, as always. SetWorldScale fixes the scale (clamped to 0.25..1) and stops any
    // adapting; AdaptWorldScale, given each frame's own time by the window's loop, lets the
    // scale follow the frames to hold their budget (ResolutionScale).
    // Showing each frame put off to the start of the next Render(), so the driver finishes a
    // frame while the caller simulates the next one: with `present` set (the window's swap),
    // Render() hands the frame it drew to the driver (a flush) and leaves it to be shown by the
    // next Render() before it draws, or by PresentPending(). Null (as made): the caller swaps
    // after each Render(), as always.
    void SetPresent(std::function<void()> present) {
        PresentPending();
        m_present = std::move(present);
    }
    // Shows the frame drawn and not yet shown, if there is one.
    void PresentPending() {
        if (std::exchange(m_presentPending, false) && m_present) m_present();
    }

    void SetWorldScale(float scale);
    void AdaptWorldScale(double frameSeconds);
    float WorldScale() const { return m_worldScale; }

private:
    struct Texture {
        unsigned id = 0;  // 0: missing (drawn as a plain rectangle)
        int width = 0, height = 0;
    };
    struct TextEntry {
        std::string text;
        uint64_t key = 0;
        Texture texture;
        uint64_t lastUsed = 0;
    };
    struct MeshBuffers {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
    };
    struct MeshDraw {
        glm::mat4 model;
        Color color;
        PrimitiveMesh mesh;
    };
    // One mesh drawn: the per-instance vertex attributes of the mesh program.
    struct Instance {
        glm::mat4 model;
        glm::mat3 normal;
        Color color;
    };
    // A mesh to draw this frame: which of m_meshes, its instance in m_instances, and how far its
    // bounds' centre lies from the camera (squared), for drawing near things first; mirrored when
    // its placement turns it inside out (a negative scale), which turns its faces' winding.
    struct Visible {
        int slot;
        uint32_t instance;
        float distance;
        bool mirrored;
    };
    // A quad in the current pass: `model` maps the unit square (0..1 in x and y) into place.
    struct QuadDraw {
        glm::mat4 model{1.f};
        Color color;
        const Texture* texture = nullptr;
        Vec4 localRect{0.f, 0.f, 1.f, 1.f};  // the part of the unit square drawn (fills)
        bool flipX = false, flipY = false;
        bool round = false;
        int radial = 0;  // 0 none; else a radial fill
        float fill = 1.f, startAngle = 0.f;
        bool clockwise = true;
    };

    // A corner of a particle: placed in the world, where it lies on the particle's square (0..1),
    // and the particle's colour.
    struct ParticleVertex {
        Vec3 position;
        Vec2 local;
        Color color;
    };

    GlRenderer() = default;
    bool Init(std::string& reason);
    // The frame's draws from the engine's draw lists, in hierarchy order.
    void Collect();
    // Sorts the draw lists into hierarchy order when they or the hierarchy changed since.
    void SortDrawLists(const DrawLists& lists);
    void DrawWorld(const Camera& camera);
    // The meshes of the frame: culled, each given the mesh of its detail, instances uploaded.
    void PrepareMeshes();
    // `solid`: closed meshes show only the faces turned toward the camera.
    void DrawMeshRuns(const std::vector<Visible>& list, bool solid);
    // Draws only the faces turned toward the camera, or all (`on` false), of meshes `mirrored`.
    void CullBackFaces(bool on, bool mirrored = false);
    void DrawMerged();
    // Whether a world-space box, bent as the vertex shader bends the world, is wholly off screen.
    bool OffScreen(Vec3 lo, Vec3 hi) const;
    const MeshBuffers& Mesh(int slot);
    void DrawCanvas(GameObject& obj);
    void DrawImage(const Image& image);
    void DrawText(const Text& text);
    void DrawQuad(const QuadDraw& q);
    // The live particles of the frame's systems, facing the camera (its right and up axes).
    void DrawParticles(Vec3 right, Vec3 up);
    const Texture* SpriteTexture(const Sprite& sprite);
    // A sprite whose file has not come in yet (one of the page's later files, empty until then):
    // drawn once it has, not taken for a broken one and drawn as a plain rectangle for good.
    bool SpriteArriving(const Sprite& sprite) const;
    TTF_Font* Font(int pixels, FontStyle style);
    // The texture of a text at a pixel size (wrapped at `wrapPixels` when > 0), or null.
    const Texture* TextTexture(const std::string& text, int pixels, FontStyle style, int wrapPixels, int hAlign);
    void EvictTexts();

    std::filesystem::path m_assets;
    std::filesystem::path m_fontPath;
    bool m_fontMissing = false;
    // The world's own target while it is drawn below the window's resolution.
    bool WorldTarget(int width, int height);
    void Upscale();
    float m_worldScale = 1.f;
    bool m_adaptScale = false;
    ResolutionScale m_scaleControl;
    unsigned m_worldFbo = 0, m_worldColor = 0, m_worldDepth = 0;
    int m_worldWidth = 0, m_worldHeight = 0;
    unsigned m_upscaleProgram = 0, m_upscaleVao = 0;
    std::function<void()> m_present;
    bool m_presentPending = false;
    bool m_uploadedSprites = false;  // this frame: its decoded pixels are then given back
    // Frames in a row that drew no new sprite; after kDecodedAheadFrames the decoder is dropped.
    int m_framesWithoutUploads = 0;
    static constexpr int kDecodedAheadFrames = 120;
    bool m_ttfReady = false;
    unsigned m_meshProgram = 0, m_quadProgram = 0, m_particleProgram = 0;
    // Uniform locations of the quad program, looked up once (it draws many quads a frame).
    struct QuadUniforms {
        int model, localRect, flip, color, useTex, tex, radial, fill, startAngle, clockwise, round;
    } m_qu{};
    // Slot of a mesh: the primitives but the box by their number, then the box in every cell
    // count (BoxSlot); each made on first use.
    static constexpr int kPrimitiveCount = 7;
    static constexpr int kSlotCount = kPrimitiveCount + 64;
    static int BoxSlot(int cellsX, int cellsY, int cellsZ);
    MeshBuffers m_meshes[kSlotCount];
    unsigned m_instanceVbo = 0;
    unsigned m_mergedVao = 0, m_mergedVbo = 0, m_mergedIbo = 0;
    int m_mergedIndices[3] = {0, 0, 0};  // solid closed, solid open, then see-through
    bool m_drawMerged = false;
    bool m_fullDetail = false;
    bool m_countFragments = false;
    unsigned m_fragmentQuery = 0;
    FrameStats m_stats;
    unsigned m_quadVao = 0, m_quadVbo = 0;
    unsigned m_particleVao = 0, m_particleVbo = 0;
    glm::mat4 m_viewProj{1.f};
    bool m_viewMirrored = false;  // the view turns the world's handedness (the camera looks along +z)
    Vec3 m_cameraPos{0.f};
    Vec4 m_curvature{0.f};
    float m_distance = 0.f;
    int m_curvatureId = -1, m_distanceId = -1;
    uint64_t m_frames = 0;

    std::unique_ptr<SpriteDecoder> m_decoder;  // may be null
    std::unordered_map<std::string, Texture> m_sprites;
    std::unordered_map<uint64_t, TextEntry> m_texts;
    std::unordered_map<int, TTF_Font*> m_fonts;

    // Per-frame lists, cleared and refilled (their storage is kept).
    std::vector<GameObject*> m_roots;
    std::vector<MeshDraw> m_meshDraws;
    std::vector<Instance> m_instances, m_sceneOrder;
    std::vector<Visible> m_solid, m_seeThrough;
    std::vector<QuadDraw> m_worldQuads;
    std::vector<const ParticleSystem*> m_particleSystems;
    std::vector<ParticleVertex> m_particleVertices;
    std::vector<Canvas*> m_canvases;

    // The engine's draw lists in hierarchy order, sorted again only when they or the hierarchy
    // changed (the stamps they were sorted at).
    std::vector<MeshRenderer*> m_meshSources;
    std::vector<Component*> m_quadSources;
    std::vector<ParticleSystem*> m_particleSources;
    std::vector<Canvas*> m_canvasSources;
    uint32_t m_sortedLists = 0;
    uint32_t m_sortedHierarchy = 0;
    std::unordered_map<const Component*, uint64_t> m_hierarchyOrder;
};

}  // namespace Platform
