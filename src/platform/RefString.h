#pragma once
// A reference-counted narrow string handle. The block holds a 32-bit count, the length, the bytes
// and a terminating zero; copies share it. A missing or empty text gives a null handle, which reads
// as the empty text. Counts change atomically, so handles may be copied and released on any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class RefString {
public:
    RefString() noexcept = default;
    RefString(const char* text); // NOLINT: implicit, like the text it stands for
    RefString(std::string_view text);
    RefString(const RefString& other) noexcept;
    RefString(RefString&& other) noexcept;
    RefString& operator=(const RefString& other) noexcept;
    RefString& operator=(RefString&& other) noexcept;
    ~RefString();

    bool IsNull() const noexcept { return chars_ == nullptr; }
    const char* c_str() const noexcept { return chars_ ? chars_ : ""; }
    std::size_t size() const noexcept;
    std::string_view view() const noexcept { return {c_str(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    // Number of handles sharing the block (0 for a null handle).
    std::int32_t UseCount() const noexcept;

    // Byte-wise, case-sensitive comparison.
    friend bool operator==(const RefString& a, const RefString& b) noexcept { return a.view() == b.view(); }
    friend auto operator<=>(const RefString& a, const RefString& b) noexcept { return a.view() <=> b.view(); }

private:
    void Release() noexcept;
    char* chars_ = nullptr; // points just past the count and length
};

template <>
struct std::hash<RefString> {
    std::size_t operator()(const RefString& s) const noexcept { return std::hash<std::string_view>()(s.view()); }
};
