// Runs one split or join and prints its outcome: "ok" or the error's message.
//   engine_probe [--fsize-limit BYTES] split SOURCE PIECE_SIZE TEMPLATE FOLDER
//   engine_probe [--fsize-limit BYTES] join FIRST_PIECE OUTPUT
#include "Joiner.h"
#include "Splitter.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/resource.h>

namespace {

class SilentBar : public fendrel::TProgressBar {
public:
    void SetPosition(int) override {}
};

void LimitFileSize(const char* bytes) {
    // Ignored, the signal turns writes past the limit into a short write, then EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = std::stoull(bytes);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
}

} // namespace

int main(int argc, char** argv) {
    int next = 1;
    if (argc > 2 && std::string(argv[1]) == "--fsize-limit") {
        LimitFileSize(argv[2]);
        next = 3;
    }
    const std::string action = argc > next ? argv[next] : "";
    SilentBar bar;
    try {
        if (action == "split" && argc == next + 5) {
            fendrel::SplitFile(argv[next + 1], std::stoi(argv[next + 2]), argv[next + 3], argv[next + 4], bar);
        } else if (action == "join" && argc == next + 3) {
            fendrel::CombineFiles(argv[next + 1], argv[next + 2], bar);
        } else {
            std::fputs("usage: engine_probe [--fsize-limit BYTES] split|join ...\n", stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::printf("%s", error.what());
        return 1;
    }
    std::printf("ok");
    return 0;
}
