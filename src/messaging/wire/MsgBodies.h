/*
 * Describes request bodies as plain structs whose Fields template hands the members, one by one,
 * to a visitor together with their names. The visitor decides what happens: it may append bytes,
 * read them back, or write or read XML lines. S is deduced, so one list serves a const source and
 * a writable target. Wire order is the order of the calls in Fields, not the memory layout, so
 * struct padding is not sent. Each kLetters is a separate literal that must be changed together
 * with its Fields.
 */
#pragma once
// The request bodies of the back server and the check service. Each lists its fields once, in wire
// order; its letters, initialiser, packed form, unpacked form and (for the checked requests) XML text
// all follow from that list (MsgFieldCodec.h).
//
// Text fields are fixed arrays: a width of n holds n - 1 characters and a NUL. Fill them with
// FillText, which refuses a text that does not fit rather than cutting it.
#include "MsgFieldCodec.h"

#include <cstdint>

// Type 1: the firm editor.
struct MsgFirm
{
    char msg_action;
    std::uint32_t id;
    // Holds 7 characters and the NUL. The packed form carries just the characters in use and one
    // NUL, so a three-letter name takes 4 bytes, not 8.
    char name[8];
    char connect_addresses[256];
    char properties[256];
    // The one wide text here. It packs as a two-byte mark, two bytes per unit and a two-byte
    // terminator, so an empty name takes 4 bytes and a full one 2 + 256 * 2 = 514.
    char16_t full_name[256];
    char phone[256];
    char city[256];
    char deleted;

    // One letter per call in Fields: '1', '2' and '4' are integers of that many bytes, 'c' is
    // narrow text, 'o' wide text, '%' a packed decimal and 't' a time. With all texts empty this
    // body packs to 1 + 4 + 3 + 4 + 2 + 1 = 15 bytes.
    static constexpr const char* kLetters = "14cccocc1";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Text("name", s.name);
        v.Text("connect_addresses", s.connect_addresses);
        v.Text("properties", s.properties);
        v.TextW("full_name", s.full_name);
        v.Text("phone", s.phone);
        v.Text("city", s.city);
        v.Char("deleted", s.deleted);
    }
};

// Type 2: the instrument editor. The unnamed fields are always sent as zero.
struct MsgIssue
{
    char msg_action;
    std::uint32_t id;
    char name[8];
    char properties[256];
    char registration_number[32];
    // Twelve characters, the full length of an ISIN, plus the NUL.
    char ISIN[13];
    char16_t full_name[256];
    char currency[4];
    BcdPrice nominal;
    char price_currency[4];
    char settl_currency[4];
    BcdQuantity total_amt;
    std::uint32_t type;
    // The number in a spare's name is its zero-based place in Fields: spare13 follows the thirteen
    // fields 0 to 12. Inserting a field ahead of a spare makes its name untrue and moves the later
    // fields on the wire.
    std::uint32_t spare13;
    std::uint8_t issue_type;
    std::uint8_t spare15;
    PackedTime end_ipo;
    BcdPrice spare17;
    std::uint8_t prec;
    // The one signed byte in these bodies. It has the letter '1' like the unsigned ones, and the
    // packed form is the bare byte, so -1 travels as 0xFF.
    std::int8_t frac;
    BcdPrice spare20;
    BcdPrice spare21;
    PackedTime listlogdate;
    PackedTime cutoffdate;
    std::uint8_t delivery_days;
    char deleted;
    char depo_accounts[4];
    char lstg[8];
    BcdPrice spare28;

