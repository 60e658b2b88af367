#pragma once
// One page of an options sheet. The sheet (elsewhere) shows the pages, calls OnSetActive when a page
// comes up, OnKillActive before it leaves or before Apply, OnApply on Apply and OK, and OnReset on
// Cancel; a page tells the sheet through SetModified whether it has something to apply.
#include "FeWindow.h"

#include <functional>

class PropertyPage : public FeWindowOf<QWidget> {
public:
    // templateId: the id of the page's form.
    explicit PropertyPage(int templateId, QWidget* parent = nullptr);
    ~PropertyPage() override;

    int TemplateId() const { return templateId_; }

    // Sets the page's modified flag and enables (or, with false, resets) the sheet's Apply.
    void SetModified(bool modified = true);
    bool IsModified() const { return modified_; }
    // How the sheet learns about SetModified.
    void SetApplyHook(std::function<void(PropertyPage& page, bool modified)> hook) { applyHook_ = std::move(hook); }

    // False keeps the sheet open (the page refused its values).
    virtual bool OnApply();
    virtual void OnReset();
    virtual bool OnSetActive();
    // Reads the controls; false when a value is refused.
    virtual bool OnKillActive();
    // The data exchange between the page's values and its controls: towards the controls (false) or
    // from them (true). False when a value is refused.
    virtual bool UpdateData(bool saveAndValidate);

private:
    int templateId_;
    bool modified_ = false;
    std::function<void(PropertyPage&, bool)> applyHook_;
};
