#pragma once
// Helpers shared by the tests on every system: a temporary folder, file contents, a
// recording bar.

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
#include <vector>

namespace fendrel::test {

namespace fs = std::filesystem;

// A path from the engine's UTF-8 text; a plain string would take Windows' code page.
inline fs::path Native(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path in the system's own spelling, from one written with '/'.
inline std::string WithNativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return path;
}

inline std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TestFolder {
public:
    TestFolder() {
        std::random_device seed;
        do {
            root_ = fs::temp_directory_path() / ("fendrel-test-" + std::to_string(seed()));
        } while (!fs::create_directory(root_));
    }
    ~TestFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& name = "") const {
        return Utf8(name.empty() ? root_ : root_ / Native(name));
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
    std::ofstream(Native(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(Native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Native(folder))) {
        names.push_back(Utf8(entry.path().filename()));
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