    // 29 letters for fields 0 to 28. The spares have letters too: leaving one out would shift
    // every field after it for the receiver.
    static constexpr const char* kLetters = "14ccccoc%cc%4411t%11%%tt11cc%";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Text("name", s.name);
        v.Text("properties", s.properties);
        v.Text("registration_number", s.registration_number);
        v.Text("ISIN", s.ISIN);
        v.TextW("full_name", s.full_name);
        v.Text("currency", s.currency);
        v.Bcd("nominal", s.nominal);
        v.Text("price_currency", s.price_currency);
        v.Text("settl_currency", s.settl_currency);
        v.Bcd("total_amt", s.total_amt);
        v.U32("type", s.type);
        v.U32("spare13", s.spare13);
        v.U8("issue_type", s.issue_type);
        v.U8("spare15", s.spare15);
        v.Time("end_ipo", s.end_ipo);
        v.Bcd("spare17", s.spare17);
        v.U8("prec", s.prec);
        v.I8("frac", s.frac);
        v.Bcd("spare20", s.spare20);
        v.Bcd("spare21", s.spare21);
        v.Time("listlogdate", s.listlogdate);
        v.Time("cutoffdate", s.cutoffdate);
        v.U8("delivery_days", s.delivery_days);
        v.Char("deleted", s.deleted);
        v.Text("depo_accounts", s.depo_accounts);
        v.Text("lstg", s.lstg);
        v.Bcd("spare28", s.spare28);
    }
};

// Type 3: the workstation editor. Carries passwords: never log or trace this body.
struct MsgWorkstation
{
    char msg_action;
    std::uint32_t id;
    std::uint32_t firmID;
    char firm_name[8];
    char name[32];
    char properties[256];
    // A byte array, while the editor's check takes UTF-16 text. The limit of 127 in that check
    // means that an accepted password character has a one-byte ASCII form and fits one element
    // here.
    char password[256];
    char extra_pwd[256];
    char versions[64];
    std::uint8_t language_id;

    // The packed size depends on the texts: 16 bytes when all six are empty, and at most 1 + 4 + 4
    // + 872 + 1 = 882 when each fills its array.
    static constexpr const char* kLetters = "144cccccc1";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.U32("firmID", s.firmID);
        v.Text("firm_name", s.firm_name);
        v.Text("name", s.name);
        v.Text("properties", s.properties);
        v.Text("password", s.password);
        v.Text("extra_pwd", s.extra_pwd);
        v.Text("versions", s.versions);
        v.U8("language_id", s.language_id);
    }
};

// The workstation editor's checks before anything is sent: "Password error" when the password
// differs from its confirmation, "ExtraPwd error" likewise, "Password contains incorrect char" for a
// character above 127. Empty when the request may go.
std::string CheckWorkstationPasswords(std::u16string_view password, std::u16string_view confirm,
                                      std::u16string_view extraPassword, std::u16string_view extraConfirm);

// Type 5 (packed) or checked kind 2053 (XML "<MsgTrade>"): trade and repo reports.
struct MsgTrade
{
    char msg_action;
    std::uint32_t id;
    // Declared char and visited with Char, so its XML value is exactly one character. The status
    // field below is also one byte, but goes through U8 and is read from XML as a number from 0 to
    // 255. Exchanging the two calls keeps the packed letter '1' and changes the XML form.
    char type;
    char type_ext;
    std::uint8_t status;
    std::uint32_t issueID;
    char issue_name[8];
    char i_code[13];
    std::uint32_t init_quoteID;
    std::uint32_t conf_quoteID;
    // The three decimal types are not interchangeable. Each decimal is checked in its own format
    // when it is read, so a changed member type changes what the receiver accepts.
    BcdPrice price;
    BcdQuantity qty;
    BcdAmount volume;
    char repo_action;
    BcdAmount repurchase;
    // A time takes 8 bytes in the packed form. In XML a cleared time is written as zeros in every
    // position, and the reader accepts that text as "no time".
    PackedTime new_delivery_date;
    BcdPrice nkd_1;
    char action;
    char price_currency[4];
    char payment_currency[4];
    std::uint32_t clear;
    std::uint32_t myID;
    char my_name[8];
    std::uint8_t my_type_wks;
    std::uint32_t contraID;
    char dcc[4];
    PackedTime delivery_date;
    char memo[32];
    std::uint32_t ext_id;
    char settl_pair[8];

