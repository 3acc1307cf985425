#pragma once

#include <QString>
#include <string>

#include "platform/IoFailure.h"

// The text of the failure message box: the message, with "." appended when it is not empty
// and ends in a double-byte character or a byte above ".".
QString FailureText(const std::string& message);

// The program's one report of a failure: a message box with the failure's text, caption
// "Tavro", the error icon and one OK button, modal for the whole program. Returns when the
// user has dismissed it. Every event handler catches IoFailure at its top and calls this.
void ReportFailure(const IoFailure& failure);
