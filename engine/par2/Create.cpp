// Making a recovery set: hash the inputs, lay out the PAR2 files as par2cmdline does, then compute
// the recovery slices in as few passes over the inputs as the memory setting allows.
#include "engine/Error.h"
#include "engine/LargeBuffer.h"
#include "engine/PieceNames.h"
#include "engine/ReplacingFile.h"
#include "engine/galois/Galois16.h"
#include "engine/par2/FileHasher.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/GroupHashing.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Packets.h"
#include "engine/par2/Recovery.h"
#include "engine/par2/SliceMath.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace fendrel::par2 {
namespace {

constexpr std::string_view kCreator = "Created by Fendrel 1.0.0";
// Inputs are hashed through a buffer of this size.
constexpr std::size_t kHashBuffer = 1 << 20;

struct Input {
    std::string name;
    std::string path;
    std::int64_t size;
    Permissions permissions;
    const FileStream* held; // the caller's, if it holds the file open
    FileDescription description;
    SliceChecksums checksums;
};

// The file's description and slice checksums, once its bytes are hashed.
void Describe(Input& input, FileHasher::Checksums checksums) {
    FileDescription& description = input.description;
    description.wholeMd5 = checksums.whole;
    description.firstBytesMd5 = checksums.firstBytes;
    description.length = checksums.length;
    description.name = input.name;
    description.fileId = FileIdOf(description.firstBytesMd5, description.length, description.name);
    input.checksums.fileId = description.fileId;
    input.checksums.slices = std::move(checksums.slices);
}

std::int64_t RecoverySliceCount(const CreateOptions& options, std::int64_t inputSlices, std::int64_t sliceSize,
                                std::int64_t largestFile) {
    std::int64_t count = options.recoverySlices;
    if (count <= 0) {
        count = options.amount.wholeFiles > 0 ? options.amount.wholeFiles * SlicesOf(largestFile, sliceSize)
                                              : RecoverySlicesForShare(inputSlices, options.amount.percent);
    }
    if (count + options.firstExponent > kMostRecoverySlices) {
        throw Error("That much recovery data would take " + std::to_string(count) +
                    " recovery slices; PAR2 allows at most " + std::to_string(kMostRecoverySlices) +
                    "; ask for less");
    }
    return count;
}

// A packet's place in one of the PAR2 files.
struct Placed {
    std::size_t file;
    std::int64_t offset;
};

// The set's packets other than recovery slices, in par2cmdline's order.
struct CriticalPackets {
    std::vector<std::string> packets; // Main, File Descriptions, Input File Slice Checksums
    std::string creator;
};

// Places packets in the files as par2cmdline does: an index file with one copy of each critical
// packet; in the others, copies of the critical packets spread between the recovery slices (more
// copies in larger files), so that any file alone describes the set.
std::vector<Placed> PlaceRecoverySlices(const std::vector<PlannedFile>& planned, const CriticalPackets& critical,
                                        std::int64_t sliceSize, std::vector<ReplacingFile*>& files) {
    std::vector<Placed> recovery;
    const std::int64_t recoveryPacketSize = static_cast<std::int64_t>(kRecoveryDataOffset) + sliceSize;
    for (std::size_t fileIndex = 0; fileIndex < planned.size(); ++fileIndex) {
        FileStream& stream = files[fileIndex]->Stream();
        const PlannedFile& file = planned[fileIndex];
        std::int64_t offset = 0;
        // Packets that follow one another are written at once: a set of many pieces has thousands of
        // small packets in each file, and a system call each took most of the job's end.
        std::string following;
        std::int64_t followingAt = 0;
        const auto write = [&](const std::string& packet) {
            followingAt = following.empty() ? offset : followingAt;
            following += packet;
            offset += static_cast<std::int64_t>(packet.size());
        };
        const auto flush = [&] {
            stream.WriteAt(followingAt, following);
            following.clear();
        };
        if (file.count == 0) {
            for (const std::string& packet : critical.packets) {
                write(packet);
            }
        }
        std::uint64_t copies = 0;
        for (std::uint32_t left = file.count; left > 0; left >>= 1) {
            ++copies;
        }
        std::uint64_t owed = 0;
        std::size_t next = 0;
        for (std::uint32_t index = 0; index < file.count; ++index) {
            flush();
            recovery.push_back({fileIndex, offset});
            offset += recoveryPacketSize;
            for (owed += copies * critical.packets.size(); owed >= file.count; owed -= file.count) {
                write(critical.packets[next]);
                next = (next + 1) % critical.packets.size();
            }
        }
        write(critical.creator);
        flush();
    }
    return recovery;
}

CriticalPackets MakeCriticalPackets(const std::vector<Input>& inputs, std::int64_t sliceSize, Md5Digest& setId) {
    MainBody main;
    main.sliceSize = static_cast<std::uint64_t>(sliceSize);
    for (const Input& input : inputs) {
        main.fileIds.push_back(input.description.fileId);
    }
    const std::string mainBody = MainPacketBody(main);
    setId = Md5::Of(mainBody.data(), mainBody.size());
    CriticalPackets critical;
    critical.packets.push_back(Packet(setId, PacketKind::Main, mainBody));
    for (const Input& input : inputs) {
        critical.packets.push_back(
            Packet(setId, PacketKind::FileDescription, FileDescriptionBody(input.description)));
    }
    for (const Input& input : inputs) {
        critical.packets.push_back(Packet(setId, PacketKind::SliceChecksums, SliceChecksumsBody(input.checksums)));
    }
    critical.creator = Packet(setId, PacketKind::Creator, CreatorBody(kCreator));
    return critical;
}

std::vector<Input> OpenInputs(const std::string& folder, const std::vector<std::string>& inputNames,
                              const CreateOptions& options) {
    std::vector<Input> inputs;
    for (const std::string& name : inputNames) {
        const std::string path = JoinPath(FolderOrHere(folder), name);
        const auto held = std::find_if(options.heldFiles.begin(), options.heldFiles.end(),
                                       [&](const auto& file) { return file.first == name; });
        const FileStream* heldStream = held == options.heldFiles.end() ? nullptr : held->second;
        const auto entry = EntryAt(path);
        if (!entry || entry->kind != FileKind::Regular) {
            // Opening says why: no such file, a link, a pipe.
            FileStream::OpenRead(path);
            throw FileError("open", path, KindReason(entry ? entry->kind : FileKind::Other));
        }
        if (entry->size > 0) {
            inputs.push_back({name, path, entry->size, entry->permissions, heldStream, {}, {}});
        }
    }
    if (inputs.empty()) {
        throw Error("There is nothing to protect: every file of the set is empty");
    }
    return inputs;
}

// The recovery slices: slice r is the sum over input slices k of c_k^(e_r) times slice k.
class RecoveryComputation {
public:
    RecoveryComputation(const std::vector<Input>& inputs, std::int64_t sliceSize, std::uint32_t firstExponent,
                        std::int64_t recoverySlices)
        : sliceSize_(sliceSize) {
        for (const Input& input : inputs) {
            const std::size_t file = input.held ? files_.Add(*input.held) : files_.Add(input.path);
            for (std::int64_t start = 0; start < input.size; start += sliceSize) {
                slices_.push_back({file, start, std::min(sliceSize, input.size - start)});
            }
        }
        constants_ = galois::InputSliceConstants(slices_.size());
        for (std::int64_t r = 0; r < recoverySlices; ++r) {
            exponents_.push_back(firstExponent + static_cast<std::uint32_t>(r));
        }
    }

