/*
 * Runs a private Xvfb server for a test, reads its screen back as RGBA pixels and writes such
 * pictures as PNG. Start forks the server through SpawnTied, learns the display number over a pipe
 * and then connects with Xlib. Grab needs that connection, and the destructor closes it before
 * ending the server. A grab that fails gives an empty picture, which SavePng refuses.
 */
#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace Pictures {
namespace {

constexpr int kStartMillis = 30000;

// The lowest bit set in a colour mask, and the mask's width from there.
int Shift(unsigned long mask) {
    int s = 0;
    // Testing the mask first ends the loop for a zero mask, which gives 0; 0xff0000 gives 16.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

void Stop(pid_t pid) {
    // To kill(), 0 or a negative pid means a group of processes or all of them, so a server that
    // never started must not get that far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

pid_t SpawnTied(const std::vector<std::string>& argv, const std::vector<std::string>* envp, const char* output,
                int keep) {
    // Both arrays are built before the fork because allocating in the child could deadlock on a
    // lock another thread held. They point into the caller's strings.
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (envp) {
        for (const std::string& e : *envp) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the child checks
    // that it still has the same parent.
    if (getppid() != parent) _exit(127);
    const int out = open(output ? output : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    // Drops inherited descriptors, such as the read end of Start's pipe; a `keep` of -1 matches
    // none.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) close(fd);
    execvpe(args[0], args.data(), envp ? env.data() : environ);
    _exit(127);
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(std::string& reason) {
    int fds[2];
    if (pipe(fds) != 0) {
        reason = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The server writes the display number it took to the descriptor it is given, once it
    // accepts connections.
    const pid_t pid = SpawnTied({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
                                nullptr, nullptr, fds[1]);
    // With the parent's copy of the write end closed, a server that dies early shows up as end of
    // file instead of a full wait.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        reason = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return nullptr;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, kStartMillis) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        Stop(pid);
        reason = "Xvfb gave no display number within 30 s";
        return nullptr;
    }
    // From here the object owns the server, so the early return below stops it through the
    // destructor.
    std::unique_ptr<VirtualDisplay> d(new VirtualDisplay);
    d->m_server = pid;
    d->m_name = ":" + number;
    d->m_display = XOpenDisplay(d->m_name.c_str());
    if (!d->m_display) {
        reason = "cannot connect to the Xvfb on " + d->m_name;
        return nullptr;
    }
    return d;
}

VirtualDisplay::~VirtualDisplay() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
    Stop(m_server);
}

Picture VirtualDisplay::Grab(const Box& box) const {
    Picture pic;
    Display* dpy = static_cast<Display*>(m_display);
    const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
    // XGetImage raises an X error for an area outside the screen, so the box is cut first: x from
    // -10 to 50 becomes 0 to 50, a narrower picture than asked for.
    const Box b{std::clamp(box.x0, 0, w), std::clamp(box.y0, 0, h), std::clamp(box.x1, 0, w), std::clamp(box.y1, 0, h)};
    if (b.Empty()) return pic;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), b.x0, b.y0, static_cast<unsigned>(b.Width()),
                            static_cast<unsigned>(b.Height()), AllPlanes, ZPixmap);
    if (!img) return pic;
    const int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
    pic.width = b.Width();
    pic.height = b.Height();
    pic.rgba.resize(static_cast<size_t>(pic.width) * pic.height * 4);
    size_t i = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            // Masking before shifting isolates one channel: with mask 0xff0000, pixel 0x123456
            // gives red 0x12.
            pic.rgba[i++] = static_cast<uint8_t>((px & img->red_mask) >> rs);
            pic.rgba[i++] = static_cast<uint8_t>((px & img->green_mask) >> gs);
            pic.rgba[i++] = static_cast<uint8_t>((px & img->blue_mask) >> bs);
            pic.rgba[i++] = 255;
        }
    XDestroyImage(img);
    return pic;
}

bool SavePng(const Picture& picture, const std::string& file) {
    if (picture.rgba.empty()) return false;
    // The surface borrows the picture's pixels, so freeing it leaves them alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.rgba.data()), picture.width,
                                                        picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    const bool ok = IMG_SavePNG(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace Pictures
