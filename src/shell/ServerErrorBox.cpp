#include "ServerErrorBox.h"

#include "Log.h"
#include "Notifier.h"

namespace {

constexpr int kLogChars = 1000;

// Marks the one box up, and down again in any case (also when the box throws), unless its owner
// went away meanwhile.
struct OpenFlag {
    std::shared_ptr<bool> alive;
    bool& flag;
    OpenFlag(std::shared_ptr<bool> a, bool& f) : alive(std::move(a)), flag(f) { flag = true; }
    ~OpenFlag()
    {
        if (*alive) flag = false;
    }
};

} // namespace

QString ServerErrorBox::LogLine(const QString& text)
{
    QString line = text.left(kLogChars);
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    if (text.size() > kLogChars) line += QStringLiteral("... (%1 characters)").arg(text.size());
    return QStringLiteral("Server error: ") + line;
}

void ServerErrorBox::Show(const QString& text, const QString& caption)
{
    WriteLog(LogLine(text).toStdU16String());
    if (open_) {
        // The box's own loop runs the later posts: they are counted for the box that follows it.
        if (waiting_ > 0 && text != latest_) allSame_ = false;
        latest_ = text;
        ++waiting_;
        return;
    }
    OpenFlag open(alive_, open_);
    QString shown = text;
    for (;;) {
        GetNotifier().MessageBox(shown.toStdU16String(), caption.toStdU16String(), BoxButtons::Ok, BoxIcon::Error);
        if (!*open.alive || waiting_ == 0) break;
        shown = latest_;
        if (waiting_ > 1 && allSame_)
            shown += QStringLiteral("\n\nReceived %1 times while the previous box was open.").arg(waiting_);
        else if (waiting_ > 1)
            shown += QStringLiteral("\n\nThe last of %1 server errors received while the previous box was open; "
                                    "the log holds each of them.")
                         .arg(waiting_);
        waiting_ = 0;
        allSame_ = true;
    }
}