    // Computes the recovery slices in passes over parts of the slices, handing each part to `store`;
    // a batch of slices is read while the one before is added in.
    template <class Store> void Run(const WorkSettings& work, WorkProgress& progress, Store store) {
        const auto [batch, part] = ShapePasses(sliceSize_, exponents_.size(), slices_.size(), work.memoryLimit);
        LargeBuffer outputs(exponents_.size() * part);
        std::vector<std::byte*> outputPointers;
        for (std::size_t r = 0; r < exponents_.size(); ++r) {
            outputPointers.push_back(outputs.data() + r * part);
        }
        OverlappedSums sums(batch, part, ThreadsFor(work.threads), &progress);
        for (std::int64_t from = 0; from < sliceSize_; from += static_cast<std::int64_t>(part)) {
            const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(part, sliceSize_ - from));
            if (from > 0) {
                std::ranges::fill(outputs.Span(), std::byte{0}); // it comes zeroed for the first pass
            }
            for (std::size_t first = 0; first < slices_.size(); first += batch) {
                const std::size_t count = std::min(batch, slices_.size() - first);
                SumBatch next{{}, std::vector<std::uint16_t>(exponents_.size() * count), outputPointers, bytes};
                for (std::size_t k = 0; k < count; ++k) {
                    ReadSliceRange(files_, slices_[first + k], from, sums.Filling(k), bytes);
                    next.sources.push_back(sums.Filling(k));
                    for (std::size_t r = 0; r < exponents_.size(); ++r) {
                        next.factors[r * count + k] = Factor(constants_[first + k], exponents_[r]);
                    }
                    progress.Report();
                }
                sums.Submit(std::move(next));
                progress.Add(static_cast<std::int64_t>(count * bytes));
            }
            sums.Finish();
            store(from, bytes, std::vector<const std::byte*>(outputPointers.begin(), outputPointers.end()),
                  part == static_cast<std::size_t>(sliceSize_));
        }
    }

private:
    std::int64_t sliceSize_;
    FileCache files_;
    std::vector<SliceLocation> slices_;
    std::vector<std::uint16_t> constants_;
    std::vector<std::uint32_t> exponents_;
};

