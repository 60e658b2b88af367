#pragma once
// Fixtures of the working-window tests: the offscreen application, a currency source of fixed lists,
// a temporary profile, boxes and dialogs recorded instead of shown, and a window that counts what
// reaches it.
#include "CurWnd.h"
#include "Notifier.h"
#include "ProfileWriteGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace curwndtest {

// Currencies of fixed lists. The rate list holds code -> rate text.
class FakeRateSource final : public ViewRateSource {
public:
    FakeRateSource();
    ~FakeRateSource() override;

    QString DefaultCurrency() override;
    bool FindRate(CurRate& rate) override;
    std::vector<QString> MenuCurrencies(std::size_t max) override;
    void Join(WindowId window) override;
    void Leave(WindowId window) override;

    void SetDefault(const QString& code);
    void SetRate(const QString& code, const QString& rate);
    void SetMenuCodes(std::vector<QString> codes);
    int Lookups() const { return lookups_; }
    std::vector<WindowId> Joined() const;

private:
    mutable std::mutex mutex_;
    QString default_;
    std::map<QString, QString> rates_;
    std::vector<QString> menu_;
    std::vector<WindowId> joined_;
    std::atomic<int> lookups_{0};
};

// Records message boxes.
class BoxRecorder final : public Notifier {
public:
    BoxRecorder();
    ~BoxRecorder() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer>) override;
    void Beep() override {}
    std::vector<QString> Texts() const;

private:
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<QString> texts_;
};

// Dialogs answered by the test; help and beeps counted.
class FakeDialogs final : public DialogService {
public:
    FakeDialogs();
    ~FakeDialogs() override;
    std::optional<QFont> GetFont(QWidget* parent, const QFont& initial) override;
    void ShowHelp(int contextId) override { helps.push_back(contextId); }
    void Beep() override { ++beeps; }

    std::optional<QFont> fontAnswer;
    std::optional<QFont> fontOffered;
    std::vector<int> helps;
    int beeps = 0;
};

// A temporary folder holding the profile the windows read and write.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    QString Path() const;
    QString Read(const QString& section, const QString& key) const;

private:
    QTemporaryDir dir_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

// A working window that counts its view-rate messages and rate changes.
class CountingWnd : public CFECurWnd {
public:
    explicit CountingWnd(std::uint32_t flags, QWidget* parent = nullptr, QString key = QString())
        : CFECurWnd(flags, parent), key_(std::move(key))
    {
    }
    std::intptr_t OnMessage(FeMessage& m) override
    {
        if (m.message == UM_SETVIEWCURRENCY)
            ++rateMessages;
        return CFECurWnd::OnMessage(m);
    }
    void Redraw() override
    {
        ++redraws;
        CFECurWnd::Redraw();
    }
    QString GetSettingsKey() override { return key_; }

    int rateMessages = 0;
    int redraws = 0;

private:
    QString key_;
};

} // namespace curwndtest
