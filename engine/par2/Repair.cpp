// Checking a set against its recovery files, and rebuilding what is lost.
#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/Hashing.h"
#include "engine/LargeBuffer.h"
#include "engine/PieceNames.h"
#include "engine/PieceSet.h"
#include "engine/ReplacingFile.h"
#include "engine/Sha256.h"
#include "engine/galois/Galois16.h"
#include "engine/par2/FileHasher.h"
#include "engine/par2/GroupHashing.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Recovery.h"
#include "engine/par2/SetReader.h"
#include "engine/par2/SliceMath.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

namespace fendrel::par2 {
namespace {

constexpr std::size_t kReadBuffer = 1 << 20;
constexpr std::size_t kSliceAlignment = 4;

// The names of a set's pieces by its numbering: the first piece's name before its number, then a
// number of as many digits as the first piece's at least, compared as the file system compares names.
class PieceNumbering {
public:
    explicit PieceNumbering(const std::string& firstPiecePath)
        : folder_(FolderOf(firstPiecePath)),
          prefixKey_(FileNameKey(ReplaceLastExtension(FileNameOf(firstPiecePath), "."))),
          digits_(NumberingDigits(LastExtension(firstPiecePath)).value_or(3)),
          firstName_(FileNameOf(firstPiecePath)) {}

    // The piece a name in a File Description is; nothing for a name that is no piece of the set.
    std::optional<std::uint32_t> NumberOf(const std::string& name) const {
        const std::string key = FileNameKey(name);
        if (key.size() <= prefixKey_.size() || key.compare(0, prefixKey_.size(), prefixKey_) != 0) {
            return std::nullopt;
        }
        const auto number = PieceNumberOf(std::string_view(key).substr(prefixKey_.size() - 1), digits_);
        if (!number || *number == 0) {
            return std::nullopt;
        }
        return number;
    }

    std::string PathOf(std::uint32_t number) const { return folder_ + PieceFileName(firstName_, number, digits_); }
    std::string Folder() const { return FolderOrHere(folder_); }

private:
    std::string folder_;
    std::string prefixKey_;
    std::size_t digits_;
    std::string firstName_;
};

// The pieces a recovery set may describe, and so write: those of this set's numbering, and when
// the set has a checksum file, those it lists, of the sizes it gives.
class SetPieces : public PieceNumbering {
public:
    explicit SetPieces(const std::string& firstPiecePath)
        : PieceNumbering(firstPiecePath), checksumPath_(ChecksumFilePath(firstPiecePath)) {
        listed_ = ReadChecksumFile(checksumPath_, SetName(firstPiecePath), kMostInputSlices);
        if (!listed_) {
            return;
        }
        for (std::size_t line = 0; line < listed_->pieceNames.size(); ++line) {
            if (const auto number = NumberOf(listed_->pieceNames[line])) {
                digests_[*number] = listed_->pieceDigests[line];
            }
        }
    }

    const std::string& ChecksumPath() const { return checksumPath_; }
    bool HasChecksumFile() const { return listed_.has_value(); }
    std::size_t ListedCount() const { return digests_.size(); }

    // The SHA-256 the checksum file gives for a piece; empty when it gives none.
    std::string ListedDigest(std::uint32_t number) const {
        const auto digest = digests_.find(number);
        return digest == digests_.end() ? std::string() : digest->second;
    }

