#pragma once

namespace fendrel {

// What the engine needs of a progress bar: a position from 0 to 100.
class TProgressBar {
public:
    virtual ~TProgressBar() = default;
    virtual void SetPosition(int position) = 0;
};

} // namespace fendrel
