/*
 * Keeps each text in one malloc block and hands out a pointer to its characters, with the count
 * and length in the 8 bytes just before them. MakeBlock starts the count at 1, copying a handle
 * raises it, and Release lowers it until the last holder frees the block. A non-null chars_ must
 * therefore come from MakeBlock, since HeaderOf steps back from it blindly.
 */
#include "RefString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The block: count, length, then the characters and a zero.
struct Header {
    std::atomic<std::int32_t> count;
    std::uint32_t length;
};
static_assert(sizeof(Header) == 8);

Header* HeaderOf(char* chars) { return reinterpret_cast<Header*>(chars - sizeof(Header)); }

char* MakeBlock(const char* text, std::size_t length)
{
    if (text == nullptr || length == 0)
        return nullptr;
    void* raw = std::malloc(sizeof(Header) + length + 1);
    if (!raw)
        throw std::bad_alloc();
    auto* h = new (raw) Header{};
    h->count.store(1, std::memory_order_relaxed);
    h->length = static_cast<std::uint32_t>(length);
    char* chars = static_cast<char*>(raw) + sizeof(Header);
    std::memcpy(chars, text, length);
    chars[length] = '\0';
    return chars;
}

} // namespace

RefString::RefString(const char* text) : chars_(MakeBlock(text, text ? std::strlen(text) : 0)) {}

RefString::RefString(std::string_view text) : chars_(MakeBlock(text.data(), text.size())) {}

RefString::RefString(const RefString& other) noexcept : chars_(other.chars_)
{
    if (chars_)
        HeaderOf(chars_)->count.fetch_add(1, std::memory_order_relaxed);
}

RefString::RefString(RefString&& other) noexcept : chars_(other.chars_) { other.chars_ = nullptr; }

RefString& RefString::operator=(const RefString& other) noexcept
{
    // Handles that already share a block, including a handle assigned to itself, need no change of
    // count.
    if (chars_ != other.chars_) {
        if (other.chars_)
            HeaderOf(other.chars_)->count.fetch_add(1, std::memory_order_relaxed);
        Release();
        chars_ = other.chars_;
    }
    return *this;
}

RefString& RefString::operator=(RefString&& other) noexcept
{
    if (this != &other) {
        Release();
        chars_ = other.chars_;
        other.chars_ = nullptr;
    }
    return *this;
}

RefString::~RefString() { Release(); }

void RefString::Release() noexcept
{
    if (!chars_)
        return;
    Header* h = HeaderOf(chars_);
    // fetch_sub returns the count before the decrement, so 1 means this was the last handle. The
    // acquire-release order makes other threads' earlier use of the block finish before it is
    // freed.
    if (h->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~Header();
        std::free(h);
    }
    chars_ = nullptr;
}

std::size_t RefString::size() const noexcept { return chars_ ? HeaderOf(chars_)->length : 0; }

std::int32_t RefString::UseCount() const noexcept
{
    return chars_ ? HeaderOf(chars_)->count.load(std::memory_order_relaxed) : 0;
}
