// Checking a set against its recovery files, and rebuilding what is lost.
#include "engine/Error.h"
#include "engine/PieceNames.h"
#include "engine/ReplacingFile.h"
#include "engine/galois/Galois16.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Recovery.h"
#include "engine/par2/SetReader.h"
#include "engine/par2/SliceMath.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace fendrel::par2 {
namespace {

constexpr std::size_t kReadBuffer = 1 << 20;

// A file of the set as the recovery files describe it, and what was found of it.
struct SetFile {
    FileDescription description;
    const SliceChecksums* checksums = nullptr;
    std::string path;
    std::int64_t firstSlice = 0;  // its first slice's number in the set
    std::vector<bool> sliceFound; // each slice, sound where it should be
    FileState state = FileState::Intact;
    Permissions permissions = 0; // of the file found, if one was
};

struct Analysis {
    RecoveryFilesRead read;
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
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(padding - done, buffer.size()));
        md5.Update(buffer.data(), step);
        done += static_cast<std::int64_t>(step);
    }
    return md5.Final();
}

// A name in a File Description must name a file in the set's own folder, and nothing else.
void RequirePlainName(const std::string& name, const std::string& indexPath) {
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
    if (!plain) {
        throw PathError("The recovery files of ", indexPath,
                        " name a file outside their folder (\"" + name + "\"); they are not used");
    }
}

void CheckFile(SetFile& file, std::int64_t sliceSize, WorkProgress& progress) {
    const auto length = static_cast<std::int64_t>(file.description.length);
    const std::int64_t slices = SlicesOf(length, sliceSize);
    file.sliceFound.assign(static_cast<std::size_t>(slices), false);
    const auto entry = EntryAt(file.path);
    if (!entry) {
        file.state = FileState::Missing;
        return;
    }
    if (entry->kind != FileKind::Regular) {
        throw FileError("open", file.path, KindReason(entry->kind));
    }
    const FileStream stream = FileStream::OpenRead(file.path);
    file.permissions = stream.Access();
    if (stream.Size() == length && Md5OfRange(stream, 0, length, 0, progress) == file.description.wholeMd5) {
        file.sliceFound.assign(file.sliceFound.size(), true);
        return;
    }
    file.state = FileState::Damaged;
    if (!file.checksums || file.checksums->slices.size() != file.sliceFound.size()) {
        return;
    }
    for (std::int64_t slice = 0; slice < slices; ++slice) {
        const std::int64_t start = slice * sliceSize;
        const std::int64_t bytes = std::min(sliceSize, length - start);
        const auto md5 = Md5OfRange(stream, start, bytes, sliceSize - bytes, progress);
        file.sliceFound[static_cast<std::size_t>(slice)] =
            md5 == file.checksums->slices[static_cast<std::size_t>(slice)].md5;
    }
}

