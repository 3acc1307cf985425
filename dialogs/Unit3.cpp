#include "dialogs/Unit3.h"

TForm3::TForm3(const platform::Environment&, const std::string&, QWidget* parent)
    : QDialog(parent) {}
