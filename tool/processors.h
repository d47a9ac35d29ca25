// The processors this process may run on: the tool's default for its
// threads (--threads) and for its batch workers (-j).
//
// The processors of the machine are not the answer: a process started
// under `taskset -c 0,1`, in a container limited to a few cores, or by a
// scheduler that pins its jobs, runs on fewer, and one thread per processor
// of the machine would leave most of them waiting on the same cores.  So
// the count is the process's CPU affinity (sched_getaffinity on Linux,
// the process affinity mask on Windows), and the machine's processor count
// only where the system cannot say.
#ifndef TOOL_PROCESSORS_H
#define TOOL_PROCESSORS_H

namespace tool {

// At least 1.
unsigned UsableProcessors();

}  // namespace tool

#endif  // TOOL_PROCESSORS_H
