#include "engine/ChecksumFile.h"

#include "engine/Error.h"
#include "engine/PieceNames.h"
#include "engine/ReplacingFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace fendrel {
namespace {

constexpr std::string_view kExtension = ".sha256";
constexpr std::size_t kDigestLength = 64;
// Lines longer than this are no checksum: a name of a whole path's length, every character escaped.
constexpr std::size_t kLongestLine = 1 + kDigestLength + 2 + 2 * 4096;
// Blocks the checksum file is read in.
constexpr std::size_t kReadAtOnce = 64 * 1024;
constexpr std::string_view kUnfinished = "# fendrel: the split that made this set did not finish\n";
// sha256sum skips comment lines; this one gives the sizes that make the pieces' sizes known.
constexpr const char* kSizesFormat = "# fendrel: %lld bytes in pieces of %lld bytes";
constexpr std::string_view kRecoveryFile = "# fendrel: recovery file ";

// sha256sum's escaping: a name that holds a backslash or a line break is marked by a backslash
// before its line, and those characters are written as \\, \n and \r.
std::string Escaped(const std::string& name) {
    std::string escaped;
    for (const char character : name) {
        escaped += character == '\\'   ? "\\\\"
                   : character == '\n' ? "\\n"
                   : character == '\r' ? "\\r"
                                       : std::string(1, character);
    }
    return escaped;
}

std::string ChecksumLine(const std::string& digest, const std::string& name) {
    const std::string escaped = Escaped(name);
    return (escaped.size() == name.size() ? "" : "\\") + digest + "  " + escaped + "\n";
}

// A recovery file's comment line, its name escaped as a checksum line's is, the mark before the name.
std::string RecoveryFileLine(const std::string& name) {
    const std::string escaped = Escaped(name);
    return std::string(kRecoveryFile) + (escaped.size() == name.size() ? "" : "\\") + escaped + "\n";
}

std::optional<std::string> Unescaped(std::string_view name) {
    std::string plain;
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (name[index] != '\\') {
            plain += name[index];
            continue;
        }
        if (++index == name.size()) {
            return std::nullopt;
        }
        switch (name[index]) {
        case '\\':
            plain += '\\';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

bool IsDigest(std::string_view text) {
    return text.size() == kDigestLength &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The digest and the name of one line, before unescaping: "<digest>  <name>", "<digest> *<name>"
// or, as `sha256sum --tag` writes it, "SHA256 (<name>) = <digest>". Nothing when it is none.
std::optional<std::pair<std::string_view, std::string_view>> SplitChecksumLine(std::string_view line) {
    constexpr std::string_view kTagStart = "SHA256 (";
    constexpr std::string_view kTagEnd = ") = ";
    if (line.starts_with(kTagStart) && line.size() >= kTagStart.size() + kTagEnd.size() + kDigestLength &&
        line.substr(line.size() - kDigestLength - kTagEnd.size(), kTagEnd.size()) == kTagEnd) {
        return std::pair{
            line.substr(line.size() - kDigestLength),
            line.substr(kTagStart.size(), line.size() - kDigestLength - kTagEnd.size() - kTagStart.size())};
    }
    if (line.size() < kDigestLength + 3 || line[kDigestLength] != ' ' ||
        (line[kDigestLength + 1] != ' ' && line[kDigestLength + 1] != '*')) {
        return std::nullopt;
    }
    return std::pair{line.substr(0, kDigestLength), line.substr(kDigestLength + 2)};
}

// One line of the checksum file as digest (lower case) and name; nothing when it is none.
std::optional<std::pair<std::string, std::string>> ParseChecksumLine(std::string_view line) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) {
        line.remove_prefix(1);
    }
    const auto parts = SplitChecksumLine(line);
    if (!parts || !IsDigest(parts->first)) {
        return std::nullopt;
    }
    std::optional<std::string> plain = escaped ? Unescaped(parts->second) : std::string(parts->second);
    if (!plain) {
        return std::nullopt;
    }
    std::string digest(parts->first);
    for (char& character : digest) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return std::pair{digest, *plain};
}

// Bytes a checksum file of a set could need: a line for each piece and one for the whole, each
// as long as sha256sum could make it (a backslash, every character of the name escaped, CRLF),
// and room for comments.
std::int64_t MostChecksumFileBytes(const std::string& setName, std::int64_t pieceCount) {
    constexpr std::int64_t kLineFrame = 1 + kDigestLength + 2 + 2;
    constexpr std::int64_t kPieceExtension = 1 + 10; // a dot and the largest piece number
    constexpr std::int64_t kComments = 64 * 1024;
    const auto nameBytes = static_cast<std::int64_t>(setName.size());
    return pieceCount * (kLineFrame + 2 * (nameBytes + kPieceExtension)) + kLineFrame + 2 * nameBytes + kComments;
}

// The lines of a checksum file, taken one by one into what it says of the set.
class ChecksumLines {
public:
    ChecksumLines(const std::string& checksumPath, const std::string& setName)
        : checksumPath_(checksumPath), setKey_(FileNameKey(setName)) {
        checksums_.wholeName = setName;
    }

    // Throws for a line that is no checksum, and for a second, other checksum of the whole.
    void Take(std::string_view line) {
        ++lineNumber_;
        // sha256sum -c takes lines ended by CRLF, as a file edited on Windows has them.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '#') {
            TakeComment(line);
            return;
        }
        if (line.empty()) {
            return;
        }
        const auto parsed = ParseChecksumLine(line);
        if (!parsed) {
            throw PathError("Line " + std::to_string(lineNumber_) + " of the checksum file ", checksumPath_,
                            " is not a checksum; the file is damaged");
        }
        if (FileNameKey(parsed->second) != setKey_) {
            checksums_.pieceNames.push_back(parsed->second);
            checksums_.pieceDigests.push_back(parsed->first);
        } else if (checksums_.wholeDigest.empty() || checksums_.wholeDigest == parsed->first) {
            checksums_.wholeDigest = parsed->first;
        } else {
            throw PathError("The checksum file ", checksumPath_,
                            " gives two checksums for \"" + parsed->second + "\"; the file is damaged");
        }
    }

    // Throws when the file says the split did not finish, or lists no piece.
    SetChecksums Result() {
        if (unfinished_) {
            throw PathError("The split that made this set did not finish (", checksumPath_,
                            " says so); split the file again");
        }
        if (checksums_.pieceNames.empty()) {
            throw PathError("The checksum file ", checksumPath_, " lists no pieces; the file is damaged");
        }
        return std::move(checksums_);
    }

private:
    // Our own comments: the sizes of the split, or that it did not finish, and the recovery files.
    void TakeComment(std::string_view line) {
        unfinished_ = unfinished_ || kUnfinished.substr(0, kUnfinished.size() - 1) == line;
        long long sourceSize = 0;
        long long pieceSize = 0;
        if (std::sscanf(std::string(line).c_str(), kSizesFormat, &sourceSize, &pieceSize) == 2) {
            checksums_.sourceSize = sourceSize;
            checksums_.pieceSize = pieceSize;
        }
        if (line.starts_with(kRecoveryFile)) {
            const std::string_view name = line.substr(kRecoveryFile.size());
            const auto plain = name.starts_with('\\') ? Unescaped(name.substr(1)) : std::string(name);
            if (plain) {
                checksums_.recoveryFiles.push_back(*plain);
            }
        }
    }

    std::string checksumPath_;
    std::string setKey_;
    SetChecksums checksums_;
    int lineNumber_ = 0;
    bool unfinished_ = false;
};

// A read-only old checksum file in a folder that may be written is replaced like the pieces.
void Replace(const std::string& path, std::string_view contents, Permissions permissions) {
    ReplacingFile file(path, permissions, ReplacingFile::ReadOnlyFile::Replaced);
    file.Stream().Write(contents);
    file.Commit();
}

} // namespace

