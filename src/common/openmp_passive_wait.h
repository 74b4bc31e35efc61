#pragma once
// OpenMP threads that run out of work should sleep instead of spinning, so on a
// busy shared server the threads waiting between parallel parts leave their
// cores to others and a loaded machine does not make a run slower than on one
// core. The runtime reads OMP_WAIT_POLICY once, while it is loaded before main,
// and a variable set from within the process afterwards (or from its
// pre-initialisers) is not seen; so the process starts itself once more with
// the default in its environment.

namespace corvane {

// Call first in main, before anything else runs. With OMP_WAIT_POLICY unset,
// or `environment_changed` (the caller has set other variables read at load),
// replaces the process by the same program and arguments with
// OMP_WAIT_POLICY=passive added; a policy the user sets wins. Returns only
// when there is nothing to do or the restart failed (no /proc); the run then
// goes on with the runtime's own defaults.
void restart_with_passive_openmp_wait(char** argv, bool environment_changed = false);

}  // namespace corvane
