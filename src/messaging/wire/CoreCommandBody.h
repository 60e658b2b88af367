#pragma once
// Administrator core commands: one line of text with "core" in front, sent to the check service
// at the fixed address "ROOT.master" as class 126, type 0, one "c" text; answered with the common
// reply body. Also the paging of the command list that "help" returns.
#include "ResultCodes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint8_t CORE_COMMAND_CLASS = 126;
constexpr std::uint16_t CORE_COMMAND_TYPE = 0;
inline constexpr const char* kCoreCommandAddress = "ROOT.master";

// "core " + command.
std::string CoreCommandText(std::string_view command);
// The command followed by each parameter after one blank.
std::string JoinCoreCommand(std::string_view command, std::initializer_list<std::string_view> params);

// The request body: the narrow text and its NUL. R_BAD_VALUE for a text holding a NUL.
Result PackCoreCommandBody(std::vector<std::uint8_t>& body, std::string_view narrowText);
// The text of a received request body (the simulator's side); R_BODY_TOO_SHORT without a NUL.
Result UnpackCoreCommandBody(const std::uint8_t* body, std::uint32_t length, std::string& narrowText);

// Commands of the revoke page.
std::string RevokeFirmQuotesCommand(std::string_view firm);                          // "core revoke_firm_quotes %s"
std::string RevokeFirmLimitsCommand(std::string_view firm);                          // "core revoke_firm_limits %s"
std::string RevokeIssueQuotesCommand(std::string_view issue);                        // "core revoke_issue_quotes %s"
std::string RevokeFirmIssueQuotesCommand(std::string_view firm, std::string_view issue); // "core revoke_firm_quotes %s %s"

// The command list fetched with "help <pos>" page by page. Each reply text holds the total
// length in its first 5 characters, the page's position in the next 5, the page's text from the
// 11th character on.
class HelpListPager
{
public:
    enum class State { NeedPage, Done, Failed };

    // The command to send next: "help <pos>" (send it with "core " in front).
    std::string NextCommand() const;
    // Takes the reply to the last command: its severity and text. Returns the new state.
    State Feed(int severity, const std::u16string& replyText);

    State GetState() const { return state_; }
    int Position() const { return position_; }
    // After Done: the list split at commas. Empty after a failure.
    std::vector<std::u16string> Items() const;
    // After Failed: the text to show ("Bad pos %d (%d) " and the reply text, or the reply's own
    // text for a refusal).
    const std::u16string& ErrorText() const { return error_; }
    const std::u16string& Collected() const { return collected_; }

private:
    State state_ = State::NeedPage;
    int position_ = 0;
    std::u16string collected_;
    std::u16string error_;
};
