#pragma once
// Tells the UI process which document is inside a function of the engine's
// while it runs, where the request the engine then makes names none.

// Notification.requestPermission: the engine's permission request.
void watchNotificationRequests();
// alert, confirm and prompt: the engine's script dialog; and which document's
// beforeunload event begins, which the engine's "leave this page?" follows.
void watchDialogs();
