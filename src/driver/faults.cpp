#include "driver/faults.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/messages.hpp"
#include "base/sanitizer.hpp"

namespace brelt {

namespace {

unsigned closedatstart = 0;  // bit fd: descriptor fd was closed

// The temporary files a signal handler must remove. A handler may not
// allocate, so the names are kept in fixed buffers; signals are held while
// one changes.
constexpr int tempslots = 2;
char pendingtemp[tempslots][PATH_MAX + 1];
volatile sig_atomic_t havetemp[tempslots] = {};
bool slottaken[tempslots] = {};

// The signals whose default action does not end the process, and those
// handled elsewhere: SIGXFSZ is ignored, so that a file-size limit shows as
// a write error.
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

sigset_t cleanupset() {
  sigset_t set;
  sigemptyset(&set);
  for (int signum = 1; signum <= lastsignal(); ++signum)
    if (endsprocess(signum)) sigaddset(&set, signum);
  return set;
}

extern "C" void onendingsignal(int signum) {
  removetemporary();
  signal(signum, SIG_DFL);
  raise(signum);  // delivered with the default action once the handler returns
}

// The stack the translation runs on: a fault just below it is the stack
// running out, which the parser's nesting limit is meant to prevent.
volatile std::uintptr_t stacklow = 0;
volatile std::uintptr_t stackhigh = 0;
constexpr std::size_t guardroom = std::size_t{1} << 20;

extern "C" void onsegmentationfault(int signum, siginfo_t* info, void*) {
  removetemporary();
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (stacklow != 0 && at < stackhigh && at + guardroom >= stacklow) {
    constexpr std::string_view message = formatof(msg::outofmemory).format;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(1);
  }
  signal(signum, SIG_DFL);  // the access is repeated and ends the process
}

// Where a handler runs when the stack itself has run out: memory of its
// own, taken only where a limit could stop the stack.
// Mapped rather than allocated: a sanitizer's runtime unmaps the thread's
// alternate stack when the thread ends.
void alternatestack() {
  constexpr std::size_t size = std::size_t{1} << 14;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t alternate{};
  alternate.ss_sp = memory;
  alternate.ss_size = size;
  sigaltstack(&alternate, nullptr);
}

// The stack the parser needs at its nesting limit, with room to spare: a
// release build takes about 250 KB there, an unoptimised one several times
// that, one with the address sanitizer far more.
#if defined(BRELT_ASAN)
constexpr std::size_t stackneed = std::size_t{64} << 20;
#elif defined(__OPTIMIZE__)
constexpr std::size_t stackneed = std::size_t{1} << 20;
#else
constexpr std::size_t stackneed = std::size_t{4} << 20;
#endif

struct stackjob {
  int (*body)(void*);
  void* context;
  int status;
};

extern "C" void* runstackjob(void* argument) {
  auto* job = static_cast<stackjob*>(argument);
  alternatestack();
  char top;
  stackhigh = reinterpret_cast<std::uintptr_t>(&top);
  stacklow = stackhigh - stackneed;
  // Process-directed signals come to this thread alone (see withstack).
  const sigset_t ending = cleanupset();
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
  job->status = job->body(job->context);
  return nullptr;
}

}  // namespace

void fillstandarddescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closedatstart |= 1u << fd;
    const int flags = (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
    int placeholder = ::open("/dev/null", flags);
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY | O_DIRECTORY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
}

bool wasclosed(int fd) { return fd >= 0 && fd <= 2 && (closedatstart & (1u << fd)) != 0; }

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
  struct sigaction fault{};
  fault.sa_sigaction = onsegmentationfault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  for (int signum = 1; signum <= lastsignal(); ++signum) {
    if (!endsprocess(signum)) continue;
    struct sigaction previous{};
    if (sigaction(signum, signum == SIGSEGV ? &fault : &action, &previous) != 0) continue;
    // A signal the caller ignores (nohup, a shell's background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) sigaction(signum, &previous, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

signalsheld::signalsheld() {
  const sigset_t held = cleanupset();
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

int withstack(int (*body)(void*), void* context) {
  char top;
  struct rlimit stack{};
  struct rlimit space{};
  getrlimit(RLIMIT_STACK, &stack);
  getrlimit(RLIMIT_AS, &space);
  if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < stackneed &&
      (stack.rlim_max == RLIM_INFINITY || stack.rlim_max >= stackneed)) {
    stack.rlim_cur = stackneed;  // the main stack grows as far as the limit says
    setrlimit(RLIMIT_STACK, &stack);
  }
  const bool roomy = stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= stackneed;
  stackhigh = reinterpret_cast<std::uintptr_t>(&top);
  stacklow = stackhigh - (roomy ? stackneed : static_cast<std::size_t>(stack.rlim_cur));
  if (roomy && space.rlim_cur == RLIM_INFINITY) return body(context);
  if (!roomy) {
    // A stack of its own, on a thread that takes every signal meant for
    // the process: this one holds them from now on, to the end once the
    // worker is done.
    stackjob job{body, context, 1};
    pthread_attr_t attributes;
    pthread_t worker;
    if (pthread_attr_init(&attributes) == 0) {
      signalsheld held;
      const bool started = pthread_attr_setstacksize(&attributes, stackneed) == 0 &&
                           pthread_create(&worker, &attributes, runstackjob, &job) == 0;
      pthread_attr_destroy(&attributes);
      if (started) {
        pthread_join(worker, nullptr);
        held.forever();
        return job.status;
      }
    }
  }
  // Under an address-space limit the stack may fail to grow at any depth,
  // and reserving it whole would take the room the translation needs: the
  // stack here, and a clean end with the memory-failure message should it
  // run out (a fault just below it).
  alternatestack();
  return body(context);
}

}  // namespace brelt
