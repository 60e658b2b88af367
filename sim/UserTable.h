#pragma once
// The simulator's users: login name, groups and a salted password hash per line of
// <data>/users.txt:
//
//     # name      groups        salt:iterations:hash  (PBKDF2-HMAC-SHA-256, hex)
//     ROOT@ADMIN  Commanders    8f...:4096:2c...
//
// Groups are a comma list, "-" for none. Names and groups compare without regard to case.
#include "PasswordHash.h"

#include <map>
#include <string>
#include <vector>

namespace vorna::sim {

struct SimUser {
    std::string name;
    std::vector<std::string> groups;
    PasswordHash password;
};

class UserTable {
public:
    // Reads the file; bad lines are skipped and reported in errors. False when it cannot be read.
    bool Load(const std::string& path, std::vector<std::string>* errors = nullptr);
    void Add(SimUser user);
    // The user when the name and password match, else null.
    const SimUser* Verify(const std::string& name, const std::string& password) const;
    const SimUser* Find(const std::string& name) const;
    bool InGroup(const std::string& name, const std::string& group) const;

private:
    std::map<std::string, SimUser> users_; // by lower-cased name
};

// One line of the users file for a new user.
std::string MakeUserLine(const std::string& name, const std::string& groups, const std::string& password,
                         std::uint32_t iterations = 4096);

} // namespace vorna::sim
