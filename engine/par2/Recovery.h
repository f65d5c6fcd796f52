#pragma once

#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/Progress.h"
#include "engine/par2/FileHasher.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

// PAR2 2.0 recovery data for a set of pieces: files beside the pieces ("holiday.avi.par2",
// "holiday.avi.vol000+01.par2", ...) from which lost or damaged pieces are rebuilt, by this
// program or by any PAR2 tool (par2cmdline, MultiPar, QuickPar).
namespace fendrel::par2 {

// What the arithmetic may hold in memory at once; more work goes in several passes over the files.
// 240 MiB, so that the whole process (its code, libraries and I/O buffers besides) stays within 256.
inline constexpr std::size_t kDefaultMemoryLimit = std::size_t{240} << 20;

struct WorkSettings {
    std::size_t memoryLimit = kDefaultMemoryLimit;
    unsigned threads = 0; // 0: one per core
};

// How much recovery data to make: a share of the set, or enough for any `wholeFiles` whole files.
struct RecoveryAmount {
    double percent = 10;
    std::int32_t wholeFiles = 0; // > 0: this, instead of the share
};

class RecoveryFeed;

struct CreateOptions {
    RecoveryAmount amount;
    std::int64_t sliceSize = 0;      // 0: chosen for about 2000 slices, as par2cmdline chooses
    std::int64_t recoverySlices = 0; // > 0: exactly this many, whatever `amount` says
    std::uint32_t firstExponent = 0;
    WorkSettings work;
    // Inputs the caller holds open, and locked against others: read through its stream.
    std::vector<std::pair<std::string, const FileStream*>> heldFiles;
    // The checksums of inputs the caller made as it wrote them (FileHasher, of this slice size),
    // by name: those inputs are not read for them again. Checksums of another length are ignored.
    std::map<std::string, FileHasher::Checksums> hashedInputs;
    // The recovery slices the caller made of the inputs as it wrote them: used when the inputs
    // are the ones it was made for (the same file IDs), else the inputs are read for them.
    RecoveryFeed* fed = nullptr;
};

// A set's numbers, fixed before anything is read.
struct SetPlan {
    std::int64_t sliceSize = 0;
    std::int64_t inputBytes = 0;
    std::int64_t inputSlices = 0;
    std::int64_t recoverySlices = 0;
};

// The slice size and counts CreateRecoveryFiles gives inputs of these sizes (none empty). Throws
// Error for more slices than PAR2 allows.
SetPlan PlanSet(const std::vector<std::int64_t>& inputSizes, const CreateOptions& options);

// The recovery slices of a set made from its inputs' bytes as they pass once, in the order the
// caller writes the inputs, so that they need not be read back. The set's order (by file IDs) must
// be known before the first byte: the caller gives the MD5 of each input's first 16 KiB, read
// before it writes; CreateRecoveryFiles uses the slices only when the inputs it hashes have the
// same file IDs (what is written is what the slices were made of either way).
class RecoveryFeed {
public:
    // Whether the recovery slices of `plan` fit the memory setting whole, as a feed needs.
    static bool Fits(const SetPlan& plan, const CreateOptions& options);
    // For inputs `names` of `sizes` (none empty), in the order their bytes will pass, whose first
    // 16 KiB (or all, if shorter) have the MD5s `firstBytesMd5`; `plan` as PlanSet gives for them.
    RecoveryFeed(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                 const std::vector<Md5Digest>& firstBytesMd5, const SetPlan& plan, const CreateOptions& options);
    ~RecoveryFeed();
    RecoveryFeed(const RecoveryFeed&) = delete;
    RecoveryFeed& operator=(const RecoveryFeed&) = delete;

