#pragma once
// The image types a page may be, by the ending of its name: one list for the entries of an
// archive, the files of a folder and a single file opened on its own.
#include <string_view>

namespace paxu {

inline constexpr std::string_view PAGE_ENDINGS[] = {"WEBP", "JPEG", "JPG", "GIF",
                                                    "PNG",  "AVIF", "JXL"};

// The name ends with one of PAGE_ENDINGS, in any case; no dot is needed (an archive entry
// named "gif" is an image).
bool hasPageEnding(std::string_view name);

// The part of the name after its last dot is one of PAGE_ENDINGS, in any case.
bool hasPageExtension(std::string_view name);

}  // namespace paxu
