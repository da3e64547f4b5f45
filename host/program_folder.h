#pragma once
// The running program's folder, where it keeps its "ROMs" and beside which its save
// folder lies.
#include <string>

// The executable's path from /proc/self/exe cut at the last '/', so /opt/App/prog
// gives /opt/App; empty when it cannot be read. Tests point it elsewhere with
// set_program_folder; null goes back to the executable's folder.
std::string program_folder();
void set_program_folder(const char* folder);

// Where the games of the program in folder go: its "ROMs" folder.
std::string rom_folder(const std::string& folder);
