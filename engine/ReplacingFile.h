#pragma once

#include "engine/FileStream.h"

#include <optional>
#include <string>

namespace fendrel {

// A file written under a temporary name beside its place and moved there only when it is
// whole, so that a failure or an interruption never leaves a partial file under the name,
// nor costs the file that was there. The temporary name is hidden and derived from the
// file's: ".<name>.fendrel-XXXXXX".
class ReplacingFile {
public:
    // Holds the file at `path`, if any, against other writers, and creates the temporary file,
    // exclusively and write-locked, with `permissions`.
    // Throws Error("Cannot create file \"<path>\". <reason>").
    ReplacingFile(const std::string& path, Permissions permissions);
    // Removes the temporary file unless it was moved into place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    FileStream& Stream() { return *stream_; }

    // The file being replaced, held open for reading and writing; null when there was none.
    const FileStream* Replaced() const { return replaced_ ? &*replaced_ : nullptr; }

    // Closes the file and puts it in its place, replacing what was there.
    void Commit();

private:
    std::string path_;
    std::optional<FileStream> replaced_; // held until the new file takes its place
    std::string temporaryPath_;
    std::optional<FileStream> stream_;
    bool committed_ = false;
};

} // namespace fendrel
