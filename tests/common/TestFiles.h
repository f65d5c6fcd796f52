#pragma once
// Helpers shared by the tests: a temporary folder, file contents, a recording bar, and
// running a command.

#include "engine/Error.h"
#include "engine/Progress.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fendrel::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TestFolder {
public:
    TestFolder() {
        std::string pattern = (fs::temp_directory_path() / "fendrel-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TestFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name = "") const {
        return name.empty() ? root_.string() : (root_ / name).string();
    }

private:
    fs::path root_;
};

inline std::string RandomBytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Remembers every position the engine sets, and every count of bytes done.
class RecordingBar : public TProgressBar {
public:
    void SetPosition(int position) override { positions.push_back(position); }
    void BytesCopied(std::int64_t done, std::int64_t total) override {
        bytesDone.push_back(done);
        bytesTotal = total;
    }
    std::vector<int> positions;
    std::vector<std::int64_t> bytesDone;
    std::int64_t bytesTotal = -1;
};

struct CommandResult {
    int exitCode;
    std::string output;
};

// Runs a shell command and returns its exit code and standard output.
inline CommandResult RunCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
        result.output.append(chunk, got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The message of the Error that `action` throws.
inline std::string ThrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

inline std::string Quote(const std::string& text) {
    std::string quoted(1, '\'');
    quoted += text;
    quoted += '\'';
    return quoted;
}

} // namespace fendrel::test
