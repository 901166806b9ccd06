#pragma once
// Whether a long edit command must give up now: the script call it runs in
// was asked to end (the user's quit, the window's close button, the
// watchdog's time limit). On the thread that runs the call it also serves
// the call when the watchdog asks (the player pumps its window's events
// there), so the window answers while the command runs; on a worker of the
// pool it reads the request only. Outside a script call (a tool running
// the commands itself) nothing asks a command to end.
//
// A command that sees the request gives up whole: its object is left as it
// was, or not made, and one log line says so (EditGaveUp).
bool EditStopRequested();
// The log line of a command that gave up on the request.
void EditGaveUp(const char* line, const char* what);
