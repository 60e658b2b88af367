// Placeholder session: replaced by the ZeroMQ transport.
#include "CommServ.h"

namespace vorna::detail {
class CommSession {};
}

CommServSession::CommServSession() = default;
CommServSession::~CommServSession() = default;
int CommServSession::OpenPath(const char*) { return 0; }
int CommServSession::Open(const CommServSettings&, const char*) { return 0; }
int CommServSession::SetPing(std::uint32_t) { return 0; }
const char* CommServSession::GetIniPath() const { return ""; }
int CommServSession::Identify(const char*, const char*, const char*) { return 0; }
int CommServSession::RegisterCallback(const char*, CommServCallback) { return 0; }
int CommServSession::RegisterCallback(const char*, CommServCallbackFn) { return 0; }
int CommServSession::SendMsg(CommServMsg*, CommServMsg*) { return 0; }
int CommServSession::AsynchSendMsg(CommServMsg*, CommServCompletion, void*) { return 0; }
int CommServSession::PostMsg(CommServMsg*) { return 0; }
int CommServSession::GroupContainsUser(const char*, const char*) { return 0; }
void CommServSession::Print(const char*) {}
void CommServSession::PrintW(const char16_t*) {}
void CommServSession::Close() {}
bool CommServSession::IsLinkUp() const { return false; }
bool CommServSession::IsLoggedIn() const { return false; }
void CommServSession::SetLogSink(std::function<void(const std::string&)>) {}

CommServSession& CommServDefaultSession()
{
    static CommServSession session;
    return session;
}
int CommServOpenPath(const char* p) { return CommServDefaultSession().OpenPath(p); }
int CommServSetPing(std::uint32_t ms) { return CommServDefaultSession().SetPing(ms); }
const char* CommServGetIniPath() { return CommServDefaultSession().GetIniPath(); }
int CommServIdentify(const char* n, const char* p, const char* e) { return CommServDefaultSession().Identify(n, p, e); }
int CommServRegisterCallback(const char* n, CommServCallback cb) { return CommServDefaultSession().RegisterCallback(n, cb); }
int CommServSendMsg(CommServMsg* r, CommServMsg* y) { return CommServDefaultSession().SendMsg(r, y); }
int CommServAsynchSendMsg(CommServMsg* m, CommServCompletion c, void* x) { return CommServDefaultSession().AsynchSendMsg(m, c, x); }
int CommServPostMsg(CommServMsg* m) { return CommServDefaultSession().PostMsg(m); }
int CommServGroupContainsUser(const char* g, const char* a) { return CommServDefaultSession().GroupContainsUser(g, a); }
void CommServPrint(const char* t) { CommServDefaultSession().Print(t); }
void CommServPrintW(const char16_t* t) { CommServDefaultSession().PrintW(t); }
void CommServClose() { CommServDefaultSession().Close(); }
const char* CommServGetLastError() { return ""; }
int CommServReplyMsg(const CommServMsg*, CommServMsg*) { return 0; }
int CommServMsgVCompose(CommServMsg*, const char*, va_list) { return 0; }
int CommServMsgCompose(CommServMsg*, const char*, ...) { return 0; }
int CommServMsgVParse(CommServMsg*, const char*, va_list) { return 0; }
int CommServMsgParse(CommServMsg*, const char*, ...) { return 0; }
int CommServMsgBeginPartialParse(CommServMsg*, CommServParseContext*) { return 0; }
int CommServMsgVPartialParse(CommServMsg*, CommServParseContext*, const char*, va_list) { return 0; }
int CommServMsgPartialParse(CommServMsg*, CommServParseContext*, const char*, ...) { return 0; }
void CommServMsgEndPartialParse(CommServMsg*, CommServParseContext*) {}
