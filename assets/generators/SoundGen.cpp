// The sound generator: synthesises every sound of the game, mono at 22050 Hz, and writes them as
// Ogg Vorbis files into the folder given on the command line (the build's `assets` target
// points it at assets/sounds). Noise comes from a fixed-seed generator, so every run writes the
// same bytes. Loops are rendered onto a circular buffer (tails wrap around to the start and
// filters run twice round the ring), so they join without a click.
#include "GeneratorMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2.0 * kPi;

// A small fixed-seed generator (xorshift): the same noise on every run and every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed ? seed : 1u) {}
    double Next() {  // -1 .. 1
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return double(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state;
};

// A mono sample buffer; `ring` makes additions past the end wrap to the start (for loops).
struct Track {
    std::vector<double> s;
    bool ring = false;
    explicit Track(double seconds, bool loop = false) : s(size_t(std::lround(seconds * kRate)), 0.0), ring(loop) {}
    size_t Size() const { return s.size(); }
    void Add(long i, double v) {
        if (ring) s[size_t(((i % long(s.size())) + long(s.size())) % long(s.size()))] += v;
        else if (i >= 0 && i < long(s.size())) s[size_t(i)] += v;
    }
};

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A tone with a few harmonics (weights per harmonic) under an attack / exponential-decay envelope.
void Tone(Track& t, double start, double length, double freq, double amp, std::vector<double> harmonics,
          double attack = 0.005, double decay = 4.0, double release = 0.03, double vibrato = 0.0) {
    const long first = std::lround(start * kRate), count = std::lround(length * kRate);
    double phase = 0.0;
    for (long k = 0; k < count; ++k) {
        const double time = double(k) / kRate;
        double env = std::min(1.0, time / attack) * std::exp(-decay * time);
        const double left = length - time;
        if (left < release) env *= left / release;
        const double f = freq * (1.0 + vibrato * std::sin(kTau * 5.5 * time) * std::min(1.0, time * 3.0));
        phase += kTau * f / kRate;
        double v = 0.0;
        for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(phase * double(h + 1));
        t.Add(first + k, amp * env * v);
    }
}

// A pitch sweep from f0 to f1 (exponential), with a simple envelope.
void Sweep(Track& t, double start, double length, double f0, double f1, double amp, std::vector<double> harmonics,
           double attack = 0.005, double release = 0.05) {
    const long first = std::lround(start * kRate), count = std::lround(length * kRate);
    double phase = 0.0;
    for (long k = 0; k < count; ++k) {
        const double u = double(k) / count, time = double(k) / kRate;
        const double f = f0 * std::pow(f1 / f0, u);
        phase += kTau * f / kRate;
        double env = std::min(1.0, time / attack);
        if (length - time < release) env *= (length - time) / release;
        double v = 0.0;
        for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(phase * double(h + 1));
        t.Add(first + k, amp * env * v);
    }
}

// A one-pole low-pass whose cut-off follows `cutoff(u)` (u from 0 to 1 over the burst), applied to
// white noise under an exponential decay: shots, thumps, steps, hisses.
void NoiseBurst(Track& t, Noise& rng, double start, double length, double amp, double decay,
                const std::function<double(double)>& cutoff, double attack = 0.001) {
    const long first = std::lround(start * kRate), count = std::lround(length * kRate);
    double low = 0.0;
    for (long k = 0; k < count; ++k) {
        const double u = double(k) / count, time = double(k) / kRate;
        const double a = 1.0 - std::exp(-kTau * cutoff(u) / kRate);
        low += a * (rng.Next() - low);
        double env = std::min(1.0, time / attack) * std::exp(-decay * time);
        if (count - k < 64) env *= double(count - k) / 64.0;
        t.Add(first + k, amp * env * low);
    }
}

// A band-pass (state-variable) filter over noise whose centre frequency and gain follow curves.
void FilteredNoise(Track& t, Noise& rng, double start, double length, const std::function<double(double)>& centre,
                   const std::function<double(double)>& gain, double q = 1.5) {
    const long first = std::lround(start * kRate), count = std::lround(length * kRate);
    double low = 0.0, band = 0.0;
    for (long k = 0; k < count; ++k) {
        const double u = double(k) / count;
        const double f = 2.0 * std::sin(kPi * std::min(centre(u), kRate / 6.0) / kRate);
        const double high = rng.Next() - low - band / q;
        band += f * high;
        low += f * band;
        t.Add(first + k, gain(u) * band);
    }
}

// Low-pass the whole ring twice round, so the filter's state at the end meets the start.
void RingLowPass(Track& t, double cutoff) {
    const double a = 1.0 - std::exp(-kTau * cutoff / kRate);
    double low = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (double& v : t.s) v = (low += a * (v - low));
}

void FadeEdges(Track& t, double inSeconds, double outSeconds) {
    const size_t in = size_t(inSeconds * kRate), out = size_t(outSeconds * kRate), n = t.Size();
    for (size_t i = 0; i < in && i < n; ++i) t.s[i] *= double(i) / in;
    for (size_t i = 0; i < out && i < n; ++i) t.s[n - 1 - i] *= double(i) / out;
}

// Encodes 16-bit mono samples as Ogg Vorbis (variable bit rate at kQuality). The stream's serial
// number is fixed and libvorbis is deterministic, so a rerun writes the same bytes.
constexpr float kQuality = 0.3f;  // -0.1 .. 1; about 45 kbit/s for 22 kHz mono

std::string EncodeVorbis(const std::vector<int16_t>& pcm) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kRate, kQuality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refuses 22050 Hz mono");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x53472121);

    std::string out;
    ogg_page page;
    auto put = [&] {
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    };
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page)) put();  // the headers on pages of their own

    constexpr size_t kChunk = 1024;
    for (size_t at = 0;;) {
        const size_t n = std::min(kChunk, pcm.size() - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i) buffer[0][i] = float(pcm[at + i]) / 32768.f;
            at += n;
        }
        vorbis_analysis_wrote(&dsp, int(n));  // 0: the end of the sound
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) put();
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page)) put();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

