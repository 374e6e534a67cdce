// What the output file offers on top of each system's own, the same on every system.
#include "platform/output_file.h"

#include <utility>

namespace kwelt::platform {

bool OutputFile::failWith(std::string reason) {
    failed_ = true;
    error_ = std::move(reason);
    return false;
}

bool OutputFile::stopped() {
    if (stop_ == nullptr || !stop_->load(std::memory_order_relaxed)) return false;
    if (!failed_) failWith(kStoppedReason);
    return true;
}

}  // namespace kwelt::platform
