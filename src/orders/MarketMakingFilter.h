#pragma once
// The program-wide list of instruments hidden from market making, kept in the profile as
// [MarketMakingFilter] HiddenIssues = every name followed by "," (A and B: "A,B,"), and the last
// page of the options sheet, a check list of the market-making instruments in which a checked
// instrument is shown and an unchecked one hidden. The same section holds the lists of the
// market-making filter store; "HiddenIssues" is this object's key only.
#include "PropertyPage.h"

#include <QString>
#include <QStringList>

#include <string>

class ProfileWriteGuard;
class QListWidget;

class CMarketMakingFilter {
public:
    static constexpr const char16_t* kSection = u"MarketMakingFilter";
    static constexpr const char16_t* kKey = u"HiddenIssues";

    // The application's profile and the windows' write guard; loads at once.
    CMarketMakingFilter();
    // A given profile file and guard (null: the windows' write guard); loads at once.
    CMarketMakingFilter(std::string profilePath, ProfileWriteGuard* guard);

    // Reads the stored value: each "," ends one name (an empty name between two commas is kept),
    // text after the last comma is no name. The whole value is read, however long.
    void Load();
    // Writes every name followed by "," through the write guard.
    void Save();
    // Replaces the hidden list. A name holding "," or a line break cannot be stored and is left out.
    void SetHidden(const QStringList& names);
    const QStringList& Hidden() const { return hidden_; }
    // True when the name is not hidden (exact, case-sensitive).
    bool IsShown(const QString& name) const;

private:
    ProfileWriteGuard& Guard() const;
    std::string path_;
    ProfileWriteGuard* guard_;
    QStringList hidden_;
};

// The program-wide objects: the filter (made at start after the table caches, deleted at exit) and
// the list of market-making instruments the page offers (empty; nothing in the program fills it).
void CreateMarketMakingFilter(); // a second call does nothing
void DestroyMarketMakingFilter();
CMarketMakingFilter* GetMarketMakingIssueFilter(); // null outside start and exit
QStringList& MarketMakingIssueList();

inline constexpr int IDD_MARKETMAKING_PAGE = 5831;
inline constexpr int IDC_MM_LIST = 5600;
inline constexpr int IDC_MM_UNCHECK_ALL = 5944;
inline constexpr int IDC_MM_INVERT = 5942;
inline constexpr int IDC_MM_CHECK_ALL = 5947;

class CMarketMakingPage : public PropertyPage {
public:
    // filter null: the program-wide one; issues null: the program-wide list.
    explicit CMarketMakingPage(QWidget* parent = nullptr, CMarketMakingFilter* filter = nullptr,
                               const QStringList* issues = nullptr);

    // One item per instrument of a copy of the list, checked when the filter shows it.
    void Fill();
    // Buttons 5944, 5942 and 5947; each marks the page modified.
    void UncheckAll();
    void InvertChecks();
    void CheckAll();
    // OK, when the page offered names and was changed: the unchecked names in list order, then the
    // stored names the page did not offer, become the hidden list and the filter saves itself.
    // Otherwise nothing is stored.
    bool OnApply() override;
    // The hidden list OK stores, from the stored one.
    QStringList MergedHidden(const QStringList& stored) const;

    QListWidget* List() const { return list_; }
    // The unchecked names in list order.
    QStringList UncheckedNames() const;

private:
    void SetAll(int mode); // 0 uncheck, 1 check, 2 invert
    CMarketMakingFilter* Filter() const;

    CMarketMakingFilter* filter_;
    const QStringList* issues_;
    QListWidget* list_;
    bool filling_ = false;
};

// The market-making page as the options sheet's last page (through the sheet's page register).
void RegisterMarketMakingPage();