void Write(const std::filesystem::path& path, Track t, double peak) {
    double top = 0.0;
    for (double v : t.s) top = std::max(top, std::abs(v));
    const double gain = top > 0.0 ? peak / top : 0.0;
    if (!t.ring) FadeEdges(t, 0.0, 0.004);
    std::vector<int16_t> pcm;
    pcm.reserve(t.Size());
    for (double v : t.s) pcm.push_back(int16_t(std::clamp(std::lround(v * gain * 32767.0), -32767l, 32767l)));
    const std::string bytes = EncodeVorbis(pcm);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error(path.string() + ": cannot open for writing");
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error(path.string() + ": write failed");
}

// ---- the sounds ------------------------------------------------------------------------------

Track Click() {
    Track t(0.08);
    Noise rng(11);
    Sweep(t, 0.0, 0.05, 1900, 1100, 0.8, {1.0, 0.2}, 0.001, 0.04);
    NoiseBurst(t, rng, 0.0, 0.02, 0.4, 200, [](double) { return 5000.0; });
    return t;
}

Track CoinChime() {
    Track t(0.5);
    Tone(t, 0.0, 0.09, Midi(83), 0.6, {1.0, 0.3, 0.1}, 0.002, 8.0);
    Tone(t, 0.07, 0.43, Midi(88), 0.8, {1.0, 0.35, 0.12, 0.05}, 0.002, 7.0, 0.08);
    return t;
}

Track WinFanfare() {
    Track t(1.7);
    const std::vector<double> brass{1.0, 0.5, 0.33, 0.2, 0.1};
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) Tone(t, i * 0.12, 0.16, Midi(notes[i]), 0.5, brass, 0.006, 3.0);
    for (int n : {72, 76, 79, 84}) Tone(t, 0.5, 1.2, Midi(n), 0.32, brass, 0.01, 2.2, 0.3, 0.004);
    Tone(t, 0.5, 1.2, Midi(48), 0.4, {1.0, 0.3}, 0.01, 2.0, 0.3);
    return t;
}