std::vector<std::int64_t> SizesOf(const std::vector<Input>& inputs) {
    std::vector<std::int64_t> sizes;
    for (const Input& input : inputs) {
        sizes.push_back(input.size);
    }
    return sizes;
}

// The checksums the caller made of the input as it wrote it, if they are of its present length.
const FileHasher::Checksums* HashedByCaller(const Input& input, const CreateOptions& options) {
    const auto given = options.hashedInputs.find(input.name);
    const bool usable =
        given != options.hashedInputs.end() && given->second.length == static_cast<std::uint64_t>(input.size);
    return usable ? &given->second : nullptr;
}

std::int64_t BytesToHash(const std::vector<Input>& inputs, const CreateOptions& options) {
    std::int64_t bytes = 0;
    for (const Input& input : inputs) {
        bytes += HashedByCaller(input, options) ? 0 : input.size;
    }
    return bytes;
}

// The checksums of a group of inputs, read here: side by side in the MD5 lanes when the system's
// cache holds them (as it does the pieces a split has just written).
void HashGroupOfInputs(std::span<Input* const> group, std::int64_t sliceSize, unsigned threads,
                       WorkProgress& work) {
    std::vector<std::optional<FileStream>> opened(group.size());
    std::vector<GroupMember> members;
    for (std::size_t index = 0; index < group.size(); ++index) {
        const Input& input = *group[index];
        if (!input.held) {
            opened[index].emplace(FileStream::OpenRead(input.path, FileStream::Accepts::RegularFilesNoLinks));
        }
        members.push_back({input.held ? input.held : &*opened[index], input.size, false});
    }
    std::vector<GroupChecksums> made = HashGroup(members, sliceSize, threads, work);
    for (std::size_t index = 0; index < group.size(); ++index) {
        if (!made[index].par2) {
            throw PathError("The file ", group[index]->path, " changed while its recovery data was made");
        }
        Describe(*group[index], std::move(*made[index].par2));
    }
}

// Every input's description and slice checksums: those the caller made, else made of the files,
// read here as many at once as fill the vector lanes. Then the inputs in PAR2's order.
void HashInputs(std::vector<Input>& inputs, const SetPlan& plan, const CreateOptions& options,
                WorkProgress& work) {
    std::vector<Input*> unhashed;
    for (Input& input : inputs) {
        if (const FileHasher::Checksums* given = HashedByCaller(input, options)) {
            Describe(input, *given);
        } else {
            unhashed.push_back(&input);
        }
    }
    const unsigned threads = ThreadsFor(options.work.threads);
    const std::size_t together = FilesAtOnce(threads);
    for (std::size_t first = 0; first < unhashed.size(); first += together) {
        HashGroupOfInputs(std::span(unhashed).subspan(first, std::min(together, unhashed.size() - first)),
                          plan.sliceSize, threads, work);
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& left, const Input& right) {
        return FileIdBefore(left.description.fileId, right.description.fileId);
    });
}

// The PAR2 files being written under temporary names, and where each recovery packet goes in them.
struct RecoveryFiles {
    std::vector<PlannedFile> planned;
    std::vector<std::unique_ptr<ReplacingFile>> files;
    std::vector<Placed> placed;