std::vector<SetFile> DescribedFiles(const RecoveryFilesRead& read, const std::string& folder) {
    std::vector<SetFile> files;
    std::int64_t slices = 0;
    for (const Md5Digest& id : read.main.fileIds) {
        const auto description = read.descriptions.find(id);
        if (description == read.descriptions.end()) {
            throw PathError("The recovery files of ", read.paths.front(),
                            " have lost the description of a file of the set; they are damaged beyond use");
        }
        RequirePlainName(description->second.name, read.paths.front());
        if (description->second.length > static_cast<std::uint64_t>(kMostInputSlices) * read.main.sliceSize) {
            throw PathError("The recovery files of ", read.paths.front(),
                            " describe more than " + std::to_string(kMostInputSlices) + " slices");
        }
        SetFile file;
        file.description = description->second;
        const auto checksums = read.checksums.find(id);
        file.checksums = checksums == read.checksums.end() ? nullptr : &checksums->second;
        file.path = JoinPath(FolderOrHere(folder), file.description.name);
        file.firstSlice = slices;
        slices += SlicesOf(static_cast<std::int64_t>(file.description.length),
                           static_cast<std::int64_t>(read.main.sliceSize));
        files.push_back(std::move(file));
    }
    if (slices > kMostInputSlices) {
        throw PathError("The recovery files of ", read.paths.front(),
                        " describe more than " + std::to_string(kMostInputSlices) + " slices");
    }
    return files;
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

Analysis Analyse(const std::string& folder, const std::string& baseName, const WorkSettings& work,
                 WorkProgress& progress) {
    const std::vector<std::string> paths = RecoveryFilesOf(folder, baseName);
    if (paths.empty()) {
        throw PathError("There are no recovery files ", JoinPath(FolderOrHere(folder), baseName + ".par2"),
                        " (nor .vol files) for this set");
    }
    progress.AddToTotal(FileBytes(paths));
    Analysis analysis{ReadRecoveryFiles(paths, ThreadsFor(work.threads), progress), {}, {}};
    analysis.files = DescribedFiles(analysis.read, folder);
    const auto sliceSize = static_cast<std::int64_t>(analysis.read.main.sliceSize);
    for (const SetFile& file : analysis.files) {
        progress.AddToTotal(static_cast<std::int64_t>(file.description.length));
    }
    ForEachOnThreads(
        analysis.files.size(), ThreadsFor(work.threads),
        [&](std::size_t index) { CheckFile(analysis.files[index], sliceSize, progress); }, progress);
    SetCheck& check = analysis.check;
    check.sliceSize = sliceSize;
    check.recoverySlices = static_cast<std::int64_t>(analysis.read.recoverySlices.size());
    for (const SetFile& file : analysis.files) {
        const auto lost = std::count(file.sliceFound.begin(), file.sliceFound.end(), false);
        check.files.push_back(
            {file.description.name, static_cast<std::int64_t>(file.description.length), file.state, lost});
        check.inputSlices += static_cast<std::int64_t>(file.sliceFound.size());
        check.slicesLost += lost;
    }
    return analysis;
}

// A file being rebuilt: its temporary file, filled with the slices found, the rest to come.
struct Rebuilt {
    SetFile* file;
    std::unique_ptr<ReplacingFile> replacement;
};

void CopyFoundSlices(Rebuilt& rebuilt, std::int64_t sliceSize) {
    const FileStream* old = rebuilt.replacement->Replaced();
    FileStream& target = rebuilt.replacement->Stream();
    const auto length = static_cast<std::int64_t>(rebuilt.file->description.length);
    CopyBuffer buffer;
    const std::string zeros(static_cast<std::size_t>(std::min<std::int64_t>(sliceSize, kReadBuffer)), '\0');
    for (std::size_t slice = 0; slice < rebuilt.file->sliceFound.size(); ++slice) {
        const std::int64_t start = static_cast<std::int64_t>(slice) * sliceSize;
        const std::int64_t bytes = std::min(sliceSize, length - start);
        if (rebuilt.file->sliceFound[slice] && old) {
            old->CopyRangeTo(target, start, bytes, buffer);
            continue;
        }
        for (std::int64_t done = 0; done < bytes;) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(bytes - done, zeros.size()));
            target.Write(std::string_view(zeros.data(), step));
            done += static_cast<std::int64_t>(step);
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
    const auto sliceSize = static_cast<std::int64_t>(analysis.read.main.sliceSize);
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

// Lost slice j = sum_i inverse[j][i] * (recovery slice i + sum_k c_k^(e_i) * found slice k),
// computed in passes over parts of the slices and written into the rebuilt files.
void ComputeLostSlices(const Analysis& analysis, const SourcePlan& plan, const Decoding& decoding,
                       const std::vector<SliceLocation>& recovery, FileCache& files, const WorkSettings& work,
                       WorkProgress& progress) {
    const auto sliceSize = static_cast<std::int64_t>(analysis.read.main.sliceSize);
    const std::size_t lost = plan.lostConstants.size();
    const std::size_t batch = std::max<std::size_t>(1, std::min(kSlicesPerBatch, plan.found.size()));
    const std::size_t part = PassBytes(sliceSize, 2 * lost + batch, work.memoryLimit);
    std::vector<std::byte> sums(lost * part);
    std::vector<std::byte> results(lost * part);
    std::vector<std::byte> sources(batch * part);
    std::vector<std::uint16_t> factors(lost * batch);
    std::vector<std::byte*> sumPointers;
    std::vector<std::byte*> resultPointers;
    for (std::size_t i = 0; i < lost; ++i) {
        sumPointers.push_back(sums.data() + i * part);
        resultPointers.push_back(results.data() + i * part);
    }
    const std::vector<const std::byte*> sumSources(sumPointers.begin(), sumPointers.end());
    const unsigned threads = ThreadsFor(work.threads);
    for (std::int64_t from = 0; from < sliceSize; from += static_cast<std::int64_t>(part)) {
        const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(part, sliceSize - from));
        for (std::size_t i = 0; i < lost; ++i) {
            ReadSliceRange(files, recovery[i], from, sumPointers[i], bytes);
        }
        for (std::size_t first = 0; first < plan.found.size(); first += batch) {
            const std::size_t count = std::min(batch, plan.found.size() - first);
            std::vector<const std::byte*> sourcePointers;
            for (std::size_t k = 0; k < count; ++k) {
                ReadSliceRange(files, plan.found[first + k], from, sources.data() + k * part, bytes);
                sourcePointers.push_back(sources.data() + k * part);
                for (std::size_t i = 0; i < lost; ++i) {
                    factors[i * count + k] = Factor(plan.foundConstants[first + k], decoding.exponents[i]);
                }
            }
            AddProducts(sourcePointers, factors, sumPointers, bytes, threads);
            progress.Add(static_cast<std::int64_t>(count * bytes));
            progress.Report();
        }
        std::fill(results.begin(), results.end(), std::byte{0});
        AddProducts(sumSources, decoding.inverse, resultPointers, bytes, threads);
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

void RequireRebuiltWhole(Rebuilt& rebuilt, WorkProgress& progress) {
    const FileDescription& description = rebuilt.file->description;
    const auto md5 =
        Md5OfRange(rebuilt.replacement->Stream(), 0, static_cast<std::int64_t>(description.length), 0, progress);
    if (md5 != description.wholeMd5) {
        throw PathError("The rebuilt ", rebuilt.file->path,
                        " does not match its MD5 checksum in the recovery files, which must be damaged; nothing "
                        "was changed");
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
    const std::string index = baseName + ".par2";
    const std::string prefix = baseName + ".";
    constexpr std::string_view kSuffix = ".par2";
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries(FolderOrHere(folder))) {
        const bool ours =
            name == index ||
            (name.size() > prefix.size() + kSuffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
             name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0);
        const auto entry = ours ? EntryAt(JoinPath(FolderOrHere(folder), name)) : std::nullopt;
        if (entry && entry->kind == FileKind::Regular) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [&](const std::string& left, const std::string& right) {
        return (left == index) != (right == index) ? left == index : left < right;
    });
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(JoinPath(FolderOrHere(folder), name));
    }
    return paths;
}

void RemoveRecoveryFiles(const std::string& folder, const std::string& baseName,
                         const std::vector<std::string>& keep) {
    for (const std::string& path : RecoveryFilesOf(folder, baseName)) {
        if (std::find(keep.begin(), keep.end(), FileNameOf(path)) == keep.end()) {
            RemoveEntry(path);
        }
    }
}

SetCheck CheckRecoverySet(const std::string& folder, const std::string& baseName, const WorkSettings& work,
                          TProgressBar& progress) {
    WorkProgress workProgress(progress, 0);
    return Analyse(folder, baseName, work, workProgress).check;
}

SetCheck RepairRecoverySet(const std::string& folder, const std::string& baseName, const WorkSettings& work,
                           TProgressBar& progress) {
    WorkProgress workProgress(progress, 0);
    Analysis analysis = Analyse(folder, baseName, work, workProgress);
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
    FileCache files;
    const SourcePlan plan = PlanSources(analysis, rebuilt, files);
    const auto sliceSize = static_cast<std::int64_t>(analysis.read.main.sliceSize);
    workProgress.AddToTotal(static_cast<std::int64_t>(plan.found.size()) * sliceSize);
    for (Rebuilt& file : rebuilt) {
        CopyFoundSlices(file, sliceSize);
        workProgress.AddToTotal(static_cast<std::int64_t>(file.file->description.length));
    }
    if (!plan.lostConstants.empty()) {
        std::vector<std::uint32_t> exponents;
        for (const FoundRecoverySlice& slice : analysis.read.recoverySlices) {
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
            const auto slice =
                std::find_if(analysis.read.recoverySlices.begin(), analysis.read.recoverySlices.end(),
                             [&](const FoundRecoverySlice& s) { return s.exponent == exponent; });
            recovery.push_back({recoveryFiles[slice->file],
                                slice->offset + static_cast<std::int64_t>(kRecoveryDataOffset), sliceSize});
        }
        ComputeLostSlices(analysis, plan, *decoding, recovery, files, work, workProgress);
    }
    for (Rebuilt& file : rebuilt) {
        RequireRebuiltWhole(file, workProgress);
    }
    workProgress.Report();
    for (Rebuilt& file : rebuilt) {
        file.replacement->Commit();
    }
    return analysis.check;
}

} // namespace fendrel::par2