    // The piece's size by the checksum file's sizes; nothing when it gives none.
    std::optional<std::int64_t> ListedSize(std::uint32_t number) const {
        if (!listed_ || listed_->pieceSize <= 0) {
            return std::nullopt;
        }
        const std::int64_t start = static_cast<std::int64_t>(number - 1) * listed_->pieceSize;
        return std::max<std::int64_t>(0, std::min(listed_->pieceSize, listed_->sourceSize - start));
    }

private:
    std::string checksumPath_;
    std::optional<SetChecksums> listed_;
    std::map<std::uint32_t, std::string> digests_;
};

// A file of the set as the recovery files describe it, and what was found of it.
struct SetFile {
    FileDescription description;
    std::uint32_t number = 0; // the piece it is
    const SliceChecksums* checksums = nullptr;
    std::string path;
    std::int64_t firstSlice = 0;  // its first slice's number in the set
    std::vector<bool> sliceFound; // each slice, sound where it should be
    FileState state = FileState::Intact;
    Permissions permissions = 0; // of the file found, if one was
    std::string listedSha256;    // what the checksum file gives, if it lists the piece
};

// What was found at a piece's place, read once whichever recovery set names it.
struct PieceFound {
    std::string path;
    std::optional<FileInfo> entry;
    std::optional<Md5Digest> md5;
    std::string sha256;                // when the checksum file lists the piece
    std::int64_t sliceSize = 0;        // of the first recovery set naming it: its slices are checked at this size
    std::vector<SliceChecksum> slices; // their MD5s and CRCs, made in the same pass
};

struct Analysis {
    RecoveryFilesRead read;
    const RecoverySetRead* set = nullptr;
    std::vector<SetFile> files;
    SetCheck check;
};

// The MD5 of `length` bytes of the file from `offset`, then `padding` zero bytes; nothing when the
// file ends first.
std::optional<Md5Digest> Md5OfRange(const FileStream& file, std::int64_t offset, std::int64_t length,
                                    std::int64_t padding, WorkProgress& progress) {
    Md5 md5;
    std::vector<std::byte> buffer(kReadBuffer);
    for (std::int64_t done = 0; done < length;) {
        progress.ThrowIfStopped();
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length - done, buffer.size()));
        if (file.ReadAt(offset + done, buffer.data(), wanted) != wanted) {
            return std::nullopt;
        }
        md5.Update(buffer.data(), wanted);
        done += static_cast<std::int64_t>(wanted);
        progress.Add(static_cast<std::int64_t>(wanted));
    }
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    for (std::int64_t done = 0; done < padding;) {
        progress.ThrowIfStopped();
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(padding - done, buffer.size()));
        md5.Update(buffer.data(), step);
        done += static_cast<std::int64_t>(step);
    }
    return md5.Final();
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Why a recovery set found is not one of these pieces; nothing when it is. `numbers` gets the piece
// each of its files is, in the set's order.
std::optional<std::string> WhyNotThesePieces(const RecoverySetRead& set, const SetPieces& pieces,
                                             std::vector<std::uint32_t>& numbers) {
    const MainBody& main = set.main;
    if (main.sliceSize == 0 || main.sliceSize % kSliceAlignment != 0 || main.fileIds.empty() ||
        main.fileIds.size() > static_cast<std::size_t>(kMostInputSlices)) {
        return "describe a set this program cannot use (slice size " + std::to_string(main.sliceSize) + ", " +
               std::to_string(main.fileIds.size()) + " files)";
    }
    std::set<std::uint32_t> seen;
    std::int64_t slices = 0;
    for (const Md5Digest& id : main.fileIds) {
        const auto found = set.descriptions.find(id);
        if (found == set.descriptions.end()) {
            return std::string("have lost the description of a file of the set");
        }
        const FileDescription& description = found->second;
        const std::string& name = description.name;
        if (name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) {
            return "name a file outside their folder (" + Quoted(name) + ")";
        }
        const auto number = pieces.NumberOf(name);
        const std::size_t most = pieces.HasChecksumFile() ? pieces.ListedCount() : main.fileIds.size();
        if (!number || *number > most || !seen.insert(*number).second) {
            return "name " + Quoted(name) + ", which is not a piece of this set";
        }
        const auto listedSize = pieces.ListedSize(*number);
        if (listedSize && static_cast<std::uint64_t>(*listedSize) != description.length) {
            return "give " + FileNameOf(pieces.PathOf(*number)) + " " + std::to_string(description.length) +
                   " bytes where the checksum file gives it " + std::to_string(*listedSize);
        }
        slices += static_cast<std::int64_t>(std::min<std::uint64_t>(description.length / main.sliceSize +
                                                                        (description.length % main.sliceSize != 0),
                                                                    kMostInputSlices + 1));
        if (slices > kMostInputSlices) {
            return "describe more than " + std::to_string(kMostInputSlices) + " slices";
        }
        numbers.push_back(*number);
    }
    return std::nullopt;
}

// A piece's PAR2 checksums, made at its slice size.
void KeepChecksums(PieceFound& piece, FileHasher::Checksums checksums) {
    piece.md5 = checksums.whole;
    piece.slices = std::move(checksums.slices);
}

// Whether each slice of a piece that matches its MD5 also matches the set's slice checksums, as
// they were made at the set's slice size; a set that gives none has nothing to disagree with.
bool SlicesMatch(const PieceFound& piece, const SliceChecksums* checksums, std::int64_t sliceSize) {
    if (!checksums || piece.sliceSize != sliceSize) {
        return true;
    }
    return checksums->slices.size() == piece.slices.size() &&
           std::equal(piece.slices.begin(), piece.slices.end(), checksums->slices.begin(),
                      [](const SliceChecksum& found, const SliceChecksum& given) {
                          return found.md5 == given.md5 && found.crc == given.crc;
                      });
}

bool MatchesDescription(const PieceFound& piece, const FileDescription& description) {
    return piece.entry && piece.entry->size == static_cast<std::int64_t>(description.length) &&
           piece.md5 == description.wholeMd5;
}

// Which slices of a damaged file are still sound. A file of one slice is lost whole: its MD5 says so
// already, and its slice's padding, which a recovery file may make as large as it likes, goes unread.
void CheckSlices(SetFile& file, std::int64_t sliceSize, WorkProgress& progress) {
    const auto length = static_cast<std::int64_t>(file.description.length);
    const std::int64_t slices = static_cast<std::int64_t>(file.sliceFound.size());
    if (file.state == FileState::Missing || slices < 2 || !file.checksums ||
        file.checksums->slices.size() != file.sliceFound.size()) {
        return;
    }
    const FileStream stream = FileStream::OpenRead(file.path, FileStream::Accepts::RegularFilesNoLinks);
    for (std::int64_t slice = 0; slice < slices; ++slice) {
        const std::int64_t start = slice * sliceSize;
        const std::int64_t bytes = std::min(sliceSize, length - start);
        const auto md5 = Md5OfRange(stream, start, bytes, sliceSize - bytes, progress);
        file.sliceFound[static_cast<std::size_t>(slice)] =
            md5 == file.checksums->slices[static_cast<std::size_t>(slice)].md5;
    }
}

// Which slices of a damaged piece of several slices are sound, as CheckSlices finds them, from the
// slice checksums made as it was hashed, when those were made at the set's slice size over the length
// the set gives it; false when they were not, and CheckSlices must read it again.
bool FindSoundSlicesHashed(SetFile& file, const PieceFound& piece, std::int64_t sliceSize) {
    const std::size_t slices = file.sliceFound.size();
    if (slices < 2 || !file.checksums || file.checksums->slices.size() != slices || piece.sliceSize != sliceSize ||
        piece.slices.size() != slices || !piece.entry ||
        piece.entry->size != static_cast<std::int64_t>(file.description.length)) {
        return false;
    }
    for (std::size_t slice = 0; slice < slices; ++slice) {
        file.sliceFound[slice] = piece.slices[slice].md5 == file.checksums->slices[slice].md5;
    }
    return true;
}