    FileStream& StreamOf(std::size_t r) { return files[placed[r].file]->Stream(); }
    std::int64_t DataOffsetOf(std::size_t r) const {
        return placed[r].offset + static_cast<std::int64_t>(kRecoveryDataOffset);
    }
};

RecoveryFiles OpenRecoveryFiles(const std::string& folder, const std::string& baseName, const SetPlan& plan,
                                const CreateOptions& options, const CriticalPackets& critical,
                                Permissions permissions) {
    RecoveryFiles made;
    made.planned = PlanFiles(baseName, options.firstExponent, static_cast<std::uint32_t>(plan.recoverySlices));
    std::vector<ReplacingFile*> pointers;
    for (const PlannedFile& file : made.planned) {
        made.files.push_back(
            std::make_unique<ReplacingFile>(JoinPath(FolderOrHere(folder), file.name), permissions));
        pointers.push_back(made.files.back().get());
    }
    made.placed = PlaceRecoverySlices(made.planned, critical, plan.sliceSize, pointers);
    return made;
}

Md5 RecoveryPacketHash(const Md5Digest& setId, const CreateOptions& options, std::size_t r) {
    return RecoverySliceHashStart(setId, options.firstExponent + static_cast<std::uint32_t>(r));
}

// Bytes `from` to `from + bytes` of the recovery slices numbered `first` on, into their packets.
void WriteSlices(RecoveryFiles& files, std::int64_t from, std::size_t bytes,
                 const std::vector<const std::byte*>& slices, std::size_t first, std::size_t count) {
    for (std::size_t r = first; r < first + count; ++r) {
        files.StreamOf(r).WriteAt(files.DataOffsetOf(r) + from,
                                  std::string_view(reinterpret_cast<const char*>(slices[r]), bytes));
    }
}

// Recovery slices whole in memory written into their packets, and the packets hashed side by side
// in the vector lanes, a share of them on each thread: the system's copy of the writes then runs
// on every core, beside the hashing, instead of on one alone at the end of the job.
void WriteAndHashPacketsInMemory(RecoveryFiles& files, const Md5Digest& setId, std::uint32_t firstExponent,
                                 const std::vector<const std::byte*>& slices, std::size_t sliceSize,
                                 unsigned threads, std::vector<Md5Digest>& packetHashes, WorkProgress& work) {
    const std::size_t share = (slices.size() + threads - 1) / threads;
    ForEachOnThreads(
        threads, threads,
        [&](std::size_t thread) {
            const std::size_t first = std::min(slices.size(), thread * share);
            const std::size_t count = std::min(share, slices.size() - first);
            WriteSlices(files, 0, sliceSize, slices, first, count);
            std::vector<std::string> heads;
            std::vector<std::span<const std::byte>> runs;
            for (std::size_t r = first; r < first + count; ++r) {
                heads.push_back(RecoverySliceHashedHead(setId, firstExponent + static_cast<std::uint32_t>(r)));
            }
            for (const std::string& head : heads) {
                runs.push_back(std::as_bytes(std::span(head)));
            }
            FileHashers hashers(count, 0);
            hashers.Update(runs);
            runs.clear();
            for (std::size_t r = first; r < first + count; ++r) {
                runs.emplace_back(slices[r], sliceSize);
            }
            hashers.Update(runs);
            const std::vector<FileHasher::Checksums> checksums = hashers.Final();
            for (std::size_t k = 0; k < count; ++k) {
                packetHashes[first + k] = checksums[k].whole;
            }
            work.Add(static_cast<std::int64_t>(count * sliceSize));
        },
        work);
}

// Whether the caller's feed was made for these inputs: the same names with the same file IDs,
// so the same order and slice constants.
bool FedFor(const RecoveryFeed& fed, const std::vector<Input>& inputs) {
    const std::map<std::string, Md5Digest>& ids = fed.FileIds();
    return ids.size() == inputs.size() && std::all_of(inputs.begin(), inputs.end(), [&](const Input& input) {
               const auto id = ids.find(input.name);
               return id != ids.end() && id->second == input.description.fileId;
           });
}