    // 30 letters, one per field. Letters alone cannot show two neighbouring fields of the same
    // kind changing places, such as price_currency and payment_currency, so such a swap needs care
    // on both sides.
    static constexpr const char* kLetters = "141114cc44%%%1%t%1cc44c14ctc4c";
    // The presence of a root name goes with the XML form, which this body has beside the packed
    // one.
    static constexpr const char* kXmlRoot = "MsgTrade";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        // In the XML form the quoted name becomes the tag, and the reader expects the tags in this
        // order. Renaming the string or moving the call therefore changes the protocol, while
        // renaming only the C++ member does not.
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Char("type", s.type);
        v.Char("type_ext", s.type_ext);
        v.U8("status", s.status);
        v.U32("issueID", s.issueID);
        v.Text("issue_name", s.issue_name);
        v.Text("i_code", s.i_code);
        v.U32("init_quoteID", s.init_quoteID);
        v.U32("conf_quoteID", s.conf_quoteID);
        v.Bcd("price", s.price);
        v.Bcd("qty", s.qty);
        v.Bcd("volume", s.volume);
        v.Char("repo_action", s.repo_action);
        v.Bcd("repurchase", s.repurchase);
        v.Time("new_delivery_date", s.new_delivery_date);
        v.Bcd("nkd_1", s.nkd_1);
        v.Char("action", s.action);
        v.Text("price_currency", s.price_currency);
        v.Text("payment_currency", s.payment_currency);
        v.U32("clear", s.clear);
        v.U32("myID", s.myID);
        v.Text("my_name", s.my_name);
        v.U8("my_type_wks", s.my_type_wks);
        v.U32("contraID", s.contraID);
        v.Text("dcc", s.dcc);
        v.Time("delivery_date", s.delivery_date);
        v.Text("memo", s.memo);
        v.U32("ext_id", s.ext_id);
        v.Text("settl_pair", s.settl_pair);
    }
};

// Type 7: the registry item editor.
struct MsgRegistry
{
    char msg_action;
    std::uint32_t id;
    char section[32];
    char item_name[32];
    char item_value[256];
    char area;

    // The largest packed body is 1 + 4 + 32 + 32 + 256 + 1 = 326 bytes, reached when each text
    // uses its whole array.
    static constexpr const char* kLetters = "14ccc1";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Text("section", s.section);
        v.Text("item_name", s.item_name);
        v.Text("item_value", s.item_value);
        v.Char("area", s.area);
    }
};

// Type 8: the news editor.
struct MsgNews
{
    char msg_action;
    std::uint32_t id;
    char source_id[16];
    std::uint8_t priority;
    char category[31];
    // The limit counts UTF-16 units, not characters as seen by a reader: 80 units fit, and a
    // character outside the basic plane uses two of them.
    char16_t subject[81];
    char opt_info[81];
    char keywords[256];
    // The largest field of these bodies: up to 4095 units, which pack to 2 + 4096 * 2 = 8194
    // bytes. The struct holds the whole array inline, so a local MsgNews takes over 8 KB of stack.
    char16_t body[4096];
    PackedTime moment;

    static constexpr const char* kLetters = "14c1coccot";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Text("source_id", s.source_id);
        v.U8("priority", s.priority);
        v.Text("category", s.category);
        v.TextW("subject", s.subject);
        v.Text("opt_info", s.opt_info);
        v.Text("keywords", s.keywords);
        v.TextW("body", s.body);
        v.Time("moment", s.moment);
    }
};

// Type 21: the auction participation-rights dialog.
struct MsgRightSale
{
    char msg_action;
    std::uint32_t id;
    std::uint32_t issueID;
    char issue_name[8];
    std::uint32_t firmID;
    char firm_name[8];
    char r_sale;
    char r_purchase;

