// The split page's flows as both windows run them: Step 1 chosen or typed, its defaults, the
// request "Split >>>" makes, and the share of recovery data it offers.
#include "pages/SplitPageModel.h"

#include "engine/PieceNames.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel::pages {
namespace {

using test::TestFolder;
using test::ThrownMessage;

// A folder holding film.avi (5000 bytes) and other.bin (1200 bytes).
struct TwoFiles {
    // The folder member is constructed before this body runs, so its paths can be used here. The
    // two sizes differ on purpose: a size field showing 5000 or 1200 tells which file was read
    // last.
    TwoFiles() {
        test::WriteFile(folder.Path("film.avi"), std::string(5000, 'f'));
        test::WriteFile(folder.Path("other.bin"), std::string(1200, 'o'));
    }
    TestFolder folder;
};

// How the typed path reaches the model.
enum class Typed { FieldLeft, SplitPressed };

// A typed path can reach the model when the field is left, through TakeTypedSource, or only when
// the split is asked for, inside PrepareSplit. Both ways must end with the same fields and the
// same request, or the pieces of one file would bear the name of the other.
TEST(SplitPageModel, APathTypedOverAChosenOneIsReadBeforeTheSplitNamesAnything) {
    for (const Typed how : {Typed::FieldLeft, Typed::SplitPressed}) {
        // Files, model and fields are made anew for each way, so the second starts with nothing
        // the first has read.
        const TwoFiles files;
        SplitPageModel model;
        SplitPageFields fields = model.Initial();
        model.UseSource(files.folder.Path("film.avi"), fields);
        fields.Edit2 = "1000";
        fields.Edit1 = files.folder.Path("other.bin");
        // When the field is left the path is read here, and PrepareSplit finds nothing new in it.
        // Otherwise PrepareSplit is the only call that can notice the change.
        if (how == Typed::FieldLeft) {
            EXPECT_TRUE(model.TakeTypedSource(fields));
        }

        const SplitPlan plan = model.PrepareSplit(fields);

        // PrepareSplit takes the fields by reference and brings them up to date, so the window
        // shows what is really being split. Without that these would still hold film.avi's facts:
        // ".avi", "film.avi", "5000" and "film".
        EXPECT_EQ(fields.Edit8, ".bin");
        EXPECT_EQ(fields.Edit9, "other.bin");
        EXPECT_EQ(fields.Edit12, "1200");
        EXPECT_EQ(fields.Edit4, "other");
        EXPECT_EQ(plan.request.sourcePath, files.folder.Path("other.bin"));
        EXPECT_EQ(plan.request.nameTemplate, "other.bin.bin");
        // The result stands in for the engine's: 1200 bytes cut at 1000 make 2 pieces. The message
        // tells 1200 / 1024 as 1.2 KiB, with the exact bytes after it.
        const SplitResult made{2, 1200, 0, {}, 0};
        EXPECT_NE(SplitPageModel::Finished(plan, made).text.find("\"other.bin\", 1.2 KiB (1200 bytes)"),
                  std::string::npos);
    }
}

TEST(SplitPageModel, ATypedPathUnlocksStepTwoAsAChosenOneDoes) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    EXPECT_FALSE(model.Enabled().GroupBox2);
    fields.Edit1 = files.folder.Path("film.avi");

    // The return value says that a path was read just now, so the caller knows the fields have
    // changed.
    EXPECT_TRUE(model.TakeTypedSource(fields));

    EXPECT_TRUE(model.Enabled().GroupBox2);
    EXPECT_TRUE(model.Enabled().Edit2);
    EXPECT_EQ(fields.Edit4, "film");
    EXPECT_EQ(fields.Edit3, files.folder.Path());
}

