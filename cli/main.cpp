// fendrel-cli: the piece engine from the command line, for scripts, ssh and servers.
// It speaks the window's format exactly: the same names, the same pieces.
#include "cli/PieceSize.h"
#include "cli/ProgressLine.h"
#include "cli/Terminal.h"
#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "engine/Splitter.h"
#include "engine/par2/Recovery.h"
#include "pages/SplitPage.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// What a shell reports for a program ended by a signal, plus the signal's number (130 for Ctrl-C).
constexpr int kKilledBySignal = 128;
constexpr const char* kProgram = "fendrel-cli";
constexpr std::string_view kStandardOutputName = "-";

struct SplitRequest {
    std::string source;
    std::string size;
    std::optional<std::string> name;
    std::string folder = ".";
    bool noChecksum = false;
    std::optional<std::string> recovery; // "10%"
    std::int32_t recoveryPieces = 0;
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
        bool CancelRequested() override { return fendrel::cli::InterruptingSignal() != 0; }
    };
    if (quiet || !fendrel::cli::IsTerminal(stderr)) {
        return std::make_unique<Silent>();
    }
    return std::make_unique<fendrel::cli::ProgressLine>(stderr, label);
}

// Forwards to the bar and remembers the pieces a join rebuilt, for the summary.
class RebuiltPieces : public fendrel::TProgressBar {
public:
    explicit RebuiltPieces(fendrel::TProgressBar& bar) : bar_(bar) {}
    void SetPosition(int position) override { bar_.SetPosition(position); }
    void BytesCopied(std::int64_t done, std::int64_t total) override { bar_.BytesCopied(done, total); }
    bool CancelRequested() override { return bar_.CancelRequested(); }
    void PiecesRebuilt(const std::vector<std::string>& names) override { rebuilt = names; }
    std::vector<std::string> rebuilt;

private:
    fendrel::TProgressBar& bar_;
};

std::string NameList(const std::vector<std::string>& names);

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Control characters in file names written as C escapes ("\n", "\033"), the way GNU tools show
// them, so that a name cannot break a line or drive the terminal.
std::string Shown(std::string_view text) {
    static constexpr std::string_view kEscapes = "abtnvfr";
    std::string shown;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= '\a' && byte <= '\r') {
            shown += '\\';
            shown += kEscapes[byte - '\a'];
        } else if (byte < 0x20 || byte == 0x7f) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            shown += octal;
        } else {
            shown += character;
        }
    }
    return shown;
}

int Split(const SplitRequest& request, const std::string& nameTemplate, std::int32_t pieceSize,
          double recoveryPercent, bool quiet) {
    const std::string fileName = fendrel::FileNameOf(request.source);
    const auto start = std::chrono::steady_clock::now();
    fendrel::SplitResult result{};
    {
        const auto progress = ProgressFor(Shown(fileName), quiet);
        fendrel::SplitOptions options;
        options.checksumFile = !request.noChecksum;
        options.recoveryPercent = recoveryPercent;
        options.recoveryPieces = request.recoveryPieces;
        result =
            fendrel::SplitIntoPieces(request.source, pieceSize, nameTemplate, request.folder, *progress, options);
    }
    if (!quiet) {
        std::printf("%lld pieces of %s written to %s in %.2f s", static_cast<long long>(result.pieces),
                    Shown(fileName).c_str(), Shown(request.folder).c_str(), SecondsSince(start));
        if (result.oldPiecesRemoved > 0) {
            std::printf("; %lld pieces of an earlier split removed",
                        static_cast<long long>(result.oldPiecesRemoved));
        }
        if (!result.recoveryFiles.empty()) {
            std::printf("; recovery data (%lld slices) in %s", static_cast<long long>(result.recoverySlices),
                        Shown(NameList(result.recoveryFiles)).c_str());
        }
        std::printf("\n");
    }
    return 0;
}

// OUTPUT "-" is standard output; the summary then goes to standard error, out of the data's way.
int Join(const JoinRequest& request, bool quiet) {
    const bool toStandardOutput = request.output == kStandardOutputName;
    const std::string outputName = toStandardOutput ? "standard output" : Shown(request.output);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t joined = 0;
    std::vector<std::string> rebuilt;
    {
        const auto bar =
            ProgressFor(toStandardOutput ? outputName : Shown(fendrel::FileNameOf(request.output)), quiet);
        RebuiltPieces progress(*bar);
        if (toStandardOutput) {
            fendrel::FileStream output = fendrel::FileStream::StandardOutput();
            joined = fendrel::JoinPiecesInto(request.firstPiece, output, progress);
        } else {
            joined = fendrel::JoinPieces(request.firstPiece, request.output, progress);
        }
        rebuilt = progress.rebuilt;
    }
    if (!rebuilt.empty()) {
        std::fprintf(stderr, "%s: rebuilt from recovery data: %s\n", kProgram, Shown(NameList(rebuilt)).c_str());
    }
    if (!quiet) {
        std::fprintf(toStandardOutput ? stderr : stdout, "%lld bytes joined into %s in %.2f s\n",
                     static_cast<long long>(joined), outputName.c_str(), SecondsSince(start));
    }
    return 0;
}

