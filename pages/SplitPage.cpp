#include "pages/SplitPage.h"

#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "pages/IntegerText.h"

namespace fendrel::pages {

SourceFacts ReadSource(const std::string& path) {
    // The whole 64-bit size: a 32-bit reading would show a 3 GiB file as negative.
    const std::int64_t size = SizeOfFile(path);
    return {path, LastExtension(path), FileNameOf(path), std::to_string(size)};
}

void UnlockStepTwo(SplitPageEnabled& enabled) {
    enabled.GroupBox2 = true;
    enabled.Label6 = true;
    enabled.Edit2 = true;
    enabled.Label7 = true;
}

void EnableSizeField(SplitPageEnabled& enabled) {
    enabled.Edit2 = true;
}

void EnableForStandardSizes(SplitPageEnabled& enabled) {
    enabled.Edit2 = true;
    enabled.Edit3 = true;
    enabled.Button7 = true;
}

std::string PieceNameTemplate(std::string_view name, std::string_view fileType) {
    return NameTemplate(name, fileType);
}

SplitRequest ReadSplitFields(const SplitFields& fields) {
    std::string nameTemplate = PieceNameTemplate(fields.name, fields.fileType);
    const std::int32_t pieceSize = StrToInt(fields.pieceSize);
    return {fields.source, pieceSize, std::move(nameTemplate), fields.folder};
}

} // namespace fendrel::pages
