#pragma once

// Placeholder until the save-location dialog lands; its constructor signature is fixed.
#include <QDialog>
#include <string>

#include "platform/Environment.h"

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // Created hidden at start-up; runs its creation handler (FormCreate) before returning.
    // settingsPath is the main window's SettingsPath, fixed for the run.
    TForm3(const platform::Environment& environment, const std::string& settingsPath,
           QWidget* parent);
};
