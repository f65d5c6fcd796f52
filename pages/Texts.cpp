#include "pages/Texts.h"

namespace fendrel::pages {

std::string ErrorBoxText(std::string_view text) {
    std::string shown(text);
    // Bytes of UTF-8 past ASCII are all above '.', as the characters they spell are.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
        shown += '.';
    }
    return shown;
}

} // namespace fendrel::pages
