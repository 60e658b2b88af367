#pragma once
// The program's exception: thrown by value by the data model and window code, caught by reference.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class XHandle {
public:
    // data may be null when size is 0; source may be null or empty (then no file part is shown).
    // At most 31 characters of source are kept.
    explicit XHandle(std::uint32_t code, const void* data = nullptr, std::uint32_t size = 0,
                     const char* source = nullptr, std::uint32_t line = 0);
    XHandle(const XHandle& other);
    XHandle& operator=(const XHandle& other);
    XHandle(XHandle&& other) noexcept;
    XHandle& operator=(XHandle&& other) noexcept;
    ~XHandle();

    std::uint32_t GetCode() const { return code_; }
    std::uint32_t GetSize() const { return size_; }
    const std::uint8_t* GetData() const { return data_.get(); } // null when size is 0
    const char* GetSource() const { return source_; }
    std::uint32_t GetLine() const { return line_; }

    // The code's text, then "\nfile <source> line <n>" when there is a source.
    std::u16string GetText() const;

private:
    std::uint32_t code_;
    std::uint32_t size_;
    std::unique_ptr<std::uint8_t[]> data_;
    char source_[32];
    std::uint32_t line_;
};
