#pragma once
// The program's private window messages. Fixed values (never registered); a heap object passed with
// a posted message belongs to the receiver.
#include <cstdint>

// The chart pane's messages.
constexpr unsigned UM_CHARTTICK = 0x479;
constexpr unsigned UM_CHARTREPLY = 0x47A; // wparam 0 and lparam a status, or wparam a heap vector of bars
constexpr unsigned UM_CHARTCOLORS = 0x47E;
constexpr unsigned UM_CHARTPROPS = 0x47F;

constexpr unsigned UM_SELECTISSUE = 0x4C9; // a detail header chose an instrument (its name)
constexpr unsigned UM_POSTOBJECT = 0x4CB;
constexpr unsigned UM_LOGINOK = 0x4CC;
constexpr unsigned UM_LOGINFAILED = 0x4CD;
constexpr unsigned UM_ITEMACTIVATED = 0x4CE;
constexpr unsigned UM_LOADPROGRESS = 0x4D0;
constexpr unsigned UM_CHAT_USERS = 0x4D1;
constexpr unsigned UM_CHAT_TEXT = 0x4D2;
constexpr unsigned UM_CHAT_CALL = 0x4D3;
constexpr unsigned UM_CHAT_HOLD = 0x4D4;
constexpr unsigned UM_CHAT_HANGUP = 0x4D5;
constexpr unsigned UM_CHAT_REFRESH = 0x4D6;
constexpr unsigned UM_OPTIONSCHANGED = 0x4D7;
constexpr unsigned UM_SELECTFIRM = 0x4D8;
constexpr unsigned UM_LOGINWAIT = 0x4D9;
constexpr unsigned UM_ADMINMESSAGE = 0x4DA;
constexpr unsigned UM_SHOWNEWS = 0x4DB;
constexpr unsigned UM_SHOWREPORT = 0x4DF;
constexpr unsigned UM_SETVIEWCURRENCY = 0x4E1;
constexpr unsigned UM_ISFEWINDOW = 0x4E2;
constexpr unsigned UM_GETVIEWFLAGS = 0x4E3;
constexpr unsigned UM_BUILDMENU = 0x4E4;
constexpr unsigned UM_SETHELPID = 0x4E5;
constexpr unsigned UM_NOTIFY = 0x4E7;
constexpr unsigned UM_ROWCHANGED = 0x4E8;
constexpr unsigned UM_ACTIVEWINDOW = 0x4E9;
constexpr unsigned UM_SETVIEWMODE = 0x4EB;
constexpr unsigned UM_RESETCURRENCY = 0x4EC;
constexpr unsigned UM_CLEARINGWARNING = 0x4EE;
constexpr unsigned UM_FILTERKEY = 0x4EF;
constexpr unsigned UM_REFRESHPANES = 0x4F0;
constexpr unsigned UM_YIELDREPLY = 0x4F1;
constexpr unsigned UM_EXIT = 0x4F6;
// A pick list tells its owner the picked order: wparam the row id, lparam 65 from asks, 66 from bids.
constexpr unsigned UM_PICKQUOTE = 0x4FB;
constexpr unsigned UM_HOTLINEREFRESH = 0x590;

// The window framework's names of two values above.
constexpr unsigned UM_GETVIEWCURRENCY = UM_GETVIEWFLAGS;    // answers a pointer to the window's currency code
constexpr unsigned UM_SETSTOPORDERSVIEW = UM_SETVIEWMODE;   // wparam = 1 show stop orders, 0 hide them
// Posted by the currency list's listener to a working window: look the rate up again and redraw.
constexpr unsigned UM_CURRENCYLISTCHANGED = 0x4F3;

// wparam values of UM_POSTOBJECT for texts from the server.
constexpr std::uintptr_t POST_SERVER_ERROR = 0x8700;
constexpr std::uintptr_t POST_SERVER_STATUS = 0x8701;

// UM_NOTIFY codes used across layers.
constexpr std::uintptr_t NOTIFY_REOPEN_ALL = 23;
constexpr std::uintptr_t NOTIFY_SET_TITLE = 31;

// UM_ROWCHANGED wparam.
constexpr std::uintptr_t ROW_ADDED = 0;
constexpr std::uintptr_t ROW_UPDATED = 1;
constexpr std::uintptr_t ROW_DELETED = 2;
