// version.cc - the version of the library linked in.
#include "kez/version.h"

namespace kez {

const char *library_version() { return KEZ_VERSION_STRING; }
int library_version_major() { return KEZ_VERSION_MAJOR; }

}  // namespace kez
