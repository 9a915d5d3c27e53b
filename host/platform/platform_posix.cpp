/*
 * Answers the host's questions about paths, folders, environment variables and shared libraries
 * with POSIX and dynamic loader calls. Failures come back as an empty result, false or null, not
 * as exceptions of its own. The functions keep no shared state, but some build on others: a folder
 * listing joins and tests each entry's path, and the search for a loaded library compares bare
 * file names. Library handles are counted by the loader, so each one obtained should be given back
 * once.
 */
#include "platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tlx::platform {

std::string executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        // readlink cuts a long target without an error, so only a length below the buffer size
        // proves it complete. A target of exactly 256 bytes fills the first buffer and is read
        // again with 512.
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // the link may have been cut: read again
    }
}

bool get_env_var(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    // The caller's value stays untouched when the variable is unset or empty.
    if (text == nullptr || *text == '\0') return false;
    value = text;
    return true;
}

std::vector<DirectoryEntry> list_directory(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The test follows symbolic links, so a link to a folder is listed as a directory.
        entries.push_back({name, directory_exists(path_append(folder, name))});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

bool directory_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool path_exists(const std::string& path) {
    struct stat info;
    // stat follows links, so a dangling link counts as missing.
    return stat(path.c_str(), &info) == 0;
}

std::string path_append(const std::string& base, const std::string& part) {
    if (base.empty()) return part;
    // Leading slashes of the part are dropped so that it cannot double the separator: "/opt/" and
    // "/lib" give "/opt/lib". A part made only of slashes leaves the base as it is.
    size_t start = part.find_first_not_of('/');
    std::string tail = start == std::string::npos ? std::string() : part.substr(start);
    if (tail.empty()) return base;
    if (base.back() == '/') return base + tail;
    return base + "/" + tail;
}

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

namespace {

struct LoadedLibrarySearch {
    const std::string* file_name;
    std::string found_path;
};

// Called by dl_iterate_phdr for each mapped object; a non-zero return stops the walk and becomes
// its result, so the first match wins. Objects without a name, such as the main program, are
// skipped.
int match_loaded_library(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<LoadedLibrarySearch*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
    if (file_name_of(info->dlpi_name) != *search->file_name) return 0;
    search->found_path = info->dlpi_name;
    return 1;
}

}  // namespace

void* find_loaded_library(const std::string& file_name) {
    LoadedLibrarySearch search{&file_name, std::string()};
    if (dl_iterate_phdr(match_loaded_library, &search) == 0) return nullptr;
    // RTLD_NOLOAD only takes another reference to a library already mapped; it gives null if the
    // library has gone since the search.
    return dlopen(search.found_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
// library's symbols out of the lookup for others.
void* load_library(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void free_library(void* handle) {
    if (handle != nullptr) dlclose(handle);
}

void* find_symbol(void* handle, const char* name) { return dlsym(handle, name); }

void write_trace_line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
}

}  // namespace tlx::platform
