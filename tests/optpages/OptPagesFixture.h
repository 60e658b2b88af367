/*
 * Lends the program's global profile path, write guard, dialog service and main widget to one test
 * and takes them back when it ends. A test writes profile text, builds the page or dialog that
 * reads it, acts on it, then checks the file and the collected notices. Because the settings are
 * global, such tests must run one after another within a process.
 */
#pragma once
// A per-test profile in a temporary folder, a write guard on it, a main window that records the
// options notices of its windows, and quiet dialogs.
#include "FeWindow.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "ViewRate.h"
#include "WindowMessages.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace optpages {

class QuietDialogs final : public DialogService {
public:
    void ShowHelp(int) override {}
};

class NoticeWindow final : public FeWidget {
public:
    explicit NoticeWindow(QWidget* parent) : FeWidget(parent)
    {
        HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage& m) -> std::intptr_t {
            // Kept in order of arrival, so tests can check the sequence too.
            notices.push_back(static_cast<unsigned>(m.wparam));
            return 1;
        });
    }
    std::vector<unsigned> notices;
};

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() : path_(dir_.filePath(QStringLiteral("USER.ini"))), previous_(AppProfilePath())
    {
        SetAppProfilePath(path_.toStdString());
        guard_ = std::make_unique<ProfileWriteGuard>(path_.toStdString());
        SetWindowProfileWriteGuard(guard_.get());
        SetDialogService(&dialogs_);
        main_ = std::make_unique<QWidget>();
        notices_ = new NoticeWindow(main_.get());
        SetMainWidget(main_.get());
    }
    ~ProfileTest() override
    {
        // The globals let go here because the members they point to are destroyed after this body.
        SetMainWidget(nullptr);
        SetDialogService(nullptr);
        SetWindowProfileWriteGuard(nullptr);
        SetAppProfilePath(previous_);
    }
    void WriteProfile(const char* text)
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The file's text with line ends as "\n"; "<none>" when there is no file.
    std::string FileText() const
    {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly))
            return "<none>";
        return f.readAll().replace("\r\n", "\n").toStdString();
    }
    ProfileFile Profile() const { return ProfileFile(path_.toStdString()); }

    // Stays first: path_ is built from it, and it must be destroyed after the guard.
    QTemporaryDir dir_;
    QString path_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
    QuietDialogs dialogs_;
    std::unique_ptr<QWidget> main_;
    NoticeWindow* notices_ = nullptr;
};

} // namespace optpages
