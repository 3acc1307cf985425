#pragma once

// Wraps the application's style, before the first window is made, in one that differs from it
// only in when the menu bar's overflow button gets its icon: when the button is first drawn
// instead of when the menu bar is made. Qt's own styles read that icon from PNG files and let
// the image reader ask every image-format plugin about them first, which loads all of them
// (and libjpeg) at start-up for a button that the forms' menu bars, never too narrow for their
// menus, do not show. Everything else, the icon included once it is drawn, is the style's own.
void UseFormStyle();
