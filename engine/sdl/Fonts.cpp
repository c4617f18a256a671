/*
 * Builds a fontconfig pattern for a scalable, upright, regular face, lets the configuration fill
 * it in, and takes the best match. Fontconfig answers with a near font when the family is absent,
 * so the match's own family name decides whether the result is exact. Failures come back as a
 * message in the result, with no file when nothing matched.
 */
#include "engine/sdl/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace Platform {

namespace {
bool SameFamily(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        // Taken as unsigned char because tolower is undefined for negative values, which UTF-8
        // bytes can be as plain char.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
}  // namespace

FontLookup FindFont(const std::string& family, const std::string& package) {
    FontLookup out;
    const std::string missing = "the font '" + family + "' is not installed (Debian package " + package + ")";
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        out.message = "fontconfig cannot load its configuration, and " + missing;
        return out;
    }
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, pattern.get(), &result));
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    if (match && FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch && file) {
        // Copied here: the string belongs to the match, which is destroyed on return.
        out.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(match.get(), FC_FAMILY, 0, &found) == FcResultMatch && found)
            out.exact = SameFamily(reinterpret_cast<const char*>(found), family);
        if (!out.exact)
            out.message = missing + "; drawing the texts in '" +
                          std::string(found ? reinterpret_cast<const char*>(found) : "?") + "' instead";
    } else {
        out.message = "fontconfig finds no font at all, and " + missing;
    }
    // This configuration is the caller's own, so it is released here.
    FcConfigDestroy(config);
    return out;
}

}  // namespace Platform
