#pragma once
// A second connection to the tour's simulator, logged in as another user of the demo (a trader,
// BRKA@TRADER, unless told otherwise; the passwords are in sim/data/users.txt): it posts messages
// to the program's address as that user's own program could, and the router stamps them with that
// user as their sender.
#include "CommServ.h"

#include <QString>

#include <cstdarg>
#include <cstdint>
#include <string>

namespace tour {

class SecondConnection {
public:
    // The program's address at the router: the demo administrator's user name.
    static constexpr const char* ProgramAddress = "ROOT@ADMIN";

    ~SecondConnection() { Close(); }

    // Opens the connection and logs in; false (the library's text in LastError) when refused.
    bool LogIn(const QString& endpoint, const char* user = "BRKA@TRADER", const char* password = "trader1")
    {
        CommServSettings settings;
        settings.endpoint = endpoint.toStdString();
        settings.sendTimeoutMs = 10000;
        user_ = user;
        if (!session_.Open(settings)) return Failed();
        if (session_.Identify(user, password, "ZQH") != 1) return Failed();
        return true;
    }

    // Posts to the program a message of that class and type, its body built from field letters
    // ("1" "2" "4" numbers, "c" texts); false when the library refused it.
    bool Post(std::uint8_t cls, std::uint16_t type, const char* letters = "", ...)
    {
        CommServMsg m{};
        CommServConstructMsg(&m);
        m.msgClass = cls;
        m.type = type;
        m.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&m, ProgramAddress);
        va_list args;
        va_start(args, letters);
        const bool composed = CommServMsgVCompose(&m, letters, args) != 0 || !*letters;
        va_end(args);
        const bool posted = composed && session_.PostMsg(&m) == 1;
        CommServDestructMsg(&m);
        return posted;
    }

    // A round trip through the router: everything posted before has been routed on to the program.
    void Sync() { session_.GroupContainsUser("Commanders", user_.c_str()); }

    void Close() { session_.Close(); }
    const std::string& LastError() const { return error_; }

private:
    bool Failed()
    {
        error_ = CommServGetLastError();
        return false;
    }

    CommServSession session_;
    std::string user_;
    std::string error_;
};

} // namespace tour
