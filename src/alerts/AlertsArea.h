#pragma once
// The alerts area's one registration with the program: the issue groups are loaded at start and
// stored at exit, and the upper tab strip's alerts object is the alert environment's owner.
class CAlertsDataEnv;

void RegisterAlertsArea();

class AlertsHost;
// The alert environment of the upper strip's alerts object; null for another kind of object.
CAlertsDataEnv* AlertsEnvOf(AlertsHost* host);
