#pragma once
// What the data model needs from the layers above it, as small Qt-free interfaces. The window
// framework installs the real ones at start; tests install fakes. Every port may be called on the
// messaging library's thread with the Data-Server lock held, so an implementation must never block
// or show anything there: it hands the work to the user-interface thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Errors that the Data Server reports for a subscription ("Data Server Error:" and the server's
// text). The GUI shows them in an error box on the user-interface thread, outside the lock.
class DataServerErrorSink {
public:
    virtual ~DataServerErrorSink() = default;
    // The whole text of the box; called on the messaging thread under the lock.
    virtual void ShowDataServerError(const std::u16string& text) = 0;
};

// The installed sink, or null (then the text goes to the program's log).
DataServerErrorSink* GetDataServerErrorSink();
void SetDataServerErrorSink(DataServerErrorSink* sink);
// Hands the text to the installed sink, or writes it to the log.
void ReportDataServerError(const std::u16string& text);

// The colour table as the row types read it: the colour of item `item` of colour group `group`.
class ColorSource {
public:
    virtual ~ColorSource() = default;
    virtual std::uint32_t GetColor(int group, int item) = 0;
};

// Answers every look-up with one colour (black unless told otherwise), and middle grey for group 9
// or item 1 as the colour table does. Installed until the framework installs the real table.
class DefaultColorSource final : public ColorSource {
public:
    explicit DefaultColorSource(std::uint32_t color = 0) : color_(color) {}
    std::uint32_t GetColor(int group, int item) override { return group == 9 || item == 1 ? 0x808080u : color_; }

private:
    std::uint32_t color_;
};

ColorSource& GetColorSource();
void SetColorSource(ColorSource* source); // null restores the default

// Test fakes ---------------------------------------------------------------------------------

// Keeps every reported error text.
class RecordingErrorSink final : public DataServerErrorSink {
public:
    void ShowDataServerError(const std::u16string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::u16string> Texts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> texts_;
};
