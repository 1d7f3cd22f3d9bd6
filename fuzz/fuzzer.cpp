// One libFuzzer program per reader; SKIMBOLT_FUZZ_READER names the reader.
#include <QDir>
#include <cstdlib>
#include <string>

#include "readers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers may write to the debug log: into a folder of the fuzzer's own, never the
    // user's.
    static const std::string folder = QDir::tempPath().toStdString() + "/skimbolt-fuzz-XXXXXX";
    std::string name = folder;
    if (::mkdtemp(name.data())) {
        ::setenv("HOME", name.c_str(), 1);
        ::setenv("XDG_STATE_HOME", name.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", name.c_str(), 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    skimbolt::fuzz::SKIMBOLT_FUZZ_READER(data, size);
    return 0;
}