Track LoseJingle() {
    Track t(1.5);
    const std::vector<double> reed{1.0, 0.6, 0.4, 0.25, 0.15};
    const int notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i) Tone(t, i * 0.3, 0.28, Midi(notes[i]), 0.5, reed, 0.01, 1.5, 0.06);
    Tone(t, 0.9, 0.6, Midi(64), 0.5, reed, 0.01, 1.8, 0.25, 0.012);
    Tone(t, 0.9, 0.6, Midi(40), 0.3, {1.0, 0.2}, 0.01, 2.0, 0.25);
    return t;
}

Track Gunshot() {
    Track t(0.45);
    Noise rng(23);
    NoiseBurst(t, rng, 0.0, 0.45, 1.0, 9.0, [](double u) { return 6000.0 * std::pow(0.05, u) + 200.0; }, 0.0005);
    NoiseBurst(t, rng, 0.0, 0.05, 0.9, 40.0, [](double) { return 9000.0; }, 0.0002);
    Sweep(t, 0.0, 0.25, 110, 45, 0.7, {1.0}, 0.001, 0.2);
    return t;
}

Track Cannon() {
    Track t(1.1);
    Noise rng(31);
    NoiseBurst(t, rng, 0.0, 1.1, 1.0, 5.0, [](double u) { return 1500.0 * std::pow(0.1, u) + 80.0; }, 0.002);
    Sweep(t, 0.0, 0.6, 80, 32, 1.0, {1.0, 0.3}, 0.003, 0.5);
    return t;
}

Track BoardFlip() {
    Track t(0.4);
    Noise rng(41);
    FilteredNoise(t, rng, 0.0, 0.36, [](double u) { return 400.0 + 1800.0 * std::sin(kPi * u); },
                  [](double u) { return std::pow(std::sin(kPi * u), 2.0); }, 2.0);
    Tone(t, 0.34, 0.06, 420, 0.5, {1.0, 0.4}, 0.001, 60.0, 0.02);  // the board lands
    return t;
}

Track Whistle() {
    Track t(0.9);
    Noise rng(53);
    const long count = long(t.Size());
    double phase = 0.0;
    for (long k = 0; k < count; ++k) {
        const double time = double(k) / kRate;
        const double trill = 0.65 + 0.35 * std::sin(kTau * 28.0 * time);
        phase += kTau * 2900.0 * (1.0 + 0.01 * std::sin(kTau * 28.0 * time)) / kRate;
        double env = std::min(1.0, time / 0.02);
        if (0.9 - time < 0.08) env *= (0.9 - time) / 0.08;
        t.Add(k, env * trill * (std::sin(phase) + 0.15 * std::sin(2 * phase)));
    }
    FilteredNoise(t, rng, 0.0, 0.9, [](double) { return 2900.0; }, [](double u) { return 0.15 * std::min(1.0, (1.0 - u) * 10.0); }, 4.0);
    return t;
}

Track Tick() {
    Track t(0.1);
    Tone(t, 0.0, 0.08, 1600, 0.8, {1.0, 0.0, 0.3}, 0.0005, 50.0, 0.02);
    return t;
}

Track Buzzer() {
    Track t(0.8);
    Tone(t, 0.0, 0.8, 110, 0.5, {1.0, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2}, 0.01, 0.6, 0.08);
    Tone(t, 0.0, 0.8, 116.5, 0.4, {1.0, 0.8, 0.6, 0.5, 0.4, 0.3, 0.2}, 0.01, 0.6, 0.08);
    return t;
}

Track Purchase() {
    Track t(0.7);
    const int notes[] = {84, 88, 91};
    for (int i = 0; i < 3; ++i) Tone(t, i * 0.08, 0.7 - i * 0.08, Midi(notes[i]), 0.45, {1.0, 0.3, 0.1}, 0.002, 6.0, 0.1);
    return t;
}

