/*
 * Carries the split page from a chosen path to a finished result, changing the caller's field
 * texts in place. UseSource, Clear and hand edits all end in Refresh, which derives the piece
 * count, the share's default and the reach from the other fields. PrepareSplit then freezes the
 * fields into a plan, which the static RunSplit and Finished work from without touching the
 * model's state.
 */
#include "pages/SplitPageModel.h"

#include "engine/Error.h"
#include "engine/PieceNames.h"
#include "pages/Defaults.h"
#include "pages/Texts.h"

#include <charconv>

namespace fendrel::pages {
namespace {

// The file's size as Step 1 wrote it; nothing while there is none.
std::optional<std::int64_t> SizeIn(const SplitPageFields& fields) {
    // Clear empties Edit1 but leaves Edit12, so a size without a path is stale and counts as none.
    // The end check refuses partial numbers: "12x" parses as 12 but stops at the x, giving
    // nothing.
    const std::string& text = fields.Edit12;
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (fields.Edit1.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return size;
}

// The piece size the size field gives ("=5" included); nothing while it gives none.
std::optional<std::int64_t> PieceSizeIn(const SplitPageFields& fields, std::optional<std::int64_t> size) {
    try {
        return PieceSizeFromField(fields.Edit2, size.value_or(0));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Passes true for the check box so that the share is read, and its reach shown, even while the box
// is clear.
std::optional<int> ShareIn(const SplitPageFields& fields) {
    try {
        return ReadRecoveryShare({true, fields.SpinEdit1});
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

SplitPageFields SplitPageModel::Initial() const {
    SplitPageFields fields;
    fields.Edit2 = std::string(kSizeAsLaidOut); // built, not assigned: GCC 12 warns falsely on the assignment
    fields.SpinEdit1 = RecoveryShareText(kRecoveryShareDefault);
    return fields;
}

void SplitPageModel::Offer(std::string& field, std::string& lastDefault, std::string value) {
    if (TakesDefault(field, lastDefault)) {
        // Copied before the move below, which leaves value unspecified.
        lastDefault = value;
        field = std::move(value);
    }
}

void SplitPageModel::Clear(SplitPageFields& fields) {
    for (std::string* field :
         {&fields.Edit1, &fields.Edit2, &fields.Edit3, &fields.Edit4, &fields.Edit8, &fields.Edit9}) {
        field->clear();
    }
    // Forgetting the path lets the same file be read again after a reset.
    sourceRead_.reset();
    Refresh(fields);
}

void SplitPageModel::UseSource(const std::string& path, SplitPageFields& fields) {
    // Must come first: when it throws, no field or lock has changed yet. TakeTypedSource and
    // PrepareSplit pass fields.Edit1 itself as path, so below this line source.path is used
    // instead.
    const SourceFacts source = ReadSource(path);
    fields.Edit12 = source.sizeText;
    fields.Edit8 = source.fileType;
    fields.Edit9 = source.fileName;
    fields.Edit1 = source.path;
    sourceRead_ = source.path;
    UnlockStepTwo(enabled_);
    Offer(fields.Edit4, nameDefault_, DefaultPieceName(source));
    Offer(fields.Edit3, folderDefault_, DefaultTargetFolder(source));
    Refresh(fields);
}

// An empty field is not read on the way through it: nothing was typed there.
bool SplitPageModel::TakeTypedSource(SplitPageFields& fields) {
    if (fields.Edit1.empty() || fields.Edit1 == sourceRead_) {
        return false;
    }
    UseSource(fields.Edit1, fields);
    return true;
}

void SplitPageModel::Refresh(SplitPageFields& fields) {
    fields.PieceCount = PieceCountPreview(fields.Edit1, fields.Edit12, fields.Edit2);
    const std::optional<std::int64_t> size = SizeIn(fields);
    const std::optional<std::int64_t> pieceSize = PieceSizeIn(fields, size);
    // Offered before ShareIn reads the field, so the reach describes the new default and not the
    // one it replaces.
    Offer(fields.SpinEdit1, shareDefault_,
          RecoveryShareText(DefaultRecoveryShare(size.value_or(0), pieceSize.value_or(0))));
    const std::optional<int> share = ShareIn(fields);
    fields.RecoveryReach = size && pieceSize && share
                               ? RecoveryReachText(PiecesRecoverable(*size, *pieceSize, *share))
                               : std::string();
}

void SplitPageModel::ClickInStepTwo() {
    EnableSizeField(enabled_);
}

void SplitPageModel::OpenStandardSizes() {
    EnableForStandardSizes(enabled_);
}

void SplitPageModel::CheckRecoveryData(SplitPageFields& fields) {
    // Qualified because this method's name hides the free function.
    pages::CheckRecoveryData(enabled_, fields.CheckBox1);
}

SplitPlan SplitPageModel::PrepareSplit(SplitPageFields& fields) {
    // Unlike TakeTypedSource, an empty path goes to UseSource too. This precedes ReadSplitFields
    // because it can change the name, type and folder read there.
    if (fields.Edit1.empty() || fields.Edit1 != sourceRead_) {
        UseSource(fields.Edit1, fields);
    }
    SplitPlan plan{
        ReadSplitFields({fields.Edit1, fields.Edit4, fields.Edit8, fields.Edit2, fields.Edit3}), {}, {}};
    plan.options.recoveryPercent = ReadRecoveryShare({fields.CheckBox1, fields.SpinEdit1});
    plan.replaceQuestion = SplitReplaceQuestion(plan.request.nameTemplate, plan.request.targetFolder);
    return plan;
}

// Does not look at replaceQuestion; the caller must have it answered first.
SplitResult SplitPageModel::RunSplit(const SplitPlan& plan, TProgressBar& progress) {
    const SplitRequest& request = plan.request;
    return SplitIntoPieces(request.sourcePath, request.pieceSize, request.nameTemplate, request.targetFolder,
                           progress, plan.options);
}

ResultBox SplitPageModel::Finished(const SplitPlan& plan, const SplitResult& made) {
    const SplitRequest& request = plan.request;
    const std::string firstPiece = FirstPiecePath(request.targetFolder, request.nameTemplate);
    return {SplitSucceededText({request.nameTemplate, request.targetFolder, made.pieces, made.bytes,
                                request.pieceSize, made.recoveryFiles}),
            FolderToOpen(firstPiece)};
}

} // namespace fendrel::pages
