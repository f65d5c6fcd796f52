/*
 * Works on a CombinePageFields passed in and changed in place; between calls it keeps only the
 * path last read and the output last proposed. A typed first piece goes through
 * TakeTypedFirstPiece into UseFirstPiece, which derives the other fields. A join goes through
 * PrepareJoin, RunJoin and Finished, with the JoinPlan carrying copies of the paths, so later
 * edits to the fields do not reach it.
 */
#include "pages/CombinePageModel.h"

#include "engine/ChecksumFile.h"
#include "engine/FileStream.h"
#include "engine/Joiner.h"
#include "engine/PieceNames.h"
#include "engine/par2/Recovery.h"
#include "pages/Defaults.h"
#include "pages/Outcome.h"

namespace fendrel::pages {
namespace {

bool HasRecoveryData(const std::string& firstPiece) {
    try {
        return !par2::RecoveryFilesOf(FolderOf(firstPiece), SetName(firstPiece)).empty();
    } catch (const Error&) {
        // A failed search counts as no recovery data, so the caller rethrows the error from
        // opening the piece, not this one.
        return false;
    }
}

// The first piece is there, or its set's recovery data may rebuild it: the join finds out.
// Opened and closed at once; otherwise the join's own Error.
void RequireFirstPiece(const std::string& path) {
    try {
        FileStream::OpenRead(path, FileStream::Accepts::RegularFilesNoLinks);
    } catch (const Error&) {
        if (!HasRecoveryData(path)) {
            throw;
        }
    }
}

} // namespace

void CombinePageModel::Enter(CombinePageFields& fields) {
    Clear(fields);
    fields.Label22 = kStatusAwaitingInput;
}

void CombinePageModel::Clear(CombinePageFields& fields) {
    for (std::string* field : {&fields.Edit5, &fields.Edit6, &fields.Edit10, &fields.Edit11}) {
        field->clear();
    }
    // Forgetting the path lets the same one, typed again after a reset, be read again.
    firstPieceRead_.clear();
}

void CombinePageModel::UseFirstPiece(const std::string& path, CombinePageFields& fields) {
    // TakeTypedFirstPiece passes Edit5 itself as `path`, so this can be a self-assignment, which
    // std::string allows.
    fields.Edit5 = path;
    firstPieceRead_ = path;
    const FirstPieceFacts piece = ReadFirstPiece(path);
    fields.Edit10 = piece.fileType;
    fields.Edit11 = piece.fileName;
    std::string output = DefaultOutput(path);
    // After "a.avi.001" proposed "a.avi", "b.avi.001" replaces it with "b.avi", but a typed
    // "out.avi" stays. A path without a piece number leaves Edit6 as it was.
    if (!output.empty() && TakesDefault(fields.Edit6, outputDefault_)) {
        outputDefault_ = output;
        fields.Edit6 = std::move(output);
    }
    if (!path.empty() && !fields.Edit6.empty()) {
        fields.Label22 = kStatusReady;
    }
}

bool CombinePageModel::TakeTypedFirstPiece(CombinePageFields& fields) {
    if (fields.Edit5 == firstPieceRead_) {
        return false;
    }
    UseFirstPiece(fields.Edit5, fields);
    return true;
}

OutputProposal CombinePageModel::ProposeOutput(const CombinePageFields& fields) const {
    // The qualifier is needed: the member of the same name hides the free function here.
    return pages::ProposeOutput(fields.Edit11, fields.Edit10, fields.Edit6);
}

void CombinePageModel::TakeOutput(const std::string& path, CombinePageFields& fields) {
    fields.Edit6 = path;
    fields.Label22 = kStatusReady;
}

JoinPlan CombinePageModel::PrepareJoin(CombinePageFields& fields) {
    // Comes before the plan is built, because reading a newly typed path can also fill in Edit6,
    // which the plan copies.
    TakeTypedFirstPiece(fields);
    JoinPlan plan{fields.Edit5, fields.Edit6, {}, {}};
    RequireFirstPiece(plan.firstPiece);
    plan.replaceQuestion = JoinReplaceQuestion(plan.output);
    plan.checksumFile = ChecksumFileToCheck(plan.firstPiece);
    return plan;
}

std::int64_t CombinePageModel::RunJoin(const JoinPlan& plan, TProgressBar& progress) {
    return JoinPieces(plan.firstPiece, plan.output, progress);
}

ResultBox CombinePageModel::Finished(const JoinPlan& plan, std::int64_t joined,
                                     const std::vector<std::string>& rebuilt) {
    return {JoinSucceededText(plan.output, joined, plan.checksumFile, rebuilt), FolderToOpen(plan.output)};
}

} // namespace fendrel::pages
