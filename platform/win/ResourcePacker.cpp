/*
 * Builds the packed file in stages, each returning false with a message on failure: the input is
 * probed for an existing section, the table is written to a private temporary folder, objcopy
 * writes a new file beside the output, and that file is read back before it is renamed. Cleanup
 * owns what is still temporary, so an early return removes it.
 */
#include "platform/win/ResourcePacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/win/ElfSection.h"
#include "platform/win/Process.h"
#include "platform/win/ResourceTable.h"

namespace platform {

namespace {

// A relative or empty TMPDIR is passed over for /tmp.
std::string TempRoot() {
  const char* v = std::getenv("TMPDIR");
  return (v && *v == '/') ? std::string(v) : std::string("/tmp");
}

// Removes the files it was given when it goes.
struct Cleanup {
  std::vector<std::string> files;
  std::string folder;
  ~Cleanup() {
    // Files go first because rmdir removes only an empty folder.
    for (const auto& f : files) unlink(f.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

}  // namespace

bool PackResources(const std::string& input, std::span<const uint8_t> table, const std::string& output,
                   std::string& error) {
  std::vector<uint8_t> existing;
  const FileByteSource source(input);
  if (!source.IsOpen()) {
    error = "cannot open " + input;
    return false;
  }
  const ElfSectionResult present = ReadElfSection(source, kResourceSectionName, existing, error);
  if (present == ElfSectionResult::BadFile) {
    error = input + ": " + error;
    return false;
  }

  Cleanup cleanup;
  std::string folder = TempRoot() + "/twpack-XXXXXX";
  if (!mkdtemp(folder.data())) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  // mkdtemp has replaced the X's in place, so folder now holds the real name.
  cleanup.folder = folder;
  const std::string tablePath = folder + "/table.bin";
  cleanup.files.push_back(tablePath);
  if (!WriteFileAtomically(tablePath, table, &error)) return false;

  const auto slash = output.rfind('/');
  // rename replaces the output in one step only within one file system, so the temporary file is
  // made in the output's own folder: "a/b.so" gives "a/", and "b.so" gives an empty prefix, the
  // current folder.
  const std::string outFolder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
  std::string temp = outFolder + ".twpack-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write in the folder of " + output + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  cleanup.files.push_back(temp);

  const std::string section = kResourceSectionName;
  std::vector<std::string> argv = {"objcopy"};
  if (present == ElfSectionResult::Found) argv.push_back("--remove-section=" + section);
  argv.insert(argv.end(), {"--add-section", section + "=" + tablePath, "--set-section-flags",
                           section + "=noload,readonly", input, temp});
  const StartResult started = StartProgram(argv);
  if (!started.started) {
    error = started.error + " (objcopy comes with binutils)";
    return false;
  }
  if (WaitForProgram(started.pid) != 0) {
    error = "objcopy could not add the resource section to " + input;
    return false;
  }

  std::vector<uint8_t> back;
  if (ReadElfSection(FileByteSource(temp), section, back, error) != ElfSectionResult::Found ||
      back.size() != table.size() || !std::equal(back.begin(), back.end(), table.begin())) {
    error = "the packed file does not carry the table it was given";
    return false;
  }
  struct stat st {};
  // mkostemp creates the file with owner-only access, so the input's permission bits are applied
  // before the rename; 0755 serves when the input cannot be examined.
  chmod(temp.c_str(), stat(input.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755);
  if (rename(temp.c_str(), output.c_str()) != 0) {
    error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  cleanup.files.pop_back();  // renamed into place
  return true;
}

}  // namespace platform
