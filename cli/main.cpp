// fendrel-cli: the piece engine from the command line, for scripts, ssh and servers.
// It speaks the window's format exactly: the same names, the same pieces.
#include "FileStream.h"
#include "Joiner.h"
#include "PieceNames.h"
#include "PieceSize.h"
#include "ProgressLine.h"
#include "Splitter.h"
#include "Terminal.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr const char* kProgram = "fendrel-cli";

struct SplitRequest {
    std::string source;
    std::string size;
    std::optional<std::string> name;
    std::string folder = ".";
};

struct JoinRequest {
    std::string firstPiece;
    std::string output;
};

// A bar on standard error when a person watches it, otherwise nothing.
std::unique_ptr<fendrel::TProgressBar> ProgressFor(const std::string& label, bool quiet) {
    class Silent : public fendrel::TProgressBar {
    public:
        void SetPosition(int) override {}
    };
    if (quiet || !fendrel::cli::IsTerminal(stderr)) {
        return std::make_unique<Silent>();
    }
    return std::make_unique<fendrel::cli::ProgressLine>(stderr, label);
}

std::int64_t FileSize(const std::string& path) {
    const auto info = fendrel::InfoAt(path);
    return info ? info->size : 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The window's rule: the pieces bear NAME, then the source's file type twice, of which the
// piece number replaces the last.
int Split(const SplitRequest& request, std::int32_t pieceSize, bool quiet) {
    const std::string fileName = fendrel::FileNameOf(request.source);
    const std::string fileType = fendrel::LastExtension(fileName);
    const std::string name = request.name.value_or(fileName.substr(0, fileName.size() - fileType.size()));
    const auto start = std::chrono::steady_clock::now();
    {
        const auto progress = ProgressFor(fileName, quiet);
        fendrel::SplitFile(request.source, pieceSize, name + fileType + fileType, request.folder, *progress);
    }
    const std::int64_t pieces = FileSize(request.source) / pieceSize + 1;
    std::printf("%lld pieces of %s written to %s in %.2f s\n", static_cast<long long>(pieces), fileName.c_str(),
                request.folder.c_str(), SecondsSince(start));
    return 0;
}

int Join(const JoinRequest& request, bool quiet) {
    const auto start = std::chrono::steady_clock::now();
    {
        const auto progress = ProgressFor(fendrel::FileNameOf(request.output), quiet);
        fendrel::CombineFiles(request.firstPiece, request.output, *progress);
    }
    std::printf("%lld bytes joined into %s in %.2f s\n", static_cast<long long>(FileSize(request.output)),
                request.output.c_str(), SecondsSince(start));
    return 0;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "Cut a file into numbered pieces (name.ext.001, .002, ...) and join such pieces back, byte for byte.",
        kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " 1.0.0");
    app.require_subcommand(1);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "Show no progress bar");

    SplitRequest split;
    CLI::App* splitCommand = app.add_subcommand("split", "Cut SOURCE into pieces of SIZE bytes");
    splitCommand->add_option("SOURCE", split.source, "The file to cut")->required();
    splitCommand
        ->add_option("-s,--size", split.size,
                     "Bytes per piece: a number, with K, M, G (x1024), KB, MB, GB (x1000), KiB, MiB or GiB, or a "
                     "standard size such as \"1.44 MB\" or 1.44MB")
        ->required();
    splitCommand->add_option("-n,--name", split.name,
                             "What the pieces are called (default: SOURCE without its type)");
    splitCommand->add_option("-i,--into", split.folder, "The folder for the pieces (default: the current folder)");
    splitCommand->add_flag("-q,--quiet", quiet, "Show no progress bar");

    JoinRequest join;
    CLI::App* joinCommand = app.add_subcommand("join", "Join FIRST_PIECE and the pieces after it into OUTPUT");
    joinCommand->add_option("FIRST_PIECE", join.firstPiece, "The first piece, NAME.001")->required();
    joinCommand->add_option("OUTPUT", join.output, "The file to create")->required();
    joinCommand->add_flag("-q,--quiet", quiet, "Show no progress bar");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }

    try {
        if (splitCommand->parsed()) {
            const std::optional<std::int32_t> pieceSize = fendrel::cli::ParsePieceSize(split.size);
            if (!pieceSize) {
                return UsageError("invalid piece size '" + split.size + "': give 1 to 2147483647 bytes");
            }
            return Split(split, *pieceSize, quiet);
        }
        return Join(join, quiet);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
        return kFailed;
    }
}
