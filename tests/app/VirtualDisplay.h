#pragma once
// An X display of a test's own: an Xvfb server on a number it picks itself, and grabs of its
// screen. A test that moves the one X pointer and reads the screen back needs a display that no
// other test's window shares. Xlib stays inside VirtualDisplay.cpp (its macros clash with ordinary
// names).
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Pictures.h"

namespace Pictures {

class VirtualDisplay {
public:
    // Starts the server and connects to it; null, with the reason, when either fails.
    static std::unique_ptr<VirtualDisplay> Start(std::string& reason);
    ~VirtualDisplay();  // disconnects and stops the server
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& Name() const { return m_name; }
    // The part `box` of the screen as it is now (clipped to the screen); empty when it cannot be read.
    Picture Grab(const Box& box) const;

private:
    VirtualDisplay() = default;
    std::string m_name;
    pid_t m_server = -1;
    void* m_display = nullptr;  // the Xlib connection
};

// Starts `argv` with the environment `envp` (null: this process's), its output to `output` (null:
// nowhere) and the descriptor `keep` (when not -1) left open for it; it is killed when the test
// process ends, however that ends (a test killed by its timeout leaves no server or game behind).
// -1 when it cannot be started.
pid_t SpawnTied(const std::vector<std::string>& argv, const std::vector<std::string>* envp, const char* output,
                int keep = -1);

// Writes a picture as PNG; false when it cannot.
bool SavePng(const Picture& picture, const std::string& file);

}  // namespace Pictures
