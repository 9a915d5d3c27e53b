// The few operating-system services the host start needs. Paths are UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace tlx::platform {

// Full path of the running executable; empty when it cannot be read.
std::string executable_path();

// Reads an environment variable. A variable set to the empty text counts as unset.
bool get_env_var(const std::string& name, std::string& value);

struct DirectoryEntry {
    std::string name;
    bool is_directory;
};

// The entries of a folder (without "." and ".."), sorted by name so that every
// order derived from a listing is the same on every run. Empty when the folder
// cannot be read.
std::vector<DirectoryEntry> list_directory(const std::string& folder);

bool directory_exists(const std::string& path);
bool path_exists(const std::string& path);

// Joins a folder and a name with one separator. An empty base gives the part.
std::string path_append(const std::string& base, const std::string& part);

// The last path component ("python3" for "/usr/bin/python3").
std::string file_name_of(const std::string& path);

// The folder in front of the file name, its trailing separator kept; the whole
// path when there is no folder part.
std::string folder_of(const std::string& path);

// A shared library already mapped into the process under this file name, from any
// folder; its reference count is raised. Null when there is none.
void* find_loaded_library(const std::string& file_name);

// Loads a shared library by path; null on failure.
void* load_library(const std::string& path);

void free_library(void* handle);

void* find_symbol(void* handle, const char* name);

// Writes one line of host tracing to standard output, ended by "\r\n" and flushed.
void write_trace_line(const std::string& text);

}  // namespace tlx::platform
