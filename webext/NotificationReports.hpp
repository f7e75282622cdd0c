#pragma once
// Tells the UI process which document is inside Notification.requestPermission
// while it runs: the engine's permission request names none.
void watchNotificationRequests();
