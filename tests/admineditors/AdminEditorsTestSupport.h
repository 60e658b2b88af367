#pragma once
// The simulator on loopback with the dialogs' messaging pointed at its logged-in session, and
// readers of what its back office and voice sink were told.
#include "BackServ.h"
#include "RequestCycle.h"
#include "SimDsFixture.h"
#include "Voice.h"
#include "Wait.h"

#include <QApplication>

#include <cstdint>
#include <vector>

namespace admineditorstest {

class EditorSimTest : public vornatest::SimDsFixture {
public:
    void SetUp() override
    {
        vornatest::SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        messaging_ = std::make_unique<SessionRequestMessaging>(session);
        SetRequestMessaging(messaging_.get());
    }
    void TearDown() override
    {
        SetRequestMessaging(nullptr);
        vornatest::SimDsFixture::TearDown();
        messaging_.reset();
    }

    vorna::sim::BackServService& BackServ() { return *router->Find<vorna::sim::BackServService>("ROOT.BackServ"); }
    vorna::sim::VoiceService& Voice() { return *router->Find<vorna::sim::VoiceService>(".Voice"); }

    // Waits until the voice sink holds n messages, then returns them.
    std::vector<vorna::sim::SimMessage> VoiceMessages(std::size_t n)
    {
        vornatest::WaitUntil([&] { return Voice().Received().size() >= n; }, 5000);
        return Voice().Received();
    }

private:
    std::unique_ptr<SessionRequestMessaging> messaging_;
};

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int v : list) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

inline void Append(std::vector<std::uint8_t>& out, const char* text)
{
    while (*text) out.push_back(static_cast<std::uint8_t>(*text++));
    out.push_back(0);
}

} // namespace admineditorstest
