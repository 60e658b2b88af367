#pragma once
// The clipboard as code below the window framework sees it (no Qt here): a block of the universal
// data table and/or 8-bit text in the configured code page. The GUI installs the real clipboard;
// tests install an in-memory one. Drag and drop carries the same content: a drag is started through
// the clipboard target, and a drop reaches the lower layers as a DataTransferObject holding what was
// dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The name of the clipboard format of the universal data table.
inline constexpr char kUniversalFormatName[] = "QEL Universal Format";

struct ClipboardContent {
    std::optional<std::vector<std::uint8_t>> universal; // the universal data table block
    std::optional<std::string> text8;                   // narrow text (code-page bytes)

    bool Empty() const { return !universal && !text8; }
    friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

// A dragged or dropped data object: the framework converts what a drop carries into it.
class DataTransferObject {
public:
    ClipboardContent content;
};

class ClipboardTarget {
public:
    virtual ~ClipboardTarget() = default;
    // Replaces the clipboard's content; false when the clipboard could not be set.
    virtual bool Put(const ClipboardContent& content) = 0;
    virtual ClipboardContent Get() const = 0;
    virtual bool HasUniversal() const = 0;
    // Offers the content to a drag with the copy effect only, from where the user pressed.
    virtual void StartDrag(const ClipboardContent& content) = 0;
};

// The process-wide clipboard; null until the GUI (or a test) installs one.
ClipboardTarget* GetClipboardTarget();
void SetClipboardTarget(ClipboardTarget* target);

// An in-memory clipboard, for tests and for programs without a display. A drag only keeps its
// content. SetUnavailable makes Put fail as when another program holds the clipboard open.
class MemoryClipboard final : public ClipboardTarget {
public:
    bool Put(const ClipboardContent& content) override
    {
        if (unavailable_)
            return false;
        content_ = content;
        return true;
    }
    ClipboardContent Get() const override { return content_; }
    bool HasUniversal() const override { return content_.universal.has_value(); }
    void StartDrag(const ClipboardContent& content) override
    {
        dragged_ = content;
        ++drags_;
    }

    void SetUnavailable(bool unavailable) { unavailable_ = unavailable; }
    const ClipboardContent& Dragged() const { return dragged_; }
    int DragCount() const { return drags_; }

private:
    ClipboardContent content_;
    ClipboardContent dragged_;
    int drags_ = 0;
    bool unavailable_ = false;
};