Track Deny() {
    Track t(0.36);
    for (int i = 0; i < 2; ++i) Tone(t, i * 0.18, 0.14, 150, 0.5, {1.0, 0.7, 0.5, 0.35, 0.2}, 0.004, 2.0, 0.02);
    return t;
}

Track Trip() {
    Track t(0.45);
    Noise rng(61);
    NoiseBurst(t, rng, 0.0, 0.2, 0.8, 25.0, [](double) { return 700.0; }, 0.001);
    Sweep(t, 0.0, 0.2, 140, 60, 0.8, {1.0}, 0.002, 0.1);
    Sweep(t, 0.05, 0.4, 520, 260, 0.35, {1.0, 0.4, 0.2}, 0.02, 0.15);
    return t;
}

Track EnergyPickup() {
    Track t(0.5);
    Sweep(t, 0.0, 0.45, 420, 1700, 0.5, {1.0, 0.25}, 0.005, 0.12);
    Sweep(t, 0.05, 0.45, 630, 2550, 0.25, {1.0}, 0.005, 0.15);
    return t;
}

// The runner stops short: a shoe scuffing on the track, a bright rasp falling away, with a
// small thump as the weight lands.
Track Skid() {
    Track t(0.3);
    Noise rng(67);
    FilteredNoise(t, rng, 0.0, 0.26, [](double u) { return 3200.0 - 2200.0 * u; },
                  [](double u) { return std::min(1.0, u * 25.0) * std::pow(1.0 - u, 1.5); }, 3.0);
    Sweep(t, 0.0, 0.12, 120, 70, 0.5, {1.0}, 0.002, 0.08);
    return t;
}

// The runner knocked flat by an obstacle: a heavy body thump, then a short roll on the ground.
Track KnockDown() {
    Track t(0.6);
    Noise rng(73);
    NoiseBurst(t, rng, 0.0, 0.25, 1.0, 14.0, [](double u) { return 1200.0 - 900.0 * u; }, 0.001);
    Sweep(t, 0.0, 0.3, 110, 40, 1.0, {1.0, 0.3}, 0.002, 0.2);
    NoiseBurst(t, rng, 0.22, 0.3, 0.45, 9.0, [](double) { return 500.0; }, 0.01);
    Sweep(t, 0.24, 0.2, 80, 50, 0.45, {1.0}, 0.004, 0.15);
    return t;
}

// Four soft steps a second, alternating feet, as a seamless loop.
Track RunLoop() {
    Track t(1.0, true);
    Noise rng(71);
    for (int i = 0; i < 4; ++i) {
        const double at = i * 0.25;
        NoiseBurst(t, rng, at, 0.12, 0.5, 40.0, [](double u) { return 900.0 - 500.0 * u; }, 0.002);
        Sweep(t, at, 0.1, i % 2 ? 95 : 110, 60, 0.6, {1.0}, 0.002, 0.08);
        NoiseBurst(t, rng, at + 0.02, 0.05, 0.12, 60.0, [](double) { return 3500.0; }, 0.001);  // grit
    }
    return t;
}

// The flame gun's roar: rumbling low-passed noise with a slow flutter, as a seamless loop.
Track FlameLoop() {
    Track t(1.0, true);
    Noise rng(83);
    for (size_t i = 0; i < t.Size(); ++i) {
        const double time = double(i) / kRate;
        t.s[i] = rng.Next() * (0.75 + 0.25 * std::sin(kTau * 6.0 * time) + 0.1 * std::sin(kTau * 13.0 * time));
    }
    RingLowPass(t, 900.0);
    RingLowPass(t, 1800.0);
    return t;
}