// The recovery slices, from the caller's feed when it was made for these inputs, else in as few
// passes over the inputs as the memory setting allows, each part written into its packet as it
// is done; returns each packet's hash, made of the slices in memory when they were whole there,
// else read back from the files.
std::vector<Md5Digest> ComputeRecoverySlices(const std::vector<Input>& inputs, const SetPlan& plan,
                                             const CreateOptions& options, const Md5Digest& setId,
                                             RecoveryFiles& files, WorkProgress& work) {
    std::vector<Md5Digest> packetHashes(files.placed.size());
    const unsigned threads = ThreadsFor(options.work.threads);
    bool hashedInMemory = false;
    const auto store = [&](std::int64_t from, std::size_t bytes, const std::vector<const std::byte*>& outputs,
                           bool whole) {
        if (!whole) {
            WriteSlices(files, from, bytes, outputs, 0, outputs.size());
            return;
        }
        hashedInMemory = true;
        WriteAndHashPacketsInMemory(files, setId, options.firstExponent, outputs, bytes, threads, packetHashes,
                                    work);
    };
    if (options.fed && FedFor(*options.fed, inputs)) {
        store(0, static_cast<std::size_t>(plan.sliceSize), options.fed->Slices(), true);
        return packetHashes;
    }
    if (options.fed) {
        options.fed->Release(); // made for other bytes: its memory goes to the passes below
        work.AddToTotal(plan.inputSlices * plan.sliceSize);
    }
    RecoveryComputation computation(inputs, plan.sliceSize, options.firstExponent, plan.recoverySlices);
    computation.Run(options.work, work, store);
    if (hashedInMemory) {
        return packetHashes;
    }
    ForEachOnThreads(
        files.placed.size(), threads,
        [&](std::size_t r) {
            Md5 md5 = RecoveryPacketHash(setId, options, r);
            std::vector<std::byte> buffer(kHashBuffer);
            for (std::int64_t done = 0; done < plan.sliceSize;) {
                const auto step =
                    static_cast<std::size_t>(std::min<std::int64_t>(plan.sliceSize - done, kHashBuffer));
                files.StreamOf(r).ReadAt(files.DataOffsetOf(r) + done, buffer.data(), step);
                md5.Update(buffer.data(), step);
                done += static_cast<std::int64_t>(step);
            }
            packetHashes[r] = md5.Final();
            work.Add(plan.sliceSize);
        },
        work);
    return packetHashes;
}

void WriteRecoveryHeads(RecoveryFiles& files, const Md5Digest& setId, const SetPlan& plan,
                        const CreateOptions& options, const std::vector<Md5Digest>& packetHashes) {
    for (std::size_t r = 0; r < files.placed.size(); ++r) {
        files.StreamOf(r).WriteAt(
            files.placed[r].offset,
            RecoverySliceHeadWithHash(setId, options.firstExponent + static_cast<std::uint32_t>(r),
                                      static_cast<std::uint64_t>(plan.sliceSize), packetHashes[r]));
    }
}

// Moves the new files into place.
CreateResult CommitRecoveryFiles(const std::string& folder, RecoveryFiles& files, const SetPlan& plan) {
    CreateResult result{{}, plan.sliceSize, plan.inputSlices, plan.recoverySlices};
    for (std::size_t index = 0; index < files.files.size(); ++index) {
        files.files[index]->Commit();
        result.files.push_back(JoinPath(FolderOrHere(folder), files.planned[index].name));
    }
    return result;
}

} // namespace

struct RecoveryFeed::State {
    std::int64_t sliceSize;
    std::vector<std::int64_t> sizes;
    std::map<std::string, Md5Digest> fileIds;
    std::vector<std::int64_t> firstSlice; // of each input, in the set's order, by the order its bytes pass
    std::vector<std::uint16_t> constants;
    std::vector<std::uint32_t> exponents;
    LargeBuffer outputs;
    std::vector<std::byte*> outputPointers;
    std::size_t batch;
    OverlappedSums sums;
    // Where the bytes taken have got to: the input, the slice in it, the bytes of that slice.
    std::size_t input = 0;
    std::int64_t slice = 0;
    std::int64_t sliceFilled = 0;
    std::vector<std::uint16_t> batchConstants; // of the slices in the buffer being filled

