// The temporary names of one process, and the leftovers of ended runs: a temporary name says
// which run of which process on which boot gave it (the boot's id, the process's PID namespace,
// its PID and its start time), so that a later run can prove a leftover its own kind's, from a
// process that no longer runs, before it removes it. Linux; elsewhere (or without /proc) the names
// say the PID only, and nothing is ever taken for a leftover.
#pragma once

#include <string>
#include <string_view>

namespace tamwick {

// ".tamwick-<boot>-<pid namespace>-<pid>-<start>-" (with /proc), else ".tamwick-<pid>-": a
// temporary name is this, a number and ".part".
const std::string& TemporaryNameStart();

// Whether `name` is a temporary name, spelled in full, that a process of this boot and this PID
// namespace gave which no longer runs.
bool LeftByEndedProcess(std::string_view name);

// Removes from the folder `dirFd` every regular file of this user's whose name
// LeftByEndedProcess takes.
void RemoveLeftovers(int dirFd);

}  // namespace tamwick