std::int64_t FileBytes(const std::vector<std::string>& paths) {
    std::int64_t total = 0;
    for (const std::string& path : paths) {
        if (const auto entry = EntryAt(path)) {
            total += entry->size;
        }
    }
    return total;
}

// A usable set's standing: how many of its files the pieces match, then how much it can mend.
struct Candidate {
    std::size_t set;
    std::vector<std::uint32_t> numbers;
    std::size_t matching = 0;
};

// Chooses the recovery set that describes these pieces best, and says which files were ignored and why.
const Candidate* ChooseSet(const RecoveryFilesRead& read, std::vector<Candidate>& candidates,
                           const std::map<std::size_t, std::string>& refused, SetCheck& check) {
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        if (!best || candidate.matching > best->matching ||
            (candidate.matching == best->matching &&
             read.sets[candidate.set].recoverySlices.size() > read.sets[best->set].recoverySlices.size())) {
            best = &candidate;
        }
    }
    for (std::size_t file = 0; file < read.paths.size(); ++file) {
        const std::string name = FileNameOf(read.paths[file]);
        if (best && read.sets[best->set].files.contains(file)) {
            check.recoveryFilesUsed.push_back(name);
            continue;
        }
        std::string why = "holds no sound packet of a recovery set";
        for (std::size_t set = 0; set < read.sets.size(); ++set) {
            if (read.sets[set].files.contains(file)) {
                const auto reason = refused.find(set);
                why = reason != refused.end() ? "its recovery set would " + reason->second
                                              : std::string("belongs to another recovery set of these pieces, "
                                                            "which fewer of them match");
                break;
            }
        }
        check.recoveryFilesIgnored.push_back(name + ": " + why);
    }
    return best;
}

