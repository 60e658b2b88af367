#pragma once
// The program-wide table of named colours: groups of items (one group per kind of data window, and
// the currency group whose items are the display currencies), each item a COLORREF with a name and
// a program-wide index. Two sets of groups: the current colours and the built-in defaults. Current
// colours persist in the profile section "ColorTable" ("Group:Item" = signed decimal).
//
// The table is read and changed on the user-interface thread only. The currency group grows from
// rows that arrive on the messaging library's thread: its listener copies the codes there and the
// change is applied on the UI thread.
#include "ColorRef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProfileWriteGuard;

// Reserved values: no group / no item (grey), and "the whole group" for ResetToDefault.
inline constexpr std::int32_t kNoColorGroup = 9;
inline constexpr std::int32_t kNoColorItem = 1;
inline constexpr COLORREF kNoColor = 0x808080;
inline constexpr std::int32_t kCurrencyGroupId = 10;

class CColorItem {
public:
    CColorItem(QString name, std::int32_t index, COLORREF color);
    virtual ~CColorItem() = default;
    virtual std::unique_ptr<CColorItem> Clone() const;
    // Colour from [ColorTable] "<group>:<name>", the present colour being the default.
    virtual void Load(const QString& group);
    // Writes the colour, unless profile writing is disabled.
    virtual void Save(const QString& group) const;

    const QString& Name() const { return name_; }
    std::int32_t Index() const { return index_; }
    COLORREF Color() const { return color_; }
    void SetColor(COLORREF c) { color_ = c; }

private:
    QString name_;
    std::int32_t index_;
    COLORREF color_;
};

using ColorItems = std::vector<std::unique_ptr<CColorItem>>;

class CColorGroup {
public:
    CColorGroup(std::int32_t id, QString name);
    CColorGroup(const CColorGroup& other); // clones every item
    CColorGroup& operator=(const CColorGroup&) = delete;
    virtual ~CColorGroup() = default;

    virtual std::unique_ptr<CColorGroup> Clone() const;
    virtual void Load();
    virtual void Save();

    std::int32_t Id() const { return id_; }
    const QString& Name() const { return name_; }
    const ColorItems& Items() const { return items_; }
    ColorItems& Items() { return items_; }

    void AppendItem(const QString& name, std::int32_t index, COLORREF color);
    void SortItems(); // ascending by index
    // Replaces the items by copies of the source's.
    void AssignItems(const CColorGroup& source);

private:
    std::int32_t id_;
    QString name_;

protected:
    ColorItems items_;
};

using ColorGroups = std::vector<std::unique_ptr<CColorGroup>>;

class CColorTableBase {
public:
    CColorTableBase() = default;
    CColorTableBase(const CColorTableBase& other); // deep: every group cloned
    // Copies colours by value: each group takes copies of the items of the source group of its id.
    CColorTableBase& operator=(const CColorTableBase& other);
    virtual ~CColorTableBase(); // destroys the default groups, then the current ones; writes nothing

    virtual void BuildDefaults(ColorGroups& groups);
    virtual void LoadAll(); // every current group, in id order
    virtual void SaveAll();

    // Grey for group 9 or item 1; XHandle code 4 for an unknown group or item.
    COLORREF GetColor(std::int32_t groupId, std::int32_t itemIndex) const;
    // The first item of the name over the current groups in id order; 1 when none.
    std::int32_t FindItemIndex(const QString& name) const;
    // The first current group of the name; 9 when none.
    std::int32_t FindGroupId(const QString& name) const;
    // Item 1 resets the whole group. Returns 1; XHandle code 4 (nothing changed) on a miss.
    int ResetToDefault(std::int32_t groupId, std::int32_t itemIndex);
    void SetColor(std::int32_t groupId, std::int32_t itemIndex, COLORREF color);

    // Exact-match binary searches; XHandle code 4 on a miss.
    static std::size_t FindGroupPos(const ColorGroups& groups, std::int32_t id);
    static std::size_t FindItemPos(const ColorItems& items, std::int32_t index);

    const ColorGroups& Current() const { return current_; }
    const ColorGroups& Defaults() const { return defaults_; }
    ColorGroups& Current() { return current_; }
    ColorGroups& Defaults() { return defaults_; }

protected:
    ColorGroups current_;
    ColorGroups defaults_;
};

class CColorTable : public CColorTableBase {
public:
    // Builds the defaults, then the current groups, then loads the current ones from the profile.
    CColorTable();
    // Saves every current colour (and the currency list) to the profile.
    ~CColorTable() override;
    // Takes the colours of a working copy (the options page's Apply).
    using CColorTableBase::operator=;

    void BuildDefaults(ColorGroups& groups) override;
};

// The one table of the program; made by the application's initialisation.
extern CColorTable* theColorTable;

// ---- The currency group ----

// Rows of the currency list (the registry's currency section) as the currency group sees them.
// The listener is called on the messaging library's thread while the source holds its lock.
class CurrencyRowListener {
public:
    virtual ~CurrencyRowListener() = default;
    virtual void OnCurrencyReset() = 0;      // reload of every row
    virtual void OnCurrencyRow(int row) = 0; // a row added or updated
};

class CurrencyRowSource {
public:
    virtual ~CurrencyRowSource() = default;
    virtual int RowCount() const = 0;
    // The currency code of a row (its item_name); nothing for a row that is not there.
    virtual std::optional<QString> CodeAt(int row) const = 0;
    virtual void AddListener(CurrencyRowListener* listener) = 0;
    // After it returns the listener is never called again (it waits for a call in progress).
    virtual void RemoveListener(CurrencyRowListener* listener) = 0;
};

// Makes the currency source shared by every live currency group (the first group creates it, the
// last one deletes it). Without a factory the groups hold only the profile's list.
void SetCurrencySourceFactory(std::function<std::unique_ptr<CurrencyRowSource>()> factory);

// How work is handed to the UI thread; the default queues it to the application object (or runs it
// at once when there is none).
void SetUiPoster(std::function<void(std::function<void()>)> poster);

class CCurrencyColorGroup final : public CColorGroup {
public:
    static constexpr int kMaxItems = 12;

    CCurrencyColorGroup();
    CCurrencyColorGroup(const CCurrencyColorGroup& other);
    ~CCurrencyColorGroup() override;

    std::unique_ptr<CColorGroup> Clone() const override;

    // Appends code with index 20 + item count; 0 when present or full.
    int AddItem(const QString& code, COLORREF color);
    bool HasItem(const QString& code) const;
    void ReadCurrencyList();
    void WriteCurrencyList() const;
    // Adds the code of a row (or of every row for -1) with the button-face colour, then sorts the
    // items and reloads the group's colours from the profile (nothing for an empty source).
    void AddCurrencyRow(int row);
    // Adds the code of every row the source holds (no sort, no reload).
    void AddAllCurrencies();
    // On the UI thread: the codes copied from the source by a row event.
    void ApplyCurrencyCodes(const std::vector<QString>& codes);

    // Whether destroying the group writes its list and colours (the program's table only: working
    // copies must not store colours the user did not apply).
    void SetSaveOnDestroy(bool on) { saveOnDestroy_ = on; }

    static COLORREF DefaultColor(const QString& code);
    static int LiveCount();

private:
    class Link;
    void Attach();
    std::shared_ptr<Link> link_;
    bool saveOnDestroy_ = false;
};

// The guard that profile writes of the colour table go through (null: the process's guard).
void SetColorTableWriteGuard(ProfileWriteGuard* guard);
// That guard (the process's when none was set); colour scheme files are written through it too.
ProfileWriteGuard& ColorTableWriteGuard();
