#pragma once
// Finds the file of the font the texts are drawn in through fontconfig, as every desktop program
// does, rather than from a fixed path: the same family wherever the system keeps its fonts.
#include <filesystem>
#include <string>

namespace Platform {

// The family the texts are laid out for, and the Debian package that ships it.
inline constexpr const char* kTextFontFamily = "DejaVu Sans";
inline constexpr const char* kTextFontPackage = "fonts-dejavu-core";

struct FontLookup {
    std::filesystem::path file;  // empty when fontconfig has no font at all
    bool exact = false;          // the file is of the family asked for (else a stand-in of fontconfig's)
    std::string message;         // why not exact, naming the missing family and its package
};

// The regular face of `family`, or fontconfig's closest stand-in when the family is not installed.
FontLookup FindFont(const std::string& family = kTextFontFamily, const std::string& package = kTextFontPackage);

}  // namespace Platform
