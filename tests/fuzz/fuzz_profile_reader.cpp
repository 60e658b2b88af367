// The profile reader over any file content (8-bit, UTF-8 or UTF-16 with or without a mark):
// sections, keys and values are read without reading past the file.
#include "Profile.h"

#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/vorna-fuzz-profile-" + std::to_string(::getpid()) + ".ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const ProfileFile profile(path);
    for (const auto& section : profile.GetSectionNames()) {
        (void)profile.GetSection(section);
        for (const auto& key : profile.GetKeyNames(section)) {
            (void)profile.GetString(section, key, u"");
            (void)profile.GetInt(section, key, 0);
        }
    }
    (void)profile.Find(u"Router", u"ExtraPassword");
    return 0;
}