[[noreturn]] void RefuseAll(const RecoveryFilesRead& read, const std::map<std::size_t, std::string>& refused) {
    const std::string& index = read.paths.front();
    if (refused.empty()) {
        throw PathError("No recovery file of ", index,
                        " holds a sound description of the set; the recovery files are damaged");
    }
    std::string reasons;
    for (const auto& [set, reason] : refused) {
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    throw PathError("The recovery files of ", index, " " + reasons + "; they are not used");
}

// The checksum file outranks the recovery data: a piece it calls sound must be sound by the
// recovery set too, and the other way round, or the recovery files are another set's.
void RequireAgreementWithChecksums(const SetFile& file, const PieceFound& piece, const SetPieces& pieces,
                                   const std::string& indexPath) {
    const std::string listed = pieces.ListedDigest(file.number);
    if (listed.empty() || !piece.entry) {
        return;
    }
    const bool soundByChecksum = piece.sha256 == listed;
    if (soundByChecksum != (file.state == FileState::Intact)) {
        throw PathError("The recovery files of ", indexPath,
                        " do not belong to this set: they call " + QuotedPath(file.path) +
                            (soundByChecksum ? " damaged" : " sound") + ", which the checksum file " +
                            QuotedPath(pieces.ChecksumPath()) + " calls " +
                            (soundByChecksum ? "sound" : "damaged") + "; nothing was changed");
    }
}

// What the recovery files offer for a set's pieces, before the pieces are read.
struct Survey {
    SetPieces pieces;
    std::vector<std::string> paths; // of the recovery files
    RecoveryFilesRead read;
    std::vector<Candidate> candidates;
    std::map<std::size_t, std::string> refused;
    std::map<std::uint32_t, PieceFound> found; // by number: the pieces to hash, at the slice size to hash them
    std::int64_t piecesCounted = 0;            // in the work's total before the pieces were looked at
};

Survey SurveyRecoveryFiles(const std::string& firstPiecePath, const WorkSettings& work, WorkProgress& progress) {
    Survey survey{SetPieces(firstPiecePath), {}, {}, {}, {}, {}, 0};
    const SetPieces& pieces = survey.pieces;
    survey.paths = RecoveryFilesOf(pieces.Folder(), SetName(firstPiecePath));
    if (survey.paths.empty()) {
        throw PathError("There are no recovery files ",
                        JoinPath(pieces.Folder(), SetName(firstPiecePath) + ".par2"),
                        " (nor .vol files) for this set");
    }
    // The bytes of the set's pieces counted at once, so that the share done does not take the
    // recovery files for the whole job while they are read.
    std::vector<std::string> piecePaths;
    for (const NumberedPiece& piece : PiecesOfSet(firstPiecePath)) {
        piecePaths.push_back(piece.path);
    }
    survey.piecesCounted = FileBytes(piecePaths);
    progress.AddToTotal(FileBytes(survey.paths) + survey.piecesCounted);
    survey.read = ReadRecoveryFiles(survey.paths, ThreadsFor(work.threads), {work.memoryLimit}, progress);
    const RecoveryFilesRead& read = survey.read;
    for (std::size_t set = 0; set < read.sets.size(); ++set) {
        Candidate candidate{set, {}, 0};
        if (auto why = WhyNotThesePieces(read.sets[set], pieces, candidate.numbers)) {
            survey.refused.emplace(set, std::move(*why));
            continue;
        }
        for (const std::uint32_t number : candidate.numbers) {
            survey.found.try_emplace(number, PieceFound{pieces.PathOf(number),
                                                        {},
                                                        {},
                                                        pieces.ListedDigest(number),
                                                        static_cast<std::int64_t>(read.sets[set].main.sliceSize),
                                                        {}});
        }
        survey.candidates.push_back(std::move(candidate));
    }
    return survey;
}

// The slice size a piece is hashed at: none when it has one slice, whose MD5 says all and whose
// padding, which a recovery file may make as large as it likes, goes unread.
std::int64_t HashedSliceSize(const PieceFound& piece, std::int64_t length) {
    return piece.sliceSize > 0 && piece.sliceSize <= length ? piece.sliceSize : 0;
}

// Hashes a group of pieces of one slice size (side by side when the system's cache holds them all)
// and keeps what each gave; a piece changed since it was looked at matches nothing.
void ReadGroup(std::span<PieceFound* const> group, std::int64_t sliceSize, unsigned threads,
               WorkProgress& progress) {
    std::vector<FileStream> streams;
    for (const PieceFound* piece : group) {
        // Found a file, not a link: a link put in its place since is refused, not followed.
        streams.push_back(
            FileStream::OpenRead(piece->path, FileStream::Accepts::RegularFilesNoLinks, &*piece->entry));
    }
    std::vector<GroupMember> members;
    for (std::size_t index = 0; index < group.size(); ++index) {
        members.push_back({&streams[index], group[index]->entry->size, !group[index]->sha256.empty()});
    }
    std::vector<GroupChecksums> made = HashGroup(members, sliceSize, threads, progress);
    for (std::size_t index = 0; index < group.size(); ++index) {
        PieceFound& piece = *group[index];
        if (!made[index].par2) {
            piece = PieceFound{piece.path, piece.entry, {}, {}, 0, {}};
            continue;
        }
        KeepChecksums(piece, std::move(*made[index].par2));
        piece.sliceSize = sliceSize;
        piece.sha256 = std::move(made[index].sha256);
    }
}

// Hashes the pieces found in `pieces`: those at the same slice size side by side, as many at once as
// fill the vector lanes and at least as many as the threads, a group open at a time; a group that is
// not all in the system's cache one piece after another. A link or anything but a file at a piece's
// place is refused before any is read.
void ReadPieces(const std::vector<PieceFound*>& pieces, std::int64_t counted, const WorkSettings& work,
                WorkProgress& progress) {
    std::map<std::int64_t, std::vector<PieceFound*>> bySliceSize;
    std::int64_t bytes = 0;
    for (PieceFound* piece : pieces) {
        piece->entry = EntryAt(piece->path);
        if (!piece->entry) {
            continue;
        }
        if (piece->entry->kind != FileKind::Regular) {
            throw FileError("open", piece->path, KindReason(piece->entry->kind));
        }
        bytes += piece->entry->size;
        bySliceSize[HashedSliceSize(*piece, piece->entry->size)].push_back(piece);
    }
    progress.AddToTotal(bytes - counted); // what was counted before them, put right
    const unsigned threads = ThreadsFor(work.threads);
    const std::size_t together = FilesAtOnce(threads);
    for (const auto& [sliceSize, found] : bySliceSize) {
        for (std::size_t first = 0; first < found.size(); first += together) {
            const auto group = std::span(found).subspan(first, std::min(together, found.size() - first));
            ReadGroup(group, sliceSize, threads, progress);
        }
    }
}

// Chooses the recovery set the pieces hashed match best, and finds what is lost of them.
Analysis Conclude(Survey& survey, const WorkSettings& work, WorkProgress& progress) {
    const SetPieces& pieces = survey.pieces;
    const std::vector<std::string>& paths = survey.paths;
    std::vector<Candidate>& candidates = survey.candidates;
    const std::map<std::size_t, std::string>& refused = survey.refused;
    const std::map<std::uint32_t, PieceFound>& found = survey.found;
    Analysis analysis{std::move(survey.read), nullptr, {}, {}};
    const RecoveryFilesRead& read = analysis.read;
    for (Candidate& candidate : candidates) {
        const RecoverySetRead& set = read.sets[candidate.set];
        for (std::size_t index = 0; index < candidate.numbers.size(); ++index) {
            candidate.matching += MatchesDescription(found.at(candidate.numbers[index]),
                                                     set.descriptions.at(set.main.fileIds[index]));
        }
    }
    const Candidate* chosen = ChooseSet(read, candidates, refused, analysis.check);
    if (!chosen) {
        RefuseAll(read, refused);
    }
    analysis.set = &read.sets[chosen->set];
    const RecoverySetRead& set = *analysis.set;
    const auto sliceSize = static_cast<std::int64_t>(set.main.sliceSize);
    std::int64_t slices = 0;
    std::vector<bool> toCheck; // damaged files whose slices were not hashed at the set's slice size
    for (std::size_t index = 0; index < chosen->numbers.size(); ++index) {
        SetFile file;
        file.description = set.descriptions.at(set.main.fileIds[index]);
        file.number = chosen->numbers[index];
        const auto checksums = set.checksums.find(file.description.fileId);
        file.checksums = checksums == set.checksums.end() ? nullptr : &checksums->second;
        file.path = pieces.PathOf(file.number);
        file.listedSha256 = pieces.ListedDigest(file.number);
        file.firstSlice = slices;
        const std::int64_t fileSlices = SlicesOf(static_cast<std::int64_t>(file.description.length), sliceSize);
        slices += fileSlices;
        const PieceFound& piece = found.at(file.number);
        file.permissions = piece.entry ? piece.entry->permissions : 0;
        const bool intact =
            MatchesDescription(piece, file.description) && SlicesMatch(piece, file.checksums, sliceSize);
        file.state = intact ? FileState::Intact : piece.entry ? FileState::Damaged : FileState::Missing;
        file.sliceFound.assign(static_cast<std::size_t>(fileSlices), intact);
        toCheck.push_back(file.state == FileState::Damaged && !FindSoundSlicesHashed(file, piece, sliceSize));
        RequireAgreementWithChecksums(file, piece, pieces, paths.front());
        if (intact && !file.listedSha256.empty()) {
            analysis.check.matchingChecksumFile.push_back(file.path);
        }
        analysis.files.push_back(std::move(file));
    }
    ForEachOnThreads(
        analysis.files.size(), ThreadsFor(work.threads),
        [&](std::size_t index) {
            if (toCheck[index]) {
                CheckSlices(analysis.files[index], sliceSize, progress);
            }
        },
        progress);
    SetCheck& check = analysis.check;
    check.sliceSize = sliceSize;
    check.recoverySlices = static_cast<std::int64_t>(set.recoverySlices.size());
    for (const SetFile& file : analysis.files) {
        const auto lost = std::count(file.sliceFound.begin(), file.sliceFound.end(), false);
        check.files.push_back(
            {FileNameOf(file.path), static_cast<std::int64_t>(file.description.length), file.state, lost});
        check.inputSlices += static_cast<std::int64_t>(file.sliceFound.size());
        check.slicesLost += lost;
    }
    return analysis;
}

Analysis Analyse(const std::string& firstPiecePath, const WorkSettings& work, WorkProgress& progress) {
    Survey survey = SurveyRecoveryFiles(firstPiecePath, work, progress);
    std::vector<PieceFound*> pieces;
    for (auto& [number, piece] : survey.found) {
        pieces.push_back(&piece);
    }
    ReadPieces(pieces, survey.piecesCounted, work, progress);
    return Conclude(survey, work, progress);
}

// The bytes of a slice the arithmetic must work on: past the longest file of the set every slice
// holds only padding, so a slice size larger than the pieces need costs nothing.
std::int64_t WorkedSliceBytes(const Analysis& analysis) {
    std::uint64_t longest = 0;
    for (const SetFile& file : analysis.files) {
        longest = std::max(longest, file.description.length);
    }
    const std::uint64_t aligned = (longest + kSliceAlignment - 1) / kSliceAlignment * kSliceAlignment;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(analysis.set->main.sliceSize, aligned));
}

