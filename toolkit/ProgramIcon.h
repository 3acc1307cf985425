#pragma once

#include <QIcon>

// The program's icon, for the application and the title bars of its forms.
QIcon ProgramIcon();
