#pragma once
// The split page's flows, once for both windows: Step 1 on a file chosen, dropped or typed, the
// defaults it offers, what each step unlocks, the request "Split >>>" makes with its replace
// question, and the result box after it. A window reads its controls into SplitPageFields, calls
// the model, and writes the fields and Enabled() back; nothing else. Paths are UTF-8.

#include "engine/Progress.h"
#include "engine/Splitter.h"
#include "pages/Outcome.h"
#include "pages/SplitPage.h"

#include <optional>
#include <string>

namespace fendrel::pages {

// The split page's fields as texts, named after their controls.
struct SplitPageFields {
    std::string Edit1;  // the file to split
    std::string Edit8;  // its type
    std::string Edit9;  // its name
    std::string Edit12; // its size in bytes
    std::string Edit4;  // the name the pieces bear
    std::string Edit2;  // the piece size
    std::string Edit3;  // the folder for the pieces
    bool CheckBox1 = false;
    std::string SpinEdit1;     // the share of recovery data, "10 %"
    std::string PieceCount;    // shown only: "= 4 pieces"
    std::string RecoveryReach; // shown only: "rebuilds any 1 piece"
    bool operator==(const SplitPageFields&) const = default;
};

// What a split is asked to do, and the question to ask before it replaces an earlier set.
struct SplitPlan {
    SplitRequest request;
    SplitOptions options;
    std::optional<std::string> replaceQuestion;
};

// The box after a job: its text, and the folder its "Open folder" shows.
struct ResultBox {
    std::string text;
    std::string folder;
};

class SplitPageModel {
public:
    // The fields as the window opens: empty, the share at its default.
    SplitPageFields Initial() const;

    // Entering the page, and "Reset": the file, its type and name, the name, the size and the
    // folder emptied; the file size, the Step 2 lock and the recovery box stay.
    void Clear(SplitPageFields& fields);

    // Step 1 on a path chosen, dropped or typed: the file is opened only to learn its size (an
    // Error with the reason, and nothing changes, when it cannot be); its facts fill Step 1,
    // Step 2 is unlocked for the rest of the run, and the name, the folder and the share of
    // recovery data take their defaults unless the user has typed them.
    void UseSource(const std::string& path, SplitPageFields& fields);

    // The Step 1 field left, or Enter pressed in it: a path other than the one last read is
    // read as UseSource does. True when it was read.
    bool TakeTypedSource(SplitPageFields& fields);

    // A field changed by hand (the sizes, the share): the piece count, the share's default and
    // what the share rebuilds follow.
    void Refresh(SplitPageFields& fields);

    const SplitPageEnabled& Enabled() const { return enabled_; }
    // A click in the name field or on Step 2's frame.
    void ClickInStepTwo();
    // "<<Standard sizes >>".
    void OpenStandardSizes();
    // "Add recovery data" checked or cleared.
    void CheckRecoveryData(SplitPageFields& fields);

    // "Split >>>": a typed path is read first, as Step 1 reads it, so that the pieces always bear
    // the name and type of the file they are cut from; then the name, the size and the share are
    // read (an Error naming the first that is wrong), and the question asked when pieces of that
    // name lie in the folder already.
    SplitPlan PrepareSplit(SplitPageFields& fields);

    // Runs the split the plan asks for (on the caller's thread).
    static SplitResult RunSplit(const SplitPlan& plan, TProgressBar& progress);

    // What the box after a split says, and which folder it opens.
    static ResultBox Finished(const SplitPlan& plan, const SplitResult& made);

private:
    void Offer(std::string& field, std::string& lastDefault, std::string value);

    SplitPageEnabled enabled_;
    // The path last read by Step 1, so that leaving its field unchanged reads nothing.
    std::optional<std::string> sourceRead_;
    // The defaults last given, so that a new one replaces them but never what the user typed.
    std::string nameDefault_;
    std::string folderDefault_;
    std::string shareDefault_ = RecoveryShareText(kRecoveryShareDefault);
};

} // namespace fendrel::pages
