// Where long work reports how far it got: a status text, the range of the progress bar and its
// position. The desktop program shows them in the main window, solvenda-cli as a bar on stderr.
#pragma once

#include <string_view>

namespace solvenda {

class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    virtual void SetStatusText(std::string_view text) = 0;
    // The bar runs from minimum to maximum inclusive.
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
};

// For callers that have nowhere to show progress.
class NullProgressSink final : public ProgressSink
{
public:
    void SetStatusText(std::string_view) override {}
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
};

} // namespace solvenda
