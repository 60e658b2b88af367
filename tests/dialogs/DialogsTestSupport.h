#pragma once
// Fixtures of the dialog tests: the offscreen application, a currency source of fixed lists, a
// temporary profile, help requests recorded, and a main window that keeps the active working window.
#include "FeFrame.h"
#include "FeWindow.h"
#include "Notifier.h"
#include "ProfileWriteGuard.h"
#include "UiServices.h"
#include "ViewRate.h"

#include <QMainWindow>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dlgtest {

class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer>) override;
    void Beep() override {}
    std::vector<QString> Texts() const;

private:
    Notifier* previous_;
    mutable std::mutex mutex_;
    std::vector<QString> texts_;
};

// Currencies of fixed lists; installed while it lives.
class FakeRateSource final : public ViewRateSource {
public:
    FakeRateSource();
    ~FakeRateSource() override;
    QString DefaultCurrency() override { return default_; }
    bool FindRate(CurRate& rate) override;
    std::vector<QString> MenuCurrencies(std::size_t max) override;
    void Join(WindowId window) override { joined.push_back(window); }
    void Leave(WindowId window) override { left.push_back(window); }

    QString default_;
    std::map<QString, QString> rates;
    std::vector<QString> menu;
    std::vector<WindowId> joined;
    std::vector<WindowId> left;
};

// Help requests recorded; installed while it lives.
class FakeDialogs final : public DialogService {
public:
    FakeDialogs();
    ~FakeDialogs() override;
    void ShowHelp(int contextId) override { helps.push_back(contextId); }
    void Beep() override {}
    std::vector<int> helps;
};

// A temporary folder holding the profile the windows read and write.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    QString Path() const;
    QString Read(const QString& section, const QString& key) const;
    void Write(const QString& section, const QString& key, const QString& value) const;

private:
    QTemporaryDir dir_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

// The framework's frame made the program's main window for one test.
class TestMainWindow : public FeFrame {
public:
    TestMainWindow();
    ~TestMainWindow() override;
    QWidget* Active() const;
};

} // namespace dlgtest
