#pragma once
// The combine page's flows, once for both windows: the first piece typed, chosen or dropped, the
// output it proposes, the status line, the request "Combine >>>" makes with its replace question,
// and the result box after it. A window reads its controls into CombinePageFields, calls the
// model, and writes the fields back; nothing else. Paths are UTF-8.

#include "engine/Progress.h"
#include "pages/CombinePage.h"
#include "pages/SplitPageModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fendrel::pages {

// The combine page's fields, named after their controls.
struct CombinePageFields {
    std::string Edit5;  // the first piece
    std::string Edit6;  // the output file
    std::string Edit10; // the first piece's type
    std::string Edit11; // its name
    Status Label22 = kStatusAsLaidOut;
    bool operator==(const CombinePageFields&) const = default;
};

// What a join is asked to do.
struct JoinPlan {
    std::string firstPiece;
    std::string output;
    std::optional<std::string> replaceQuestion;
    // The checksum file that will prove the join, looked for before it begins.
    std::optional<std::string> checksumFile;
};

class CombinePageModel {
public:
    // Entering the page: the four fields emptied, the status awaiting input.
    void Enter(CombinePageFields& fields);

    // "Reset": the four fields emptied; the status stays.
    void Clear(CombinePageFields& fields);

    // Step 1 on a path chosen, dropped or typed: it is taken apart, not opened; the output takes
    // its default unless the user has typed one, and with both paths there the page is ready.
    void UseFirstPiece(const std::string& path, CombinePageFields& fields);

    // The first piece's field left, or Enter pressed in it: a path other than the one last read
    // is read as UseFirstPiece does. True when it was read.
    bool TakeTypedFirstPiece(CombinePageFields& fields);

    // What Step 2's save dialog proposes.
    OutputProposal ProposeOutput(const CombinePageFields& fields) const;

    // Step 2 chose `path`: the page is ready.
    void TakeOutput(const std::string& path, CombinePageFields& fields);

    // "Combine >>>": a typed first piece is read first; the first piece must open, or its set have
    // recovery data that may rebuild it (else the join's own Error), before anything is asked;
    // then the replace question, when the output exists.
    JoinPlan PrepareJoin(CombinePageFields& fields);

    // Runs the join the plan asks for (on the caller's thread); returns the bytes joined.
    static std::int64_t RunJoin(const JoinPlan& plan, TProgressBar& progress);

    // What the box after a join says, and which folder it opens.
    static ResultBox Finished(const JoinPlan& plan, std::int64_t joined, const std::vector<std::string>& rebuilt);

private:
    // The first piece's path last read, so that leaving its field unchanged reads nothing.
    std::string firstPieceRead_;
    // The output last proposed, so that a new one replaces it but never what the user typed.
    std::string outputDefault_;
};

} // namespace fendrel::pages
