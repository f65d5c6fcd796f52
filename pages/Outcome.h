#pragma once
// What the pages say around a job: the question before replacing files, and the message that
// tells what a split or a join made. Paths are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fendrel::pages {

// The question to ask before a split writes pieces where a set of that name already lies
// (its first piece or its checksum file exists in the folder); nothing when there is none.
std::optional<std::string> SplitReplaceQuestion(const std::string& nameTemplate, const std::string& targetFolder);

// The question to ask before a join replaces an existing file; nothing when there is none
// (or when the output is no regular file: the join itself refuses that, with its reason).
std::optional<std::string> JoinReplaceQuestion(const std::string& outputPath);

// What a split made, as the message after "All operations were succesfull!" tells it.
struct SplitOutcome {
    std::string nameTemplate;
    std::string targetFolder;
    std::int64_t pieces;
    std::int64_t bytes;
    std::int64_t pieceSize;
    std::vector<std::string> recoveryFiles = {}; // the PAR2 files written beside them, if any
};

std::string SplitSucceededText(const SplitOutcome& outcome);

// The checksum file that will prove a join of the set of `firstPiecePath`: its name, when it
// is there before the join begins; the join checks every piece against it.
std::optional<std::string> ChecksumFileToCheck(const std::string& firstPiecePath);

// What a join made: the file, its size, whether `checkedAgainst` (a checksum file) proved it,
// and the pieces it rebuilt from recovery data first, as the engine named them (in any order:
// they are told in the order of their numbers).
std::string JoinSucceededText(const std::string& outputPath, std::int64_t bytes,
                              const std::optional<std::string>& checkedAgainst,
                              const std::vector<std::string>& rebuilt = {});

// The folder that holds a file, for the result box's "Open folder" ("." for a bare name).
std::string FolderToOpen(const std::string& path);

} // namespace fendrel::pages