std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

bool HasRecoveryData(const std::string& firstPiece) {
    return !fendrel::par2::RecoveryFilesOf(fendrel::FolderOf(firstPiece), fendrel::SetName(firstPiece)).empty();
}

// What the set's recovery data finds, and whether it can mend it; true when the set is whole.
bool ReportRecoveryCheck(const std::string& firstPiece) {
    const auto progress = ProgressFor("checking", true);
    const fendrel::par2::SetCheck check = fendrel::par2::CheckRecoverySet(
        fendrel::FolderOf(firstPiece), fendrel::SetName(firstPiece), {}, *progress);
    if (check.Whole()) {
        std::printf("The recovery data finds the %zu pieces it protects whole\n", check.files.size());
    } else if (check.Repairable()) {
        std::printf(
            "The recovery data can rebuild %s (%lld of its %lld recovery slices needed): run %s repair %s\n",
            Shown(NameList(check.NamesNotIntact())).c_str(), static_cast<long long>(check.slicesLost),
            static_cast<long long>(check.recoverySlices), kProgram, Shown(firstPiece).c_str());
    } else {
        std::printf("%s\n", Shown(fendrel::par2::ShortfallMessage(check)).c_str());
    }
    return check.Whole();
}

// The checksum file's verdict, and when it finds damage and the set has recovery data, what
// that could mend.
int Verify(const std::string& firstPiece, bool quiet) {
    try {
        std::int64_t pieces = 0;
        {
            const auto progress = ProgressFor(Shown(fendrel::FileNameOf(firstPiece)), quiet);
            pieces = fendrel::VerifyPieces(firstPiece, *progress);
        }
        if (!quiet) {
            std::printf("%lld pieces of %s match their checksums\n", static_cast<long long>(pieces),
                        Shown(fendrel::SetName(firstPiece)).c_str());
        }
        return 0;
    } catch (const fendrel::Error& error) {
        if (!HasRecoveryData(firstPiece)) {
            throw;
        }
        std::fprintf(stderr, "%s: %s\n", kProgram, Shown(error.Explained()).c_str());
        ReportRecoveryCheck(firstPiece);
        return kFailed;
    }
}

// Rebuilds what the recovery data finds damaged or missing, and joins nothing.
int Repair(const std::string& firstPiece, bool quiet) {
    fendrel::par2::SetCheck before;
    {
        const auto progress = ProgressFor(Shown(fendrel::SetName(firstPiece)), quiet);
        before = fendrel::par2::RepairRecoverySet(fendrel::FolderOf(firstPiece), fendrel::SetName(firstPiece), {},
                                                  *progress);
    }
    if (!quiet && before.Whole()) {
        std::printf("The %zu pieces of %s are whole; nothing to rebuild\n", before.files.size(),
                    Shown(fendrel::SetName(firstPiece)).c_str());
    } else if (!quiet) {
        std::printf("Rebuilt %s from recovery data\n", Shown(NameList(before.NamesNotIntact())).c_str());
    }
    return 0;
}

// "10%" or "10" as 10; false for anything else, or a share not above 0 or above 1000 %.
bool ParsePercent(std::string text, double& percent) {
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
    }
    constexpr double kMostPercent = 1000;
    try {
        std::size_t used = 0;
        percent = std::stod(text, &used);
        return used == text.size() && percent > 0 && percent <= kMostPercent;
    } catch (const std::exception&) {
        return false;
    }
}

// The share the windows offer: any one piece rebuilt, and at least 10 %. A source that cannot be
// read gets the least; the split says why it cannot be read.
double DefaultRecoveryShare(const std::string& source, std::int32_t pieceSize) {
    try {
        return fendrel::pages::DefaultRecoveryShare(fendrel::SizeOfFile(source), pieceSize);
    } catch (const fendrel::Error&) {
        return fendrel::pages::kRecoveryShareDefault;
    }
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return kUsageError;
}