// Four bars at 120 beats a minute over C, A minor, F and G: bass on the beats, chord stabs off the
// beat, a little bell melody and a soft hat; every tail wraps round so the loop is seamless.
Track MusicLoop() {
    const double beat = 0.5;
    Track t(16 * beat, true);
    Noise rng(97);
    const int roots[4] = {48, 45, 41, 43};
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {59, 62, 67}};
    const int melody[16] = {76, 79, 76, 72, 76, 72, 69, 72, 77, 76, 72, 69, 74, 71, 74, 79};
    for (int bar = 0; bar < 4; ++bar)
        for (int b = 0; b < 4; ++b) {
            const double at = (bar * 4 + b) * beat;
            Tone(t, at, beat * 0.95, Midi(roots[bar] - (b % 2 ? 0 : 12) + 12), 0.45, {1.0, 0.5, 0.2}, 0.005, 3.0, 0.05);
            for (int n : chords[bar]) Tone(t, at + beat * 0.5, beat * 0.45, Midi(n), 0.13, {1.0, 0.4, 0.25, 0.1}, 0.004, 5.0, 0.04);
            Tone(t, at, beat * 0.9, Midi(melody[bar * 4 + b] + 12), 0.16, {1.0, 0.0, 0.25, 0.0, 0.08}, 0.002, 4.0, 0.1);
            NoiseBurst(t, rng, at + beat * 0.5, 0.04, 0.08, 80.0, [](double) { return 8000.0; }, 0.0005);
            if (b == 0 || b == 2) NoiseBurst(t, rng, at, 0.12, 0.35, 30.0, [](double u) { return 400.0 - 250.0 * u; }, 0.001);
        }
    return t;
}

// The board starts flipping toward red: two quick falling notes, a bright alarm over the music.
Track RedSting() {
    Track t(0.35);
    const std::vector<double> bright{1.0, 0.6, 0.35, 0.2};
    Tone(t, 0.0, 0.14, Midi(81), 0.6, bright, 0.002, 6.0, 0.02);
    Tone(t, 0.13, 0.22, Midi(76), 0.6, bright, 0.002, 5.0, 0.05);
    return t;
}

// A shot hits the runner: a thump with a short crack on top.
Track Hit() {
    Track t(0.4);
    Noise rng(61);
    NoiseBurst(t, rng, 0.0, 0.06, 0.9, 50.0, [](double) { return 4000.0; }, 0.0003);
    Sweep(t, 0.0, 0.35, 160, 50, 1.0, {1.0, 0.4}, 0.002, 0.25);
    return t;
}

struct Sound {
    const char* name;
    Track (*make)();
    double peak;
};

const Sound kSounds[] = {
    {"click.ogg", Click, 0.6},          {"coin.ogg", CoinChime, 0.7},     {"win.ogg", WinFanfare, 0.75},
    {"lose.ogg", LoseJingle, 0.7},      {"gunshot.ogg", Gunshot, 0.9},    {"cannon.ogg", Cannon, 0.9},
    {"board_flip.ogg", BoardFlip, 0.6}, {"whistle.ogg", Whistle, 0.6},    {"tick.ogg", Tick, 0.5},
    {"buzzer.ogg", Buzzer, 0.6},        {"purchase.ogg", Purchase, 0.7},  {"deny.ogg", Deny, 0.6},
    {"trip.ogg", Trip, 0.75},           {"energy.ogg", EnergyPickup, 0.6}, {"run_loop.ogg", RunLoop, 0.5},
    {"flame_loop.ogg", FlameLoop, 0.5}, {"music_loop.ogg", MusicLoop, 0.5},
    {"sting_red.ogg", RedSting, 0.6},   {"hit.ogg", Hit, 0.8},            {"skid.ogg", Skid, 0.6},
    {"knockdown.ogg", KnockDown, 0.8},
};

}  // namespace

int main(int argc, char** argv) {
    return RunGenerator(argc, argv, "sg_soundgen", [](const std::filesystem::path& out) {
        for (const Sound& s : kSounds) Write(out / s.name, s.make(), s.peak);
    });
}
