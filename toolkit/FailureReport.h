#pragma once

#include <QString>
#include <exception>
#include <string>

#include "platform/IoFailure.h"

// The text of the failure message box: the message, with "." appended when it is not empty
// and ends in a double-byte character or a byte above ".".
QString FailureText(const std::string& message);

// The program's one report of a failure: a message box with the failure's text, caption
// "Tavro", the error icon and one OK button, modal for the whole program. Returns when the
// user has dismissed it. Every event handler runs its body through Guarded, which calls this.
void ReportFailure(const IoFailure& failure);

// Runs an event handler's body: a failure ends the body there and is reported, and nothing
// leaves the handler (an exception thrown through Qt's event loop ends the program). Any other
// exception, such as std::bad_alloc, has no file step behind it and so no code of ours: it is
// reported with code 0, which is no system error number and none of the fixed codes, and with
// its own text, so that it is not swallowed silently either.
template <typename Body>
void Guarded(Body&& body) {
    try {
        body();
    } catch (const IoFailure& failure) {
        ReportFailure(failure);
    } catch (const std::exception& failure) {
        ReportFailure(IoFailure(0, failure.what()));
    }
}
