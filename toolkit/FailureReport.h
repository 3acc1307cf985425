#pragma once

#include <QString>
#include <string>
#include <utility>

#include "forms/FormView.h"
#include "platform/IoFailure.h"

// The text of the failure message box: the message, with "." appended when it is not empty
// and ends in a double-byte character or a byte above ".".
QString FailureText(const std::string& message);

// The program's one report of a failure: a message box with the failure's text, caption
// "Tavro", the error icon and one OK button, modal for the whole program. Returns when the
// user has dismissed it. Every event handler runs its body through Guarded, which calls this.
void ReportFailure(const IoFailure& failure);

// The failure report as the forms' views give it.
class FailureReportView : public forms::FormView {
  public:
    void ReportFailure(const IoFailure& failure) override { ::ReportFailure(failure); }
};

// Runs an event handler's body as forms::RunHandler does, reporting through ReportFailure: a
// failure ends the body there and is reported, and nothing leaves the handler (an exception
// thrown through Qt's event loop ends the program).
template <typename Body>
void Guarded(Body&& body) {
    FailureReportView view;
    forms::RunHandler(view, std::forward<Body>(body));
}
