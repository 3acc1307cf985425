#pragma once

#include <windows.h>

#include <string>
#include <vector>

// What the forms read from and put into a multi-line EDIT control.

// The lines a Save writes: the rows the control displays, top to bottom, each without its line
// break (a paragraph that word wrap shows as three rows is three lines), except that a row the
// control ended inside a character of undecodable text, where the word-break procedure offered
// no chance, goes on with the next (forms::LineBreaksOfRows; unitsOfTwoMarks for a UTF-16
// page, whose units it shows as two marks).
std::vector<std::wstring> SavedLines(HWND edit, bool unitsOfTwoMarks);

// Adds each line followed by a line break at the end of the text and leaves the caret there.
void AppendLines(HWND edit, const std::vector<std::wstring>& lines);

// Makes the control wrap its rows where the text area of the Qt program may end a row: where
// Unicode line breaking allows (Uniscribe's ScriptBreak, the break chances the control itself
// wraps at), but never inside a stretch of undecodable text (forms/TiedStretches.h), since a
// Save writes each row as a line. Ctrl+Left and Ctrl+Right then move over such a stretch as
// over one word.
void KeepCharactersWhole(HWND edit);

// The word-break procedure that does it (EDITWORDBREAKPROCW), for its tests: for WB_LEFT the
// last break chance before index (0 if none), for WB_RIGHT the first at or after index (count
// if none), for WB_ISDELIMITER whether the character at index is white space that a row may
// end on either side of.
int CALLBACK TiedWordBreak(LPWSTR text, int index, int count, int code);
