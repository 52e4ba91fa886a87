// The least a translator of one file does, as a yardstick for brelt: reads
// the source whole, writes as many bytes to a temporary file beside the
// output, gives it the usual permissions and renames it into place.
//
//   floor prog.c      # writes prog.qsc, as brelt does
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what) {
  perror(what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor SOURCE\n");
    return 1;
  }
  const char* source = argv[1];
  const int in = open(source, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) return fail(source);
  size_t capacity = (size_t)info.st_size + 1, size = 0;
  char* text = malloc(capacity);
  if (text == NULL) return fail("malloc");
  for (;;) {
    if (size == capacity) {
      capacity *= 2;
      text = realloc(text, capacity);
      if (text == NULL) return fail("realloc");
    }
    const ssize_t got = read(in, text + size, capacity - size);
    if (got < 0) return fail(source);
    if (got == 0) break;
    size += (size_t)got;
  }
  close(in);

  // The output's name: the source's, from the first ".c" of its file name on
  // replaced by ".qsc"; the temporary file's: the output's and a suffix.
  const size_t length = strlen(source);
  const char* slash = strrchr(source, '/');
  const char* dotc = strstr(slash != NULL ? slash + 1 : source, ".c");
  const size_t stem = dotc != NULL ? (size_t)(dotc - source) : length;
  char* output = malloc(stem + 5);
  char* temporary = malloc(stem + 16);
  if (output == NULL || temporary == NULL) return fail("malloc");
  memcpy(output, source, stem);
  memcpy(output + stem, ".qsc", 5);
  memcpy(temporary, output, stem + 4);
  memcpy(temporary + stem + 4, ".tmp-XXXXXX", 12);

  const int out = mkstemp(temporary);
  if (out < 0) return fail(temporary);
  for (size_t done = 0; done < size;) {
    const ssize_t put = write(out, text + done, size - done);
    if (put <= 0) return fail(temporary);
    done += (size_t)put;
  }
  const mode_t mask = umask(0);
  if (fchmod(out, 0666 & ~mask) != 0 || close(out) != 0) return fail(temporary);
  if (rename(temporary, output) != 0) return fail(output);
  return 0;
}
