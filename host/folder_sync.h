#pragma once
// A name made or changed in a folder (a file renamed into place, a file or a
// folder created) is kept by the folder, not by the file: until the folder
// itself reaches the disk, a power cut can bring the old file back or lose the
// new one.
#include <string>

// The folder that holds path: "a/b" -> "a", "b" -> ".", "/b" -> "/".
std::string folder_holding(std::string path);

// Syncs the folder that holds path ("a/b" -> "a", "b" -> "."). True once done,
// and where the file system has no way to sync a folder; false, with errno,
// when the folder cannot be opened or its sync fails.
bool sync_folder_of(const std::string& path);

// mkdir (0777 under the umask), then a sync of the folder it was made in. That
// sync is best effort: the files then put in the new folder sync it and report
// their own failures. False, with mkdir's errno, when no folder was made.
bool make_folder(const std::string& path);
