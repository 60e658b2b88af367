#pragma once
// The request half of the administrator's editor pages, free of widgets: reading the record id,
// filling fixed text fields, composing the packed request for the back-office service and judging
// its reply into what the page shows.
#include "CommServ.h"
#include "MsgBodies.h"
#include "MsgRecord.h"
#include "SendRequest.h"

#include <QString>

class CFEDataObject;

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// COREMSG types of the editor requests.
inline constexpr std::uint16_t kFirmRequestType = 1;
inline constexpr std::uint16_t kIssueRequestType = 2;
inline constexpr std::uint16_t kRegistryRequestType = 7;
inline constexpr std::uint8_t kEditorRequestHeader = 13;

// Control ids every editor page shares.
inline constexpr int kEditorStatusControl = 1035;
inline constexpr int kEditorIdControl = 1013;
// The buttons: OK sends 'N', 1043 'U', 1005 'D'; Cancel clears.
inline constexpr int kEditorOkButton = 1;
inline constexpr int kEditorCancelButton = 2;
inline constexpr int kEditorUpdateButton = 1043;
inline constexpr int kEditorDeleteButton = 1005;

// Status texts.
inline constexpr const char* kEditorWaitText = "Wait...";
inline constexpr const char* kEditorBadIdText = "Invalid id";

// The record id typed in a page: leading blanks and a sign are allowed, reading stops at the first
// other character, a text without digits is 0, and only the first 19 characters are looked at. A
// value outside 0..4294967295 gives nullopt: it names no record, and sending a cut-down number
// would change another one.
std::optional<std::uint32_t> ReadRecordIdText(const QString& text);

// Fills an n-byte narrow field with the text in the configured code page, cut to n - 1 bytes and
// zero-filled.
void CopyNarrowField(char* field, std::size_t n, const QString& text);
template <std::size_t N> void CopyNarrowField(char (&field)[N], const QString& text) { CopyNarrowField(field, N, text); }
// Whether the text goes whole into a narrow field of n bytes (in the code page, the closing NUL
// left out): what does not is refused by the pages, never cut on the way out.
bool NarrowFieldFits(std::size_t n, const QString& text);
template <std::size_t N> bool NarrowFieldFits(const char (&)[N], const QString& text) { return NarrowFieldFits(N, text); }
// Fills an n-unit UTF-16 field with at most n - 1 units of the text, zero-filled.
void CopyWideField(char16_t* field, std::size_t n, const QString& text);
template <std::size_t N> void CopyWideField(char16_t (&field)[N], const QString& text) { CopyWideField(field, N, text); }

// The back-office address the editor requests go to ([ROOT] BackServ of the messaging
// configuration of the dialogs' messaging session, read at every send).
std::string EditorBackServAddress();

// Copies a composed record into the request message; false when the message cannot take it.
bool ComposeEditorMessage(const MsgRecord& record, CommServMsg& request);

// Packs the body into the record (type, header 13, address) and copies it into the request.
// False when the body cannot be packed or the message cannot take it.
template <class Body>
bool ComposeEditorRequest(std::uint16_t type, const Body& body, const std::string& address, MsgRecord& record,
                          CommServMsg& request)
{
    record.type = type;
    record.header = kEditorRequestHeader;
    if (PackBody(record, body) != 0) return false;
    if (record.SetAddress(address.c_str()) != 0) return false;
    return ComposeEditorMessage(record, request);
}

// How a page reads the reply's text.
enum class ReplyTextCoding {
    AnsiCodePage,  // the configured code page (the Registry page)
    ReplyCodePage, // the code page the reply names
};

// What a page shows after a request.
struct EditorReplyView {
    QString status;                    // the status line
    bool failed = true;                // drawn in the failure colour; the voice program beeps
    std::optional<std::uint32_t> newId; // accepted: the record's id for the id field
};
// The messaging library's error text, "Send Failed", "COREMSG reply parse error", or the reply's own
// text; an accepted reply (result 0) also gives the id.
EditorReplyView JudgeEditorReply(int result, const CommServMsg& reply, ReplyTextCoding coding);

// The text of a named column of dropped data's current row; empty when the data lacks the column.
QString DroppedColumnText(const CFEDataObject& data, const char* column);
// Its 32-bit value; 0 when the data lacks the column.
std::uint32_t DroppedColumnNumber(const CFEDataObject& data, const char* column);
