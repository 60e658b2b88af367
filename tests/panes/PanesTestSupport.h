#pragma once
// Shared pieces of the pane tests: the application profile emptied around a test.
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace panestest {

// The application profile, empty at the start and the end of the scope.
class PanesProfile {
public:
    PanesProfile();
    ~PanesProfile();
    PanesProfile(const PanesProfile&) = delete;
    PanesProfile& operator=(const PanesProfile&) = delete;

    static void Set(const char* section, const char* key, const QString& value);
    static QString Get(const char* section, const char* key);
    // The whole file as written.
    static QString Text();
};

} // namespace panestest
