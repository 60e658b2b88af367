/*
 * Carries an error code with an optional copy of a data block and a source position, and turns
 * them into a readable text. Copying an exception duplicates the data block, while moving hands it
 * over, so each object owns its own block. GetText looks the code up and adds the position when a
 * source was given.
 */
#include "XHandle.h"

#include "CodePage.h"

#include <cstring>
#include <utility>

namespace {

const char16_t* CodeText(std::uint32_t code)
{
    switch (code) {
    case 1: return u"Invalid data parameter.";
    case 2: return u"Attempt to operate with undefined currency rates.";
    case 3: return u"Invalid ViewMode.";
    case 4: return u"Invalid CTSearch.";
    case 5: return u"Illegal operation.";
    case 6: return u"Bound violation.";
    default: return u"There is no available information about the error.";
    }
}

std::unique_ptr<std::uint8_t[]> CopyBlock(const void* data, std::uint32_t size)
{
    if (size == 0 || data == nullptr)
        return nullptr;
    auto block = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(block.get(), data, size);
    return block;
}

} // namespace

// A null data pointer forces the stored size to 0, whatever size was passed, so size and block
// agree.
XHandle::XHandle(std::uint32_t code, const void* data, std::uint32_t size, const char* source,
                 std::uint32_t line)
    : code_(code), size_(data ? size : 0), data_(CopyBlock(data, size)), line_(line)
{
    std::memset(source_, 0, sizeof source_);
    // At most 31 characters, so the text always ends in a zero.
    for (std::size_t i = 0; source && i + 1 < sizeof source_ && source[i] != '\0'; ++i)
        source_[i] = source[i];
}

XHandle::XHandle(const XHandle& other)
    : code_(other.code_), size_(other.size_), data_(CopyBlock(other.data_.get(), other.size_)),
      line_(other.line_)
{
    std::memcpy(source_, other.source_, sizeof source_);
}

XHandle& XHandle::operator=(const XHandle& other)
{
    if (this != &other) {
        // The copy is made first because it may throw while allocating; the move that follows
        // cannot, so a failed assignment leaves this object unchanged.
        XHandle copy(other);
        *this = std::move(copy);
    }
    return *this;
}

XHandle::XHandle(XHandle&& other) noexcept
    : code_(other.code_), size_(other.size_), data_(std::move(other.data_)), line_(other.line_)
{
    std::memcpy(source_, other.source_, sizeof source_);
    // The move has emptied the other's block, so its size must drop to 0 as well.
    other.size_ = 0;
}

XHandle& XHandle::operator=(XHandle&& other) noexcept
{
    code_ = other.code_;
    size_ = other.size_;
    data_ = std::move(other.data_);
    std::memcpy(source_, other.source_, sizeof source_);
    line_ = other.line_;
    other.size_ = 0;
    return *this;
}

XHandle::~XHandle() = default;

std::u16string XHandle::GetText() const
{
    std::u16string text = CodeText(code_);
    if (source_[0] != '\0') {
        text += u"\nfile ";
        text += NarrowToWide(source_);
        text += u" line ";
        // The line is shown as a signed number, so 4294967295 appears as -1. Its characters are
        // plain ASCII and can be widened one by one.
        for (char c : std::to_string(static_cast<int>(line_)))
            text += static_cast<char16_t>(c);
    }
    return text;
}
