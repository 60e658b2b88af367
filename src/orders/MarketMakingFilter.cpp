/*
 * Keeps a list of hidden instrument names in the profile and lets the user edit it as a check
 * list. Load splits one stored string into names and Save joins them again. The page ticks the
 * names the filter shows; OnApply merges the unticked ones with stored names it did not list,
 * hands the result to SetHidden and saves. A page without a filter or name list of its own uses
 * the program-wide ones, which DestroyMarketMakingFilter drops and empties.
 */
#include "MarketMakingFilter.h"

#include "Controls.h"
#include "OptionsSheet.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h" // WindowProfileWriteGuard

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// ---- CMarketMakingFilter --------------------------------------------------------------------------

CMarketMakingFilter::CMarketMakingFilter() : CMarketMakingFilter(AppProfilePath(), nullptr) {}

CMarketMakingFilter::CMarketMakingFilter(std::string profilePath, ProfileWriteGuard* guard)
    : path_(std::move(profilePath)), guard_(guard)
{
    Load();
}

ProfileWriteGuard& CMarketMakingFilter::Guard() const { return guard_ ? *guard_ : WindowProfileWriteGuard(); }

void CMarketMakingFilter::Load()
{
    // The text is copied into a QString within this expression, so nothing points into the
    // temporary profile object afterwards.
    const QString value = QStringView(ProfileFile(path_).GetString(kSection, kKey)).toString();
    hidden_.clear();
    qsizetype start = 0;
    // For "A,B," the comma at 1 ends "A" and moves start to 2, and the comma at 3 ends "B". For
    // "A,B" the loop ends with B still open, so the list holds just A.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u',') {
            hidden_.push_back(value.mid(start, i - start));
            start = i + 1;
        }
    }
}

void CMarketMakingFilter::Save()
{
    // With nothing hidden an empty value is written, which replaces the older stored list.
    QString value;
    for (const QString& name : hidden_)
        value += name + u',';
    Guard().Write(kSection, kKey, value.toStdU16String());
}

void CMarketMakingFilter::SetHidden(const QStringList& names)
{
    hidden_.clear();
    // Load would split a stored "A,B" into the two names A and B, hiding instruments that were not
    // meant.
    for (const QString& name : names)
        if (!name.contains(u',') && !name.contains(u'\n') && !name.contains(u'\r'))
            hidden_.push_back(name);
}

bool CMarketMakingFilter::IsShown(const QString& name) const { return !hidden_.contains(name, Qt::CaseSensitive); }

namespace {
std::unique_ptr<CMarketMakingFilter> g_filter;
} // namespace

void CreateMarketMakingFilter()
{
    if (!g_filter)
        g_filter = std::make_unique<CMarketMakingFilter>();
}

void DestroyMarketMakingFilter()
{
    g_filter.reset();
    MarketMakingIssueList().clear();
}

CMarketMakingFilter* GetMarketMakingIssueFilter() { return g_filter.get(); }

QStringList& MarketMakingIssueList()
{
    static QStringList list;
    return list;
}

// ---- CMarketMakingPage ----------------------------------------------------------------------------

CMarketMakingPage::CMarketMakingPage(QWidget* parent, CMarketMakingFilter* filter, const QStringList* issues)
    : PropertyPage(IDD_MARKETMAKING_PAGE, parent), filter_(filter), issues_(issues)
{
    setWindowTitle(QStringLiteral("Market Making"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    SetControlId(list_, IDC_MM_LIST);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    struct Button {
        int id;
        const char* text;
        void (CMarketMakingPage::*action)();
    };
    for (const Button& b : {Button{IDC_MM_CHECK_ALL, "Check &all", &CMarketMakingPage::CheckAll},
                            Button{IDC_MM_UNCHECK_ALL, "&Clear all", &CMarketMakingPage::UncheckAll},
                            Button{IDC_MM_INVERT, "&Invert", &CMarketMakingPage::InvertChecks}}) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, b.id);
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { (this->*action)(); });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // A check the user changes is something to apply.
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!filling_)
            SetModified(true);
    });
    Fill();
}

// Looked up on each call instead of being stored, so the page follows the program-wide filter when
// that is made or dropped later.
CMarketMakingFilter* CMarketMakingPage::Filter() const { return filter_ ? filter_ : GetMarketMakingIssueFilter(); }

void CMarketMakingPage::Fill()
{
    // Setting a check state emits itemChanged; the flag keeps filling the list from counting as a
    // change by the user.
    filling_ = true;
    list_->clear();
    const QStringList names = issues_ ? *issues_ : MarketMakingIssueList();
    CMarketMakingFilter* filter = Filter();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Without a filter nothing is known to be hidden, so the names all start ticked.
        item->setCheckState(!filter || filter->IsShown(name) ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void CMarketMakingPage::SetAll(int mode)
{
    filling_ = true;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // Mode 2 flips each item by itself; the other modes give the whole list one state.
        const bool checked = mode == 2 ? item->checkState() != Qt::Checked : mode == 1;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    // The per-item signals were held back above, so the page is marked once here.
    SetModified(true);
}

void CMarketMakingPage::UncheckAll() { SetAll(0); }
void CMarketMakingPage::InvertChecks() { SetAll(2); }
void CMarketMakingPage::CheckAll() { SetAll(1); }

QStringList CMarketMakingPage::UncheckedNames() const
{
    QStringList names;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() != Qt::Checked)
            names.push_back(list_->item(i)->text());
    return names;
}

bool CMarketMakingPage::OnApply()
{
    // A page that offered nothing or was left as it was has nothing to store: the stored list stays.
    CMarketMakingFilter* filter = Filter();
    // MergedHidden needs the filter's old list, so it runs before SetHidden replaces that list.
    if (filter && IsModified() && list_->count() > 0) {
        filter->SetHidden(MergedHidden(filter->Hidden()));
        filter->Save();
    }
    return PropertyPage::OnApply();
}

QStringList CMarketMakingPage::MergedHidden(const QStringList& stored) const
{
    // If the page offers A, B and C with just B unticked and the stored list is C and X, the
    // result is B and X: C was ticked and is shown again, X was not on offer and stays hidden.
    QStringList offered;
    for (int i = 0; i < list_->count(); ++i)
        offered.push_back(list_->item(i)->text());
    QStringList hidden = UncheckedNames();
    // Names the page did not offer are not the user's choice here: they stay hidden.
    for (const QString& name : stored)
        if (!offered.contains(name) && !hidden.contains(name))
            hidden.push_back(name);
    return hidden;
}

void RegisterMarketMakingPage()
{
    // The page gets a parent and nothing else, so it works on the program-wide filter and list.
    RegisterOptionsPage(kOptionsPageMarketMaking, [](QWidget* parent) { return new CMarketMakingPage(parent); });
}
