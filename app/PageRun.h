#pragma once
// The page's last run: in the browser the frame loop never returns to the code that saves a
// recording, so the page keeps the run it is playing in memory (its first hour) and writes it to
// the data folder as its own file at each level's end and when the page is hidden or left
// (web/lastrun.js asks for that, then copies the folder to the browser's storage with the saves).
// The page's "download last run" link offers the stored file; `stopgo --replay` plays it.
#include <filesystem>
#include <memory>

#include "engine/input/RunRecording.h"

namespace Platform {
class Engine;
}

namespace StopGo {

// The last run's file in the data folder, beside the prefs store's own files.
inline constexpr const char* kLastRunFile = "lastrun.sgrun";

// Whether this build is the page's (the only one that keeps its last run this way).
bool PageKeepsLastRun();

// Keeps `recorder` for the page's life and writes its recording to `file` at each level's end and
// whenever the page asks (hidden, left). Does nothing outside the browser.
void KeepLastRun(Platform::Engine& engine, std::unique_ptr<Platform::RunRecorder> recorder, std::filesystem::path file);

}  // namespace StopGo
