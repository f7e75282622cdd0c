#pragma once
// Tells the UI process, before the engine asks it, where the main frame's own
// document is about to navigate: the engine's navigation action names no frame.
void reportNavigations();
