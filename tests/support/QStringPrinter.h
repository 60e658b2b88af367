#pragma once
// A failed comparison of texts shows the texts, not their UTF-16 units as bytes.
#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
