// The batch's workers as child processes: fork and exec of the tool's own
// executable, one pipe each for its reports, poll over the pipes.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tool/batch_runner.h"
#include "tool/errors.h"
#include "formats/interrupt.h"

namespace tool {

namespace {

// The tool's own executable: the kernel's name for it, which stays right
// whatever argv[0] and the working folder say.
constexpr char kSelf[] = "/proc/self/exe";
// This is the longest a turn of RunBatch's loop waits with nothing reported: it still comes round
// about 20 times a second to look for an interrupt and tick the display.
constexpr int kPollMs = 50;

// One running child, from Start's success until Reap. It has no destructor, so copying it into the
// running list or erasing it neither closes the pipe nor waits for the process.
struct Worker {
  size_t job = 0;
  pid_t pid = -1;
  int pipe = -1;
  std::string pending;  // a line not yet ended
};

// Starts the worker for `job`; false (with the reason in *why) when it
// cannot be started.
bool Start(const ReduceJob& job, const std::vector<std::string>& options, Worker* worker, std::string* why) {
  std::vector<std::string> args = {"duviza", "reduce", "--worker"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"--", job.input, job.output});
  // The pointers lead into the strings of `args`, which must not change from here on. All of it is
  // built before the fork, since the child may not allocate.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps these ends out of workers started later. One holding another's write end
  // would keep that pipe from ending.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    *why = std::string("cannot start a worker: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // The copy at descriptor 2 does not inherit close-on-exec, so it outlives the exec as the
    // worker's stderr.
    dup2(fds[1], 2);
    execv(kSelf, argv.data());
    static const char kFailed[] = "duviza: cannot run the worker\n";
    (void)!write(2, kFailed, sizeof kFailed - 1);
    // _exit leaves out the exit handlers and the stdio buffers copied from the parent, which exit
    // would run and flush a second time.
    _exit(formats::kExitUnexpected);
  }
  // While the parent held the write end, read would never give 0 and the worker would never be
  // reaped.
  close(fds[1]);
  // Drain reads until nothing is left. On a blocking pipe that last read would hold up every other
  // worker.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  worker->pid = pid;
  worker->pipe = fds[0];
  return true;
}

void HandleLine(const std::string& line, size_t job, JobOutcome* outcome, BatchDisplay* display) {
  const WorkerEvent event = ParseWorkerLine(line);
  if (event.kind == WorkerEvent::kStats) outcome->stats = event.text;
  else if (event.kind == WorkerEvent::kMessage) outcome->messages += event.text + "\n";
  else display->Event(job, event);
}

// Reads what the worker has sent; false once its pipe is at its end.
bool Drain(Worker* worker, JobOutcome* outcome, BatchDisplay* display) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(worker->pipe, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // An empty pipe answers true, so the worker stays in the list. Another error counts as the end
    // and leads to Reap.
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (got == 0) break;
    worker->pending.append(chunk, static_cast<size_t>(got));
    size_t end;
    // A chunk may end inside a line: after "ab\ncd", "ab" is handled and "cd" waits in `pending`
    // for the next read.
    while ((end = worker->pending.find('\n')) != std::string::npos) {
      HandleLine(worker->pending.substr(0, end), worker->job, outcome, display);
      worker->pending.erase(0, end + 1);
    }
  }
  if (!worker->pending.empty()) HandleLine(worker->pending, worker->job, outcome, display);
  worker->pending.clear();
  return false;
}

// Follows a false answer from Drain. The wait blocks until the child has ended, which also
// collects its process entry.
void Reap(Worker* worker, const ReduceJob& job, JobOutcome* outcome) {
  close(worker->pipe);
  int status = 0;
  while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    outcome->exit_code = WEXITSTATUS(status);
  } else {
    outcome->exit_code = formats::kExitUnexpected;
    outcome->messages += "duviza: " + job.input + ": the worker ended by signal " +
                         std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "\n";
  }
  if (outcome->exit_code != formats::kExitOk && outcome->messages.empty())
    outcome->messages = "duviza: " + job.input + ": failed with exit code " +
                        std::to_string(outcome->exit_code) + "\n";
}

}  // namespace

size_t MaxBatchWorkers() { return 256; }

std::vector<JobOutcome> RunBatch(const std::vector<ReduceJob>& jobs,
                                 const std::vector<std::string>& worker_options, const ReduceSettings&,
                                 size_t workers, BatchDisplay* display) {
  std::vector<JobOutcome> outcomes(jobs.size());
  std::vector<Worker> running;
  size_t next = 0;
  bool passed_on = false;
  while (next < jobs.size() || !running.empty()) {
    // Read once a turn: an interrupt that comes later in the turn is passed on in the next, to
    // workers started meanwhile as well.
    const bool interrupted = formats::Interrupted();
    if (interrupted && !passed_on) {
      for (const Worker& w : running) kill(w.pid, SIGINT);
      passed_on = true;
    }
    while (!interrupted && running.size() < workers && next < jobs.size()) {
      Worker worker;
      worker.job = next;
      std::string why;
      outcomes[next].ran = true;
      display->Started(next);
      if (Start(jobs[next], worker_options, &worker, &why)) {
        running.push_back(worker);
      } else {
        outcomes[next].exit_code = formats::kExitResources;
        outcomes[next].messages = "duviza: " + jobs[next].input + ": " + why + "\n";
        display->Finished(next, outcomes[next]);
      }
      ++next;
    }
    if (interrupted && running.empty()) break;

    std::vector<pollfd> fds;
    // Entry i belongs to running[i], so both lists are erased together below. With revents at 0, a
    // poll broken off by a signal leaves the workers for the next turn.
    for (const Worker& w : running) fds.push_back(pollfd{w.pipe, POLLIN, 0});
    if (!fds.empty()) poll(fds.data(), fds.size(), kPollMs);
    for (size_t i = 0; i < running.size();) {
      Worker& w = running[i];
      // poll also reports a hang-up nobody asked for, so a worker that ends without a word is
      // noticed here.
      if (fds[i].revents == 0 || Drain(&w, &outcomes[w.job], display)) {
        ++i;
        continue;
      }
      Reap(&w, jobs[w.job], &outcomes[w.job]);
      display->Finished(w.job, outcomes[w.job]);
      fds.erase(fds.begin() + static_cast<long>(i));
      running.erase(running.begin() + static_cast<long>(i));
    }
    display->Tick();
  }
  return outcomes;
}

}  // namespace tool
