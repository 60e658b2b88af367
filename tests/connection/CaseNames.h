#pragma once
// Readable names for the cases of parameterised tests, so that a failure names its case: each part
// keeps its letters and digits, other characters become one "_", an empty part reads "empty".
#include <cctype>
#include <initializer_list>
#include <string>

namespace conntest {

inline std::string NamePart(const std::string& text)
{
    std::string out;
    if (!text.empty() && text.front() == ' ') out = "blank";
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "empty" : out;
}

inline std::string CaseName(std::initializer_list<std::string> parts)
{
    std::string name;
    for (const std::string& p : parts) {
        if (!name.empty()) name += '_';
        name += NamePart(p);
    }
    return name;
}

} // namespace conntest
