#pragma once

// Registers the pictures and icon compiled into the program; call once before using them.
void InitTavroResources();