// A file being rebuilt: its temporary file, filled with the slices found, the rest to come.
struct Rebuilt {
    SetFile* file;
    std::unique_ptr<ReplacingFile> replacement;
};

// Fills the temporary file with the slices found, zeros in place of those to come before the last
// found, a buffer at a time; the slices rebuilt are written in their places after it.
void CopyFoundSlices(Rebuilt& rebuilt, std::int64_t sliceSize, WorkProgress& progress) {
    const FileStream* old = rebuilt.replacement->Replaced();
    if (!old) {
        return;
    }
    FileStream& target = rebuilt.replacement->Stream();
    const auto length = static_cast<std::int64_t>(rebuilt.file->description.length);
    CopyBuffer buffer;
    const std::string zeros(static_cast<std::size_t>(std::min<std::int64_t>(sliceSize, kReadBuffer)), '\0');
    const std::vector<bool>& found = rebuilt.file->sliceFound;
    const auto copied = static_cast<std::size_t>(found.rend() - std::find(found.rbegin(), found.rend(), true));
    for (std::size_t slice = 0; slice < copied; ++slice) {
        const std::int64_t start = static_cast<std::int64_t>(slice) * sliceSize;
        const std::int64_t bytes = std::min(sliceSize, length - start);
        for (std::int64_t done = 0; done < bytes;) {
            progress.ThrowIfStopped();
            const std::int64_t step = std::min<std::int64_t>(bytes - done, kReadBuffer);
            if (found[slice]) {
                old->CopyRangeTo(target, start + done, step, buffer);
            } else {
                target.Write(std::string_view(zeros.data(), static_cast<std::size_t>(step)));
            }
            done += step;
        }
    }
}

// Where each slice of the set can be read from for the repair; lost slices have no file.
struct SourcePlan {
    std::vector<SliceLocation> found; // sound input slices
    std::vector<std::uint16_t> foundConstants;
    std::vector<std::uint16_t> lostConstants;
    std::vector<std::pair<Rebuilt*, std::int64_t>> lostPlaces; // file and slice number in it
};

SourcePlan PlanSources(Analysis& analysis, std::vector<Rebuilt>& rebuilt, FileCache& files) {
    SourcePlan plan;
    const auto constants = galois::InputSliceConstants(static_cast<std::size_t>(analysis.check.inputSlices));
    const auto sliceSize = static_cast<std::int64_t>(analysis.set->main.sliceSize);
    std::size_t next = 0;
    for (SetFile& file : analysis.files) {
        const auto place =
            std::find_if(rebuilt.begin(), rebuilt.end(), [&](const Rebuilt& r) { return r.file == &file; });
        const FileStream* held = place == rebuilt.end() ? nullptr : place->replacement->Replaced();
        const std::size_t stream = held ? files.Add(*held) : files.Add(file.path);
        const auto length = static_cast<std::int64_t>(file.description.length);
        for (std::size_t slice = 0; slice < file.sliceFound.size(); ++slice, ++next) {
            const std::int64_t start = static_cast<std::int64_t>(slice) * sliceSize;
            if (file.sliceFound[slice]) {
                plan.found.push_back({stream, start, std::min(sliceSize, length - start)});
                plan.foundConstants.push_back(constants[next]);
            } else {
                plan.lostConstants.push_back(constants[next]);
                plan.lostPlaces.push_back({&*place, static_cast<std::int64_t>(slice)});
            }
        }
    }
    return plan;
}