    State(std::int64_t sliceSize, std::size_t recoverySlices, const PassShape& shape, unsigned threads)
        : sliceSize(sliceSize), outputs(recoverySlices * static_cast<std::size_t>(sliceSize)), batch(shape.batch),
          sums(shape.batch, shape.part, threads, nullptr) {
        for (std::size_t r = 0; r < recoverySlices; ++r) {
            outputPointers.push_back(outputs.data() + r * static_cast<std::size_t>(sliceSize));
        }
    }

    void SubmitBatch() {
        const std::size_t count = batchConstants.size();
        SumBatch next{{},
                      std::vector<std::uint16_t>(exponents.size() * count),
                      outputPointers,
                      static_cast<std::size_t>(sliceSize)};
        for (std::size_t k = 0; k < count; ++k) {
            next.sources.push_back(sums.Filling(k));
            for (std::size_t r = 0; r < exponents.size(); ++r) {
                next.factors[r * count + k] = Factor(batchConstants[k], exponents[r]);
            }
        }
        sums.Submit(std::move(next));
        batchConstants.clear();
    }

    // The slice being filled is whole (the rest of it zeros, at the end of an input).
    void EndSlice() {
        std::byte* filled = sums.Filling(batchConstants.size());
        std::memset(filled + sliceFilled, 0, static_cast<std::size_t>(sliceSize - sliceFilled));
        batchConstants.push_back(constants[static_cast<std::size_t>(firstSlice[input] + slice)]);
        sliceFilled = 0;
        ++slice;
        if (slice * sliceSize >= sizes[input]) {
            ++input;
            slice = 0;
        }
        if (batchConstants.size() == batch) {
            SubmitBatch();
        }
    }
};

bool RecoveryFeed::Fits(const SetPlan& plan, const CreateOptions& options) {
    try {
        const PassShape shape = ShapePasses(plan.sliceSize, static_cast<std::size_t>(plan.recoverySlices),
                                            static_cast<std::size_t>(plan.inputSlices), options.work.memoryLimit);
        return shape.part == static_cast<std::size_t>(plan.sliceSize);
    } catch (const Error&) {
        return false;
    }
}

RecoveryFeed::RecoveryFeed(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                           const std::vector<Md5Digest>& firstBytesMd5, const SetPlan& plan,
                           const CreateOptions& options) {
    const PassShape shape = ShapePasses(plan.sliceSize, static_cast<std::size_t>(plan.recoverySlices),
                                        static_cast<std::size_t>(plan.inputSlices), options.work.memoryLimit);
    state_ = std::make_unique<State>(plan.sliceSize, static_cast<std::size_t>(plan.recoverySlices), shape,
                                     ThreadsFor(options.work.threads));
    State& state = *state_;
    state.sizes = sizes;
    std::vector<std::size_t> order;
    std::vector<Md5Digest> ids;
    for (std::size_t index = 0; index < names.size(); ++index) {
        ids.push_back(FileIdOf(firstBytesMd5[index], static_cast<std::uint64_t>(sizes[index]), names[index]));
        state.fileIds.emplace(names[index], ids.back());
        order.push_back(index);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t left, std::size_t right) { return FileIdBefore(ids[left], ids[right]); });
    state.firstSlice.resize(names.size());
    std::int64_t slices = 0;
    for (const std::size_t index : order) {
        state.firstSlice[index] = slices;
        slices += SlicesOf(sizes[index], plan.sliceSize);
    }
    state.constants = galois::InputSliceConstants(static_cast<std::size_t>(slices));
    for (std::int64_t r = 0; r < plan.recoverySlices; ++r) {
        state.exponents.push_back(options.firstExponent + static_cast<std::uint32_t>(r));
    }
}

RecoveryFeed::~RecoveryFeed() = default;

void RecoveryFeed::Take(std::span<const std::byte> bytes) {
    State& state = *state_;
    while (!bytes.empty() && state.input < state.sizes.size()) {
        const std::int64_t inInput = state.slice * state.sliceSize + state.sliceFilled;
        const auto step = static_cast<std::size_t>(
            std::min<std::int64_t>({static_cast<std::int64_t>(bytes.size()), state.sizes[state.input] - inInput,
                                    state.sliceSize - state.sliceFilled}));
        std::memcpy(state.sums.Filling(state.batchConstants.size()) + state.sliceFilled, bytes.data(), step);
        state.sliceFilled += static_cast<std::int64_t>(step);
        bytes = bytes.subspan(step);
        if (state.sliceFilled == state.sliceSize ||
            inInput + static_cast<std::int64_t>(step) == state.sizes[state.input]) {
            state.EndSlice();
        }
    }
}

