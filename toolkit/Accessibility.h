#pragma once

#include <QLabel>
#include <initializer_list>

class QWidget;

// What assistive technology (a screen reader, through AT-SPI) sees of the toolkit's controls.
// The buttons, the folder list and the drive selector have interfaces of their own: names that
// are not their values, folder rows that tell their kind and can be opened, labels that name
// the controls they stand for, and actions that do nothing while a modal window blocks theirs.

// Installs the interfaces; the controls call it themselves, once is enough.
void InstallAccessibleControls();

// Whether a modal window other than the widget's own (or one that its window belongs to) is up,
// so that the widget's window takes no input.
bool BlockedByModalWindow(const QWidget* widget);

// Makes label the label of each control, for the keyboard (the first is its buddy) and for
// assistive technology (labelled-by and label-for relations with every one of them).
void LabelControls(QLabel* label, std::initializer_list<QWidget*> controls);
