/*
 * Gives option pages their default behaviour: activating and leaving a page both run through the
 * virtual UpdateData.
 */
#include "PropertyPage.h"

PropertyPage::PropertyPage(int templateId, QWidget* parent) : FeWindowOf<QWidget>(parent), templateId_(templateId) {}

PropertyPage::~PropertyPage() = default;

void PropertyPage::SetModified(bool modified)
{
    // Stored before the hook runs, so the hook already sees the new state.
    modified_ = modified;
    if (applyHook_)
        applyHook_(*this, modified);
}

bool PropertyPage::OnApply() { return true; }

void PropertyPage::OnReset() {}

bool PropertyPage::OnSetActive() { return UpdateData(false); }

bool PropertyPage::OnKillActive() { return UpdateData(true); }

bool PropertyPage::UpdateData(bool) { return true; }
