#pragma once

// Control and menu item identifiers of the three forms. None is IDOK (1) or IDCANCEL (2): no
// button of the program is a default or a cancel button.
enum ControlId : int {
    // Form1
    kForm1Memo1 = 101,
    kForm1Button1 = 102,
    kForm1Exit1 = 111,
    kForm1N1 = 112,
    kForm1About1 = 113,
    // Form2
    kForm2Button1 = 201,
    kForm2Memo1 = 202,
    // Form3
    kForm3Label1 = 301,
    kForm3Button2 = 302,
    kForm3DirectoryListBox1 = 303,
    kForm3DriveComboBox1 = 304,
};
