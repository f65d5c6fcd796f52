// Step 1's facts and messages, what each step unlocks, and the fields "Split >>>" reads.
#include "pages/SplitPage.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "pages/Texts.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace fendrel::pages {
namespace {

using test::TestFolder;

// Only the engine's Error is caught, so an exception of another type escapes and fails the test.
// The text returned when nothing is thrown matches no expected message, so a missing error shows
// up as a plain difference.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(StepOne, TellsTheFileTypeNameAndWholeSize) {
    const TestFolder folder;
    test::WriteFile(folder.Path("holiday.avi"), std::string(1000, 'q'));
    test::WriteFile(folder.Path("notes"), "abc");
    test::WriteFile(folder.Path("big.iso"), "");
    // This makes the file 3 GiB long without writing its content. The number is chosen to lie
    // above 2147483647: its low 32 bits read as signed would be -1073741824.
    std::filesystem::resize_file(test::Native(folder.Path("big.iso")), 3221225472);

    const SourceFacts holiday = ReadSource(folder.Path("holiday.avi"));
    EXPECT_EQ(holiday.path, folder.Path("holiday.avi"));
    EXPECT_EQ(holiday.fileType, ".avi");
    EXPECT_EQ(holiday.fileName, "holiday.avi");
    EXPECT_EQ(holiday.sizeText, "1000");

    const SourceFacts notes = ReadSource(folder.Path("notes"));
    // A name without a dot has an empty file type, which is a valid answer and not an error.
    EXPECT_EQ(notes.fileType, "");
    EXPECT_EQ(notes.fileName, "notes");
    EXPECT_EQ(notes.sizeText, "3");

    // The whole size, not its low 32 bits read as a signed number.
    EXPECT_EQ(ReadSource(folder.Path("big.iso")).sizeText, "3221225472");
}

TEST(StepOne, TellsAMissingFileFromAMissingFolderAndAFolder) {
    const TestFolder folder;
    // What decides between the first two messages is whether the folder part of the path exists. A
    // path that is itself a folder is there but cannot be opened as a file, so it gets a third
    // one.
    const struct {
        std::string path;
        const char* expected;
    } cases[] = {
        {folder.Path("gone.bin"), "File not found"},
        {JoinPath(folder.Path("nowhere"), "gone.bin"), "Invalid filename"},
        {folder.Path(), "File access denied"},
        {"", "File not found"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadSource(row.path); }), row.expected) << row.path;
    }
}

