#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What the forms read from and put into a multi-line EDIT control.

// The rows the control displays, top to bottom, each without its line break: a paragraph that
// word wrap shows as three rows is three rows here.
std::vector<std::wstring> DisplayedRows(HWND edit);

// Adds each line followed by a line break at the end of the text and leaves the caret there.
void AppendLines(HWND edit, const std::vector<std::wstring>& lines);
