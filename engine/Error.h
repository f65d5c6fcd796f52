#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace fendrel {

// A failure of the engine. what() is the message the window shows, as it stands; the file
// it concerns and the system's reason travel with it, for front ends that can say more.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::string path = {}, std::error_code reason = {})
        : std::runtime_error(message), path_(std::move(path)), reason_(reason) {}

    // The file the failure concerns; empty when it concerns none.
    const std::string& Path() const { return path_; }
    // The system's reason; empty (false) when the system gave none.
    std::error_code Reason() const { return reason_; }

    // what(), followed by the file and the system's reason where what() does not name them:
    // "Stream write error: "/media/stick/a.avi.003": No space left on device".
    std::string Explained() const {
        std::string text = what();
        if (!path_.empty() && text.find('"' + path_ + '"') == std::string::npos) {
            text += ": \"" + path_ + '"';
            if (reason_) {
                text += ": " + reason_.message();
            }
        }
        return text;
    }

private:
    std::string path_;
    std::error_code reason_;
};

// A job stopped because its caller asked (TProgressBar::CancelRequested): no failure, so no message.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

} // namespace fendrel
