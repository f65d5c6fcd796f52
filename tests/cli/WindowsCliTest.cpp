// fendrel-cli.exe run as Windows runs it: arguments in UTF-16, names beyond ASCII, exit codes.
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace fendrel {
namespace {

using test::Native;
using test::RandomBytes;
using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

// Runs fendrel-cli.exe with `arguments` (UTF-8) in `folder`, its output thrown away; the exit code.
DWORD RunCli(const std::string& folder, const std::string& arguments) {
    // The program's path is quoted because it may hold spaces; the caller quotes names inside
    // `arguments` itself.
    std::wstring command = L"\"" + Native(FENDREL_CLI).wstring() + L"\" " + Native(arguments).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // `folder` becomes the current directory, which lets the arguments use bare file names.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          Native(folder).c_str(), &startup, &process)) {
        // A program that did not start gives 255, apart from the 0, 1 and 2 the tests expect.
        return 255;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 255;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

TEST(WindowsCli, SplitsVerifiesAndJoinsANameBeyondAsciiGivenInUtf16) {
    TestFolder folder;
    // Written as escaped UTF-8 bytes, so the name does not depend on the encoding the compiler
    // assumes for this source.
    const std::string name = "f\xC3\xAFl\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string source = RandomBytes(100000);
    WriteFile(folder.Path(name + ".bin"), source);

    EXPECT_EQ(RunCli(folder.Path(), "split \"" + name + ".bin\" --size 40000 --quiet"), 0u);
    EXPECT_EQ(RunCli(folder.Path(), "verify \"" + name + ".bin.001\" --quiet"), 0u);
    EXPECT_EQ(RunCli(folder.Path(), "join \"" + name + ".bin.001\" back.bin --quiet"), 0u);

    EXPECT_EQ(ReadFile(folder.Path("back.bin")), source);
    // 100000 bytes in pieces of 40000 leave 20000 for the third.
    EXPECT_EQ(ReadFile(folder.Path(name + ".bin.003")).size(), 20000u);
}

TEST(WindowsCli, ExitsWithOneOnAFailureAndTwoOnBadUsage) {
    TestFolder folder;
    EXPECT_EQ(RunCli(folder.Path(), "join missing.001 out.bin"), 1u);
    // There is no x.bin either, yet the code is 2 and not 1: the bad size must be noticed before
    // the missing file.
    EXPECT_EQ(RunCli(folder.Path(), "split x.bin --size 0"), 2u);
    EXPECT_FALSE(std::filesystem::exists(Native(folder.Path("out.bin"))));
}

} // namespace
} // namespace fendrel
