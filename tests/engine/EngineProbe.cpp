// Runs one split, join or check and prints its outcome: "ok" or the error's message.
//   engine_probe [--fsize-limit BYTES] [--threads N] [--no-checksum] [--recovery PERCENT] split SOURCE PIECE_SIZE
//                TEMPLATE FOLDER
//   engine_probe [--fsize-limit BYTES] join FIRST_PIECE OUTPUT
//   engine_probe verify FIRST_PIECE
#include "engine/Joiner.h"
#include "engine/Splitter.h"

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
    fendrel::SplitOptions options;
    for (; next < argc && std::string(argv[next]).rfind("--", 0) == 0; ++next) {
        const std::string option = argv[next];
        if (option == "--no-checksum") {
            options.checksumFile = false;
        } else if (option == "--threads" && next + 1 < argc) {
            options.copyingThreads = static_cast<unsigned>(std::stoul(argv[++next]));
        } else if (option == "--recovery" && next + 1 < argc) {
            options.recoveryPercent = std::stod(argv[++next]);
        } else if (option == "--fsize-limit" && next + 1 < argc) {
            LimitFileSize(argv[++next]);
        }
    }
    const std::string action = argc > next ? argv[next] : "";
    SilentBar bar;
    try {
        if (action == "split" && argc == next + 5) {
            fendrel::SplitIntoPieces(argv[next + 1], std::stoi(argv[next + 2]), argv[next + 3], argv[next + 4],
                                     bar, options);
        } else if (action == "join" && argc == next + 3) {
            fendrel::CombineFiles(argv[next + 1], argv[next + 2], bar);
        } else if (action == "verify" && argc == next + 2) {
            fendrel::VerifyPieces(argv[next + 1]);
        } else {
            std::fputs("usage: engine_probe [options] split|join|verify ...\n", stderr);
            return 2;
        }
    } catch (const std::exception& error) {
        std::printf("%s", error.what());
        return 1;
    }
    std::printf("ok");
    return 0;
}
