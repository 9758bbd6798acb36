// Test helpers: a temporary folder removed at the end, and environment
// variables set for one test and restored after it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qn::test
{

// Ties test side effects to object lifetimes: a folder or an environment variable is set up in a
// constructor and undone in the destructor, even when a test returns early. Copying is deleted so
// that each is undone once. The free functions move whole files to and from byte vectors.
class TempFolder
{
  public:
    TempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qn-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so tmpl then holds the
        // real path.
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error out of the
        // destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable
        // leaves old_ without a value, so the destructor unsets it again.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    // A path that cannot be opened gives an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const char* kGmSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline bool haveGmSoundFont()
{
    return std::filesystem::exists(kGmSoundFont);
}

} // namespace qn::test