TEST(SplitPageModel, AnUnreadableTypedPathStopsTheSplitAndChangesNothing) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    // A readable file comes first, so the fields hold facts that a failed read could spoil.
    model.UseSource(files.folder.Path("film.avi"), fields);
    const struct {
        std::string typed;
        std::string error;
    } cases[] = {
        {files.folder.Path("gone.bin"), "File not found"},
        {JoinPath(files.folder.Path("nowhere"), "gone.bin"), "Invalid filename"},
        {"", "File not found"},
    };
    for (const auto& typedCase : cases) {
        fields.Edit1 = typedCase.typed;
        // The copy is taken after the bad path is put in, so the comparison also demands that the
        // user's text stays in Edit1 to be corrected.
        SplitPageFields before = fields;
        // The empty path is an error here, while TakeTypedSource treats it as nothing typed:
        // leaving an empty field is fine, splitting no file is not.
        EXPECT_EQ(ThrownMessage([&] { model.PrepareSplit(fields); }), typedCase.error) << typedCase.typed;
        EXPECT_EQ(fields, before) << typedCase.typed;
    }
}

TEST(SplitPageModel, LeavingTheFieldReadsOnlyAPathNotReadYet) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    EXPECT_FALSE(model.TakeTypedSource(fields)); // empty: nothing typed
    model.UseSource(files.folder.Path("film.avi"), fields);
    fields.Edit4 = "mine";
    // The path is the one UseSource has just read, so it is not read again and the name typed
    // since is left alone.
    EXPECT_FALSE(model.TakeTypedSource(fields));
    fields.Edit1 = files.folder.Path("other.bin");
    EXPECT_TRUE(model.TakeTypedSource(fields));
    // What the user typed stays; the folder, still the default, follows.
    EXPECT_EQ(fields.Edit4, "mine");
    EXPECT_EQ(fields.Edit3, files.folder.Path());
}

TEST(SplitPageModel, ClearingEmptiesSixFieldsAndKeepsTheSizeAndTheLock) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    model.UseSource(files.folder.Path("film.avi"), fields);
    fields.Edit2 = "1000";

    model.Clear(fields);

    // PieceCount is cleared too, as it is worked out from the piece size and would otherwise
    // describe a size no longer shown.
    for (const std::string* field : {&fields.Edit1, &fields.Edit2, &fields.Edit3, &fields.Edit4, &fields.Edit8,
                                     &fields.Edit9, &fields.PieceCount}) {
        EXPECT_EQ(*field, "");
    }
    EXPECT_EQ(fields.Edit12, "5000");
    EXPECT_TRUE(model.Enabled().GroupBox2);
    // Cleared, the same path typed again is read again.
    fields.Edit1 = files.folder.Path("film.avi");
    // Clear also makes the model forget which path it read last. If it did not, this path would
    // count as already read and the call would return false, leaving the fields empty.
    EXPECT_TRUE(model.TakeTypedSource(fields));
}

TEST(SplitPageModel, TheRequestAsksBeforeReplacingASet) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    model.UseSource(files.folder.Path("film.avi"), fields);
    // The dollar sign marks a hexadecimal number: $1000 is 4096, so the 5000 bytes make two
    // pieces.
    fields.Edit2 = "$1000";
    // The share in SpinEdit1 counts only while this box is checked; with a clear box the
    // percentage is 0.
    fields.CheckBox1 = true;
    fields.SpinEdit1 = "25 %";

    SplitPlan plan = model.PrepareSplit(fields);
    EXPECT_EQ(plan.request.pieceSize, 4096);
    EXPECT_EQ(plan.options.recoveryPercent, 25);
    EXPECT_FALSE(plan.replaceQuestion);

    test::WriteFile(files.folder.Path("film.avi.001"), "old");
    // The same fields now give a question, since the folder is looked at on each call and no
    // earlier answer is kept. A plan tells the state of the disk when it was made.
    plan = model.PrepareSplit(fields);
    ASSERT_TRUE(plan.replaceQuestion);
    // Only the first 25 characters are compared, which stops short of the temporary folder's path.
    EXPECT_EQ(plan.replaceQuestion->substr(0, 25), "Pieces of \"film.avi\" alre");
    EXPECT_EQ(SplitPageModel::Finished(plan, {2, 5000, 0, {}, 0}).folder, files.folder.Path());
}

