#pragma once
// Ids of the resources the program loads, and the list a test checks against the resource library.
// Code that asks for a resource by id adds it here (and the resource to resources/).
#include <array>

// Menus, accelerators and icons.
inline constexpr unsigned IDR_MAINFRAME = 5254;   // main window: menu, accelerators, icon
inline constexpr unsigned IDR_WINDOW_MENU = 1057; // context menu of working windows
inline constexpr unsigned IDR_LIST_MENU = 1216;   // context menu of lists (window flag 0x20)
inline constexpr unsigned IDR_TEST_MENU = 1210;   // context menu in test mode
inline constexpr unsigned IDR_NUMERIC_EDIT_MENU = 1219; // context menu of numeric edits
inline constexpr unsigned IDR_LOOKUP_MENU = 1056;       // context menu of the lookup controls

// Positions of the main menu's sub-menus that code picks.
inline constexpr int kMainMenuViewPos = 3;   // the active window's rate items; layout sub-menus
inline constexpr int kMainMenuWindowPos = 4; // the pane menu: its first item stays, the rest is rebuilt
inline constexpr int kViewQuotesLayoutPos = 0;
inline constexpr int kViewAggsLayoutPos = 1;

// Strings.
inline constexpr unsigned IDS_MAINFRAME_TITLE = 5000;
inline constexpr unsigned IDS_OPTIONS_CAPTION = 1061;

// Framework commands.
inline constexpr unsigned ID_EDIT_COPY = 57634;
inline constexpr unsigned ID_EDIT_CUT = 57635;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
inline constexpr unsigned ID_FILE_PRINT = 57607;
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_HELP_FINDER = 57667;
inline constexpr unsigned ID_REMOVE_ROW = 1064;
inline constexpr unsigned ID_FONT_DIALOG = 1081;
inline constexpr unsigned ID_VIEW_STOP_ORDERS = 1082;
inline constexpr unsigned ID_RATE_FIRST = 1023;
inline constexpr unsigned ID_RATE_LAST = 1032;
inline constexpr unsigned ID_RATE_SEPARATOR = 1040;
inline constexpr unsigned ID_OPTIONS = 5279;
inline constexpr unsigned ID_EMPTY_CUSTOMER_COMBO = 5539;
inline constexpr unsigned ID_ALL_COLORS_CHANGED = 57649;
// Numeric edit menu and the lookup controls' description pop-up.
inline constexpr unsigned ID_NUMEDIT_UNDO = 1225;
inline constexpr unsigned ID_NUMEDIT_COPY = 1228;
inline constexpr unsigned ID_NUMEDIT_CUT = 1231;
inline constexpr unsigned ID_NUMEDIT_PASTE = 1233;
inline constexpr unsigned ID_NUMEDIT_DELETE = 1237;
inline constexpr unsigned ID_NUMEDIT_SELECT_ALL = 1213;
inline constexpr unsigned ID_NUMEDIT_RESTORE_QTY = 1239;
inline constexpr unsigned ID_LOOKUP_DESCRIPTIONS = 1063;

// Images: the login icon, the insertion marks of a dragged header column and of the tabs order
// lists, and the header's cursors (removing a column, resizing one).
inline constexpr unsigned IDI_LOGIN_ICON = 1250;
inline constexpr unsigned IDB_COLUMN_INSERT = 1230;
inline constexpr unsigned IDB_LIST_INSERT = 5774;
inline constexpr unsigned IDC_COLUMN_REMOVE = 1221;
inline constexpr unsigned IDC_COLUMN_RESIZE = 1254;

enum class ResKind { String, Menu, Accelerators, Icon, Bitmap, Cursor };

struct RequiredResource {
    ResKind kind;
    unsigned id;
};

inline constexpr RequiredResource kRequiredResources[] = {
    {ResKind::Menu, IDR_MAINFRAME},
    {ResKind::Accelerators, IDR_MAINFRAME},
    {ResKind::Icon, IDR_MAINFRAME},
    {ResKind::String, IDS_MAINFRAME_TITLE},
    {ResKind::String, IDS_OPTIONS_CAPTION},
    {ResKind::Menu, IDR_WINDOW_MENU},
    {ResKind::Menu, IDR_LIST_MENU},
    {ResKind::Menu, IDR_TEST_MENU},
    {ResKind::Menu, IDR_NUMERIC_EDIT_MENU},
    {ResKind::Menu, IDR_LOOKUP_MENU},
    {ResKind::Icon, IDI_LOGIN_ICON},
    {ResKind::Bitmap, IDB_COLUMN_INSERT},
    {ResKind::Bitmap, IDB_LIST_INSERT},
    {ResKind::Cursor, IDC_COLUMN_REMOVE},
    {ResKind::Cursor, IDC_COLUMN_RESIZE},
};

// Commands a menu must offer.
struct RequiredMenuCommand {
    unsigned menu;
    unsigned command;
};

inline constexpr RequiredMenuCommand kRequiredMenuCommands[] = {
    {IDR_MAINFRAME, ID_FILE_PRINT},     {IDR_MAINFRAME, ID_OPTIONS},          {IDR_MAINFRAME, ID_EDIT_COPY},
    {IDR_MAINFRAME, ID_EDIT_CUT},       {IDR_MAINFRAME, ID_EDIT_PASTE},       {IDR_MAINFRAME, ID_FONT_DIALOG},
    {IDR_MAINFRAME, ID_VIEW_STOP_ORDERS}, {IDR_MAINFRAME, ID_NEXT_PANE},      {IDR_MAINFRAME, ID_EMPTY_CUSTOMER_COMBO},
    {IDR_WINDOW_MENU, ID_EDIT_COPY},    {IDR_WINDOW_MENU, ID_EDIT_PASTE},     {IDR_LIST_MENU, ID_EDIT_COPY},
    {IDR_TEST_MENU, 1204},              {IDR_TEST_MENU, 1207},                {IDR_TEST_MENU, 1212},
    {IDR_NUMERIC_EDIT_MENU, ID_NUMEDIT_PASTE}, {IDR_NUMERIC_EDIT_MENU, ID_NUMEDIT_SELECT_ALL},
    {IDR_LOOKUP_MENU, ID_LOOKUP_DESCRIPTIONS},
    {IDR_MAINFRAME, 5440}, // the alert box on and off (the upper strip's command)
    {IDR_MAINFRAME, 5441}, // the alerts manager (the upper strip's command)
};
