#pragma once
// The voice program's stand-in at ".Voice": records every message it is told, for tests to read.
#include "Service.h"

#include <mutex>

namespace vorna::sim {

class VoiceService : public Service {
public:
    std::vector<std::string> Addresses() const override { return {".Voice"}; }
    void OnMessage(ServiceHost& host, const SimMessage& message) override;

    // What it was told so far (any thread).
    std::vector<SimMessage> Received() const;

private:
    mutable std::mutex mu_;
    std::vector<SimMessage> received_;
};

} // namespace vorna::sim
