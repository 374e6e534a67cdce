// What the output file offers on top of each system's own, the same on every system.
#include "platform/output_file.h"

#include <utility>

namespace kwelt::platform {

bool OutputFile::failWith(std::string reason) {
    failed_ = true;
    error_ = std::move(reason);
    return false;
}

bool writeFileSafely(const std::string& path, std::string_view bytes, std::string* error) {
    OutputFile out;
    bool ok = out.open(path) && out.write(bytes) && out.commit();
    if (!ok && error != nullptr) *error = out.error();
    return ok;
}

}  // namespace kwelt::platform
