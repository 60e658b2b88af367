#include "DSConnectionManager.h"

#include "BodyReader.h"

#include "Clock.h"
#include "CommServ.h"
#include "FormatText.h"
#include "Log.h"
#include "RowReader.h"
#include "SchemeWrapper.h"
#include "XHandle.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Addresses route without regard to case, so they compare that way.
bool SameAddress(const char* a, const std::string& b)
{
    if (!a || b.empty() || std::strlen(a) != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}


} // namespace

void DSOnlineError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatTextV(text, static_cast<int>(sizeof text), format, args);
    va_end(args);
    // Narrow texts of the protocol are ASCII; other bytes are widened one to one.
    std::u16string line = u"ERROR! DSOnline: ";
    for (const char* p = text; *p; ++p) line.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    line.push_back(u'\n');
    WriteLog(line);
}

namespace vorna::detail {

bool RowBodyFits(const RowShape& shape, const std::uint8_t* body, std::uint32_t length, std::uint32_t pos)
{
    for (const RowFieldShape& f : shape) {
        if (pos > length) return false;
        switch (f.kind) {
        case RowFieldShape::Fixed:
            if (length - pos < f.size) return false;
            pos += f.size;
            break;
        case RowFieldShape::Text: {
            const void* nul = std::memchr(body + pos, 0, length - pos);
            if (!nul) return false;
            pos = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - body) + 1;
            break;
        }
        case RowFieldShape::Text16: {
            std::uint32_t i = pos + 2;
            while (i + 1 < length && (body[i] | body[i + 1]) != 0) i += 2;
            if (i + 1 >= length) return false;
            pos = i + 2;
            break;
        }
        }
    }
    return pos <= length;
}

} // namespace vorna::detail

// ---- DSDataSource ---------------------------------------------------------------------------

DSDataSource::DSDataSource(DSConnectionManager& manager) : manager_(manager) {}

DSDataSource::~DSDataSource()
{
    Close();
}

void DSDataSource::OnError(const char*) {}
void DSDataSource::OnBeginInfo(std::uint32_t, const char*) {}
void DSDataSource::OnConnected() {}
void DSDataSource::OnDisconnected() {}
void DSDataSource::OnReplBegin() {}
void DSDataSource::OnReplEnd() {}
void DSDataSource::OnBegin2() {}

void DSDataSource::SetState(State state)
{
    if (state_ == Waiting) manager_.waiting_.fetch_sub(1, std::memory_order_relaxed);
    state_ = state;
    if (state_ == Waiting) manager_.waiting_.fetch_add(1, std::memory_order_relaxed);
}

std::vector<std::uint8_t> DSDataSource::BuildOpenRequest() const
{
    std::vector<std::uint8_t> body;
    body.reserve(32 + table_.size() + fields_.size() + keys_.size() + lowerBound_.size() + upperBound_.size());
    Put32(body, connectionId_);
    body.push_back(static_cast<std::uint8_t>(kind_));
    PutText(body, table_);
    PutText(body, fields_);
    PutText(body, keys_);
    PutText(body, lowerBound_);
    PutText(body, upperBound_);
    Put32(body, flags_);
    return body;
}

void DSDataSource::Open(const char* address, std::int32_t kind, const char* table, const char* fields,
                        const char* keys, const char* lowerBound, const char* upperBound,
                        std::uint32_t flags, std::uint32_t connectionId)
{
    DSLockGuard lock(manager_, "DSDataSource::Open");
    address_ = address ? address : "";
    kind_ = kind;
    table_ = table ? table : "";
    fields_ = fields ? fields : "";
    keys_ = keys ? keys : "";
    lowerBound_ = lowerBound ? lowerBound : "";
    upperBound_ = upperBound ? upperBound : "";
    flags_ = flags;
    SendClose();
    server_.clear();

    const std::uint32_t oldId = connectionId_;
    const std::uint32_t newId = connectionId ? connectionId : manager_.NextConnectionId();
    if (manager_.Register(*this, oldId, newId) != 0) {
        DSOnlineError("connectionID %d is duplicated in DSDataSource::Open", static_cast<int>(newId));
        // The id belongs to another subscription: this one is left closed and unregistered, so a
        // later Close cannot take the other one's entry with it.
        manager_.Unregister(*this);
        connectionId_ = 0;
        return;
    }
    connectionId_ = newId;
    shape_.clear();
    if (const SchemeWrapper* scheme = manager_.GetScheme())
        scheme->RowShapeOf(table_, fields_, shape_);
    SetState(Waiting);
    retryTime_ = manager_.NowMs();
    TryOpen(retryTime_);
}

