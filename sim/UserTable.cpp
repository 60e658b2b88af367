/*
 * Keeps the users in a map keyed by AddressKey of the name, which is how lookups disregard case.
 * Load turns the lines of the file into entries through Add, and Find is the lookup under both
 * Verify and InGroup. MakeUserLine writes the form that Load reads. The pointers handed out lead
 * into the map, so they last no longer than the table.
 */
#include "UserTable.h"

#include "CommWire.h"

#include <fstream>
#include <sstream>

namespace vorna::sim {

using vorna::detail::AddressKey;

bool UserTable::Load(const std::string& path, std::vector<std::string>* errors)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A file with CRLF ends leaves '\r' on each line; without this an empty line would be
        // reported as a bad user.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        std::string name, groups, hash, extra;
        fields >> name >> groups >> hash;
        SimUser user;
        // Exactly three fields are taken: a fourth word refuses the line, so neither a name nor
        // the group list can hold a blank.
        if (name.empty() || hash.empty() || (fields >> extra) || !PasswordHash::Parse(hash, user.password)) {
            if (errors) errors->push_back(path + ":" + std::to_string(number) + ": bad user line");
            continue;
        }
        user.name = name;
        if (groups != "-") {
            std::istringstream list(groups);
            std::string g;
            // Empty pieces are dropped, so "A,,B" gives the groups A and B.
            while (std::getline(list, g, ','))
                if (!g.empty()) user.groups.push_back(g);
        }
        Add(std::move(user));
    }
    return true;
}

void UserTable::Add(SimUser user)
{
    // The key is made before the move empties user.name. A name that differs only in case replaces
    // the earlier user, with groups and password.
    std::string key = AddressKey(user.name);
    users_[key] = std::move(user);
}

const SimUser* UserTable::Find(const std::string& name) const
{
    auto it = users_.find(AddressKey(name));
    return it == users_.end() ? nullptr : &it->second;
}

const SimUser* UserTable::Verify(const std::string& name, const std::string& password) const
{
    const SimUser* u = Find(name);
    if (!u) {
        // Spend the work of one check on an unknown name, so timing does not tell which names
        // exist. Only the work counts (the answer is no either way), so the stand-in hash is never
        // computed: computing it would make the first unknown name cost two checks.
        static const PasswordHash dummy{std::string(16, '\0'), 4096, {}};
        (void)dummy.Matches(password);
        return nullptr;
    }
    return u->password.Matches(password) ? u : nullptr;
}

bool UserTable::InGroup(const std::string& name, const std::string& group) const
{
    const SimUser* u = Find(name);
    if (!u) return false;
    for (const auto& g : u->groups)
        if (AddressKey(g) == AddressKey(group)) return true;
    return false;
}

std::string MakeUserLine(const std::string& name, const std::string& groups, const std::string& password,
                         std::uint32_t iterations)
{
    return name + " " + (groups.empty() ? "-" : groups) + " " + PasswordHash::Make(password, iterations).ToText();
}

} // namespace vorna::sim
