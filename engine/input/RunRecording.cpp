/*
 * Records a run's input and timing frame by frame, stores it as a compact checksummed byte string,
 * and feeds it back to an engine. While recording, the clock's Advance opens a frame and the input
 * tap then fills in its events and keys, both through one shared State. In playback, Next selects
 * a frame in the shared Feed, from which the replay pointer, keys and clock read, so Next has to
 * come before the engine runs that frame. Encode and Decode walk the same fields in the same order
 * and must be changed together.
 */
#include "engine/input/RunRecording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Services.h"
#include "engine/ui/Canvas.h"

namespace Platform {
namespace {

// Exactly six characters with no terminating zero, so sizeof gives the number of bytes to write
// and compare.
constexpr char kMagic[6] = {'S', 'G', 'R', 'U', 'N', '\n'};

// What a frame's first byte says follows it.
enum FrameFlags : uint8_t {
    // With neither of the two length flags set, the length follows as a raw double; Decode refuses
    // a frame with both. The optional parts follow the flag byte in the order of these bits.
    kDeltaSame = 0x01,    // the frame lasts as long as the one before
    kDeltaMicros = 0x02,  // a whole number of microseconds, as a change from the frame before
    kEvents = 0x04,
    kKeys = 0x08,         // keys other than "as before, nothing pressed since"
    kFocus = 0x10,
    kScreen = 0x20,
    kWall = 0x40,         // the wall clock's offset changed
    kChecksum = 0x80,
};

// Works a byte at a time from a table built on the first call, where entry i is i put through
// eight shift-and-xor rounds. Changing the constant, the start value or the final inversion would
// make existing recordings fail Decode's check.
uint32_t Crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Maps small numbers of either sign to small unsigned ones, so that Var stores them briefly: 0,
// -1, 1, -2 become 0, 1, 2, 3. Without it a change of -1 would take ten bytes.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
// The low bit carries the sign: 3 gives 1 xor -1, which is -2.
int64_t UnZigZag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// A frame length in whole microseconds, when it is exactly one (as the window's loop measures).
bool WholeMicros(double seconds, int64_t& us) {
    // Written as a negation so that NaN is refused too, before llround sees it.
    if (!(seconds >= 0.0) || seconds > RunRecording::kMaxFrameSeconds) return false;
    us = std::llround(seconds * 1e6);
    // Accepted when dividing back gives the identical double. 0.016667 passes as 16667, while 1.0
    // / 60 rounds to 16667 too but does not come back equal, so Encode stores it raw.
    return static_cast<double>(us) / 1e6 == seconds;
}
int64_t MicrosOf(double seconds) {
    return std::isfinite(seconds) && std::abs(seconds) < 1e12 ? std::llround(seconds * 1e6) : 0;
}

// Appends numbers low byte first by shifting, so the file does not depend on the byte order of the
// machine.
class Writer {
public:
    std::string out;
    void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) { Fixed(v, 2); }
    void U32(uint32_t v) { Fixed(v, 4); }
    void U64(uint64_t v) { Fixed(v, 8); }
    // The bit pattern is stored instead of a decimal text, so the reader gets back the very same
    // value.
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64(bits);
    }
    // Seven bits per byte, lowest first, with the top bit saying that more follow: 300 becomes
    // 0xAC 0x02, and values below 128 take one byte.
    void Var(uint64_t v) {
        while (v >= 0x80) {
            U8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        U8(static_cast<uint8_t>(v));
    }
    void Str(std::string_view s) {
        Var(s.size());
        out.append(s);
    }

private:
    void Fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Runs out of bytes by throwing Short; the caller says where.
struct Short {};

// Reads from a view it does not own, so the bytes must outlive it. Bounds are checked in Need
// before a byte is touched.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    size_t Left() const { return m_in.size() - m_pos; }
    size_t Pos() const { return m_pos; }
    uint8_t U8() {
        Need(1);
        return static_cast<uint8_t>(m_in[m_pos++]);
    }
    uint16_t U16() { return static_cast<uint16_t>(Fixed(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Fixed(4)); }
    uint64_t U64() { return Fixed(8); }
    float F32() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64() {
        const uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    uint64_t Var() {
        uint64_t v = 0;
        // Shifts 0 to 63 make ten bytes at most, enough for 64 bits; a tenth byte that still
        // announces another is an error.
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = U8();
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        throw RunFileError("a number runs past 64 bits at byte " + std::to_string(m_pos));
    }
    std::string Str(const char* what) {
        const uint64_t n = Var();
        // The length comes from the file, so it is held to the cap before it is used for a copy.
        if (n > RunRecording::kMaxStringBytes)
            throw RunFileError(std::string(what) + " is " + std::to_string(n) + " bytes long (at most " +
                               std::to_string(RunRecording::kMaxStringBytes) + ")");
        Need(n);
        std::string s(m_in.substr(m_pos, n));
        m_pos += n;
        return s;
    }

private:
    void Need(uint64_t n) {
        // Compares with what is left instead of adding n to the position, a sum that a huge n
        // could wrap around.
        if (n > Left()) throw Short{};
    }
    uint64_t Fixed(int bytes) {
        Need(bytes);
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(m_in[m_pos++])) << (8 * i);
        return v;
    }
    std::string_view m_in;
    size_t m_pos = 0;
};

// The keys a frame has when the file says nothing of them: held as before, nothing pressed since.
KeyState Carried(const KeyState& before) {
    KeyState k;
    k.run = before.run;
    k.steer = before.steer;
    return k;
}
bool SameKeys(const KeyState& a, const KeyState& b) {
    return a.run == b.run && a.runPressed == b.runPressed && a.steer == b.steer && a.submits == b.submits &&
           a.cancels == b.cancels;
}

// What the first frame is compared with: no length, no screen, nothing held.
RecordedFrame BeforeFirst() {
    RecordedFrame f;
    // NaN equals nothing, so the first frame cannot be marked as lasting as long as the one
    // before, which Decode would refuse.
    f.delta = std::numeric_limits<double>::quiet_NaN();
    // Zero lies outside the 0.01 to 100 that Decode accepts, so a first frame with a valid value
    // differs from it and writes its screen.
    f.pixelsPerPoint = 0.f;
    return f;
}

std::string FrameName(uint64_t index, uint64_t count) {
    return "frame " + std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace

// ---- the file --------------------------------------------------------------------------------

std::string RunRecording::Encode() const {
    // Builds the whole file in memory. Frames are written as differences from the one before, so a
    // steady frame without input costs a single flag byte.
    Writer w;
    w.out.append(kMagic, sizeof kMagic);
    w.U16(kFormatVersion);
    w.Str(header.build);
    w.Var(header.scenes.size());
    for (const std::string& s : header.scenes) w.Str(s);
    w.U64(header.seed);
    w.Var(ZigZag(header.utcStart));
    w.U8(header.realTimeClock ? 1 : 0);
    // Written in the order they are held; Decode demands strictly rising keys, so the header's
    // entries must be sorted and free of repeats.
    w.Var(header.prefs.size());
    for (const RecordedPref& p : header.prefs) {
        w.Str(p.key);
        w.U8(p.isFloat ? 1 : 0);
        if (p.isFloat) w.F32(p.f);
        else w.Var(ZigZag(p.i));
    }
    w.Var(frames.size());
    RecordedFrame prev = BeforeFirst();
    for (const RecordedFrame& f : frames) {
        uint8_t flags = 0;
        int64_t us = 0;
        // Lengths of 0.016667, 0.016667 and 0.0167 s are written as a change of 16667, as "same",
        // and as a change of 33. The last fits one byte.
        if (f.delta == prev.delta) flags |= kDeltaSame;
        else if (WholeMicros(f.delta, us)) flags |= kDeltaMicros;
        if (f.eventCount) flags |= kEvents;
        if (!SameKeys(f.keys, Carried(prev.keys))) flags |= kKeys;
        if (f.focusCount) flags |= kFocus;
        if (f.screenWidth != prev.screenWidth || f.screenHeight != prev.screenHeight || f.pixelsPerPoint != prev.pixelsPerPoint) flags |= kScreen;
        // Offsets are left out when the run keeps no real-time clock, because Decode rejects a
        // wall reading in such a file.
        if (header.realTimeClock && f.wallOffsetUs != prev.wallOffsetUs) flags |= kWall;
        if (f.hasChecksum) flags |= kChecksum;
        w.U8(flags);
        if (flags & kDeltaMicros) w.Var(ZigZag(us - MicrosOf(prev.delta)));
        else if (!(flags & kDeltaSame)) w.F64(f.delta);
        if (flags & kEvents) {
            w.Var(f.eventCount);
            for (uint32_t i = 0; i < f.eventCount; ++i) {
                // In memory a frame holds a range of the shared event list; in the file its events
                // stand inline, and Decode works the range out again.
                const PointerEvent& e = events[f.firstEvent + i];
                w.U8(e.kind);
                w.F32(e.position.x);
                w.F32(e.position.y);
            }
        }
        if (flags & kKeys) {
            w.U8(static_cast<uint8_t>((f.keys.run ? 1 : 0) | (f.keys.runPressed ? 2 : 0)));
            w.F32(f.keys.steer);
            // A negative count cast to unsigned would become an enormous number, so it is written
            // as 0.
            w.Var(static_cast<uint64_t>(std::max(f.keys.submits, 0)));
            w.Var(static_cast<uint64_t>(std::max(f.keys.cancels, 0)));
        }
        if (flags & kFocus) {
            w.Var(f.focusCount);
            for (uint32_t i = 0; i < f.focusCount; ++i) w.U8(focus[f.firstFocus + i]);
        }
        if (flags & kScreen) {
            w.Var(static_cast<uint64_t>(std::max(f.screenWidth, 0)));
            w.Var(static_cast<uint64_t>(std::max(f.screenHeight, 0)));
            w.F32(f.pixelsPerPoint);
        }
        if (flags & kWall) w.Var(ZigZag(f.wallOffsetUs - prev.wallOffsetUs));
        if (flags & kChecksum) w.U32(f.checksum);
        // The next frame is measured against this one, as Decode does with its own prev.
        prev = f;
    }
    w.U8(hasEndChecksum ? 1 : 0);
    if (hasEndChecksum) w.U32(endChecksum);
    // Must come last: it covers the bytes from the magic to the end checksum, and is computed
    // before its own four bytes are appended.
    w.U32(Crc32(w.out));
    // A member of a local is not moved out on return by itself; without the move the whole buffer
    // would be copied.
    return std::move(w.out);
}

// Rebuilds a recording and throws RunFileError for what it cannot accept. Counts are held to their
// caps before the loops that trust them, and running out of bytes arrives as Short, which the
// catch blocks turn into a message saying where.
RunRecording RunRecording::Decode(std::string_view bytes) {
    // The length is tested first, so the comparison cannot read past the end of a very short
    // input.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw RunFileError("not a run recording (it does not begin with \"SGRUN\")");
    Reader r(bytes.substr(sizeof kMagic));
    RunRecording rec;
    RunHeader& h = rec.header;
    uint64_t count = 0;
    try {
        const uint16_t version = r.U16();
        // Checked before the rest, because the meaning of the following bytes depends on it.
        if (version != kFormatVersion)
            throw RunFileError("format version " + std::to_string(version) + "; this build reads version " +
                               std::to_string(kFormatVersion));
        h.build = r.Str("the build's version");
        const uint64_t scenes = r.Var();
        if (scenes > kMaxScenes)
            throw RunFileError("it lists " + std::to_string(scenes) + " scenes (at most " + std::to_string(kMaxScenes) + ")");
        for (uint64_t i = 0; i < scenes; ++i) h.scenes.push_back(r.Str("a scene's name"));
        h.seed = r.U64();
        h.utcStart = UnZigZag(r.Var());
        const uint8_t clock = r.U8();
        if (clock > 1) throw RunFileError("its clock kind " + std::to_string(clock) + " is unknown (0 or 1)");
        h.realTimeClock = clock == 1;
        const uint64_t prefs = r.Var();
        if (prefs > kMaxPrefs)
            throw RunFileError("it holds " + std::to_string(prefs) + " prefs entries (at most " + std::to_string(kMaxPrefs) + ")");
        for (uint64_t i = 0; i < prefs; ++i) {
            RecordedPref p;
            p.key = r.Str("a prefs key");
            // Strictly rising keys rule out duplicates and give a set of prefs just one accepted
            // order.
            if (!h.prefs.empty() && !(h.prefs.back().key < p.key))
                throw RunFileError("prefs entry '" + p.key + "' is out of order or repeated");
            const uint8_t kind = r.U8();
            if (kind > 1) throw RunFileError("prefs entry '" + p.key + "' has the unknown kind " + std::to_string(kind));
            p.isFloat = kind == 1;
            if (p.isFloat) {
                p.f = r.F32();
                if (!std::isfinite(p.f)) throw RunFileError("prefs entry '" + p.key + "' is not a finite number");
            } else {
                p.i = UnZigZag(r.Var());
            }
            h.prefs.push_back(std::move(p));
        }
        count = r.Var();
        if (count > kMaxFrames)
            throw RunFileError("it claims " + std::to_string(count) + " frames (at most " + std::to_string(kMaxFrames) + ")");
    } catch (const Short&) {
        throw RunFileError("cut short in its header");
    }
    // Every frame takes a byte at least: a claim the file cannot hold reserves nothing.
    rec.frames.reserve(static_cast<size_t>(std::min<uint64_t>(count, r.Left())));
    RecordedFrame prev = BeforeFirst();
    // Declared outside the try so that the handler can tell which frame was incomplete, or that
    // they had all been read.
    uint64_t i = 0;
    try {
        for (; i < count; ++i) {
            // Builds the error without throwing it; the throw stays visible at the place of the
            // check.
            const auto bad = [&](const std::string& what) { return RunFileError(FrameName(i, count) + ": " + what); };
            // How many of something the frame holds: at least one (else its flag is not set), at most `max`.
            const auto items = [&](uint32_t max, const char* what) {
                const uint64_t n = r.Var();
                if (n == 0 || n > max) throw bad(std::to_string(n) + " " + what + " (1 to " + std::to_string(max) + ")");
                return static_cast<uint32_t>(n);
            };
            RecordedFrame f;
            const uint8_t flags = r.U8();
            if ((flags & kDeltaSame) && (flags & kDeltaMicros)) throw bad("its length is given twice");
            if (flags & kDeltaSame) {
                if (i == 0) throw bad("the first frame cannot last as long as the one before");
                f.delta = prev.delta;
            } else if (flags & kDeltaMicros) {
                const int64_t change = UnZigZag(r.Var());
                const int64_t base = MicrosOf(prev.delta);
                // Checked before adding, so the sum cannot overflow. With a base of 16667, a
                // change of -16667 gives a length of 0 and -16668 is refused.
                if (change > static_cast<int64_t>(kMaxFrameSeconds * 1e6) || change < -base)
                    throw bad("its length is out of range (0 to " + std::to_string(static_cast<int>(kMaxFrameSeconds)) + " s)");
                // The same division WholeMicros tried when writing, so the double comes back bit
                // for bit.
                f.delta = static_cast<double>(base + change) / 1e6;
            } else {
                f.delta = r.F64();
            }
            // The negated form also catches NaN, which a raw double from the file may hold.
            if (!(f.delta >= 0.0 && f.delta <= kMaxFrameSeconds)) {
                char text[64];
                std::snprintf(text, sizeof text, "%g", f.delta);
                throw bad(std::string("its length ") + text + " s is out of range (0 to " +
                          std::to_string(static_cast<int>(kMaxFrameSeconds)) + " s)");
            }
            f.firstEvent = static_cast<uint32_t>(rec.events.size());
            if (flags & kEvents) {
                const uint32_t n = items(kMaxEventsPerFrame, "pointer events");
                for (uint32_t k = 0; k < n; ++k) {
                    const uint8_t kind = r.U8();
                    // Relies on Leave being the last kind; one added after it would be refused
                    // here.
                    if (kind > PointerEvent::Leave) throw bad("a pointer event of the unknown kind " + std::to_string(kind));
                    // The two reads are separate declarators, so x is read before y; as arguments
                    // of one call their order would not be certain.
                    const float x = r.F32(), y = r.F32();
                    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kMaxPosition || std::abs(y) > kMaxPosition)
                        throw bad("a pointer event is off any screen");
                    rec.events.push_back({static_cast<PointerEvent::Kind>(kind), Vec2(x, y)});
                }
                f.eventCount = n;
            }
            f.keys = Carried(prev.keys);
            if (flags & kKeys) {
                const uint8_t bits = r.U8();
                // Two bits are in use, run and runPressed, so a value above 3 cannot come from
                // Encode.
                if (bits > 3) throw bad("its keys are damaged");
                f.keys.run = bits & 1;
                f.keys.runPressed = bits & 2;
                f.keys.steer = r.F32();
                if (!(f.keys.steer >= -1.f && f.keys.steer <= 1.f)) throw bad("its steering is out of range (-1 to 1)");
                const uint64_t submits = r.Var(), cancels = r.Var();
                // Bounded before the casts below, where a larger number might not fit an int.
                if (submits > 1000 || cancels > 1000) throw bad("more than 1000 key presses");
                f.keys.submits = static_cast<int>(submits);
                f.keys.cancels = static_cast<int>(cancels);
            }
            f.firstFocus = static_cast<uint32_t>(rec.focus.size());
            if (flags & kFocus) {
                f.focusCount = items(kMaxFocusPerFrame, "focus changes");
                for (uint32_t k = 0; k < f.focusCount; ++k) {
                    const uint8_t v = r.U8();
                    if (v > 1) throw bad("a focus change is damaged");
                    rec.focus.push_back(v);
                }
            }
            f.screenWidth = prev.screenWidth;
            f.screenHeight = prev.screenHeight;
            f.pixelsPerPoint = prev.pixelsPerPoint;
            if (flags & kScreen) {
                const uint64_t w = r.Var(), hgt = r.Var();
                const float ppp = r.F32();
                if (w < 1 || hgt < 1 || w > static_cast<uint64_t>(kMaxScreenSide) || hgt > static_cast<uint64_t>(kMaxScreenSide))
                    throw bad("a screen of " + std::to_string(w) + "x" + std::to_string(hgt) + " (each side 1 to " +
                              std::to_string(kMaxScreenSide) + ")");
                if (!(ppp >= 0.01f && ppp <= 100.f)) throw bad("its pixels per point are out of range (0.01 to 100)");
                f.screenWidth = static_cast<int>(w);
                f.screenHeight = static_cast<int>(hgt);
                f.pixelsPerPoint = ppp;
            } else if (i == 0) {
                // Later frames inherit their screen from the one before; the first has nothing to
                // inherit.
                throw bad("the first frame gives no screen size");
            }
            f.wallOffsetUs = prev.wallOffsetUs;
            if (flags & kWall) {
                if (!h.realTimeClock) throw bad("it has a wall clock reading, but the run kept none");
                const int64_t change = UnZigZag(r.Var());
                constexpr int64_t kMaxOffset = 1'000'000'000'000'000;  // microseconds: decades
                // The change is bounded before it is added: two values of at most 1e15 each sum to
                // well within 64 bits, so the test itself cannot overflow.
                if (change > kMaxOffset || change < -kMaxOffset || std::abs(prev.wallOffsetUs + change) > kMaxOffset)
                    throw bad("its wall clock reading is out of range");
                f.wallOffsetUs = prev.wallOffsetUs + change;
            }
            if (flags & kChecksum) {
                f.hasChecksum = true;
                f.checksum = r.U32();
            }
            prev = f;
            rec.frames.push_back(f);
        }
        const uint8_t end = r.U8();
        if (end > 1) throw RunFileError("damaged after its last frame");
        rec.hasEndChecksum = end == 1;
        if (rec.hasEndChecksum) rec.endChecksum = r.U32();
        // Taken before the checksum is read, since it does not cover itself. The reader started
        // after the magic, whose length is added back.
        const size_t covered = sizeof kMagic + r.Pos();
        const uint32_t crc = r.U32();
        if (r.Left() != 0) throw RunFileError(std::to_string(r.Left()) + " bytes past its end");
        // Compared last, so damage that breaks a rule above is reported as that more exact error.
        if (crc != Crc32(bytes.substr(0, covered))) throw RunFileError("damaged: its content does not match its checksum");
    } catch (const Short&) {
        // With i below count the bytes ran out inside frame i; otherwise the frames are whole and
        // the end is missing.
        if (i < count) throw RunFileError("cut short: " + FrameName(i, count) + " is incomplete");
        throw RunFileError("cut short after its last frame");
    }
    return rec;
}

// ---- recording ----------------------------------------------------------------------------------

struct RunRecorder::State : InputTap {
    // One State is shared by the recorder, the clock and the input system's tap, so their writes
    // land in the same recording.
    RunRecording rec;
    // Focus changes that came since the last frame began; BeginFrame gives them to the frame it
    // opens.
    std::vector<uint8_t> pendingFocus;
    std::function<uint32_t()>* checksum = nullptr;  // the recorder's, while it lives
    double time = 0.0;        // unscaled seconds before the frame under way
    double nextNote = 1.0;    // when the pose is noted next
    std::size_t limit = RunRecording::kMaxFrames;
    bool full = false;        // the limit is reached: the frames after it are not recorded

    uint32_t Checksum() const { return checksum && *checksum ? (*checksum)() : 0; }

    // Opens the frame that Polled fills in later, so the clock has to advance before the input is
    // polled. The event range starts at the current end of the list and still has a count of zero.
    void BeginFrame(double delta) {
        if (full || rec.frames.size() >= limit) {
            full = true;
            return;
        }
        RecordedFrame f;
        f.delta = delta;
        f.firstEvent = static_cast<uint32_t>(rec.events.size());
        f.firstFocus = static_cast<uint32_t>(rec.focus.size());
        f.focusCount = static_cast<uint32_t>(pendingFocus.size());
        rec.focus.insert(rec.focus.end(), pendingFocus.begin(), pendingFocus.end());
        pendingFocus.clear();
        f.screenWidth = Screen::Width();
        f.screenHeight = Screen::Height();
        f.pixelsPerPoint = Screen::PixelsPerPoint();
        // Notes a checksum at the first frame that begins at or after a whole second. At 1.01 s it
        // notes and waits for 2; after a long frame ending at 3.4 s it notes once and waits for 4.
        if (!rec.frames.empty() && time >= nextNote) {
            f.hasChecksum = true;
            f.checksum = Checksum();
            nextNote = std::floor(time) + 1.0;
        }
        rec.frames.push_back(f);
        time += delta;
    }

    void Polled(const std::vector<PointerEvent>& events, const KeyState& keys) override {
        // A poll before the first frame has nowhere to go, and once the limit is reached the last
        // recorded frame must not take on later input.
        if (rec.frames.empty() || full) return;
        RecordedFrame& f = rec.frames.back();
        rec.events.insert(rec.events.end(), events.begin(), events.end());
        // Added to, not set, so a second poll within the frame extends its range; the keys are
        // those of the latest poll.
        f.eventCount += static_cast<uint32_t>(events.size());
        f.keys = keys;
    }
    void FocusChanged(bool hasFocus) override {
        if (!full) pendingFocus.push_back(hasFocus ? 1 : 0);
    }
};

namespace {

// The wall clock of a run being recorded: the frames' own time headless; in a window the true
// clock, read once as each frame begins and kept to the microsecond, so that a playback can give
// the same readings back.
class RecordingClock : public WallClock {
public:
    RecordingClock(std::shared_ptr<RunRecorder::State> state, bool realTime)
        : m_state(std::move(state)), m_realTime(realTime) {}
    double Now() const override { return m_now; }
    void Advance(double dt) override {
        // Comes first because the wall offset below is written into the frame this call opens.
        m_state->BeginFrame(dt);
        m_sum += dt;
        if (!m_realTime) {
            m_now = m_sum;
            return;
        }
        const int64_t us = std::llround(m_true.Now() * 1e6);
        // The run is given the rounded reading, not the finer true one, because the rounded one is
        // what a replay can reproduce.
        m_now = static_cast<double>(us) / 1e6;
        // What is kept is the distance from the summed frame time, which changes little. With 2 s
        // summed and a clock at 502.00015 s it is 500000150; if the next is 500000160, the file
        // stores a change of 10. While not full, BeginFrame has just added the frame written to.
        if (!m_state->full) m_state->rec.frames.back().wallOffsetUs = us - std::llround(m_sum * 1e6);
    }

private:
    std::shared_ptr<RunRecorder::State> m_state;
    bool m_realTime;
    SystemWallClock m_true;
    double m_sum = 0.0;
    double m_now = 0.0;
};

}  // namespace

RunRecorder::RunRecorder(Engine& engine, RunHeader header) : m_state(std::make_shared<State>()) {
    m_state->rec.header = std::move(header);
    // Points at the member instead of copying it, so a function assigned after construction is
    // used as well.
    m_state->checksum = &poseChecksum;
    if (!engine.Input()) engine.InstallInput(std::make_unique<InputSystem>(std::make_unique<ScriptedPointer>()));
    // The tap belongs to this input system object, so one installed in its place afterwards would
    // not be recorded.
    engine.Input()->SetTap(m_state);
    engine.InstallWallClock(std::make_unique<RecordingClock>(m_state, m_state->rec.header.realTimeClock));
}

// The clock and the tap may keep the State alive longer than the recorder, whose function must
// then no longer be called.
RunRecorder::~RunRecorder() { m_state->checksum = nullptr; }

// Held to kMaxFrames, since Decode refuses a file with more.
void RunRecorder::Limit(std::size_t frames) { m_state->limit = std::min(frames, static_cast<std::size_t>(RunRecording::kMaxFrames)); }

const RunRecording& RunRecorder::Finish() {
    RunRecording& rec = m_state->rec;
    // Cut short by its limit, the run went on past what a replay would play: no end to check.
    rec.hasEndChecksum = static_cast<bool>(poseChecksum) && !m_state->full;
    // Without a function this is 0, and the flag set above keeps Encode from writing it.
    rec.endChecksum = m_state->Checksum();
    return rec;
}

std::size_t RunRecorder::Frames() const { return m_state->rec.frames.size(); }

// ---- playing back --------------------------------------------------------------------------------

struct RunPlayer::Feed {
    // Shared by the player and the three sources it installs, so a source left in the engine after
    // the player is gone still has valid data.
    std::shared_ptr<RunRecording> rec;
    size_t current = 0;  // the frame under way
    // Tells "before the first Next" from "in frame 0", since current is 0 in both cases.
    bool started = false;
    const RecordedFrame* Frame() const {
        return started && current < rec->frames.size() ? &rec->frames[current] : nullptr;
    }
};

namespace {

class ReplayPointer : public PointerSource {
public:
    explicit ReplayPointer(std::shared_ptr<RunPlayer::Feed> feed) : m_feed(std::move(feed)) {}
    void Poll(const PointerClock&, std::vector<PointerEvent>& out) override {
        const RecordedFrame* f = m_feed->Frame();
        // Hands a frame's events out once: a second poll in the same frame would repeat its
        // presses. The stored number is one higher than the index, so 0 means none yet, and frame
        // 0 is remembered as 1.
        if (!f || m_polled == m_feed->current + 1) return;
        m_polled = m_feed->current + 1;
        const auto& events = m_feed->rec->events;
        out.insert(out.end(), events.begin() + f->firstEvent, events.begin() + f->firstEvent + f->eventCount);
    }

private:
    std::shared_ptr<RunPlayer::Feed> m_feed;
    size_t m_polled = 0;  // the frame (from 1) whose events were given
};

class ReplayKeys : public KeySource {
public:
    explicit ReplayKeys(std::shared_ptr<RunPlayer::Feed> feed) : m_feed(std::move(feed)) {}
    KeyState Poll() override {
        const RecordedFrame* f = m_feed->Frame();
        return f ? f->keys : KeyState{};
    }

private:
    std::shared_ptr<RunPlayer::Feed> m_feed;
};

class ReplayClock : public WallClock {
public:
    explicit ReplayClock(std::shared_ptr<RunPlayer::Feed> feed) : m_feed(std::move(feed)) {}
    double Now() const override { return m_now; }
    void Advance(double dt) override {
        // Sums the lengths as RecordingClock did, so with equal lengths the rounding is the same
        // and adding the recorded offset gives the same reading. The offset is that of the frame
        // Next chose last.
        m_sum += dt;
        const RecordedFrame* f = m_feed->Frame();
        if (m_feed->rec->header.realTimeClock && f)
            m_now = static_cast<double>(std::llround(m_sum * 1e6) + f->wallOffsetUs) / 1e6;
        else
            m_now = m_sum;
    }

private:
    std::shared_ptr<RunPlayer::Feed> m_feed;
    double m_sum = 0.0;
    double m_now = 0.0;
};

}  // namespace

RunPlayer::RunPlayer(RunRecording recording)
    : m_recording(std::make_shared<RunRecording>(std::move(recording))), m_feed(std::make_shared<Feed>()) {
    m_feed->rec = m_recording;
}

RunPlayer::~RunPlayer() = default;

void RunPlayer::Install(Engine& engine) {
    // The null source is replaced on the next line; an existing input system is kept and has its
    // sources exchanged.
    if (!engine.Input()) engine.InstallInput(std::make_unique<InputSystem>(nullptr));
    engine.Input()->SetSource(std::make_unique<ReplayPointer>(m_feed));
    engine.Input()->SetKeySource(std::make_unique<ReplayKeys>(m_feed));
    engine.InstallWallClock(std::make_unique<ReplayClock>(m_feed));
    // Copied into the closure, which then depends on neither the player nor the recording staying
    // alive.
    const int64_t utc = m_recording->header.utcStart;
    engine.utcNow = [utc] { return utc; };
    // Applied ahead of the first Next, so what reads the screen while the game is being set up
    // sees the recorded size.
    if (!m_recording->frames.empty()) {
        const RecordedFrame& first = m_recording->frames.front();
        Screen::SetSize(first.screenWidth, first.screenHeight);
        Screen::SetPixelsPerPoint(first.pixelsPerPoint);
    }
}

// Prepares one frame and gives its length to the caller, who then runs the engine for that long.
// When the frames are used up it returns false and leaves delta untouched.
bool RunPlayer::Next(Engine& engine, double& delta) {
    if (m_next >= m_recording->frames.size()) return false;
    const RecordedFrame& f = m_recording->frames[m_next];
    // The recorder noted this as the frame began, before its input was polled, so it is compared
    // before the frame is fed and before m_time moves past its start.
    if (f.hasChecksum) Check(f.checksum, m_next);
    for (uint32_t i = 0; i < f.focusCount; ++i) engine.SetFocus(m_recording->focus[f.firstFocus + i] != 0);
    if (f.screenWidth != Screen::Width() || f.screenHeight != Screen::Height()) Screen::SetSize(f.screenWidth, f.screenHeight);
    if (f.pixelsPerPoint != Screen::PixelsPerPoint()) Screen::SetPixelsPerPoint(f.pixelsPerPoint);
    // The feed is on the frame about to run, while m_next already counts one further.
    m_feed->current = m_next;
    m_feed->started = true;
    delta = f.delta;
    m_time += f.delta;
    ++m_next;
    return true;
}

void RunPlayer::CheckEnd() {
    // Compares once the last frame has been handed out, so it should be called after the engine
    // has run that frame. A playback ended early is not compared, and the frame number reported is
    // one past the last index.
    if (m_recording->hasEndChecksum && m_next == m_recording->frames.size()) Check(m_recording->endChecksum, m_next);
}

void RunPlayer::Check(uint32_t recorded, uint64_t frame) {
    // The first difference is kept, since later ones may just follow from it. Without a checksum
    // function nothing is compared.
    if (m_mismatch || !poseChecksum) return;
    const uint32_t now = poseChecksum();
    if (now == recorded) return;
    m_mismatch = Mismatch{frame, m_time, recorded, now};
}

}  // namespace Platform
