#pragma once
// Tells the UI process which document has the keyboard and when the page
// starts on a Ctrl or Alt key, from a script world of its own that page
// scripts cannot reach.
void watchKeys();
