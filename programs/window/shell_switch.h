// The switch that offers the file window in the shell's context menu for
// files, drives and folders: the three handler keys under HKEY_CLASSES_ROOT
// name the context-menu extension's class id while it is on.
#pragma once

// What switching did.
enum class ShellSwitchOutcome {
  kSwitchedOff,    // the handler keys are gone
  kSwitchedOn,     // the handler keys name the extension's class id
  kNotInstalled,   // the extension has no class id: nothing was written
};

// True when the handler key for files has a non-empty default value. The
// read creates that key, empty, when it is missing.
bool ShellSwitchIsOn();

// Off: deletes the three handler keys (a missing key is no error). On:
// writes the extension's class id as their default value, files first, then
// drives, then folders; kNotInstalled, with nothing written, when the class
// id is empty. Failures of single keys are not reported.
ShellSwitchOutcome ApplyShellSwitch(bool on);