    // The inputs' next bytes, from one thread at a time. Throws Cancelled once abandoned.
    void Take(std::span<const std::byte> bytes);
    // From any thread: the arithmetic stops at once, and Take throws Cancelled.
    void Abandon();
    // The file IDs the slices are made for, by input name.
    const std::map<std::string, Md5Digest>& FileIds() const;
    // Once every input's bytes were taken: the recovery slices, one per exponent from the first, each
    // of the slice size. Throws Error when bytes are missing, and Cancelled once abandoned.
    std::vector<const std::byte*> Slices();
    // Gives back the memory of the slices; only Abandon may follow.
    void Release();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The bytes of work CreateRecoveryFiles tells its bar once the inputs are hashed: the passes of
// the arithmetic (unless a feed did them as the inputs were written) and the hashing of the
// recovery slices.
std::int64_t WorkAfterHashing(const SetPlan& plan, const RecoveryFeed* fed);

struct CreateResult {
    std::vector<std::string> files; // the PAR2 files written, the index file last
    std::int64_t sliceSize = 0;
    std::int64_t inputSlices = 0;
    std::int64_t recoverySlices = 0;
};

// The names of the PAR2 files CreateRecoveryFiles would write for files of `inputSizes` bytes,
// the index last, before anything is written. Throws Error as CreateRecoveryFiles does for a set
// PAR2 cannot hold (more than 32768 slices, more than 65535 recovery slices).
std::vector<std::string> PlanRecoveryFiles(const std::string& baseName,
                                           const std::vector<std::int64_t>& inputSizes,
                                           const CreateOptions& options);

// Writes the PAR2 files "<baseName>.par2" and "<baseName>.volE+C.par2" into `folder` for the
// files `inputNames` there (empty ones are left out: PAR2 tools call a set with one damaged).
// Each file is written under a temporary name and moved into place at the end; other files are
// left alone (RecoveryFilesOfOldSet finds those of an earlier run). The bar moves over the reading
// of the inputs and the passes of the arithmetic. Throws Error (a file that cannot be read or
// written, more than 32768 slices, more recovery data than the memory setting allows even in
// passes), and Cancelled when the bar asks, leaving no file of this run.
CreateResult CreateRecoveryFiles(const std::string& folder, const std::string& baseName,
                                 const std::vector<std::string>& inputNames, const CreateOptions& options,
                                 TProgressBar& progress);

// The files named as PAR2 files of `baseName` in `folder`: "<baseName>.par2" and
// "<baseName>.*.par2", names compared as the file system compares them, regular files only, the
// index first. They may hold other sets' packets ("x.bin.gz.par2" for "x.bin"): only reading
// them tells.
std::vector<std::string> RecoveryFilesOf(const std::string& folder, const std::string& baseName);

// Those of RecoveryFilesOf that are provably of the set of `firstPiecePath` as it is now: named
// in `listedNames` (the set's checksum file's list) or holding a recovery set of exactly the
// set's non-empty pieces, and holding no packet that describes anything but the set's pieces.
// What a split may remove before it writes the set anew; the recovery slices are not read.
std::vector<std::string> RecoveryFilesOfOldSet(const std::string& firstPiecePath,
                                               const std::vector<std::string>& listedNames);

enum class FileState { Intact, Damaged, Missing };

struct CheckedFile {
    std::string name;
    std::int64_t length = 0;
    FileState state = FileState::Intact;
    std::int64_t slicesLost = 0;
};

// What the recovery files say of the files they protect.
struct SetCheck {
    std::vector<CheckedFile> files; // in the set's order
    std::int64_t sliceSize = 0;
    std::int64_t inputSlices = 0;
    std::int64_t slicesLost = 0;
    std::int64_t recoverySlices = 0;               // sound recovery slices found
    std::vector<std::string> recoveryFilesUsed;    // names of the files that hold the set chosen
    std::vector<std::string> recoveryFilesIgnored; // "name: why", for the others
    // The pieces (paths) this run found, or rebuilt, to match their SHA-256 in the checksum file.
    std::vector<std::string> matchingChecksumFile;
    bool Whole() const;
    bool Repairable() const { return slicesLost <= recoverySlices; }
    std::vector<std::string> NamesNotIntact() const;
};

// Reads the PAR2 files of the set of `firstPiecePath` and checks each piece they protect. Of the
// recovery sets found, only those whose File Descriptions name pieces of this set (by its
// numbering and, when it has one, its checksum file, at the sizes it gives) are candidates, and
// the one the pieces match best is used; the others' files are ignored and said so. Packets that
// are damaged are skipped. The checksum file outranks the recovery data: when they disagree on a
// piece, Error says that the recovery files do not belong to this set. Work follows the real bytes
// of the pieces and the recovery files, whatever those claim. Throws Error when no set found
// describes these pieces, naming why, and for a link or anything but a file at a piece's place.
SetCheck CheckRecoverySet(const std::string& firstPiecePath, const WorkSettings& work, TProgressBar& progress);

// CheckRecoverySet, then rebuilds every damaged or missing piece: each is written under a
// temporary name beside its place and moved there only when all are rebuilt and each matches its
// MD5 and its checksum file's SHA-256. Returns the check made before the repair. Throws Error
// naming what is lost and how much more recovery data would be needed when there is not enough,
// changing nothing; Cancelled when the bar asks (within a read of the work's buffer).
SetCheck RepairRecoverySet(const std::string& firstPiecePath, const WorkSettings& work, TProgressBar& progress);

// The user's message for a set that cannot be rebuilt: what is lost, and how much more is needed.
std::string ShortfallMessage(const SetCheck& check);

} // namespace fendrel::par2