// The factors of found slices first .. first + count - 1 in the lost slices, by lost slice: lost slice
// j = sum_i inverse[j][i] * (recovery slice i + sum_k c_k^(e_i) * found slice k), so found slice k
// counts sum_i inverse[j][i] * c_k^(e_i) in it. Those sums are the field kernel's own work, over rows
// of c_k^(e_i) (words in memory as the kernel takes them, which is the x86 order).
std::vector<std::uint16_t> FoundSliceFactors(const Decoding& decoding, const std::vector<std::uint16_t>& constants,
                                             std::size_t first, std::size_t count) {
    const std::size_t lost = decoding.exponents.size();
    std::vector<std::uint16_t> powers(lost * count);
    std::vector<const void*> rows;
    for (std::size_t i = 0; i < lost; ++i) {
        for (std::size_t k = 0; k < count; ++k) {
            powers[i * count + k] = Factor(constants[first + k], decoding.exponents[i]);
        }
        rows.push_back(powers.data() + i * count);
    }
    std::vector<std::uint16_t> factors(lost * count);
    for (std::size_t j = 0; j < lost; ++j) {
        galois::MultiplyAddMany(decoding.inverse.data() + j * lost, rows.data(), lost, factors.data() + j * count,
                                count * sizeof(std::uint16_t));
    }
    return factors;
}

// The factors of recovery slices first .. first + count - 1 in the lost slices: the inverse's columns.
std::vector<std::uint16_t> RecoverySliceFactors(const Decoding& decoding, std::size_t first, std::size_t count) {
    const std::size_t lost = decoding.exponents.size();
    std::vector<std::uint16_t> factors(lost * count);
    for (std::size_t j = 0; j < lost; ++j) {
        std::copy_n(decoding.inverse.begin() + static_cast<std::ptrdiff_t>(j * lost + first), count,
                    factors.begin() + static_cast<std::ptrdiff_t>(j * count));
    }
    return factors;
}

// The lost slices, as one sum over the found and the recovery slices (the factors folded with the
// decoding, so that only the lost slices are held), computed in passes over parts of the slices and
// written into the rebuilt files; a batch of slices is read while the one before is added in.
void ComputeLostSlices(const Analysis& analysis, const SourcePlan& plan, const Decoding& decoding,
                       const std::vector<SliceLocation>& recovery, FileCache& files, const WorkSettings& work,
                       WorkProgress& progress) {
    const auto sliceSize = static_cast<std::int64_t>(analysis.set->main.sliceSize);
    const std::int64_t worked = WorkedSliceBytes(analysis);
    const std::size_t lost = plan.lostConstants.size();
    const auto [batch, part] = ShapePasses(worked, lost, plan.found.size() + lost, work.memoryLimit);
    LargeBuffer results(lost * part);
    std::vector<std::byte*> resultPointers;
    for (std::size_t j = 0; j < lost; ++j) {
        resultPointers.push_back(results.data() + j * part);
    }
    OverlappedSums overlapped(batch, part, ThreadsFor(work.threads), &progress);
    for (std::int64_t from = 0; from < worked; from += static_cast<std::int64_t>(part)) {
        const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(part, worked - from));
        const auto addIn = [&](const std::vector<SliceLocation>& slices, const auto& factorsOf) {
            for (std::size_t first = 0; first < slices.size(); first += batch) {
                const std::size_t count = std::min(batch, slices.size() - first);
                SumBatch next{{}, factorsOf(first, count), resultPointers, bytes};
                for (std::size_t k = 0; k < count; ++k) {
                    ReadSliceRange(files, slices[first + k], from, overlapped.Filling(k), bytes);
                    next.sources.push_back(overlapped.Filling(k));
                    progress.Report();
                }
                overlapped.Submit(std::move(next));
                progress.Add(static_cast<std::int64_t>(count * bytes));
            }
        };
        if (from > 0) {
            std::ranges::fill(results.Span(), std::byte{0}); // it comes zeroed for the first pass
        }
        addIn(plan.found, [&](std::size_t first, std::size_t count) {
            return FoundSliceFactors(decoding, plan.foundConstants, first, count);
        });
        addIn(recovery,
              [&](std::size_t first, std::size_t count) { return RecoverySliceFactors(decoding, first, count); });
        overlapped.Finish();
        for (std::size_t j = 0; j < lost; ++j) {
            const auto& [target, slice] = plan.lostPlaces[j];
            const auto length = static_cast<std::int64_t>(target->file->description.length);
            const std::int64_t at = slice * sliceSize + from;
            if (at < length) {
                const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(bytes, length - at));
                target->replacement->Stream().WriteAt(
                    at, std::string_view(reinterpret_cast<const char*>(resultPointers[j]), kept));
            }
        }
    }
}

Permissions PermissionsFor(const std::vector<SetFile>& files, const SetFile& file) {
    if (file.permissions != 0) {
        return file.permissions;
    }
    for (const SetFile& other : files) {
        if (other.permissions != 0) {
            return other.permissions;
        }
    }
    constexpr Permissions kReadWriteForOwnerReadForOthers = 0644;
    return kReadWriteForOwnerReadForOthers;
}

