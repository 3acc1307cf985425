#include "forms/FormView.h"

#include "forms/FormText.h"

namespace forms {

std::u16string FailureText(const std::string& message) {
    std::u16string text = Utf8ToUtf16(message);
    // Every byte of a multibyte character is above 0x7F, so the last byte tells.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        text += u'.';
    return text;
}

}  // namespace forms
