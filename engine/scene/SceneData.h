#pragma once
// Scene data: the build list, scene files and template files (JSON). The loader (SceneData.cpp) is
// also where every kind of authored value a component field can hold is read (engine/scene/Registry.h).
// A bad file is refused whole, with the file and either line and column (malformed JSON) or the
// object path, component and field.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Registry.h"

namespace Platform {

class Engine;

struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A scene (or template) that would make more objects than one build may: passed up unwrapped, so
// the message names the file first read and the chain of templates that led there.
struct SceneLimitError : SceneError {
    using SceneError::SceneError;
};

// ---- the library ------------------------------------------------------------------------------------

// The build list and the scene and template files of an assets folder (or of in-memory files, for
// tests). Templates are built once into the engine's template store and copied from there.
class SceneLibrary {
public:
    // Reads scenes/build.json under `assetsDir`; throws SceneError naming the file.
    static std::shared_ptr<SceneLibrary> Open(const std::filesystem::path& assetsDir);
    // The same over files given as text (paths relative to the assets folder).
    static std::shared_ptr<SceneLibrary> FromFiles(std::map<std::string, std::string> files);

    int SceneCount() const { return static_cast<int>(m_scenes.size()); }
    std::string SceneName(int index) const;
    int IndexOf(std::string_view name) const;
    const std::filesystem::path& AssetsDir() const { return m_dir; }

    // Builds scene `index` as not-yet-live objects in `sceneSlot`; throws SceneError.
    void BuildScene(int index, Engine& engine, int sceneSlot);
    // Builds objects from one scene file's text into `sceneSlot` (for tests and tools).
    void BuildSceneText(const std::string& fileName, const std::string& text, Engine& engine, int sceneSlot);
    // A template by path relative to the assets folder; throws SceneError.
    Template LoadTemplate(const std::string& path, Engine& engine);
    // Checks every scene of the build list without building it, and throws SceneError on the first
    // bad one: missing or malformed files, the shape of each object entry, component types, field
    // names, placed templates, the bound on what a build makes. Field values are read when a scene
    // is built. About 10 ms for the shipped game (mostly parsing): the executable runs it at start-up.
    void CheckAll();
    // Builds every scene once and throws on the first bad one (a full check, for tests and tools).
    void ValidateAll(Engine& engine);

    // The most objects and components one build (a scene, or a template loaded on its own) may
    // make: its own, its copies of placed templates and the templates it is the first to build.
    // Templates placing templates multiply; this bounds what a small folder can cost.
    static constexpr long kMaxObjects = 100000;
    // This library's bound, kMaxObjects unless raised (the benchmarks' crowds of thousands).
    long MaxObjects() const { return m_maxObjects; }
    void MaxObjects(long n) { m_maxObjects = n; }
    // Counts `count` objects or components about to be made by the build under way at `objectPath`
    // of `file` (placing `placing`, when a template); throws SceneLimitError past kMaxObjects.
    void Spend(long count, const std::string& file, const std::string& objectPath, const std::string& placing = {});
    // The objects and components a copy of a built template makes.
    long TemplateWeight(const std::string& path) const;

    // The files of `folder` ending in `extension` that the build's scenes, and the templates they
    // place (any file they name ending in ".json", followed), name as a text value anywhere:
    // what a build can show of a folder of assets. Sorted; only files that exist. A scene or
    // template that cannot be read or parsed is passed over (loading it reports it).
    std::vector<std::string> NamedFiles(const std::string& folder, const std::string& extension) const;

    // Reads a file of the library as text; throws SceneError when missing.
    std::string ReadText(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // A path of the library as messages show it (under the assets folder, when on disk).
    std::string ShownPath(const std::string& path) const;

private:
    void ReadBuildList(const std::string& shown);

    std::filesystem::path m_dir;
    std::optional<std::map<std::string, std::string>> m_memory;
    std::vector<std::string> m_scenes;
    struct BuiltTemplate {
        Template t;
        long weight = 0;
    };
    // Marks a build under way; the outermost one starts the count of what it makes.
    struct BuildScope {
        BuildScope(SceneLibrary& lib, const std::string& shown);
        ~BuildScope();
        SceneLibrary& lib;
    };
    std::map<std::string, BuiltTemplate> m_templates;
    int m_builds = 0;
    long m_made = 0;
    long m_maxObjects = kMaxObjects;
    std::string m_outerFile;
    Engine* m_templateOwner = nullptr;
    // Template files being built right now: one that places itself (directly or through others)
    // is refused instead of recursing without end.
    std::vector<std::string> m_building;
};

}  // namespace Platform