// Passes a file's first `length` bytes to `hash`, on another thread as they are read.
void HashFile(const FileStream& stream, std::int64_t length, WorkProgress& progress,
              const BytesInFlight::Reader& hash) {
    BytesInFlight flight({hash});
    for (std::int64_t done = 0; done < length;) {
        progress.ThrowIfStopped();
        const std::span<std::byte> buffer = flight.NextBuffer();
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(length - done, buffer.size()));
        stream.ReadExactlyAt(done, buffer.data(), step);
        flight.Pass(step);
        done += static_cast<std::int64_t>(step);
        progress.Add(static_cast<std::int64_t>(step));
    }
    // The bar is the calling thread's: the reader has at most the flight's few buffers left.
    NoProgress unseen;
    flight.Wait(unseen);
}

Md5Digest Md5OfFile(const FileStream& stream, std::int64_t length, WorkProgress& progress) {
    Md5 md5;
    HashFile(stream, length, progress,
             [&](std::span<const std::byte> bytes) { md5.Update(bytes.data(), bytes.size()); });
    return md5.Final();
}

std::string Sha256OfFile(const FileStream& stream, std::int64_t length, WorkProgress& progress) {
    Sha256 sha256;
    HashFile(stream, length, progress,
             [&](std::span<const std::byte> bytes) { sha256.Update(bytes.data(), bytes.size()); });
    return sha256.HexDigest();
}

// A rebuilt piece takes its place only when it matches the checksum file's SHA-256, when the
// checksum file lists it (which outranks the recovery data and proves every byte), else the
// recovery files' MD5. Only a piece that fails is hashed both ways, to say which is wrong.
void RequireRebuiltWhole(Rebuilt& rebuilt, const std::string& indexPath, WorkProgress& progress) {
    const SetFile& file = *rebuilt.file;
    const FileStream& stream = rebuilt.replacement->Stream();
    const auto length = static_cast<std::int64_t>(file.description.length);
    if (!file.listedSha256.empty() && Sha256OfFile(stream, length, progress) == file.listedSha256) {
        return;
    }
    if (Md5OfFile(stream, length, progress) != file.description.wholeMd5) {
        throw PathError("The rebuilt ", file.path,
                        " does not match its MD5 checksum in the recovery files, which must be damaged; nothing "
                        "was changed");
    }
    if (!file.listedSha256.empty()) {
        throw PathError("The recovery files of ", indexPath,
                        " do not belong to this set: the piece " + QuotedPath(file.path) +
                            " they rebuild does not match its checksum in the checksum file; nothing was changed");
    }
}

// The decoding matrix and the two it is worked out with hold three times lost x lost words.
void RequireDecodingWithin(std::size_t lost, std::size_t memoryLimit) {
    constexpr std::size_t kMatrices = 3;
    if (lost * lost * sizeof(std::uint16_t) * kMatrices > memoryLimit) {
        throw Error("Rebuilding " + std::to_string(lost) + " lost slices needs more memory than the " +
                    std::to_string(memoryLimit >> 20) + " MiB allowed; allow more memory");
    }
}

} // namespace

bool SetCheck::Whole() const {
    return std::all_of(files.begin(), files.end(),
                       [](const CheckedFile& file) { return file.state == FileState::Intact; });
}

std::vector<std::string> SetCheck::NamesNotIntact() const {
    std::vector<std::string> names;
    for (const CheckedFile& file : files) {
        if (file.state != FileState::Intact) {
            names.push_back(file.name);
        }
    }
    return names;
}

