#pragma once
// The JSON library as the scene loader and the animation file reader use it: never included by a
// header, so components and the registry compile without it.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/Registry.h"

namespace Platform {

// An authored value as fields see it: one JSON value of the file being read.
class FieldValue {
public:
    explicit FieldValue(const nlohmann::json& j) : json(j) {}
    const nlohmann::json& json;
};

// What a JSON value is, for messages ("a list", "a whole number", ...).
std::string JsonKind(const nlohmann::json& j);

// Parses JSON text, turning a syntax error into "file:line:column: malformed JSON: ..." (SceneError).
nlohmann::json ParseJson(const std::string& text, const std::string& fileName);

}  // namespace Platform
