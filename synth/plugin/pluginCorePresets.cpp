// The presets of pluginCore: ".pre" text files, one per preset, in the
// product's preset folder; subfolders group them under a parent name.
//
// File format (lines of at most 511 characters, fields end with ':'):
//   name:version:count:
//   index:name:type:chunkLen:value:      one line per parameter
// The value is "%f" text (written and read without the locale); a String
// parameter has an empty value field, a Chunk parameter its raw bytes.
//
// Every operation here reads or writes files: GUI thread only, except
// loadPreset, which only sets parameters.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/AtomicFile.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "synth/plugin/pluginCore.h"

namespace
{

constexpr int kLineMax = 512;
constexpr int kMaxScanDepth = 16; // symbolic-link loops end here

int posixSlurp(pluginCore& core, char* folder, char* parent)
{
    return core.slurpDirectoryPosix(folder, parent, 0);
}

bool posixSave(pluginCore& core, const char* folder, const char* name)
{
    return core.savePresetPosix(folder, name);
}

// Builds the .dat file name under an absolute XDG_CONFIG_HOME, else under $HOME/.config; with
// neither usable the answer is -1. The folder is created before path is filled, and path is
// untouched on failure.
int posixPrefFileSpec(char* path, const char* productName)
{
    std::string folder;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
    {
        folder = xdg;
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return -1;
        folder = std::string(home) + "/.config";
    }
    if (!platform::MakeFolders(folder))
        return -1;
    const std::string file = folder + "/" + productName + ".dat";
    if (file.size() >= 260)
        return -1; // never cut into another file's name
    std::memcpy(path, file.c_str(), file.size() + 1);
    return 0;
}

const qn::PlatformForms kPosixForms = {&posixSlurp, &posixSave, &posixPrefFileSpec};
// Null stands for the POSIX forms. Only the pointer is kept, so an installed struct must outlive
// the cores that use it.
const qn::PlatformForms* gForms = nullptr;

// The result is always terminated: for a 24-byte field, 30 characters are cut to 23. src needs no
// terminator, which lets it take the fields that nextField marks out inside a line.
void copyField(char* dst, size_t size, const char* src, size_t n)
{
    if (n >= size)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Splits off the text before the next ':'; false when there is none.
bool nextField(const char*& p, const char* end, const char*& field, size_t& len)
{
    // On success p moves past the colon: "Lead:100:2:" yields Lead and leaves "100:2:". On failure
    // p, field and len keep their values. The field is not terminated, hence the length.
    const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
    if (!colon)
        return false;
    field = p;
    len = static_cast<size_t>(colon - p);
    p = colon + 1;
    return true;
}

// from_chars does not skip blanks, so they are skipped here. Text after the number is ignored, and
// out is unchanged on failure, which readPreset relies on to keep its defaults.
template <class T> bool parseNumber(const char* s, size_t len, T& out)
{
    while (len > 0 && (*s == ' ' || *s == '\t'))
    {
        ++s;
        --len;
    }
    auto [p, ec] = std::from_chars(s, s + len, out);
    return ec == std::errc() && p != s;
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a linked folder counts as a folder and a scan can meet
    // loops.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

namespace qn
{

const PlatformForms& posixForms()
{
    return kPosixForms;
}

const PlatformForms& platformForms()
{
    return gForms ? *gForms : kPosixForms;
}

void platformFormsSet(const PlatformForms* forms)
{
    gForms = forms;
}

bool getProductDir(const char* product, char* folder)
{
    if (!product || !folder)
        return false;
    const std::string vendor = platform::UserDataHome() + "/Velmora Audio";
    const std::string dir = vendor + "/" + product;
    // Room for the added slash and the terminator: dir may have at most 510 characters.
    if (dir.size() + 2 > static_cast<size_t>(kFolderSize))
        return false;
    if (isDirectory(dir))
    {
        std::snprintf(folder, kFolderSize, "%s/", dir.c_str());
        return true;
    }
    // Created with its missing parents; the caller asks again once it exists.
    if (platform::MakeFolders(dir))
    {
        ::chmod(vendor.c_str(), 0774);
        ::chmod(dir.c_str(), 0774);
    }
    return false;
}

bool getPluginBundleDir(const char*, char* folder)
{
    if (!folder)
        return false;
    const std::string dir = platform::ThisModuleFolder();
    if (dir.empty() || dir.size() + 1 >= static_cast<size_t>(kFolderSize))
        return false;
    std::memcpy(folder, dir.c_str(), dir.size() + 1);
    return true;
}

} // namespace qn

// Colons separate the fields of a preset file, so one inside a name would shift every field after
// it. The swap is one for one, so the length stays the same.
void pluginCore::stripSpecialChars(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p)
        if (*p == ':')
            *p = '-';
}

// Case matters, and among equal names the first in the list wins.
int pluginCore::findPreset(const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < presets_.size(); ++i)
        if (std::strcmp(presets_[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

int pluginCore::getCurrentPresetIndex()
{
    return presetCurrent_;
}

int pluginCore::getNumPresets()
{
    return static_cast<int>(presets_.size());
}

void pluginCore::getCurrentPresetName(char* text)
{
    // Before the first load presetCurrent_ is -1, which getPresetName answers with an empty text.
    getPresetName(presetCurrent_, text);
}

void pluginCore::getPresetName(int index, char* text)
{
    if (!text)
        return;
    if (index < 0 || index >= getNumPresets())
    {
        text[0] = 0;
        return;
    }
    copyField(text, 24, presets_[index].name, strnlen(presets_[index].name, 24));
}

void pluginCore::getPresetParent(int index, char* parent)
{
    if (!parent)
        return;
    if (index < 0 || index >= getNumPresets())
    {
        parent[0] = 0;
        return;
    }
    copyField(parent, 24, presets_[index].parent, strnlen(presets_[index].parent, 24));
}

void pluginCore::getPresetParent(const char* name, char* parent)
{
    getPresetParent(findPreset(name), parent);
}

// Applies a preset by position, not by parameter name, over the records both sides have. Only
// values are set; chunks stay as they are. Each value goes through setParameter unforced, so
// locked parameters keep theirs. A MIDI program change arrives here too.
void pluginCore::loadPreset(int index)
{
    logger_->logD(27, index);
    if (index < 0 || index >= getNumPresets())
        return;
    const tPreset& pr = presets_[index];
    const int n = std::min(count_, static_cast<int>(pr.parameters.size()));
    for (int i = 0; i < n; ++i)
    {
        const tParameter& live = params_[i];
        // Clamped again, since a range may have been redefined after the file was read; std::min
        // and std::max order the bounds because std::clamp needs the lower one first.
        const float v = std::clamp(float(pr.parameters[i].value), std::min(live.min, live.max),
                                   std::max(live.min, live.max));
        setParameter(i, v, false);
    }
    presetCurrent_ = index;
}

void pluginCore::nextPreset()
{
    const int n = getNumPresets();
    if (n == 0)
        return;
    // Wraps: with 3 presets, 2 leads to 0, and so does -1 when nothing was loaded.
    loadPreset(presetCurrent_ + 1 >= n ? 0 : presetCurrent_ + 1);
}

void pluginCore::prevPreset()
{
    const int n = getNumPresets();
    if (n == 0)
        return;
    loadPreset(presetCurrent_ < 1 ? n - 1 : presetCurrent_ - 1);
}

int pluginCore::deletePreset(const char* folder, const char* name)
{
    logger_->logS(30, folder, name);
    const int i = findPreset(name);
    if (i < 0)
        return i;
    // The file goes first and the list entry only if that worked, so the list does not drop a
    // preset whose file remains. The stored path is used; folder is only logged.
    if (::unlink(presets_[i].path) != 0)
        return i;
    presets_.erase(presets_.begin() + i);
    return i;
}

// Reads one file into a new entry at the end of presets_; no live parameter changes. A wrong
// suffix, an overlong path, an unreadable file or a first line without three fields adds no entry,
// while missing or short later lines only leave defaults in place.
void pluginCore::readPreset(const char* path, const char* parent)
{
    logger_->logS(32, path, parent);
    if (!path)
        return;
    // Only the last dot counts, so "a.pre" passes and "a.pre.bak" does not.
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strcmp(dot, ".pre") != 0)
        return;
    if (std::strlen(path) >= sizeof(tPreset::path))
        return; // the stored path would be cut: refuse rather than name another file
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return;
    tPreset pr;
    std::memcpy(pr.path, path, std::strlen(path) + 1);
    if (parent)
        copyField(pr.parent, sizeof pr.parent, parent, strnlen(parent, sizeof pr.parent));

    char line[kLineMax];
    if (!std::fgets(line, sizeof line, f))
    {
        std::fclose(f);
        return;
    }
    const char* p = line;
    const char* end = line + std::strlen(line);
    const char *fName, *fVersion, *fCount;
    size_t lName, lVersion, lCount;
    if (!nextField(p, end, fName, lName) || !nextField(p, end, fVersion, lVersion) ||
        !nextField(p, end, fCount, lCount))
    {
        std::fclose(f);
        return;
    }
    copyField(pr.name, sizeof pr.name, fName, lName);
    int count = 0;
    if (!parseNumber(fCount, lCount, count) || count < 0)
        count = 0;
    // Records beyond the core's parameters would never be used; a hostile
    // count allocates nothing beyond them.
    count = std::min(count, count_);
    pr.count = count;
    pr.parameters.resize(static_cast<size_t>(count));
    // A line that is missing or short leaves its record at the live
    // parameter's definition and default.
    for (int i = 0; i < count; ++i)
    {
        tParameter& r = pr.parameters[i];
        std::memcpy(r.name, params_[i].name, sizeof r.name);
        r.type = params_[i].type;
        r.chunkLen = params_[i].chunkLen;
        r.value = params_[i].def;
    }
    // Lines are matched to parameters by order; the index field is split off but not used. Each
    // continue still moves on to the next line and record, keeping the fields filled so far.
    // "2:Cutoff:27:4:200.000000:" sets name, type, length and value.
    for (int i = 0; i < count && std::fgets(line, sizeof line, f); ++i)
    {
        tParameter& r = pr.parameters[i];
        p = line;
        end = line + std::strlen(line);
        const char *fi, *fn, *ft, *fl, *fv;
        size_t li, ln, lt, ll, lv;
        if (!nextField(p, end, fi, li) || !nextField(p, end, fn, ln))
            continue;
        copyField(r.name, sizeof r.name, fn, ln);
        if (!nextField(p, end, ft, lt))
            continue;
        parseNumber(ft, lt, r.type);
        if (!nextField(p, end, fl, ll))
            continue;
        parseNumber(fl, ll, r.chunkLen);
        if (!nextField(p, end, fv, lv))
            continue;
        float v;
        // A string's empty field fails to parse, so its value stays at the default.
        if (parseNumber(fv, lv, v))
        {
            const tParameter& live = params_[i];
            r.value = std::clamp(v, std::min(live.min, live.max), std::max(live.min, live.max));
        }
    }
    std::fclose(f);
    presets_.push_back(std::move(pr));
    logger_->logD(33, getNumPresets());
}

int pluginCore::slurpDirectory(char* folder, char* parent)
{
    return qn::platformForms().slurpDirectory(*this, folder, parent);
}

// Recurses through subfolders and hands preset files to readPreset. folder must end with a slash,
// because names are appended directly. Entries are added to presets_ without clearing it, so
// scanning a folder twice lists its presets twice.
int pluginCore::slurpDirectoryPosix(char* folder, char* parent, int depth)
{
    logger_->logS(47, folder, parent);
    if (!folder || depth > kMaxScanDepth)
        return 0;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return 0;
    int total = 0;
    while (const dirent* e = ::readdir(dir))
    {
        char path[qn::kFolderSize];
        const std::string name = e->d_name;
        const int n = std::snprintf(path, sizeof path, "%s%s", folder, name.c_str());
        if (n < 0 || n >= static_cast<int>(sizeof path) - 1)
            continue; // a path that does not fit is skipped, never cut
        // The dot test keeps "." and ".." out of the recursion.
        if (name[0] != '.' && isDirectory(path))
        {
            char sub[qn::kFolderSize];
            const size_t len = std::strlen(path);
            // The check above limits path to 510 characters, so slash and terminator fit exactly
            // into 512 bytes.
            std::memcpy(sub, path, len);
            sub[len] = '/';
            sub[len + 1] = 0;
            char subParent[24];
            // Presets below take the name of their own subfolder as parent, cut to 23 characters;
            // outer folders are not recorded.
            copyField(subParent, sizeof subParent, name.c_str(), name.size());
            total += slurpDirectoryPosix(sub, subParent, depth + 1);
        }
        else if (name.find(".pre") != std::string::npos)
        {
            readPreset(path, parent);
            ++total;
        }
    }
    ::closedir(dir);
    logger_->logD(49, total);
    return total;
}

bool pluginCore::savePreset(const char* folder, const char* name)
{
    return qn::platformForms().savePreset(*this, folder, name);
}

bool pluginCore::writePresetFile(const std::string& file, const char* name)
{
    // The whole file is built in memory and written to a temporary name
    // that is renamed into place: an old preset of the same name stays
    // whole until the new one is complete.
    std::string text;
    char head[kLineMax + 64];
    char stripped[kLineMax - 64];
    // The name is cut to 447 characters, so the header always fits: version, count, three colons
    // and newline need fewer than the remaining 128 bytes.
    copyField(stripped, sizeof stripped, name, std::strlen(name));
    stripSpecialChars(stripped);
    std::snprintf(head, sizeof head, "%s%c%ld%c%d%c\n", stripped, ':', version_, ':', count_, ':');
    text += head;
    for (int i = 0; i < count_; ++i)
    {
        const tParameter& p = params_[i];
        char pname[qn::kTextSize];
        getParameter(1, i, pname);
        stripSpecialChars(pname);
        char line[kLineMax];
        std::snprintf(line, sizeof line, "%d%c%s%c%d%c%d%c", i, ':', pname, ':', p.type, ':', p.chunkLen,
                      ':');
        text += line;
        if (p.type == kTypeString)
        {
            text += ':';
        }
        else if (p.type == kTypeChunk)
        {
            text.append(reinterpret_cast<const char*>(p.chunk.data()), p.chunk.size());
            text += ':';
        }
        else
        {
            char num[64];
            // Six decimals, as %f prints them: 0.5 becomes 0.500000. The 2 bytes held back are for
            // the colon and the terminator.
            auto [e, ec] = std::to_chars(num, num + sizeof num - 2, static_cast<double>(p.value),
                                         std::chars_format::fixed, 6);
            if (ec != std::errc())
                e = num;
            *e++ = ':';
            *e = 0;
            text += num;
        }
        text += '\n';
    }
    return platform::WriteFileAtomically(
        file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// existed must be the answer of findPreset for this name, since the lookup below is not checked. A
// new preset is read back from its own file, with an empty parent; a known one only gets its
// values refreshed and keeps its name, path and group.
bool pluginCore::presetSaved(const std::string& file, const char* name, bool existed)
{
    if (!existed)
    {
        readPreset(file.c_str(), nullptr);
        return true;
    }
    tPreset& pr = presets_[findPreset(name)];
    const int n = std::min(count_, static_cast<int>(pr.parameters.size()));
    for (int i = 0; i < n; ++i)
        pr.parameters[i].value = params_[i].value;
    return false;
}

bool pluginCore::savePresetPosix(const char* folder, const char* name)
{
    logger_->logS(37, folder, name);
    if (!name || !name[0])
        return false;
    // A preset name names a file inside the preset folder, never a path.
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return false;
    // Asked before the write because presetSaved needs to know whether the list already held the
    // name.
    const bool existed = findPreset(name) >= 0;
    char dir[qn::kFolderSize];
    // folder serves as the product name here, not as a path; dir comes back with its slash.
    if (!qn::getProductDir(folder, dir))
        return false;
    const std::string file = std::string(dir) + name + ".pre";
    if (file.size() >= sizeof(tPreset::path))
        return false; // longer than a preset's stored path: refused, not cut
    if (!writePresetFile(file, name))
        return false;
    return presetSaved(file, name, existed);
}