std::string ShortfallMessage(const SetCheck& check) {
    std::string names;
    for (const std::string& name : check.NamesNotIntact()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    // At least one more, when the slices found repeat one another.
    const std::int64_t missing = std::max<std::int64_t>(check.slicesLost - check.recoverySlices, 1);
    return "Cannot rebuild the set: " + names + (check.NamesNotIntact().size() == 1 ? " is" : " are") +
           " damaged or missing, " + std::to_string(check.slicesLost) + " slices of " +
           std::to_string(check.sliceSize) + " bytes are lost, and the recovery files hold " +
           std::to_string(check.recoverySlices) + " sound recovery slices; " + std::to_string(missing) +
           " more recovery slices (" + std::to_string(missing * check.sliceSize) + " bytes) would be needed";
}

std::vector<std::string> RecoveryFilesOf(const std::string& folder, const std::string& baseName) {
    // Keys, so that a first piece typed in other capitals finds its set's files where case does not matter.
    const std::string index = FileNameKey(baseName + ".par2");
    const std::string prefix = FileNameKey(baseName + ".");
    const std::string suffix = FileNameKey(".par2");
    std::vector<std::pair<std::string, std::string>> names; // key, name
    for (const std::string& name : FolderEntries(FolderOrHere(folder))) {
        const std::string key = FileNameKey(name);
        const bool ours = key == index || (key.size() > prefix.size() + suffix.size() && key.starts_with(prefix) &&
                                           key.ends_with(suffix));
        const auto entry = ours ? EntryAt(JoinPath(FolderOrHere(folder), name)) : std::nullopt;
        if (entry && entry->kind == FileKind::Regular) {
            names.emplace_back(key, name);
        }
    }
    std::sort(names.begin(), names.end(), [&](const auto& left, const auto& right) {
        return (left.first == index) != (right.first == index) ? left.first == index : left.second < right.second;
    });
    std::vector<std::string> paths;
    for (const auto& [key, name] : names) {
        paths.push_back(JoinPath(FolderOrHere(folder), name));
    }
    return paths;
}

std::vector<std::string> RecoveryFilesOfOldSet(const std::string& firstPiecePath,
                                               const std::vector<std::string>& listedNames) {
    const PieceNumbering numbering(firstPiecePath);
    const std::string baseName = SetName(firstPiecePath);
    std::vector<std::string> paths;
    try {
        paths = RecoveryFilesOf(numbering.Folder(), baseName);
    } catch (const Error&) {
        return {}; // a folder that cannot be listed holds nothing of ours that we could remove
    }
    std::set<std::string> oldPieces;
    for (const NumberedPiece& piece : PiecesOfSet(firstPiecePath)) {
        if (const auto entry = EntryAt(piece.path); entry && entry->kind == FileKind::Regular && entry->size > 0) {
            oldPieces.insert(FileNameKey(FileNameOf(piece.path)));
        }
    }
    std::set<std::string> listed;
    for (const std::string& name : listedNames) {
        listed.insert(FileNameKey(name));
    }
    NoProgress bar;
    WorkProgress progress(bar, 0);
    const RecoveryFilesRead read = ReadRecoveryFiles(paths, ThreadsFor(0), {kDefaultMemoryLimit, false}, progress);
    std::vector<std::string> own;
    for (std::size_t file = 0; file < paths.size(); ++file) {
        bool describesOnlyPieces = true;
        bool describesOldSet = false;
        for (const RecoverySetRead& set : read.sets) {
            if (!set.files.contains(file)) {
                continue;
            }
            std::set<std::string> described;
            for (const auto& [id, description] : set.descriptions) {
                describesOnlyPieces = describesOnlyPieces && numbering.NumberOf(description.name).has_value();
                described.insert(FileNameKey(description.name));
            }
            describesOldSet = describesOldSet || (set.descriptions.size() == set.main.fileIds.size() &&
                                                  !described.empty() && described == oldPieces);
        }
        // Another set's packets make a file another set's, whatever the checksum file lists.
        if (describesOnlyPieces && (describesOldSet || listed.contains(FileNameKey(FileNameOf(paths[file]))))) {
            own.push_back(paths[file]);
        }
    }
    return own;
}

SetCheck CheckRecoverySet(const std::string& firstPiecePath, const WorkSettings& work, TProgressBar& progress) {
    WorkProgress workProgress(progress, 0);
    return Analyse(firstPiecePath, work, workProgress).check;
}

SetCheck RepairRecoverySet(const std::string& firstPiecePath, const WorkSettings& work, TProgressBar& progress) {
    WorkProgress workProgress(progress, 0);
    Analysis analysis = Analyse(firstPiecePath, work, workProgress);
    if (analysis.check.Whole()) {
        return analysis.check;
    }
    if (!analysis.check.Repairable()) {
        throw Error(ShortfallMessage(analysis.check));
    }
    std::vector<Rebuilt> rebuilt;
    for (SetFile& file : analysis.files) {
        if (file.state != FileState::Intact) {
            rebuilt.push_back(
                {&file, std::make_unique<ReplacingFile>(file.path, PermissionsFor(analysis.files, file))});
        }
    }
    const RecoverySetRead& set = *analysis.set;
    const std::string& indexPath = analysis.read.paths.front();
    FileCache files;
    const SourcePlan plan = PlanSources(analysis, rebuilt, files);
    const auto sliceSize = static_cast<std::int64_t>(set.main.sliceSize);
    workProgress.AddToTotal(static_cast<std::int64_t>(plan.found.size() + plan.lostConstants.size()) *
                            WorkedSliceBytes(analysis));
    for (Rebuilt& file : rebuilt) {
        workProgress.AddToTotal(static_cast<std::int64_t>(file.file->description.length));
    }
    ForEachOnThreads(
        rebuilt.size(), ThreadsFor(work.threads),
        [&](std::size_t index) { CopyFoundSlices(rebuilt[index], sliceSize, workProgress); }, workProgress);
    if (!plan.lostConstants.empty()) {
        std::vector<std::uint32_t> exponents;
        for (const FoundRecoverySlice& slice : set.recoverySlices) {
            exponents.push_back(slice.exponent);
        }
        RequireDecodingWithin(plan.lostConstants.size(), work.memoryLimit);
        const auto decoding = ChooseDecoding(plan.lostConstants, exponents);
        if (!decoding) {
            throw Error(ShortfallMessage(analysis.check) +
                        " (some recovery slices found repeat what others hold)");
        }
        std::vector<SliceLocation> recovery;
        std::vector<std::size_t> recoveryFiles;
        for (const std::string& path : analysis.read.paths) {
            recoveryFiles.push_back(files.Add(path));
        }
        for (const std::uint32_t exponent : decoding->exponents) {
            const auto slice = std::find_if(set.recoverySlices.begin(), set.recoverySlices.end(),
                                            [&](const FoundRecoverySlice& s) { return s.exponent == exponent; });
            recovery.push_back({recoveryFiles[slice->file],
                                slice->offset + static_cast<std::int64_t>(kRecoveryDataOffset), sliceSize});
        }
        ComputeLostSlices(analysis, plan, *decoding, recovery, files, work, workProgress);
    }
    ForEachOnThreads(
        rebuilt.size(), ThreadsFor(work.threads),
        [&](std::size_t index) { RequireRebuiltWhole(rebuilt[index], indexPath, workProgress); }, workProgress);
    workProgress.Report();
    for (Rebuilt& file : rebuilt) {
        file.replacement->Commit();
        if (!file.file->listedSha256.empty()) {
            analysis.check.matchingChecksumFile.push_back(file.file->path);
        }
    }
    return analysis.check;
}

} // namespace fendrel::par2
