/*
 * Builds administrator command lines, packs them as NUL-ended bodies and collects the paged help
 * list. For the list a caller alternates NextCommand and Feed while the state is NeedPage. Both
 * rely on position_, the number of characters collected so far, which is also the place where the
 * next page must start. Once the state is Done, Items splits the whole text.
 */
#include "CoreCommandBody.h"

#include <cstring>

namespace {

// The decimal number in text[from, from + 5), read as atoi does (leading blanks, optional sign).
int FieldNumber(const std::u16string& text, std::size_t from)
{
    std::size_t i = from;
    // The text's length is not checked here: Feed makes sure of ten characters before it reads the
    // numbers at 0 and 5. Five characters are also too few to overflow the value.
    const std::size_t end = from + 5;
    while (i < end && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long value = 0;
    while (i < end && text[i] >= u'0' && text[i] <= u'9') value = value * 10 + (text[i++] - u'0');
    return static_cast<int>(negative ? -value : value);
}

std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

std::string CoreCommandText(std::string_view command)
{
    std::string text = "core ";
    text.append(command);
    return text;
}

std::string JoinCoreCommand(std::string_view command, std::initializer_list<std::string_view> params)
{
    std::string text(command);
    for (auto p : params) {
        text += ' ';
        text.append(p);
    }
    return text;
}

Result PackCoreCommandBody(std::vector<std::uint8_t>& body, std::string_view narrowText)
{
    // UnpackCoreCommandBody stops at the first NUL, so one inside the text would cut the command
    // short for the receiver.
    if (narrowText.find('\0') != std::string_view::npos) return R_BAD_VALUE;
    body.assign(narrowText.begin(), narrowText.end());
    body.push_back(0);
    return Result{0};
}

Result UnpackCoreCommandBody(const std::uint8_t* body, std::uint32_t length, std::string& narrowText)
{
    // The search stays within length, so a body without a NUL is never read past its end. Bytes
    // after the first NUL are ignored.
    const void* nul = body ? std::memchr(body, 0, length) : nullptr;
    if (!nul) return R_BODY_TOO_SHORT;
    narrowText.assign(reinterpret_cast<const char*>(body), static_cast<const std::uint8_t*>(nul) - body);
    return Result{0};
}

std::string RevokeFirmQuotesCommand(std::string_view firm)
{
    // The firm "ABC" gives "core revoke_firm_quotes ABC".
    return CoreCommandText(JoinCoreCommand("revoke_firm_quotes", {firm}));
}

std::string RevokeFirmLimitsCommand(std::string_view firm)
{
    return CoreCommandText(JoinCoreCommand("revoke_firm_limits", {firm}));
}

std::string RevokeIssueQuotesCommand(std::string_view issue)
{
    return CoreCommandText(JoinCoreCommand("revoke_issue_quotes", {issue}));
}

std::string RevokeFirmIssueQuotesCommand(std::string_view firm, std::string_view issue)
{
    return CoreCommandText(JoinCoreCommand("revoke_firm_quotes", {firm, issue}));
}

std::string HelpListPager::NextCommand() const
{
    return "help " + std::to_string(position_);
}

HelpListPager::State HelpListPager::Feed(int severity, const std::u16string& replyText)
{
    // Done and Failed are final: a later reply changes nothing.
    if (state_ != State::NeedPage) return state_;
    // Nine characters or fewer cannot hold both five-character numbers.
    if (severity != 0 || replyText.size() <= 9) return state_ = State::Done;
    const int total = FieldNumber(replyText, 0);
    const int pagePos = FieldNumber(replyText, 5);
    // The page must start exactly where the collected text ends; otherwise the list would have a
    // gap or a repeat, so the pages already collected are dropped.
    if (pagePos != position_) {
        error_ = Ascii("Bad pos " + std::to_string(pagePos) + " (" + std::to_string(position_) + ") ") + replyText;
        collected_.clear();
        return state_ = State::Failed;
    }
    const std::u16string page = replyText.size() > 10 ? replyText.substr(10) : std::u16string();
    // A page that adds nothing would ask for the same position again for ever: the list ends here.
    if (page.empty()) return state_ = State::Done;
    collected_.resize(static_cast<std::size_t>(position_), u' ');
    collected_ += page;
    // With a total of 1500, a first page of 1000 characters moves the position to 1000 and the
    // next command is "help 1000"; a page of 500 then reaches 1500 and ends the list.
    position_ = static_cast<int>(collected_.size());
    return state_ = position_ < total ? State::NeedPage : State::Done;
}

std::vector<std::u16string> HelpListPager::Items() const
{
    std::vector<std::u16string> items;
    if (state_ != State::Done || collected_.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const auto comma = collected_.find(u',', start);
        // Empty items are kept: "a,,b" gives three, and a comma at the end adds an empty last one.
        items.push_back(collected_.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return items;
}