// Each case the file layers tell apart gets its own words; any other says the system's number.
TEST(StepOne, WordsEachOpenFailure) {
    // The system's number appears in the text only for Other; the failures with words of their own
    // leave it out.
    const struct {
        OpenFailure failure;
        int systemError;
        const char* expected;
    } cases[] = {
        {OpenFailure::FileNotFound, 2, "File not found"},
        {OpenFailure::InvalidFilename, 3, "Invalid filename"},
        {OpenFailure::TooManyOpenFiles, 24, "Too many open files"},
        {OpenFailure::AccessDenied, 13, "File access denied"},
        {OpenFailure::Other, 5, "I/O error 5"},
        {OpenFailure::Other, 1117, "I/O error 1117"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(OpenFailureText(row.failure, row.systemError), row.expected);
    }
}

TEST(SplitPageControls, StepOneUnlocksStepTwoAndTheOtherHandlersOnlyTheFieldsTheyName) {
    // The values are compared by position, so a new member of SplitPageEnabled, or a new order,
    // changes the meaning of each list in these tests. At the start two controls are enabled and
    // five are not.
    SplitPageEnabled enabled;
    EXPECT_EQ(enabled, (SplitPageEnabled{false, false, false, false, true, true, false}));

    SplitPageEnabled sizeOnly;
    EnableSizeField(sizeOnly);
    EXPECT_EQ(sizeOnly, (SplitPageEnabled{false, false, true, false, true, true, false}));

    // This one starts with everything off because the default already has two of the three
    // controls on, which would hide whether the call sets them itself.
    SplitPageEnabled fromSizes{false, false, false, false, false, false, false};
    EnableForStandardSizes(fromSizes);
    EXPECT_EQ(fromSizes, (SplitPageEnabled{false, false, true, false, true, true, false}));

    // The last value, SpinEdit1, stays off: step two unlocks the box for recovery data but not the
    // share beside it.
    UnlockStepTwo(enabled);
    EXPECT_EQ(enabled, (SplitPageEnabled{true, true, true, true, true, true, false}));
}

TEST(SplitPageControls, TheRecoveryShareFollowsItsBoxAndNothingElse) {
    SplitPageEnabled enabled;
    CheckRecoveryData(enabled, true);
    EXPECT_EQ(enabled, (SplitPageEnabled{false, false, false, false, true, true, true}));
    // Both calls are made while the share is enabled, to show that neither switches it off again.
    UnlockStepTwo(enabled);
    EnableForStandardSizes(enabled);
    EXPECT_TRUE(enabled.SpinEdit1);
    CheckRecoveryData(enabled, false);
    // Clearing the box takes back the share alone; all that the two calls before it unlocked stays
    // enabled.
    EXPECT_EQ(enabled, (SplitPageEnabled{true, true, true, true, true, true, false}));
}

TEST(RecoveryShare, IsAWholePercentageFromOneToAHundredReadOnlyWhenChecked) {
    EXPECT_EQ(RecoveryShareText(kRecoveryShareDefault), "10 %");
    EXPECT_EQ(RecoveryShareText(kRecoveryShareMost), "100 %");
    // Spaces around the number and the sign are allowed and the sign may be missing. The number is
    // read as decimal even with a leading zero: "010" is 10, not the octal 8.
    const std::pair<std::string, int> accepted[] = {
        {"10 %", 10}, {"10%", 10}, {"10", 10}, {" 7 % ", 7}, {"1 %", 1}, {"100 %", 100}, {"010", 10},
    };
    for (const auto& [text, percent] : accepted) {
        EXPECT_EQ(ReadRecoveryShare({true, text}), percent) << text;
    }
    // Beside values out of range, these are forms a lenient number reader would let through in
    // part or whole: "+5", "2.5 %" cut to 2, "0x10" read as 16, or "1 0" cut to 1. The whole text
    // has to fit, and the message quotes it as it was typed.
    for (const std::string text : {"", "%", "0 %", "101 %", "-5", "+5", "2.5 %", "10 %%", "ten", "0x10", "1 0"}) {
        EXPECT_EQ(ErrorOf([&] {
                      ReadRecoveryShare({true, text});
                  }),
                  "'" + text + "' is not a share of recovery data: give a whole percentage from 1 to 100")
            << text;
    }
    // A clear box asks for none, whatever the field holds.
    EXPECT_EQ(ReadRecoveryShare({false, "10 %"}), 0);
    // With the box clear the text is not even checked, so a bad share cannot stop a split that
    // wants no recovery data. The 0 returned is outside the accepted range of 1 to 100 and so can
    // only mean "none".
    EXPECT_EQ(ReadRecoveryShare({false, "ten"}), 0);
}

TEST(RecoveryShare, AFieldLeftWithNoShareSaysWhatItTakesAndWhatItKeeps) {
    // The first sentence is the one ReadRecoveryShare throws, followed by the share that remains
    // in force. The caller passes that share, and the message gives it in the field's own form,
    // with the percent sign.
    EXPECT_EQ(
        RecoveryShareRefusal("0 %", 10),
        "'0 %' is not a share of recovery data: give a whole percentage from 1 to 100. The share stays 10 %.");
    EXPECT_EQ(RecoveryShareRefusal("", 25),
              "'' is not a share of recovery data: give a whole percentage from 1 to 100. The share stays 25 %.");
}

TEST(SplitFields, TheTemplateIsTheNameAndTheFileTypeTwice) {
    // The fields are the source path, the name, the file type, the piece size and the folder. An
    // empty type adds nothing, so the name alone is the template.
    const std::pair<SplitFields, std::string> cases[] = {
        {{"s", "holiday", ".avi", "300", "f"}, "holiday.avi.avi"},
        {{"s", "notes", "", "300", "f"}, "notes"},
        {{"s", "my.notes", "", "300", "f"}, "my.notes"},
    };
    for (const auto& [fields, nameTemplate] : cases) {
        const SplitRequest request = ReadSplitFields(fields);
        EXPECT_EQ(request.nameTemplate, nameTemplate);
        // The same template must come from PieceNameTemplate called directly, or a caller using it
        // would work with another set name than the request does.
        EXPECT_EQ(PieceNameTemplate(fields.name, fields.fileType), nameTemplate);
        EXPECT_EQ(request.sourcePath, "s");
        EXPECT_EQ(request.pieceSize, 300);
        EXPECT_EQ(request.targetFolder, "f");
    }
}

TEST(SplitFields, TheNameIsCheckedBeforeTheSize) {
    // Name and size are both empty here, and only the name is complained about; with a good name
    // in the next line the size's own message appears.
    EXPECT_EQ(ErrorOf([] { ReadSplitFields({"s", "", ".avi", "", "f"}); }).substr(0, 14), "The name \"\" ca");
    EXPECT_EQ(ErrorOf([] { ReadSplitFields({"s", "a", ".avi", "", "f"}); }), "'' is not a valid integer value");
    // The size may be written in hexadecimal, and an empty folder is let through at this stage.
    EXPECT_EQ(ReadSplitFields({"s", "a", ".avi", "$1000", ""}).pieceSize, 4096);
}

// A name no piece can bear is refused in words that end the sentence, as every other refusal
// in the error box does: the box adds the full stop a closing quote would keep away.
TEST(SplitFields, ANameNoPieceCanBearIsRefusedInAWholeSentence) {
    // These are no name at all, the current folder, the parent folder and a name with a separator
    // in it. The name is judged by itself, before the file type is added: "." with ".avi" would
    // give "..avi", which no longer looks wrong.
    for (const char* name : {"", ".", "..", "a/b"}) {
        const std::string shown = ErrorBoxText(ErrorOf([&] { ReadSplitFields({"s", name, ".avi", "10", "f"}); }));
        EXPECT_EQ(shown.rfind(std::string("The name \"") + name + "\" cannot be given to pieces: ", 0), 0u)
            << shown;
        // The text must end in exactly one full stop, so the reason has to close with a word and
        // not with a quoted name.
        EXPECT_TRUE(shown.ends_with("; choose another name.")) << shown;
    }
}

} // namespace
} // namespace fendrel::pages
