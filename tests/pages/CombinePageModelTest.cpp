// The combine page's flows as both windows run them: the first piece typed or chosen, the output
// it proposes, the status, and the request "Combine >>>" makes.
#include "pages/CombinePageModel.h"

#include "engine/PieceNames.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

namespace fendrel::pages {
namespace {

using test::TestFolder;

TEST(CombinePageModel, TheFirstPieceFillsItsFactsAndTheOutputUnlessTyped) {
    const TestFolder folder;
    CombinePageModel model;
    CombinePageFields fields;
    model.Enter(fields);
    EXPECT_EQ(fields.Label22, kStatusAwaitingInput);

    model.UseFirstPiece(folder.Path("movie.avi.001"), fields);
    EXPECT_EQ(fields.Edit10, ".avi");
    EXPECT_EQ(fields.Edit11, "movie.avi");
    EXPECT_EQ(fields.Edit6, folder.Path("movie.avi"));
    EXPECT_EQ(fields.Label22, kStatusReady);

    // Typed over it: read when the field is left, and the proposed output follows.
    fields.Edit5 = folder.Path("clip.mpeg.001");
    EXPECT_TRUE(model.TakeTypedFirstPiece(fields));
    EXPECT_FALSE(model.TakeTypedFirstPiece(fields));
    EXPECT_EQ(fields.Edit11, "clip.mpeg");
    EXPECT_EQ(fields.Edit6, folder.Path("clip.mpeg"));
    EXPECT_EQ(model.ProposeOutput(fields).defaultExt, "peg");

    // An output of the user's own stays.
    model.TakeOutput(folder.Path("mine.bin"), fields);
    model.UseFirstPiece(folder.Path("movie.avi.001"), fields);
    EXPECT_EQ(fields.Edit6, folder.Path("mine.bin"));

    // Reset empties the fields, not the status; entering again says input is awaited.
    model.Clear(fields);
    EXPECT_EQ(fields, (CombinePageFields{"", "", "", "", kStatusReady}));
    model.Enter(fields);
    EXPECT_EQ(fields.Label22, kStatusAwaitingInput);
}

TEST(CombinePageModel, ReplacingIsAskedOnlyOnceTheFirstPieceIsKnownToBeThere) {
    const TestFolder folder;
    test::WriteFile(folder.Path("p.001"), "1");
    test::WriteFile(folder.Path("thesis.txt"), "four years of work");
    test::WriteFile(folder.Path("lost.par2"), ""); // recovery data that may rebuild lost.001
    const struct {
        const char* firstPiece;
        const char* output;
        bool asked;
        std::string error;
    } cases[] = {
        {"p.001", "thesis.txt", true, ""},
        {"p.001", "new.txt", false, ""},
        {"lost.001", "thesis.txt", true, ""},
        // The join's own refusal, whatever the system calls a missing file.
        {"typo.001", "thesis.txt", false, "Cannot open file \"" + folder.Path("typo.001") + "\". "},
    };
    for (const auto& joinCase : cases) {
        CombinePageModel model;
        CombinePageFields fields;
        model.Enter(fields);
        fields.Edit5 = folder.Path(joinCase.firstPiece);
        fields.Edit6 = folder.Path(joinCase.output);
        std::optional<JoinPlan> plan;
        const std::string error = test::ThrownMessage([&] { plan = model.PrepareJoin(fields); });
        if (!joinCase.error.empty()) {
            EXPECT_EQ(error.substr(0, joinCase.error.size()), joinCase.error);
            EXPECT_FALSE(plan);
            continue;
        }
        ASSERT_TRUE(plan) << error;
        EXPECT_EQ(plan->replaceQuestion.has_value(), joinCase.asked) << joinCase.output;
        // The typed first piece was read on the way.
        EXPECT_EQ(fields.Edit11 + ".001", joinCase.firstPiece);
    }
}

TEST(CombinePageModel, TheResultNamesTheOutputAndItsFolder) {
    const TestFolder folder;
    const JoinPlan plan{folder.Path("p.001"), folder.Path("out.bin"), {}, {}};
    const ResultBox box = CombinePageModel::Finished(plan, 10, {"p.002"});
    EXPECT_NE(box.text.find("out.bin\", 10 bytes, was joined"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("p.002"), std::string::npos);
    EXPECT_EQ(box.folder, folder.Path());
}

} // namespace
} // namespace fendrel::pages