// The window's rule: the pieces bear NAME (by default the source's name without its type),
// then the source's file type twice, of which the piece number replaces the last. Throws
// fendrel::Error when NAME cannot name pieces.
std::string NameTemplateFor(const SplitRequest& request) {
    const std::string fileName = fendrel::FileNameOf(request.source);
    const std::string fileType = fendrel::LastExtension(fileName);
    return fendrel::NameTemplate(request.name.value_or(fileName.substr(0, fileName.size() - fileType.size())),
                                 fileType);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "Cut a file into numbered pieces (name.ext.001, .002, ...) and join such pieces back, byte for byte.",
        kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " 1.0.0");
    app.require_subcommand(1);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "Show no progress bar and no summary");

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
    splitCommand->add_flag("-q,--quiet", quiet, "Show no progress bar and no summary");

    splitCommand->add_flag("--no-checksum", split.noChecksum,
                           "Write no checksum file (NAME.TYPE.sha256) beside the pieces");
    auto* recoveryShare = splitCommand->add_option(
        "--recovery", split.recovery,
        "Write PAR2 recovery files (NAME.TYPE.par2, NAME.TYPE.vol*.par2) of this share of the set, as 10%; "
        "with no share, enough to rebuild any one piece, and at least 10%");
    recoveryShare->expected(0, 1);
    splitCommand
        ->add_option("--recovery-pieces", split.recoveryPieces,
                     "Write PAR2 recovery files that can rebuild any N whole pieces")
        ->check(CLI::PositiveNumber)
        ->excludes(recoveryShare);

    JoinRequest join;
    CLI::App* joinCommand = app.add_subcommand("join", "Join FIRST_PIECE and the pieces after it into OUTPUT");
    joinCommand->add_option("FIRST_PIECE", join.firstPiece, "The first piece, NAME.001")->required();
    joinCommand->add_option("OUTPUT", join.output, "The file to create, or - for standard output")->required();
    joinCommand->add_flag("-q,--quiet", quiet, "Show no progress bar and no summary");

    std::string verifyFirstPiece;
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check FIRST_PIECE and the pieces after it against their checksum file; write nothing");
    verifyCommand->add_option("FIRST_PIECE", verifyFirstPiece, "The first piece, NAME.001")->required();
    verifyCommand->add_flag("-q,--quiet", quiet, "Show no summary");

    std::string repairFirstPiece;
    CLI::App* repairCommand = app.add_subcommand(
        "repair",
        "Rebuild damaged or missing pieces of FIRST_PIECE's set from its PAR2 recovery files; join nothing");
    repairCommand->add_option("FIRST_PIECE", repairFirstPiece, "The first piece, NAME.001")->required();
    repairCommand->add_flag("-q,--quiet", quiet, "Show no progress bar and no summary");
    // The whole manual in one --help: each command's options after the list of commands.
    app.footer([&] {
        std::string commands;
        for (const CLI::App* command : {splitCommand, joinCommand, verifyCommand, repairCommand}) {
            commands += "\n" + command->help(kProgram, CLI::AppFormatMode::Sub);
        }
        return commands;
    });

    try {
        const std::vector<std::string> arguments = fendrel::cli::Arguments(argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) {
            pointers.push_back(argument.c_str());
        }
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& done) {
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }

    fendrel::cli::CatchInterrupts();
    try {
        if (splitCommand->parsed()) {
            const std::optional<std::int32_t> pieceSize = fendrel::cli::ParsePieceSize(split.size);
            if (!pieceSize) {
                return UsageError("invalid piece size '" + Shown(split.size) + "': give 1 to " +
                                  std::to_string(fendrel::kLargestPieceSize) + " bytes");
            }
            if (split.folder.empty()) {
                return UsageError("the folder for the pieces (--into) is empty");
            }
            std::string nameTemplate;
            try {
                nameTemplate = NameTemplateFor(split);
            } catch (const fendrel::Error& error) {
                return UsageError(Shown(error.what()));
            }
            double recoveryPercent = 0;
            if (split.recovery && split.recovery->empty()) {
                recoveryPercent = DefaultRecoveryShare(split.source, *pieceSize);
            } else if (split.recovery && !ParsePercent(*split.recovery, recoveryPercent)) {
                return UsageError("invalid recovery share '" + Shown(*split.recovery) +
                                  "': give a percentage above 0, as 10%");
            }
            return Split(split, nameTemplate, *pieceSize, recoveryPercent, quiet);
        }
        if (verifyCommand->parsed()) {
            return Verify(verifyFirstPiece, quiet);
        }
        if (repairCommand->parsed()) {
            return Repair(repairFirstPiece, quiet);
        }
        return Join(join, quiet);
    } catch (const fendrel::Cancelled&) {
        std::fprintf(stderr, "%s: stopped; what this run wrote is removed\n", kProgram);
        return kKilledBySignal + fendrel::cli::InterruptingSignal();
    } catch (const fendrel::Error& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, Shown(error.Explained()).c_str());
        return kFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", kProgram, Shown(error.what()).c_str());
        return kFailed;
    }
}
