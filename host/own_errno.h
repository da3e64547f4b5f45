#pragma once
// errno values of the host's own, for a file put in place when a later step
// failed: the file is there, but not all is done. Each is negative, so none
// is ever taken for the system's (those are all positive), and carries the
// failed step's own errno. strerror knows none of them: file_failure_reason
// (host/file_failure.h) tells them.

// The file is in place, but its folder could not be synced (err: the sync's
// reason), so a power cut may still take it.
int unsynced_folder_error(int err);
// err when e is unsynced_folder_error(err), else 0.
int unsynced_folder_cause(int e);

// The file is under its new name, and its folder synced, but the old name
// could not be removed (err: unlink's reason): the file is under both.
int old_name_kept_error(int err);
// err when e is old_name_kept_error(err), else 0.
int old_name_kept_cause(int e);
