// kb_oom_host.cc - a host that calls the loaders with too little address space left for their
// row arrays. Run by kb_host_test as: kb_oom_host tsvtable.so libpersons.so kb-file.
// It loads both libraries first, then lowers its address-space limit by 256 MB above what it
// uses and asks for 100,000,000 rows (800 MB of row pointers), then for 2 rows, and prints
// what each call returned. The limit is lifted again before the program ends.
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Under AddressSanitizer a failed allocation must return null, as the system allocator does,
// instead of ending the program.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Bytes of address space the process uses now, from /proc/self/statm (in pages).
long used_address_space() {
  FILE *f = fopen("/proc/self/statm", "r");
  long pages = 0;
  if (f == nullptr || fscanf(f, "%ld", &pages) != 1) pages = -1;
  if (f != nullptr) fclose(f);
  return pages < 0 ? -1 : pages * 4096;
}

void *symbol(const char *library, const char *name) {
  void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  void *f = handle != nullptr ? dlsym(handle, name) : nullptr;
  if (f == nullptr) {
    fprintf(stderr, "kb_oom_host: no %s in %s\n", name, library);
    exit(2);
  }
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) return 2;
  auto query_tree = reinterpret_cast<char ***(*)(char *, int, int)>(symbol(argv[1], "queryTree"));
  auto load_person = reinterpret_cast<char **(*)(char *, int)>(symbol(argv[2], "loadperson"));
  rlimit saved;
  long used = used_address_space();
  if (used < 0 || getrlimit(RLIMIT_AS, &saved) != 0) return 2;
  rlimit lowered = saved;
  lowered.rlim_cur = used + (256l << 20);
  if (setrlimit(RLIMIT_AS, &lowered) != 0) return 2;

  char ***table = query_tree(argv[3], 100000000, 1);
  char **lines = load_person(argv[3], 100000000);
  printf("queryTree, 100000000 rows: %s\n", table == nullptr ? "null" : "a table");
  printf("loadperson, 100000000 rows: %s\n", lines == nullptr ? "null" : "lines");
  char ***small = query_tree(argv[3], 2, 1);
  printf("queryTree, 2 rows: %s\n", small == nullptr ? "null" : small[0][0]);
  if (small != nullptr) {
    for (int i = 0; i < 2; i++) {
      free(small[i][0]);
      free(small[i]);
    }
    free(small);
  }
  setrlimit(RLIMIT_AS, &saved);
  return 0;
}