void RecoveryFeed::Abandon() {
    if (state_) {
        state_->sums.Abandon();
    }
}

const std::map<std::string, Md5Digest>& RecoveryFeed::FileIds() const {
    return state_->fileIds;
}

std::vector<const std::byte*> RecoveryFeed::Slices() {
    State& state = *state_;
    if (state.input < state.sizes.size()) {
        throw Error("The recovery data was given fewer bytes than the pieces hold");
    }
    if (!state.batchConstants.empty()) {
        state.SubmitBatch();
    }
    state.sums.Finish();
    return {state.outputPointers.begin(), state.outputPointers.end()};
}

void RecoveryFeed::Release() {
    state_.reset();
}

SetPlan PlanSet(const std::vector<std::int64_t>& inputSizes, const CreateOptions& options) {
    SetPlan plan;
    plan.sliceSize =
        options.sliceSize > 0 ? (options.sliceSize + 3) / 4 * 4 : ChooseSliceSize(inputSizes, kDefaultSliceCount);
    for (const std::int64_t size : inputSizes) {
        plan.inputBytes += size;
        plan.inputSlices += SlicesOf(size, plan.sliceSize);
    }
    if (plan.inputSlices > kMostInputSlices) {
        throw Error("The set would make " + std::to_string(plan.inputSlices) + " slices of " +
                    std::to_string(plan.sliceSize) + " bytes; PAR2 allows at most " +
                    std::to_string(kMostInputSlices) + " in one set");
    }
    plan.recoverySlices = RecoverySliceCount(options, plan.inputSlices, plan.sliceSize,
                                             *std::max_element(inputSizes.begin(), inputSizes.end()));
    return plan;
}

std::vector<std::string> PlanRecoveryFiles(const std::string& baseName,
                                           const std::vector<std::int64_t>& inputSizes,
                                           const CreateOptions& options) {
    std::vector<std::int64_t> sizes;
    std::copy_if(inputSizes.begin(), inputSizes.end(), std::back_inserter(sizes),
                 [](std::int64_t size) { return size > 0; });
    if (sizes.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const PlannedFile& file : PlanFiles(baseName, options.firstExponent,
                                             static_cast<std::uint32_t>(PlanSet(sizes, options).recoverySlices))) {
        names.push_back(file.name);
    }
    return names;
}

std::int64_t WorkAfterHashing(const SetPlan& plan, const RecoveryFeed* fed) {
    return (fed ? 0 : plan.inputSlices * plan.sliceSize) + plan.recoverySlices * plan.sliceSize;
}

CreateResult CreateRecoveryFiles(const std::string& folder, const std::string& baseName,
                                 const std::vector<std::string>& inputNames, const CreateOptions& options,
                                 TProgressBar& progress) {
    progress.SetPosition(0);
    // The inputs, and the slice size and counts they give.
    std::vector<Input> inputs = OpenInputs(folder, inputNames, options);
    const SetPlan plan = PlanSet(SizesOf(inputs), options);
    // Told by bytes: the inputs hashed here, the passes of the arithmetic, the recovery slices hashed.
    WorkProgress work(progress, BytesToHash(inputs, options) + WorkAfterHashing(plan, options.fed));
    // Each input described and its slices' checksums made, unless the caller made them as it wrote it.
    HashInputs(inputs, plan, options, work);
    // The packets that describe the set, and the set's id they give.
    Md5Digest setId{};
    const CriticalPackets critical = MakeCriticalPackets(inputs, plan.sliceSize, setId);
    // The PAR2 files, under temporary names, with the critical packets in place.
    RecoveryFiles files = OpenRecoveryFiles(folder, baseName, plan, options, critical, inputs.front().permissions);
    // The recovery slices, written into their packets as they are made.
    const std::vector<Md5Digest> packetHashes = ComputeRecoverySlices(inputs, plan, options, setId, files, work);
    // Each recovery packet's head, with the hash of its slice.
    WriteRecoveryHeads(files, setId, plan, options, packetHashes);
    // The new files in place.
    CreateResult result = CommitRecoveryFiles(folder, files, plan);
    progress.SetPosition(100);
    return result;
}

} // namespace fendrel::par2
