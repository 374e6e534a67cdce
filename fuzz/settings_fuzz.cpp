// The settings store: any file goes through Load, Save and Load again and
// comes back with the same sections and items, and nothing is written past a
// capacity on the way (AddressSanitizer watches the fixed-size buffers).
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "settings/CMelkInf.h"

namespace {

// The input is handed to Load as a file: a memory file, reached by name.
struct Files {
    int input = -1;
    std::string inputName;
    std::string saved;

    Files() {
        input = ::memfd_create("kwelt-fuzz-settings", MFD_CLOEXEC);
        inputName = "/proc/self/fd/" + std::to_string(input);
        // In memory where there is a memory file system: every Save syncs.
        std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        folder += "/kwelt-fuzz-settings-XXXXXX";
        if (::mkdtemp(folder.data()) != nullptr) saved = folder + "/Kwelt.inf";
    }
    ~Files() {
        ::unlink(saved.c_str());
        ::rmdir(saved.substr(0, saved.rfind('/')).c_str());
    }
    bool put(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(input, 0) != 0) return false;
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(input, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
};

std::string itemText(const kwelt::CMelkInf& inf, int i) {
    const auto& item = inf.Item(i);
    return "[" + std::to_string(item.section) + "] " + kwelt::fuzz::shown(item.key) + "=" +
           kwelt::fuzz::shown(item.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Files files;
    if (files.input < 0 || files.saved.empty() || !files.put(data, size)) return 0;

    kwelt::CMelkInf first;
    FUZZ_CHECK(first.Load(files.inputName.c_str()), first.ErrorText());
    FUZZ_CHECK(first.ItemCount() <= kwelt::CMelkInf::kMaxItems, first.ItemCount());
    FUZZ_CHECK(first.SectionCount() <= kwelt::CMelkInf::kMaxSections, first.SectionCount());
    FUZZ_CHECK(first.Save(files.saved.c_str()), first.ErrorText());

    kwelt::CMelkInf second;
    FUZZ_CHECK(second.Load(files.saved.c_str()), second.ErrorText());
    FUZZ_CHECK(second.SectionCount() == first.SectionCount(),
               first.SectionCount() << " sections became " << second.SectionCount());
    for (int s = 1; s < first.SectionCount(); ++s) {
        FUZZ_CHECK(std::strcmp(first.SectionName(s), second.SectionName(s)) == 0,
                   "section " << s << ": " << kwelt::fuzz::shown(first.SectionName(s)) << " became "
                              << kwelt::fuzz::shown(second.SectionName(s)));
    }
    FUZZ_CHECK(second.ItemCount() == first.ItemCount(),
               first.ItemCount() << " items became " << second.ItemCount());
    for (int i = 0; i < first.ItemCount(); ++i) {
        const auto& a = first.Item(i);
        const auto& b = second.Item(i);
        FUZZ_CHECK(a.section == b.section && std::strcmp(a.key, b.key) == 0 &&
                       std::strcmp(a.value, b.value) == 0,
                   "item " << i << ": " << itemText(first, i) << " became " << itemText(second, i));
    }
    return 0;
}