// The default is the share one piece takes of the whole, but no less than 10. Pieces of 200 in
// 1000 bytes give 20 %, while 1 MiB of 1 GiB is about 0.1 % and is raised to 10. A size or piece
// size of 0 gives 10 as well, so nothing is divided by zero while the fields are still empty.
TEST(RecoveryShareDefault, RebuildsAnyOnePieceAndIsAtLeastTenPercent) {
    const struct {
        std::int64_t size;
        std::int32_t pieceSize;
        int percent;
    } cases[] = {
        {1000, 100, 10},        // ten pieces: a tenth rebuilds one
        {1000, 200, 20},        // five pieces
        {1000, 300, 30},        // three whole pieces and a short one
        {1000, 1000, 100},      // one piece: all of it
        {1000, 500, 50},        //
        {1 << 30, 1 << 20, 10}, // 1024 pieces
        {0, 100, 10},           // nothing known yet
        {1000, 0, 10},          //
    };
    for (const auto& shareCase : cases) {
        const int percent = DefaultRecoveryShare(shareCase.size, shareCase.pieceSize);
        EXPECT_EQ(percent, shareCase.percent) << shareCase.size << " / " << shareCase.pieceSize;
        // Without both sizes there are no pieces to rebuild, so the promise of at least one holds
        // only for the other rows.
        if (shareCase.size > 0 && shareCase.pieceSize > 0) {
            EXPECT_GE(PiecesRecoverable(shareCase.size, shareCase.pieceSize, percent), 1);
        }
    }
}

TEST(RecoveryShareDefault, IsToldInThePiecesTerms) {
    // The share is turned into bytes and then into whole pieces: 20 % of 1000 bytes is 200, one
    // piece, and 40 % is two. At 10 % the 100 bytes fall short of a piece, which is said in words;
    // a size of 0 gives no text at all, because nothing is known yet.
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(1000, 200, 20)), "rebuilds any 1 piece");
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(1000, 200, 40)), "rebuilds any 2 pieces");
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(1000, 200, 10)), "rebuilds no whole piece");
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(1000, 200, 100)), "rebuilds any 5 pieces");
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(0, 200, 10)), "");
    // More pieces than recovery data can cover.
    EXPECT_EQ(RecoveryReachText(PiecesRecoverable(100000, 1, 10)), "");
}

TEST(SplitPageModel, TheShareFollowsTheSizesUntilTheUserTypesOne) {
    const TwoFiles files;
    SplitPageModel model;
    SplitPageFields fields = model.Initial();
    EXPECT_EQ(fields.SpinEdit1, "10 %");
    model.UseSource(files.folder.Path("film.avi"), fields);
    // Four pieces of 1100 take 4400 of the 5000 bytes. One full piece is 1100 / 5000 = 22 % of the
    // file, and that becomes the share.
    fields.Edit2 = "1100"; // five pieces, the last of 600 bytes
    // Changing a field does nothing by itself; Refresh works out the share, its reach and the
    // number of pieces again.
    model.Refresh(fields);
    EXPECT_EQ(fields.SpinEdit1, "22 %");
    EXPECT_EQ(fields.RecoveryReach, "rebuilds any 1 piece");
    EXPECT_EQ(fields.PieceCount, "= 5 pieces");

    // The default for pieces of 2500 would be 50 %, but a typed share is kept even when it is too
    // small: 45 % of 5000 is 2250 bytes, less than one piece. The reach text then tells the user
    // so.
    fields.SpinEdit1 = "45 %";
    fields.Edit2 = "2500";
    model.Refresh(fields);
    EXPECT_EQ(fields.SpinEdit1, "45 %");
    EXPECT_EQ(fields.RecoveryReach, "rebuilds no whole piece");
}

} // namespace
} // namespace fendrel::pages
