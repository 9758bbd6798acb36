// Where the build puts plug-ins and add-on libraries: the shipped ones in
// build/plugins (the folder a user points a host at), the test probes in
// build/test-plugins so that a host scanning build/plugins lists only what
// ships.
#pragma once

#include <unistd.h>

#include <string>

namespace tw::test {

// The built file of that name: a test probe, else a shipped plug-in.
inline std::string BuiltPlugin(const std::string& file) {
  const std::string probe = std::string(TW_BINARY_DIR) + "/test-plugins/" + file;
  if (access(probe.c_str(), F_OK) == 0) return probe;
  return std::string(TW_BINARY_DIR) + "/plugins/" + file;
}

}  // namespace tw::test
