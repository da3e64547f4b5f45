#pragma once
// Battery RAM whose ".sav" could not be written when its game ended: a copy
// goes to the "unsaved" folder beside the failure log, so the player can still
// put it in place by hand.
#include <cstdint>
#include <string>
#include <vector>

// Writes ram as "<state folder>/unsaved/<game>.sav", or "<game> (2).sav" and
// so on when older copies are there (none is ever written over). Returns the
// words to add to the failure's line: "; a copy is kept in <file>", or, when
// that fails too, "; no copy could be kept either: <reason>".
std::string keepUnsavedBattery(const std::string& game, const std::vector<uint8_t>& ram);
// The folder the copies go to; empty when there is no state folder.
std::string unsavedBatteryFolder();