void DSDataSource::TryOpen(std::int64_t now)
{
    if (state_ != Waiting || now < retryTime_) return;
    DSLink* link = manager_.GetLink();
    // Before a login (a cancelled login dialog, a lost link) the server would refuse the request:
    // it waits, unsent and without spending its retry, and goes with the first retry after the login.
    if (link && !link->CanSend()) return;
    retryTime_ = now + DSConnectionManager::RetryDelayMs;
    if (!link) return;
    // A subscription opened before the scheme was read learns its rows' shape once it is there.
    if (shape_.empty())
        if (const SchemeWrapper* scheme = manager_.GetScheme()) scheme->RowShapeOf(table_, fields_, shape_);
    // The state changes before the send, so an open reply that a link delivers at once finds the
    // request already counted as sent.
    SetState(OpenSent);
    const std::uint32_t id = connectionId_;
    if (!link->SendOpen(address_, BuildOpenRequest(), id) && state_ == OpenSent && connectionId_ == id)
        SetState(Waiting);
}

void DSDataSource::OpenAgain(std::int64_t now)
{
    if (state_ == Closed) return;
    if (state_ != Waiting) {
        // Asked for under the earlier login: a new id, so a late reply or row of the old request
        // finds nothing; the old id is closed in case the server still holds it.
        SendClose();
        const std::uint32_t oldId = connectionId_;
        const std::uint32_t newId = manager_.NextConnectionId();
        if (manager_.Register(*this, oldId, newId) != 0) {
            DSOnlineError("connectionID %d is duplicated in DSDataSource::OpenAgain", static_cast<int>(newId));
            manager_.Unregister(*this);
            connectionId_ = 0;
            return;
        }
        connectionId_ = newId;
        SetState(Waiting);
    }
    retryTime_ = now;
    TryOpen(now);
}

bool DSDataSource::IsFromItsServer(const char* sender) const
{
    return SameAddress(sender, address_) || SameAddress(sender, server_);
}

void DSDataSource::OnOpened(const char* errorText, const char* sender)
{
    // A reply for a request that is no longer outstanding (the channel dropped meanwhile, or the
    // subscription was reopened) changes nothing: the pending retry sends a fresh one.
    if (state_ != OpenSent) return;
    if (errorText) {
        DSOnlineError("OnOpened: table=%s - error '%s'", table_.c_str(), errorText);
        SetState(Waiting);
        retryTime_ = manager_.NowMs() + DSConnectionManager::RetryDelayMs;
        return;
    }
    // Events of the subscription are taken from the server that answered (and from its address).
    server_ = sender ? sender : "";
    if (DSLink* link = manager_.GetLink()) link->WatchChannel(address_, connectionId_);
    SetState(Opened);
    OnConnected();
}

void DSDataSource::OnChannelDropped()
{
    if (state_ == Closed) return;
    retryTime_ = manager_.NowMs() + DSConnectionManager::RetryDelayMs;
    SetState(Waiting);
    OnDisconnected();
}

void DSDataSource::SendClose()
{
    DSLink* link = manager_.GetLink();
    if (state_ != Closed && link) {
        // Only a subscription whose open went out has anything to close at the server: one still
        // waiting was never asked for, or the server refused it, or its channel went with it.
        if (kind_ != Static && (state_ == OpenSent || state_ == Opened)) {
            std::vector<std::uint8_t> body;
            Put32(body, connectionId_);
            link->PostClose(address_, body);
        }
        link->UnwatchChannel(address_, connectionId_);
    }
    SetState(Closed);
}

void DSDataSource::Close()
{
    DSLockGuard lock(manager_);
    SendClose();
    manager_.Unregister(*this);
    connectionId_ = 0;
}

// ---- DSConnectionManager --------------------------------------------------------------------

DSConnectionManager::DSConnectionManager(DSLink* link, Clock* clock) : link_(link), clock_(clock)
{
    idCounter_ = static_cast<std::uint32_t>(NowMs());
}

DSConnectionManager::~DSConnectionManager() = default;

std::int64_t DSConnectionManager::NowMs() const
{
    return clock_ ? clock_->NowMs() : GetClock().NowMs();
}

