#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/IoFailure.h"

// What every form asks of its window, whatever the toolkit: the one report of a failure.
namespace forms {

class FormView {
  public:
    virtual ~FormView() = default;
    // The failure message box (caption "Tavro", error icon, one OK button, modal for the whole
    // program); returns when the user has dismissed it.
    virtual void ReportFailure(const IoFailure& failure) = 0;
};

// Runs an event handler's body: a failure ends the body there and is reported once, and
// nothing leaves the handler. Any other exception, such as std::bad_alloc, has no file step
// behind it and so no code of ours: it is reported with code 0 and its own text, so that it is
// not swallowed silently either.
template <typename Body>
void RunHandler(FormView& view, Body&& body) {
    try {
        body();
    } catch (const IoFailure& failure) {
        view.ReportFailure(failure);
    } catch (const std::exception& failure) {
        view.ReportFailure(IoFailure(0, failure.what()));
    }
}

// Bytes the system gives in its code page (folder names, labels) as the text a window shows.
using TextDecoder = std::function<std::u16string(std::string_view bytes)>;

// The text of the failure message box: the message (UTF-8), with "." appended when it is not
// empty and ends in a double-byte character or a byte above ".".
std::u16string FailureText(const std::string& message);

}  // namespace forms
