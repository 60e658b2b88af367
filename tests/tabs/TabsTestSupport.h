#pragma once
// Shared pieces of the tab-strip tests: the offscreen application and a per-test profile that the
// strips read and write.
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

class ProfileWriteGuard;

// A temporary USER.ini made the program's profile (reads and window writes) for one test.
class TabsProfile {
public:
    TabsProfile();
    ~TabsProfile();
    std::string Path() const { return path_; }
    QString Folder() const { return dir_.path(); }
    void Set(const QString& section, const QString& key, const QString& value);
    // The value as stored in the file (quotes kept), or "<none>".
    QString Raw(const QString& section, const QString& key) const;
    // The value as read (trimmed, one pair of quotes dropped).
    QString Read(const QString& section, const QString& key) const;

private:
    QTemporaryDir dir_;
    std::string path_;
    std::string previous_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};
