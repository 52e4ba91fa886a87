// Runs programs once per file, one process at a time, taking turns file by
// file, and prints for each program the sum of its runs' wall times in
// seconds, the largest peak resident set of its runs in kilobytes and the sum
// of its runs' CPU time (user and system, from wait4) in seconds:
//
//   each [-o FILE] [-q] PROGRAM [ARG...] [+ [-q] PROGRAM [ARG...]]... -- SOURCE...
//
// runs PROGRAM ARG... SOURCE for every SOURCE and every PROGRAM, one line of
// results per PROGRAM in the order given. For each source the programs take turns,
// and the order turns round from one source to the next (A B C, B C A, ...),
// so that a moment of load on a shared machine, or going first, falls on
// every program alike. The children's standard output and error go to FILE
// (appended; /dev/null by default), a program after -q writes to /dev/null.
// The first run that does not end with status 0 ends everything with status
// 1 and a line on standard error naming it. Written in C and spawning with
// posix_spawn so that what the loop adds to each run stays small and equal.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct program {
  char** argv;  // the arguments, with room for the source and the null
  int fixed;    // how many come before the source
  int quiet;
  double seconds;
  long maxrss;
  double cpu;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int usage(void) {
  fprintf(stderr,
          "usage: each [-o FILE] [-q] PROGRAM [ARG...] [+ [-q] PROGRAM [ARG...]]... -- SOURCE...\n");
  return 2;
}

// One run of p on source; its output goes to the stream given, its result to errors.
static int run(struct program* p, const char* source, posix_spawn_file_actions_t* streams,
               int errors) {
  p->argv[p->fixed] = (char*)source;
  pid_t pid;
  int status;
  struct rusage usage;
  const double start = now();
  if (posix_spawnp(&pid, p->argv[0], streams, NULL, p->argv, environ) != 0 ||
      wait4(pid, &status, 0, &usage) != pid) {
    dprintf(errors, "each: cannot run %s\n", p->argv[0]);
    return 0;
  }
  p->seconds += now() - start;
  if (usage.ru_maxrss > p->maxrss) p->maxrss = usage.ru_maxrss;
  p->cpu += (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
            (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    dprintf(errors, "each: %s %s ended with %s %d\n", p->argv[0], source,
            WIFEXITED(status) ? "status" : "signal",
            WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* out = "/dev/null";
  struct program* programs = calloc((size_t)argc, sizeof *programs);
  int count = 0, i = 1;
  if (programs == NULL) return 2;
  if (argc > 2 && strcmp(argv[1], "-o") == 0) {
    out = argv[2];
    i = 3;
  }
  // Each program's words are copied, and the separator's place is left for its source.
  while (i < argc && strcmp(argv[i], "--") != 0) {
    struct program* p = &programs[count++];
    if (strcmp(argv[i], "-q") == 0) {
      p->quiet = 1;
      ++i;
    }
    p->argv = calloc((size_t)argc, sizeof *p->argv);
    if (p->argv == NULL) return 2;
    while (i < argc && strcmp(argv[i], "--") != 0 && strcmp(argv[i], "+") != 0)
      p->argv[p->fixed++] = argv[i++];
    if (p->fixed == 0) return usage();
    if (i < argc && strcmp(argv[i], "+") == 0) ++i;
  }
  if (count == 0 || i >= argc - 1) return usage();
  const int first = i + 1;

  const int sink = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (sink < 0 || null < 0) {
    perror(out);
    return 2;
  }
  posix_spawn_file_actions_t tosink, tonull;
  posix_spawn_file_actions_init(&tosink);
  posix_spawn_file_actions_adddup2(&tosink, sink, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&tosink, sink, STDERR_FILENO);
  posix_spawn_file_actions_init(&tonull);
  posix_spawn_file_actions_adddup2(&tonull, null, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&tonull, null, STDERR_FILENO);

  for (int f = first; f < argc; ++f) {
    for (int k = 0; k < count; ++k) {
      struct program* p = &programs[(f - first + k) % count];
      if (!run(p, argv[f], p->quiet ? &tonull : &tosink, STDERR_FILENO)) return 1;
    }
  }
  for (int k = 0; k < count; ++k) printf("%.9f %ld %.6f\n", programs[k].seconds, programs[k].maxrss, programs[k].cpu);
  return 0;
}