    // Between 17 bytes with both names empty and 31 with 7 characters in each.
    static constexpr const char* kLetters = "144c4c11";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.U32("issueID", s.issueID);
        v.Text("issue_name", s.issue_name);
        v.U32("firmID", s.firmID);
        v.Text("firm_name", s.firm_name);
        v.Char("r_sale", s.r_sale);
        v.Char("r_purchase", s.r_purchase);
    }
};

// Type 22 (packed) or checked kind 2070 (XML "<MsgOrder>"): orders.
struct MsgOrder
{
    char msg_action;
    std::uint32_t id;
    char type;
    std::uint32_t issueID;
    char issue_name[8];
    char i_code[13];
    // Number and name travel as two independent fields. Packing does not compare them, so the
    // caller must fill both for the same firm.
    std::uint32_t firmID;
    char firm_name[8];
    std::uint8_t type_wks;
    BcdPrice price;
    BcdQuantity qty;
    char paycond;
    char memo[32];
    std::uint32_t ext_id;
    char settl_pair[8];
    std::uint8_t quote_order;
    std::uint8_t order_type;
    std::uint8_t catalyst;
    std::uint8_t all_non;
    BcdPrice act_price;
    BcdAmount max_asset;
    std::uint8_t mm;
    // Sixteen bits, letter '2', sent low byte first. It takes the ORDER_LEAVE values below, of
    // which the largest, 65000, still fits under the 65535 limit of the type.
    std::uint16_t leave;

    // 23 letters. The four consecutive '1's are quote_order, order_type, catalyst and all_non;
    // they look alike to the packed form, so only the order of the calls tells them apart.
    static constexpr const char* kLetters = "1414cc4c1%%1c4c1111%%12";
    static constexpr const char* kXmlRoot = "MsgOrder";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("id", s.id);
        v.Char("type", s.type);
        v.U32("issueID", s.issueID);
        v.Text("issue_name", s.issue_name);
        v.Text("i_code", s.i_code);
        v.U32("firmID", s.firmID);
        v.Text("firm_name", s.firm_name);
        v.U8("type_wks", s.type_wks);
        v.Bcd("price", s.price);
        v.Bcd("qty", s.qty);
        v.Char("paycond", s.paycond);
        v.Text("memo", s.memo);
        v.U32("ext_id", s.ext_id);
        v.Text("settl_pair", s.settl_pair);
        v.U8("quote_order", s.quote_order);
        v.U8("order_type", s.order_type);
        v.U8("catalyst", s.catalyst);
        v.U8("all_non", s.all_non);
        v.Bcd("act_price", s.act_price);
        v.Bcd("max_asset", s.max_asset);
        v.U8("mm", s.mm);
        v.U16("leave", s.leave);
    }
};

// Time in force of an order.
constexpr std::uint16_t ORDER_LEAVE_IOC = 0;
// Not the zero value: a leave field left at zero means immediate-or-cancel, so a day order must
// set this explicitly.
constexpr std::uint16_t ORDER_LEAVE_DAY = 1;
// GTC goes out as the bytes E8 FD, because 65000 is 0xFDE8. A signed 16-bit variable would turn it
// negative, so keep it unsigned.
constexpr std::uint16_t ORDER_LEAVE_GTC = 65000;

// Type 24: one side of a two-sided quote, or an order on an instrument without a route bit.
struct MsgQuote
{
    char msg_action;
    // Comes before id here, whereas the other bodies that have an id place it directly after
    // msg_action. Code that picks the id from a fixed offset would read flag instead.
    std::uint32_t flag;
    std::uint32_t id;
    char type;
    std::uint32_t issueID;
    char issue_name[8];
    std::uint32_t firmID;
    BcdPrice price;
    BcdQuantity qty;
    // A second quantity next to qty, in the same decimal type; both are always sent, so it needs a
    // valid value even when it has no use.
    BcdQuantity res_qty;
    char paycond;
    char dcc[4];
    std::uint8_t delivery_days;
    char memo[32];
    char settl_pair[8];
    std::uint8_t mm;
    std::uint16_t leave;