std::string ChecksumFilePath(std::string_view pieceOrTemplatePath) {
    return ReplaceLastExtension(pieceOrTemplatePath, kExtension);
}

std::string SetName(std::string_view pieceOrTemplatePath) {
    return FileNameOf(ReplaceLastExtension(pieceOrTemplatePath, ""));
}

void MarkSetUnfinished(const std::string& checksumPath, Permissions permissions) {
    Replace(checksumPath, kUnfinished, permissions);
}

void WriteChecksumFile(const std::string& checksumPath, const SetChecksums& checksums, Permissions permissions) {
    char sizes[128];
    std::snprintf(sizes, sizeof sizes, kSizesFormat, static_cast<long long>(checksums.sourceSize),
                  static_cast<long long>(checksums.pieceSize));
    std::string contents = std::string(sizes) + "\n";
    for (const std::string& name : checksums.recoveryFiles) {
        contents += RecoveryFileLine(name);
    }
    for (std::size_t index = 0; index < checksums.pieceNames.size(); ++index) {
        contents += ChecksumLine(checksums.pieceDigests[index], checksums.pieceNames[index]);
    }
    contents += ChecksumLine(checksums.wholeDigest, checksums.wholeName);
    Replace(checksumPath, contents, permissions);
}

std::optional<SetChecksums> ReadChecksumFile(const std::string& checksumPath, const std::string& setName,
                                             std::int64_t pieceCount) {
    const auto entry = EntryAt(checksumPath);
    if (!entry) {
        return std::nullopt;
    }
    const FileStream file = FileStream::OpenRead(checksumPath, FileStream::Accepts::RegularFilesNoLinks, &*entry);
    const std::int64_t mostBytes = MostChecksumFileBytes(setName, pieceCount);
    if (file.Size() > mostBytes) {
        throw PathError("The checksum file ", checksumPath,
                        " holds " + std::to_string(file.Size()) + " bytes, more than a set of " +
                            std::to_string(pieceCount) +
                            " pieces could need; it is not this set's, or it is damaged");
    }
    ChecksumLines reader(checksumPath, setName);
    std::string line;
    const auto block = std::make_unique_for_overwrite<std::byte[]>(kReadAtOnce);
    // Up to the size it had when opened: a file that grows meanwhile is read no further.
    for (std::int64_t offset = 0; offset < file.Size();) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(file.Size() - offset, std::int64_t{kReadAtOnce}));
        const std::size_t got = file.ReadAt(offset, block.get(), wanted);
        if (got == 0) {
            break;
        }
        offset += static_cast<std::int64_t>(got);
        for (const char character : std::string_view(reinterpret_cast<const char*>(block.get()), got)) {
            if (character == '\n') {
                reader.Take(line);
                line.clear();
            } else if (line.size() < kLongestLine) {
                line += character;
            } else {
                reader.Take(line + character); // refused as no checksum
            }
        }
    }
    if (!line.empty()) {
        reader.Take(line);
    }
    return reader.Result();
}

} // namespace fendrel
