#include "host/own_errno.h"

#include <cerrno>

namespace {

// Each kind has a range of its own below zero, wide enough for any cause.
constexpr int kRange = 1 << 16;
constexpr int kUnsynced = -kRange, kOldNameKept = -2 * kRange;

int with_cause(int kind, int err) { return kind - (err > 0 && err < kRange ? err : EIO); }

int cause_in(int kind, int e) { return e < kind && e > kind - kRange ? kind - e : 0; }

}  // namespace

int unsynced_folder_error(int err) { return with_cause(kUnsynced, err); }

int unsynced_folder_cause(int e) { return cause_in(kUnsynced, e); }

int old_name_kept_error(int err) { return with_cause(kOldNameKept, err); }

int old_name_kept_cause(int e) { return cause_in(kOldNameKept, e); }
