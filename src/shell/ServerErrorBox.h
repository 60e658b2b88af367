#pragma once
// The error box of the server's error texts (0x8700 at the main window). However many texts the
// server sends, one box is up at a time: texts that come while it is up are counted, and when it
// is closed one more box shows the last of them with the count. Every text goes to the log as it
// comes, so nothing is lost.
#include <QString>

#include <memory>

class ServerErrorBox {
public:
    ServerErrorBox() = default;
    ~ServerErrorBox() { *alive_ = false; }
    ServerErrorBox(const ServerErrorBox&) = delete;
    ServerErrorBox& operator=(const ServerErrorBox&) = delete;

    // Shows the text in a modal error box captioned `caption` (through the notifier), or counts it
    // when a box is up already; on the user-interface thread.
    void Show(const QString& text, const QString& caption);
    bool IsOpen() const { return open_; }

    // The log line of a server error text: on one line, cut past 1000 characters with its length.
    static QString LogLine(const QString& text);

private:
    // False once this is gone: the window that owns it may be destroyed while its box is up.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool open_ = false;
    QString latest_;     // the last text that came while a box was up
    int waiting_ = 0;    // texts that came while a box was up
    bool allSame_ = true; // every one of them the same text
};