void DSConnectionManager::Lock(const char* source, std::int64_t timeoutMs)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see timed waits on this mutex; poll with plain try_lock so it
    // sees every acquisition.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!mutex_.try_lock()) {
        if (std::chrono::steady_clock::now() >= until) throw XHandle(6, nullptr, 0, source, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
#else
    if (!mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs)))
        throw XHandle(6, nullptr, 0, source, 0);
#endif
}

void DSConnectionManager::LockWait()
{
    mutex_.lock();
}

void DSConnectionManager::Unlock()
{
    mutex_.unlock();
}

std::uint32_t DSConnectionManager::NextConnectionId()
{
    if (idCounter_ == 0) idCounter_ = 1;
    return idCounter_++;
}

int DSConnectionManager::Register(DSDataSource& source, std::uint32_t oldId, std::uint32_t newId)
{
    auto it = byId_.find(newId);
    if (it != byId_.end()) return it->second == &source ? 0 : 1;
    auto old = oldId ? byId_.find(oldId) : byId_.end();
    if (old != byId_.end() && old->second == &source) {
        byId_.erase(old);
    } else {
        sources_.push_back(&source);
    }
    byId_.emplace(newId, &source);
    return 0;
}

void DSConnectionManager::Unregister(DSDataSource& source)
{
    const std::uint32_t id = source.connectionId_;
    if (id == 0) return;
    auto it = byId_.find(id);
    if (it == byId_.end() || it->second != &source) {
        DSOnlineError("can`t unregister DSDataSource ID=%d", static_cast<int>(id));
        return;
    }
    byId_.erase(it);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

DSDataSource* DSConnectionManager::Find(std::uint32_t connectionId) const
{
    auto it = byId_.find(connectionId);
    return it == byId_.end() ? nullptr : it->second;
}

void DSConnectionManager::RetryPending()
{
    if (waiting_.load(std::memory_order_relaxed) == 0) return;
    DSLockGuard lock(*this);
    const std::int64_t now = NowMs();
    // By index: a subscription's hooks may open or close others while we walk.
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i]->state_ == DSDataSource::Waiting) sources_[i]->TryOpen(now);
}

void DSConnectionManager::OnLoginTaken()
{
    DSLockGuard lock(*this);
    const std::int64_t now = NowMs();
    // By index, as in the retry walk; reopening keeps every subscription's place in the list.
    for (std::size_t i = 0; i < sources_.size(); ++i) sources_[i]->OpenAgain(now);
    ++loginsTaken_;
}

bool DSConnectionManager::IsLoginTaken(const CommServMsg& message)
{
    if (message.msgClass != COMMSERV_CLASS_SYSTEM || message.type != COMMSERV_EV_CONNECTED) return false;
    if (message.address[0] == '\0') return true;
    // Local-login mode: the Data Server itself answers the login.
    DSLockGuard lock(*this);
    for (const DSDataSource* source : sources_)
        if (source->IsFromItsServer(message.address)) return true;
    return false;
}

void DSConnectionManager::OnOpenReply(const char* errorText, std::uint32_t connectionId, const char* sender)
{
    DSLockGuard lock(*this);
    if (DSDataSource* source = Find(connectionId)) source->OnOpened(errorText, sender);
}

bool DSConnectionManager::FromSomeDataServer(const char* sender) const
{
    return std::any_of(sources_.begin(), sources_.end(), [sender](const DSDataSource* s) { return s->IsFromItsServer(sender); });
}

void DSConnectionManager::FlushDroppedEvents(bool force)
{
    if (dropped_.Pending() != 0) dropped_.Flush(NowMs(), force);
}

void DSConnectionManager::OnChannelDropped(std::uint32_t connectionId)
{
    DSLockGuard lock(*this);
    if (DSDataSource* source = Find(connectionId)) source->OnChannelDropped();
}

