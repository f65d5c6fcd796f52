#include "engine/ChecksumFile.h"

#include "engine/Error.h"
#include "engine/PieceNames.h"
#include "engine/ReplacingFile.h"

#include <cstdio>
#include <sstream>

namespace fendrel {
namespace {

constexpr std::string_view kExtension = ".sha256";
constexpr std::size_t kDigestLength = 64;
constexpr std::string_view kUnfinished = "# fendrel: the split that made this set did not finish\n";
// sha256sum skips comment lines; this one gives the sizes that make the pieces' sizes known.
constexpr const char* kSizesFormat = "# fendrel: %lld bytes in pieces of %lld bytes";
constexpr std::string_view kRecoveryFile = "# fendrel: recovery file ";

// sha256sum's escaping: a line whose name holds a backslash or a line break starts with a
// backslash, and those characters are written as \\, \n and \r.
std::string ChecksumLine(const std::string& digest, const std::string& name) {
    std::string escaped;
    for (const char character : name) {
        escaped += character == '\\'   ? "\\\\"
                   : character == '\n' ? "\\n"
                   : character == '\r' ? "\\r"
                                       : std::string(1, character);
    }
    return (escaped.size() == name.size() ? "" : "\\") + digest + "  " + escaped + "\n";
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

// One "<digest>  <name>" (or "<digest> *<name>") line; nothing when it is none.
std::optional<std::pair<std::string, std::string>> ParseChecksumLine(std::string_view line) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) {
        line.remove_prefix(1);
    }
    if (line.size() < kDigestLength + 3 || !IsDigest(line.substr(0, kDigestLength)) ||
        line[kDigestLength] != ' ' || (line[kDigestLength + 1] != ' ' && line[kDigestLength + 1] != '*')) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(kDigestLength + 2);
    std::optional<std::string> plain = escaped ? Unescaped(name) : std::string(name);
    if (!plain) {
        return std::nullopt;
    }
    std::string digest(line.substr(0, kDigestLength));
    for (char& character : digest) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return std::pair{digest, *plain};
}

void Replace(const std::string& path, std::string_view contents, Permissions permissions) {
    ReplacingFile file(path, permissions);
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
        contents += std::string(kRecoveryFile) + name + "\n";
    }
    for (std::size_t index = 0; index < checksums.pieceNames.size(); ++index) {
        contents += ChecksumLine(checksums.pieceDigests[index], checksums.pieceNames[index]);
    }
    contents += ChecksumLine(checksums.wholeDigest, checksums.wholeName);
    Replace(checksumPath, contents, permissions);
}

std::optional<SetChecksums> ReadChecksumFile(const std::string& checksumPath, const std::string& setName) {
    const auto entry = InfoAt(checksumPath);
    if (!entry) {
        return std::nullopt;
    }
    std::istringstream lines(FileStream::OpenRead(checksumPath).ReadAll());
    SetChecksums checksums;
    checksums.wholeName = setName;
    int lineNumber = 0;
    bool unfinished = false;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        unfinished = unfinished || line + "\n" == kUnfinished;
        long long sourceSize = 0;
        long long pieceSize = 0;
        if (std::sscanf(line.c_str(), kSizesFormat, &sourceSize, &pieceSize) == 2) {
            checksums.sourceSize = sourceSize;
            checksums.pieceSize = pieceSize;
        }
        if (line.starts_with(kRecoveryFile)) {
            checksums.recoveryFiles.push_back(line.substr(kRecoveryFile.size()));
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto parsed = ParseChecksumLine(line);
        if (!parsed) {
            throw PathError("Line " + std::to_string(lineNumber) + " of the checksum file ", checksumPath,
                            " is not a checksum; the file is damaged");
        }
        if (parsed->second == setName) {
            checksums.wholeDigest = parsed->first;
        } else {
            checksums.pieceNames.push_back(parsed->second);
            checksums.pieceDigests.push_back(parsed->first);
        }
    }
    if (unfinished) {
        throw PathError("The split that made this set did not finish (", checksumPath,
                        " says so); split the file again");
    }
    if (checksums.pieceNames.empty()) {
        throw PathError("The checksum file ", checksumPath, " lists no pieces; the file is damaged");
    }
    return checksums;
}

} // namespace fendrel
