#include "driver/signals.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>

namespace brelt {

namespace {

// The temporary files a signal handler must remove. A handler may not
// allocate, so the names are kept in fixed buffers; signals are held while
// one changes.
constexpr int tempslots = 2;
char pendingtemp[tempslots][PATH_MAX + 1];
volatile sig_atomic_t havetemp[tempslots] = {};
bool slottaken[tempslots] = {};

// The signals whose default action does not end the process, and those
// handled elsewhere: SIGXFSZ is ignored, so that a file-size limit shows as
// a write error; SIGSEGV is the stack's (driver/stack.hpp).
bool endsprocess(int signum) {
  switch (signum) {
    case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:
    case SIGTSTP: case SIGTTIN: case SIGTTOU: case SIGXFSZ:
      return false;
    default:
      return true;
  }
}

#ifdef SIGRTMAX
int lastsignal() { return SIGRTMAX; }
#else
int lastsignal() { return NSIG - 1; }
#endif

extern "C" void onendingsignal(int signum) {
  removetemporary();
  signal(signum, SIG_DFL);
  raise(signum);  // delivered with the default action once the handler returns
}

}  // namespace

sigset_t endingsignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signum = 1; signum <= lastsignal(); ++signum)
    if (endsprocess(signum)) sigaddset(&set, signum);
  return set;
}

int taketemporary() {
  for (int slot = 0; slot < tempslots; ++slot) {
    if (!slottaken[slot]) {
      slottaken[slot] = true;
      return slot;
    }
  }
  return -1;
}

void releasetemporary(int slot) {
  if (slot < 0) return;
  havetemp[slot] = 0;
  slottaken[slot] = false;
}

void settemporary(int slot, const char* name) {
  if (slot < 0) return;
  havetemp[slot] = 0;
  const std::size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length == 0 || length > PATH_MAX) return;
  std::memcpy(pendingtemp[slot], name, length + 1);
  havetemp[slot] = 1;
}

void removetemporary() {
  for (int slot = 0; slot < tempslots; ++slot)
    if (havetemp[slot]) unlink(pendingtemp[slot]);
}

void cleanuponsignals() {
  struct sigaction action{};
  action.sa_handler = onendingsignal;
  sigemptyset(&action.sa_mask);
  for (int signum = 1; signum <= lastsignal(); ++signum) {
    if (!endsprocess(signum) || signum == SIGSEGV) continue;
    struct sigaction previous{};
    if (sigaction(signum, &action, &previous) != 0) continue;
    // A signal the caller ignores (nohup, a shell's background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) sigaction(signum, &previous, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

signalsheld::signalsheld() {
  const sigset_t held = endingsignals();
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

signalsheld::~signalsheld() {
  if (release_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

bool signalsheld::pending() const {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (int signum = 1; signum <= lastsignal(); ++signum)
    if (endsprocess(signum) && sigismember(&waiting, signum) == 1) return true;
  return false;
}

}  // namespace brelt