    static constexpr const char* kLetters = "14414c4%%%1c1cc12";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.U32("flag", s.flag);
        v.U32("id", s.id);
        v.Char("type", s.type);
        v.U32("issueID", s.issueID);
        v.Text("issue_name", s.issue_name);
        v.U32("firmID", s.firmID);
        v.Bcd("price", s.price);
        v.Bcd("qty", s.qty);
        v.Bcd("res_qty", s.res_qty);
        v.Char("paycond", s.paycond);
        v.Text("dcc", s.dcc);
        v.U8("delivery_days", s.delivery_days);
        v.Text("memo", s.memo);
        v.Text("settl_pair", s.settl_pair);
        v.U8("mm", s.mm);
        v.U16("leave", s.leave);
    }
};

// Kind 26, built as type 2074 and sent as 33794 (XML "<MsgCryptoTest>").
struct MsgCryptoTest
{
    char dummy;

    // A single one-byte field, so the packed body is one byte long and the XML form has one value
    // line.
    static constexpr const char* kLetters = "1";
    static constexpr const char* kXmlRoot = "MsgCryptoTest";
    template <class S, class V> static void Fields(S& s, V& v) { v.Char("dummy", s.dummy); }
};

// Checked kind 39320 (XML "<MsgAssetOut>"): asset withdrawal and return.
struct MsgAssetOut
{
    // No id follows the action in this body; ext_id, the last field, is the only integer wider
    // than a byte.
    char msg_action;
    char f_name[8];
    char settl_pair[8];
    char name[8];
    char i_code[13];
    char active_type;
    // An amount, not a quantity: the BcdAmount type selects the format used for its check and for
    // its XML text.
    BcdAmount free;
    std::uint32_t ext_id;

    static constexpr const char* kLetters = "1cccc1%4";
    static constexpr const char* kXmlRoot = "MsgAssetOut";
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Char("msg_action", s.msg_action);
        v.Text("f_name", s.f_name);
        v.Text("settl_pair", s.settl_pair);
        v.Text("name", s.name);
        v.Text("i_code", s.i_code);
        v.Char("active_type", s.active_type);
        v.Bcd("free", s.free);
        v.U32("ext_id", s.ext_id);
    }
};

// The named operations of each body: InitMsgX (the defaults), PackMsgX (appends the packed body to
// the record: 0, R_NO_MEMORY or FieldError(n) for a text field without its NUL) and UnpackMsgX (the
// receiving side: 0, R_BODY_TOO_SHORT or FieldError(n) for a field that fails its check).
#define VORNA_BODY_OPERATIONS(Body)                                                                  \
    inline void Init##Body(Body& b) { InitBody(b); }                                                 \
    inline Result Pack##Body(MsgRecord& rec, const Body& b) { return PackBody(rec, b); }             \
    inline Result Unpack##Body(MsgRecord& rec, Body& b) { return UnpackBody(rec, b); }

// Each use defines three inline functions that forward to the shared templates, which deduce the
// body type from the argument. Inline lets several source files include this header without
// duplicate definitions. A new body needs its own line here to get the named functions.
VORNA_BODY_OPERATIONS(MsgFirm)
VORNA_BODY_OPERATIONS(MsgIssue)
VORNA_BODY_OPERATIONS(MsgWorkstation)
VORNA_BODY_OPERATIONS(MsgTrade)
VORNA_BODY_OPERATIONS(MsgRegistry)
VORNA_BODY_OPERATIONS(MsgNews)
VORNA_BODY_OPERATIONS(MsgRightSale)
VORNA_BODY_OPERATIONS(MsgOrder)
VORNA_BODY_OPERATIONS(MsgQuote)
VORNA_BODY_OPERATIONS(MsgCryptoTest)
VORNA_BODY_OPERATIONS(MsgAssetOut)
#undef VORNA_BODY_OPERATIONS
