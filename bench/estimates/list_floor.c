/* The floor of listing estimates: read the folder once, stat every ".env" file, sort by time
 * (then name) and print the 120 newest paths. No table is opened, so no real lister can be
 * faster; the benchmark reports brisken-cli against this. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

struct quote {
  time_t mtime;
  char* path;
};

static int newest_first(const void* a, const void* b) {
  const struct quote* x = a;
  const struct quote* y = b;
  if (x->mtime != y->mtime) return x->mtime < y->mtime ? 1 : -1;
  return strcasecmp(y->path, x->path); /* equal times: the same order as the picker */
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: list_floor FOLDER\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == NULL) {
    perror(argv[1]);
    return 1;
  }
  size_t count = 0, capacity = 1024;
  struct quote* quotes = malloc(capacity * sizeof *quotes);
  struct dirent* d;
  while ((d = readdir(dir)) != NULL) {
    size_t n = strlen(d->d_name);
    if (n < 4 || strcasecmp(d->d_name + n - 4, ".env") != 0) continue;
    char* path = malloc(strlen(argv[1]) + n + 2);
    sprintf(path, "%s/%s", argv[1], d->d_name);
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      free(path);
      continue;
    }
    if (count == capacity) quotes = realloc(quotes, (capacity *= 2) * sizeof *quotes);
    quotes[count].mtime = st.st_mtime;
    quotes[count].path = path;
    ++count;
  }
  closedir(dir);
  qsort(quotes, count, sizeof *quotes, newest_first);
  for (size_t i = 0; i < count && i < 120; ++i) printf("%s\n", quotes[i].path);
  return 0;
}
