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
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// What a shell reports for a program ended by a signal, plus the signal's number (130 for Ctrl-C).
constexpr int kKilledBySignal = 128;
constexpr const char* kProgram = "fendrel-cli";
// The file name that stands for standard output (join) or standard input (split).
constexpr std::string_view kStandardStreamName = "-";

struct SplitRequest {
    std::string source; // "-": standard input
    std::optional<std::string> size;
    std::optional<std::int64_t> count;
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

bool ReadsStandardInput(const SplitRequest& request) {
    return request.source == kStandardStreamName;
}

// The name the pieces are cut from: a stream's is the one given for it.
std::string SourceName(const SplitRequest& request) {
    return ReadsStandardInput(request) ? request.name.value_or("") : fendrel::FileNameOf(request.source);
}

int Split(const SplitRequest& request, const std::string& nameTemplate, std::int64_t pieceSize,
          double recoveryPercent, bool quiet) {
    const std::string fileName = SourceName(request);
    const auto start = std::chrono::steady_clock::now();
    fendrel::SplitResult result{};
    {
        const auto progress = ProgressFor(Shown(fileName), quiet);
        fendrel::SplitOptions options;
        options.checksumFile = !request.noChecksum;
        options.recoveryPercent = recoveryPercent;
        options.recoveryPieces = request.recoveryPieces;
        if (ReadsStandardInput(request)) {
            fendrel::FileStream input = fendrel::FileStream::StandardInput();
            result =
                fendrel::SplitStreamIntoPieces(input, pieceSize, nameTemplate, request.folder, *progress, options);
        } else {
            result = fendrel::SplitIntoPieces(request.source, pieceSize, nameTemplate, request.folder, *progress,
                                              options);
        }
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
    const bool toStandardOutput = request.output == kStandardStreamName;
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

// Recovery files that hold no part of the recovery set used, and why, on standard error.
void ReportIgnoredRecoveryFiles(const fendrel::par2::SetCheck& check) {
    for (const std::string& ignored : check.recoveryFilesIgnored) {
        std::fprintf(stderr, "%s: recovery file ignored: %s\n", kProgram, Shown(ignored).c_str());
    }
}

// What the set's recovery data finds, and whether it can mend it (quiet: only when the set is not
// whole); true when the set is whole.
bool ReportRecoveryCheck(const fendrel::par2::SetCheck& check, const std::string& firstPiece, bool quiet = false) {
    ReportIgnoredRecoveryFiles(check);
    if (check.Whole()) {
        if (quiet) {
            return true;
        }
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

// The recovery data's verdict on the set, the pieces read side by side; nothing when the set has no
// recovery files. Why it could not be given is kept, to be said once the checksum file has spoken.
struct RecoveryVerdict {
    std::optional<fendrel::par2::SetCheck> check;
    std::string failure; // as the user reads it

    bool Present() const { return check || !failure.empty(); }
    // The pieces it found to match the checksum file, which the checksum file's check need not read.
    std::set<std::string> Matching() const {
        return check
                   ? std::set<std::string>{check->matchingChecksumFile.begin(), check->matchingChecksumFile.end()}
                   : std::set<std::string>{};
    }
    // Says why there is no verdict, unless that was `alreadySaid` (a link at a piece's place stops
    // both checks alike); the exit code.
    int SayFailure(const std::string& alreadySaid = {}) const {
        if (failure != alreadySaid) {
            std::fprintf(stderr, "%s: %s\n", kProgram, Shown(failure).c_str());
        }
        return kFailed;
    }
};

RecoveryVerdict CheckRecoveryData(const std::string& firstPiece, fendrel::TProgressBar& progress) {
    RecoveryVerdict verdict;
    if (HasRecoveryData(firstPiece)) {
        try {
            verdict.check = fendrel::par2::CheckRecoverySet(firstPiece, {}, progress);
        } catch (const fendrel::Error& error) {
            verdict.failure = error.Explained();
        }
    }
    return verdict;
}

// The checksum file's verdict, and when it finds damage and the set has recovery data, what that
// could mend. The recovery data is checked in full, as PAR2 tools check it: every slice of every
// piece against its checksums, every recovery packet against its MD5. Its check reads the pieces
// side by side, so that their MD5s share the vector lanes, and makes the SHA-256 of each piece the
// checksum file lists; only the pieces it did not find matching are read again, to name the first
// damaged one. The whole file's line is then left unchecked, as the join leaves it: each piece's
// line proves that piece's bytes, and so every byte the join would write.
int Verify(const std::string& firstPiece, bool quiet) {
    RecoveryVerdict recovery;
    try {
        std::int64_t pieces = 0;
        {
            const auto progress = ProgressFor(Shown(fendrel::FileNameOf(firstPiece)), quiet);
            recovery = CheckRecoveryData(firstPiece, *progress);
        }
        {
            // Read again on a line of its own, whose share is of them alone: counted on the line of
            // the first read, they would take it back from 100 %.
            const auto progress = ProgressFor(Shown(fendrel::FileNameOf(firstPiece)), quiet);
            pieces = fendrel::VerifyPiecesBesides(firstPiece, recovery.Matching(), *progress);
        }
        if (!quiet) {
            std::printf("%lld pieces of %s match their checksums\n", static_cast<long long>(pieces),
                        Shown(fendrel::SetName(firstPiece)).c_str());
        }
    } catch (const fendrel::Error& error) {
        if (!recovery.Present()) {
            throw;
        }
        std::fprintf(stderr, "%s: %s\n", kProgram, Shown(error.Explained()).c_str());
        if (!recovery.check) {
            return recovery.SayFailure(error.Explained());
        }
        const bool whole = ReportRecoveryCheck(*recovery.check, firstPiece);
        // Without a checksum file the recovery data is the set's only check, and its verdict stands.
        return whole && !fendrel::EntryAt(fendrel::ChecksumFilePath(firstPiece)) ? 0 : kFailed;
    }
    if (!recovery.Present()) {
        return 0;
    }
    return recovery.check ? (ReportRecoveryCheck(*recovery.check, firstPiece, quiet) ? 0 : kFailed)
                          : recovery.SayFailure();
}

// Rebuilds what the recovery data finds damaged or missing, and joins nothing.
int Repair(const std::string& firstPiece, bool quiet) {
    fendrel::par2::SetCheck before;
    {
        const auto progress = ProgressFor(Shown(fendrel::SetName(firstPiece)), quiet);
        before = fendrel::par2::RepairRecoverySet(firstPiece, {}, *progress);
    }
    ReportIgnoredRecoveryFiles(before);
    // Success means the set is whole: the checksum file, where there is one, has the last word. The
    // pieces the repair found or rebuilt matching it are not read again; the others are, on a line
    // of their own.
    if (fendrel::EntryAt(fendrel::ChecksumFilePath(firstPiece))) {
        const auto progress = ProgressFor(Shown(fendrel::SetName(firstPiece)), quiet);
        const std::vector<std::string>& matching = before.matchingChecksumFile;
        fendrel::VerifyPiecesBesides(firstPiece, {matching.begin(), matching.end()}, *progress);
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
// read (or standard input, whose size is not known) gets the least; the split says why it cannot be read.
double DefaultRecoveryShare(const std::string& source, std::int64_t pieceSize) {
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
// then the source's file type twice, of which the piece number replaces the last. A stream has
// no name of its own: NAME is its file name, in full (backup.tar gives backup.tar.001). Throws
// fendrel::Error when NAME cannot name pieces.
std::string NameTemplateFor(const SplitRequest& request) {
    const std::string fileName = SourceName(request);
    const std::string fileType = fendrel::LastExtension(fileName);
    const std::string stem = fendrel::WithoutLastExtension(fileName);
    return fendrel::NameTemplate(ReadsStandardInput(request) ? stem : request.name.value_or(stem), fileType);
}

// The commands, their options, and what the user gave for them.
struct CommandLine {
    CLI::App app{
        "Cut a file into numbered pieces (name.ext.001, .002, ...) and join such pieces back, byte for byte.",
        kProgram};
    bool quiet = false;
    SplitRequest split;
    JoinRequest join;
    std::string verifyFirstPiece;
    std::string repairFirstPiece;
    CLI::App* splitCommand = nullptr;
    CLI::App* joinCommand = nullptr;
    CLI::App* verifyCommand = nullptr;
    CLI::App* repairCommand = nullptr;
};

void DefineSplit(CommandLine& line) {
    SplitRequest& split = line.split;
    CLI::App* command = line.app.add_subcommand(
        "split", "Cut SOURCE into pieces of SIZE bytes, or into COUNT pieces; SOURCE - reads standard input");
    line.splitCommand = command;
    command->add_option("SOURCE", split.source, "The file to cut, or - for standard input (then --name is needed)")
        ->required();
    auto* size = command->add_option(
        "-s,--size", split.size,
        "Bytes per piece: a number, with K, M, G, T (x1024), KB, MB, GB, TB (x1000), KiB ... TiB, or a standard "
        "size such as \"1.44 MB\", 1.44MB, \"FAT32 largest file\", DVD, \"DVD DL\", BD or \"BD DL\"");
    command
        ->add_option("-c,--count", split.count,
                     "Cut SOURCE into this many pieces, all of one size but the smaller last one")
        ->check(CLI::PositiveNumber)
        ->excludes(size);
    command->add_option("-n,--name", split.name,
                        "What the pieces are called (default: SOURCE without its type); with SOURCE -, the "
                        "stream's name in full: backup.tar gives backup.tar.001");
    command->add_option("-i,--into", split.folder, "The folder for the pieces (default: the current folder)");
    command->add_flag("-q,--quiet", line.quiet, "Show no progress bar and no summary");
    command->add_flag("--no-checksum", split.noChecksum,
                      "Write no checksum file (NAME.TYPE.sha256) beside the pieces");
    auto* recoveryShare = command->add_option(
        "--recovery", split.recovery,
        "Write PAR2 recovery files (NAME.TYPE.par2, NAME.TYPE.vol*.par2) of this share of the set, as 10%; "
        "with no share, enough to rebuild any one piece, and at least 10%");
    recoveryShare->expected(0, 1);
    command
        ->add_option("--recovery-pieces", split.recoveryPieces,
                     "Write PAR2 recovery files that can rebuild any N whole pieces")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return text.find_first_not_of("0123456789") == std::string::npos &&
                               text.find_first_not_of('0') != std::string::npos
                           ? std::string()
                           : "--recovery-pieces takes a number of pieces from 1 up, as 2; for no recovery data, "
                             "leave it out";
            },
            "N"))
        ->excludes(recoveryShare);
}

void DefineJoin(CommandLine& line) {
    line.joinCommand = line.app.add_subcommand("join", "Join FIRST_PIECE and the pieces after it into OUTPUT");
    line.joinCommand->add_option("FIRST_PIECE", line.join.firstPiece, "The first piece, NAME.001")->required();
    line.joinCommand->add_option("OUTPUT", line.join.output, "The file to create, or - for standard output")
        ->required();
    line.joinCommand->add_flag("-q,--quiet", line.quiet, "Show no progress bar and no summary");
}

void DefineVerifyAndRepair(CommandLine& line) {
    line.verifyCommand =
        line.app.add_subcommand("verify", "Check FIRST_PIECE and the pieces after it against their checksum file, "
                                          "and against their recovery data when there is some; write nothing");
    line.verifyCommand->add_option("FIRST_PIECE", line.verifyFirstPiece, "The first piece, NAME.001")->required();
    line.verifyCommand->add_flag("-q,--quiet", line.quiet, "Show no summary");
    line.repairCommand = line.app.add_subcommand(
        "repair",
        "Rebuild damaged or missing pieces of FIRST_PIECE's set from its PAR2 recovery files; join nothing");
    line.repairCommand->add_option("FIRST_PIECE", line.repairFirstPiece, "The first piece, NAME.001")->required();
    line.repairCommand->add_flag("-q,--quiet", line.quiet, "Show no progress bar and no summary");
}

void DefineCommands(CommandLine& line) {
    line.app.set_version_flag("--version", std::string(kProgram) + " 1.0.0");
    line.app.require_subcommand(1);
    line.app.add_flag("-q,--quiet", line.quiet, "Show no progress bar and no summary");
    DefineSplit(line);
    DefineJoin(line);
    DefineVerifyAndRepair(line);
    // The whole manual in one --help: each command's options after the list of commands.
    line.app.footer([&line] {
        std::string commands;
        for (const CLI::App* command :
             {line.splitCommand, line.joinCommand, line.verifyCommand, line.repairCommand}) {
            commands += "\n" + command->help(kProgram, CLI::AppFormatMode::Sub);
        }
        return commands;
    });
}

// Reads the arguments; the exit code when that ends the run (help, version, a usage error).
std::optional<int> ParseArguments(CommandLine& line, int argc, char** argv) {
    try {
        const std::vector<std::string> arguments = fendrel::cli::Arguments(argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) {
            pointers.push_back(argument.c_str());
        }
        line.app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::Success& done) {
        return line.app.exit(done);
    } catch (const CLI::ParseError& error) {
        return UsageError(error.what());
    }
    return std::nullopt;
}

std::string SizeUsage(const std::string& size) {
    return "invalid piece size '" + Shown(size) +
           "': give 1 byte or more, as 4G or 4294967295, or a standard size such as DVD";
}

// The piece size asked for: --size as given, or the size that cuts the file into --count pieces.
// A usage error's text when there is none.
std::variant<std::int64_t, std::string> PieceSizeFor(const SplitRequest& request) {
    if (request.count) {
        if (ReadsStandardInput(request)) {
            return std::string(
                "--count needs the size of SOURCE, which standard input does not tell: give --size");
        }
        // Its errors name the file: SizeOfFile's short texts would not.
        const std::int64_t sourceSize =
            fendrel::FileStream::OpenRead(request.source, fendrel::FileStream::Accepts::RegularFilesAndDisks)
                .Size();
        try {
            return fendrel::PieceSizeForCount(sourceSize, *request.count);
        } catch (const fendrel::Error& error) {
            return std::string(error.what());
        }
    }
    if (!request.size) {
        return std::string("give the piece size (--size) or the number of pieces (--count)");
    }
    if (const std::optional<std::int64_t> pieceSize = fendrel::cli::ParsePieceSize(*request.size)) {
        return *pieceSize;
    }
    return SizeUsage(*request.size);
}

// Checks what the split was given, then splits.
int RunSplit(const SplitRequest& request, bool quiet) {
    if (ReadsStandardInput(request) && !request.name) {
        return UsageError("a split of standard input (-) needs the name of what it holds: give --name, as "
                          "--name backup.tar");
    }
    const auto pieceSize = PieceSizeFor(request);
    if (const auto* usage = std::get_if<std::string>(&pieceSize)) {
        return UsageError(*usage);
    }
    if (request.folder.empty()) {
        return UsageError("the folder for the pieces (--into) is empty");
    }
    std::string nameTemplate;
    try {
        nameTemplate = NameTemplateFor(request);
    } catch (const fendrel::Error& error) {
        return UsageError(Shown(error.what()));
    }
    double recoveryPercent = 0;
    if (request.recovery && request.recovery->empty()) {
        recoveryPercent = DefaultRecoveryShare(request.source, std::get<std::int64_t>(pieceSize));
    } else if (request.recovery && !ParsePercent(*request.recovery, recoveryPercent)) {
        return UsageError("invalid recovery share '" + Shown(*request.recovery) +
                          "': give a percentage above 0, as 10%");
    }
    return Split(request, nameTemplate, std::get<std::int64_t>(pieceSize), recoveryPercent, quiet);
}

int RunCommand(const CommandLine& line) {
    if (line.splitCommand->parsed()) {
        return RunSplit(line.split, line.quiet);
    }
    if (line.verifyCommand->parsed()) {
        return Verify(line.verifyFirstPiece, line.quiet);
    }
    if (line.repairCommand->parsed()) {
        return Repair(line.repairFirstPiece, line.quiet);
    }
    return Join(line.join, line.quiet);
}

// Runs the command, turning a stop and every error into its message and exit code.
int Reporting(const std::function<int()>& command) {
    try {
        return command();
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

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    DefineCommands(line);
    if (const std::optional<int> exitCode = ParseArguments(line, argc, argv)) {
        return *exitCode;
    }
    // A stop (Ctrl-C, a kill) is obeyed between blocks, and the job cleans up after itself.
    fendrel::cli::CatchInterrupts();
    return Reporting([&line] { return RunCommand(line); });
}
