#pragma once
// The ways a bot can play: `Win` plays like a careful player (runs on green, stands on red, steers
// around what trips or knocks the runner down and toward energy items), `Reckless` holds the screen
// from the start of a level to its end, `Straight` runs on green and stands on red as `Win` does but
// never steers (a player who has not found the drag), `Idle` presses play and leaves the screen alone.
#include <optional>
#include <string_view>

namespace StopGo {

enum class BotKind { Win, Reckless, Straight, Idle };

inline std::optional<BotKind> ParseBotKind(std::string_view name) {
    if (name == "win") return BotKind::Win;
    if (name == "reckless") return BotKind::Reckless;
    if (name == "straight") return BotKind::Straight;
    if (name == "idle") return BotKind::Idle;
    return std::nullopt;
}

inline const char* BotKindName(BotKind kind) {
    switch (kind) {
        case BotKind::Win: return "win";
        case BotKind::Reckless: return "reckless";
        case BotKind::Straight: return "straight";
        case BotKind::Idle: return "idle";
    }
    return "?";
}

}  // namespace StopGo