void DSConnectionManager::DispatchEvent(std::uint16_t type, const std::uint8_t* body, std::uint32_t length,
                                        const char* sender)
{
    if (type < DSMsg::Begin || type > DSMsg::ReplEnd) return;
    if (type >= DSMsg::AddRow && type <= DSMsg::DeleteRow) {
        ProcessRow(type, body, length, sender);
        return;
    }
    if (type > DSMsg::DeleteRow && type < DSMsg::LockMarker) return; // 0x860E..0x8613 are not ours to read
    DSLockGuard lock(*this);
    // An event that names no subscription, or does not parse, is still the sender's to answer for:
    // one not from a Data Server at all is counted with the dropped ones, never written on its own.
    const auto strange = [&]() { return sender && !FromSomeDataServer(sender); };
    const auto drop = [&]() { dropped_.Count(sender, NowMs()); };
    // The subscription of the id when the sender may speak for it; null (counted when it may not).
    const auto target = [&](std::uint32_t id) -> DSDataSource* {
        DSDataSource* s = Find(id);
        if (s ? sender && !s->IsFromItsServer(sender) : strange()) {
            drop();
            return nullptr;
        }
        return s;
    };
    vorna::detail::BodyReader in{body, length};
    std::uint32_t id = 0;
    switch (type) {
    case DSMsg::Begin: {
        std::uint32_t count = 0;
        const char* text = nullptr;
        if (!in.Read32(id) || !in.Read32(count) || !in.ReadText(text)) {
            if (strange()) drop();
            else DSOnlineError("ProcessBegin: cannot parse");
            return;
        }
        if (DSDataSource* s = target(id)) {
            s->OnBegin();
            // A hook may close the subscription: look it up again before each further call.
            if ((s = Find(id))) s->OnBegin2();
            if ((s = Find(id))) s->OnBeginInfo(count, text);
        }
        return;
    }
    case DSMsg::LockMarker:
        // Makes this thread wait until no other thread holds the lock (taken above).
        if (strange()) drop();
        return;
    case DSMsg::Synchronized:
    case DSMsg::ReplBegin:
    case DSMsg::ReplEnd: {
        if (!in.Read32(id)) {
            if (strange()) drop();
            else
                DSOnlineError(type == DSMsg::Synchronized ? "ProcessSychronized: cannot parse"
                              : type == DSMsg::ReplBegin  ? "ProcessReplBegin: cannot parse"
                                                          : "ProcessReplEnd: cannot parse");
            return;
        }
        if (DSDataSource* s = target(id)) {
            if (type == DSMsg::Synchronized) s->OnSynchronized();
            else if (type == DSMsg::ReplBegin) s->OnReplBegin();
            else s->OnReplEnd();
        }
        return;
    }
    case DSMsg::Error: {
        const char* text = nullptr;
        if (!in.Read32(id) || !in.ReadText(text)) {
            if (strange()) drop();
            else DSOnlineError("ProcessError: cannot parse");
            return;
        }
        if (DSDataSource* s = target(id)) s->OnError(text);
        return;
    }
    default:
        return;
    }
}

void DSConnectionManager::ProcessRow(std::uint16_t type, const std::uint8_t* body, std::uint32_t length,
                                     const char* sender)
{
    DSLockGuard lock(*this);
    DSDataSource* source = length < 4 ? nullptr : Find(Get32(body));
    // Checked before anything else of the body is read or written to the log.
    if (sender && (source ? !source->IsFromItsServer(sender) : !FromSomeDataServer(sender))) {
        dropped_.Count(sender, NowMs());
        return;
    }
    if (length < 4) {
        DSOnlineError("OnRow: cannot parse");
        return;
    }
    if (!source) return; // closed a moment ago: nothing else of the body is read
    RowReader reader(body, length, 4);
    if (!reader.ReadRowId()) {
        DSOnlineError("PreParse: cannot parse message 0x%X", type);
        return;
    }
    // An added or changed row whose fields do not match the table's scheme is dropped whole, never
    // applied half-read. A delete is read for its row id alone: servers may send it without fields.
    if (type != DSMsg::DeleteRow && !source->shape_.empty() &&
        !vorna::detail::RowBodyFits(source->shape_, body, length, reader.Position())) {
        DSOnlineError("OnRow: table=%s row %u of message 0x%X does not decode; dropped", source->table_.c_str(),
                      reader.GetRowId(), type);
        return;
    }
    if (type == DSMsg::AddRow) source->OnAddRow(reader);
    else if (type == DSMsg::UpdateRow) source->OnUpdateRow(reader);
    else source->OnDeleteRow(reader);
}

std::uint32_t DSConnectionManager::Dispatch(const CommServMsg* message, CommServMsg*)
{
    if (message && IsLoginTaken(*message)) OnLoginTaken();
    RetryPending();
    // The router stamps every message with its true sender: events are checked against it.
    if (message) DispatchEvent(message->type, message->body, message->bodyLength, message->address);
    FlushDroppedEvents();
    return 0;
}

DSConnectionManager& TheDSConnectionManager()
{
    static DSConnectionManager manager;
    return manager;
}
